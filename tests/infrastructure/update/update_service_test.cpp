/*
 * These tests follow update support from settings to a running service. Settings are first
 * resolved for a platform into a status, a channel, an interval and perhaps a feed; the services
 * then start from that result and report through their status. A scripted framework holds back its
 * answer until the test releases it, so overlapping, repeated and failing initialisations can be
 * observed. Problems in configuration or framework are expected to end in a status, not in an
 * exception to the caller.
 */
#include "infrastructure/update/update_service.h"

#include "core/utils/id_generator.h"
#include "infrastructure/database/app_database.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <qcoro/qcorofuture.h>

namespace corvane {
namespace {

using testing::await;
using Status = UpdateServiceStatus;

TEST(ResolvedUpdateConfigurationTest, ShippedSettingsDisableUpdates)
{
    const UpdateSettings shipped = UpdateSettings::fromBuild();
    EXPECT_EQ(shipped.enabled, "false");
    EXPECT_EQ(shipped.channel, "stable");
    EXPECT_EQ(shipped.checkInterval, "0");
    EXPECT_EQ(shipped.feedUrl, "");
    // Called without settings, resolve() has to arrive at the same disabled result as the shipped
    // values above, with no feed at all rather than an empty one.
    const auto resolved = ResolvedUpdateConfiguration::resolve(UpdateHostPlatform::macos);
    EXPECT_EQ(resolved.status, Status::disabledForBuild);
    EXPECT_EQ(resolved.channel, "stable");
    EXPECT_EQ(resolved.feedUrl, std::nullopt);
}

TEST(ResolvedUpdateConfigurationTest, SettingsTable)
{
    struct Case {
        UpdateHostPlatform platform;
        UpdateSettings settings;
        Status status;
    };
    using P = UpdateHostPlatform;
    const QString feed = "https://updates.example.com/appcast.xml";
    // The rows also fix the order of the checks. " False " with a junk interval and feed is simply
    // disabled, so the switch is read first, and anything but true or false in it is invalid. An
    // interval must be 0 or at least 3600: 1 and 3599 fail, 3600 passes. A blank feed counts as
    // not configured, while one with a wrong scheme or no host is invalid.
    const Case cases[] = {
        {P::macos, {" TRUE ", "", "0", feed}, Status::ready},
        {P::windows, {"True", "beta", "3600", feed}, Status::ready},
        {P::macos, {"true", "", "86400", " http://u.example.com/feed "}, Status::ready},
        {P::macos, {" False ", "", "junk", "junk"}, Status::disabledForBuild},
        {P::macos, {"yes", "", "0", feed}, Status::invalidConfiguration},
        {P::linux, {"", "", "0", feed}, Status::invalidConfiguration},
        {P::linux, {"true", "", "junk", ""}, Status::ready},  // Linux reads neither interval nor feed
        {P::macos, {"true", "", "1", feed}, Status::invalidConfiguration},
        {P::macos, {"true", "", "3599", feed}, Status::invalidConfiguration},
        {P::macos, {"true", "", "-5", feed}, Status::invalidConfiguration},
        {P::macos, {"true", "", "ten", feed}, Status::invalidConfiguration},
        {P::macos, {"true", "", "", feed}, Status::invalidConfiguration},
        {P::macos, {"true", "", "0", "  "}, Status::notConfigured},
        {P::macos, {"true", "", "0", "ftp://u.example.com/feed"}, Status::invalidConfiguration},
        {P::macos, {"true", "", "0", "https://"}, Status::invalidConfiguration},
        {P::macos, {"true", "", "0", "https:///feed.xml"}, Status::invalidConfiguration},
        {P::macos, {"true", "", "0", "not a url"}, Status::invalidConfiguration},
    };
    for (const Case& c : cases) {
        const auto resolved = ResolvedUpdateConfiguration::resolve(c.platform, c.settings);
        EXPECT_EQ(resolved.status, c.status) << c.settings.enabled.toStdString() << " / "
                                             << c.settings.checkInterval.toStdString() << " / "
                                             << c.settings.feedUrl.toStdString();
        EXPECT_EQ(resolved.platform, c.platform);
        // A blank channel falls back to "stable"; any other is kept apart from the spaces around
        // it.
        EXPECT_EQ(resolved.channel, c.settings.channel.trimmed().isEmpty() ? "stable" : c.settings.channel.trimmed());
        // A feed is present exactly when the result is ready on a platform that uses one, so
        // callers cannot pick up a feed from a rejected configuration.
        EXPECT_EQ(resolved.feedUrl.has_value(), c.status == Status::ready && c.platform != P::linux);
    }
    // The spaces around the interval and the feed must not matter: " 7200 " becomes the number
    // 7200.
    const auto ready = ResolvedUpdateConfiguration::resolve(P::macos, {"true", "", " 7200 ", " " + feed + " "});
    EXPECT_EQ(ready.feedUrl, QUrl(feed));
    EXPECT_EQ(ready.checkIntervalSeconds, 7200);
}

TEST(UpdateServiceTest, TheStorageScopeGetsTheNoOpServiceAsShipped)
{
    QTemporaryDir folder;
    AppDatabase database(folder.path() + "/data.sqlite");
    auto service = createUpdateService(database);
    // The concrete type is checked because a disabled status alone would not tell which service
    // the factory chose.
    ASSERT_NE(dynamic_cast<NoOpUpdateService*>(service.get()), nullptr);
    EXPECT_EQ(service->status(), Status::disabledForBuild);
    await(service->initialize());
    EXPECT_EQ(service->status(), Status::disabledForBuild);

    // Enabled builds resolve for macOS; this system has no update framework,
    // which the service records instead of failing.
    auto enabled = createUpdateService(database, {"true", "", "0", "https://u.example.com/feed"});
    ASSERT_NE(dynamic_cast<AutoUpdaterUpdateService*>(enabled.get()), nullptr);
    await(enabled->initialize());
    EXPECT_EQ(enabled->status(), Status::invalidConfiguration);
    // Closed explicitly while the temporary folder that holds its file still exists.
    database.close();
}

// Completes each hand-over when the test says so.
class ScriptedFramework final : public SoftwareUpdateFramework {
public:
    QCoro::Task<> setFeedUrl(QString feedUrl) override
    {
        // Recorded before the wait, so the list counts calls that have begun, even those still
        // held at the gate.
        feeds.append(feedUrl);
        // The call stays suspended until the test finishes the gate; a gate finished beforehand
        // lets it through.
        const QFuture<void> future = gate.future();
        co_await future;
        // The refusal comes after the wait, so it reaches the service as a failure of the awaited
        // call.
        if (failFeed) {
            throw std::runtime_error("framework refused the feed");
        }
    }
    QCoro::Task<> setScheduledCheckInterval(qint64 seconds) override
    {
        intervals.append(seconds);
        co_return;
    }

    QPromise<void> gate;
    bool failFeed = false;
    QStringList feeds;
    QList<qint64> intervals;
};

TEST(UpdateServiceTest, AutoUpdaterInitialisesOnceAndSharesARunningInitialisation)
{
    // Shared with the service, so the test can still read what was recorded.
    auto framework = std::make_shared<ScriptedFramework>();
    framework->gate.start();
    const auto configuration =
        ResolvedUpdateConfiguration::resolve(UpdateHostPlatform::macos, {"true", "", "3600", "https://u.example.com/f"});
    AutoUpdaterUpdateService service(configuration, {}, framework);

    int completed = 0;
    // The counter is captured in the lambda object, not in the coroutine's own frame, so waitOne
    // has to outlive both tasks. The service is passed as a parameter, which the frame does copy.
    auto waitOne = [&completed](AutoUpdaterUpdateService* s) -> QCoro::Task<> {
        co_await s->initialize();
        ++completed;
    };
    // Both tasks are held in variables and start at once: the first runs up to the gate, and the
    // second then finds an initialisation in progress.
    auto first = waitOne(&service);
    auto second = waitOne(&service);
    // Gives a task that wrongly ignores the gate the chance to finish before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(framework->feeds.size(), 1) << "the second call joined the first";

    framework->gate.finish();
    // Finishing the gate resumes the waiting coroutines through the event loop, so the events have
    // to be processed until both callers are done.
    ASSERT_TRUE(testing::processEventsUntil([&] { return completed == 2; }));
    EXPECT_TRUE(service.isInitialized());
    EXPECT_EQ(service.status(), Status::ready);
    EXPECT_EQ(framework->intervals, QList<qint64>{3600});

    // Unlike the second call above, this one comes after completion and must return without
    // handing the feed over again.
    await(service.initialize());
    EXPECT_EQ(framework->feeds.size(), 1) << "initialised at most once";
}

TEST(UpdateServiceTest, AutoUpdaterFailuresAndMissingFeedOnlySetTheStatus)
{
    auto framework = std::make_shared<ScriptedFramework>();
    framework->gate.start();
    // Finished in advance, so the feed call does not wait and goes straight to its failure.
    framework->gate.finish();
    framework->failFeed = true;
    auto configuration =
        ResolvedUpdateConfiguration::resolve(UpdateHostPlatform::macos, {"true", "", "0", "https://u.example.com/f"});
    AutoUpdaterUpdateService failing(configuration, {}, framework);
    await(failing.initialize());
    EXPECT_EQ(failing.status(), Status::invalidConfiguration);
    EXPECT_FALSE(failing.isInitialized());

    // Taking the feed out of a configuration whose status is still ready tests the service's own
    // check, not that of resolve().
    configuration.feedUrl.reset();
    AutoUpdaterUpdateService withoutFeed(configuration, {}, framework);
    await(withoutFeed.initialize());
    EXPECT_EQ(withoutFeed.status(), Status::notConfigured);
    // The one recorded feed is from the failing service; the service without a feed never reached
    // the framework.
    EXPECT_EQ(framework->feeds.size(), 1);
}

TEST(UpdateServiceTest, AppImageStatusDependsOnItsEnvironment)
{
    // Linux is ready with a blank interval and feed, so in the checks below the status can depend
    // only on the environment.
    const auto linuxReady = ResolvedUpdateConfiguration::resolve(UpdateHostPlatform::linux, {"true", "", "", ""});
    const auto macosReady =
        ResolvedUpdateConfiguration::resolve(UpdateHostPlatform::macos, {"true", "", "0", "https://u.example.com/f"});
    const auto disabled = ResolvedUpdateConfiguration::resolve(UpdateHostPlatform::linux, {"false", "", "", ""});
    auto env = [](QString appImage, QString appDir) {
        return [appImage, appDir](const char* name) {
            return QByteArray(name) == "APPIMAGE" ? appImage : QByteArray(name) == "APPDIR" ? appDir : QString();
        };
    };
    EXPECT_EQ(LinuxAppImageUpdateService(linuxReady, {}, env("/a.AppImage", "/tmp/.mount")).status(), Status::ready);
    // Both variables must be filled: either one alone is taken as an installation of another type.
    EXPECT_EQ(LinuxAppImageUpdateService(linuxReady, {}, env("/a.AppImage", "")).status(),
              Status::unsupportedInstallType);
    EXPECT_EQ(LinuxAppImageUpdateService(linuxReady, {}, env("", "/tmp/.mount")).status(),
              Status::unsupportedInstallType);
    // Both variables are set here, so the environment cannot be the cause: a platform other than
    // Linux is reported as such, and a disabled build stays disabled whatever the environment
    // holds.
    EXPECT_EQ(LinuxAppImageUpdateService(macosReady, {}, env("/a", "/b")).status(), Status::unsupportedPlatform);
    EXPECT_EQ(LinuxAppImageUpdateService(disabled, {}, env("/a", "/b")).status(), Status::disabledForBuild);
}

}  // namespace
}  // namespace corvane

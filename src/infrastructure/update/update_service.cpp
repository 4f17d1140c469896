/*
 * Turns the build's four update texts into a status and picks the update service that matches it.
 * Any status other than ready yields a service that does nothing but carry that status; a ready
 * one yields a service with its own startup. The auto updater hands the feed and the interval to a
 * framework inside a detached coroutine, which shares its state with the service through shared
 * pointers so that it can finish after the service is gone. Startup failures are not thrown at the
 * caller but end up in the status.
 */
#include "infrastructure/update/update_service.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/id_generator.h"
#include "infrastructure/database/app_database.h"

#include <corvane/build_settings.h>

#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <qcoro/qcorofuture.h>

namespace corvane {

UpdateSettings UpdateSettings::fromBuild()
{
    // Filled by position: the order must follow the fields of UpdateSettings. All four are
    // QString, so two swapped values would still compile.
    return {QString::fromUtf8(build::kUpdateEnabled), QString::fromUtf8(build::kUpdateChannel),
            QString::fromUtf8(build::kUpdateCheckInterval), QString::fromUtf8(build::kUpdateFeedUrl)};
}

bool ResolvedUpdateConfiguration::isSupported() const
{
    switch (platform) {
    case UpdateHostPlatform::macos:
    case UpdateHostPlatform::windows:
    case UpdateHostPlatform::linux:
        return true;
    }
    return false;
}

// The checks run from the broadest reason to the narrowest, and the first that applies becomes the
// status. A disabled build therefore reports disabledForBuild even if its interval or feed is
// malformed. The trimmed channel is kept on every path, while feed and interval are stored only
// after all checks have passed.
ResolvedUpdateConfiguration ResolvedUpdateConfiguration::resolve(UpdateHostPlatform platform,
                                                                 const UpdateSettings& settings)
{
    ResolvedUpdateConfiguration result;
    result.platform = platform;
    result.channel = settings.channel.trimmed();
    if (result.channel.isEmpty()) {
        result.channel = QStringLiteral("stable");
    }
    auto withStatus = [&result](UpdateServiceStatus status) {
        result.status = status;
        return result;
    };
    if (!result.isSupported()) {
        return withStatus(UpdateServiceStatus::unsupportedPlatform);
    }
    const QString enabled = settings.enabled.trimmed().toLower();
    if (enabled != QLatin1String("true") && enabled != QLatin1String("false")) {
        return withStatus(UpdateServiceStatus::invalidConfiguration);
    }
    if (enabled == QLatin1String("false")) {
        return withStatus(UpdateServiceStatus::disabledForBuild);
    }
    // Linux is ready without a look at interval or feed, so a ready configuration can have an
    // empty feedUrl.
    if (platform == UpdateHostPlatform::linux) {
        return withStatus(UpdateServiceStatus::ready);
    }
    bool isNumber = false;
    const qint64 interval = settings.checkInterval.trimmed().toLongLong(&isNumber);
    // Zero is accepted, as is anything from 3600 up. "1800", "-5", "1h" and an empty text are all
    // invalidConfiguration, and since this runs before the feed check, they are so even with no
    // feed set.
    if (!isNumber || interval < 0 || (interval >= 1 && interval <= 3599)) {
        return withStatus(UpdateServiceStatus::invalidConfiguration);
    }
    const QString feed = settings.feedUrl.trimmed();
    if (feed.isEmpty()) {
        return withStatus(UpdateServiceStatus::notConfigured);
    }
    const QUrl url(feed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty()) {
        return withStatus(UpdateServiceStatus::invalidConfiguration);
    }
    result.feedUrl = url;
    result.checkIntervalSeconds = interval;
    return withStatus(UpdateServiceStatus::ready);
}

std::unique_ptr<NoOpUpdateService> NoOpUpdateService::fromConfiguration(
    const ResolvedUpdateConfiguration& configuration)
{
    return std::make_unique<NoOpUpdateService>(configuration.status);
}

QCoro::Task<> NoOpUpdateService::initialize()
{
    co_return;
}

QCoro::Task<> UnavailableSoftwareUpdateFramework::setFeedUrl(QString)
{
    throw UnsupportedOperationError("This system has no software-update framework.");
    // Never reached, but it makes the function a coroutine: the exception is kept in the task and
    // rethrown at the caller's co_await, not at the call.
    co_return;
}

QCoro::Task<> UnavailableSoftwareUpdateFramework::setScheduledCheckInterval(qint64)
{
    throw UnsupportedOperationError("This system has no software-update framework.");
    co_return;
}

// The status starts as ready whatever the configuration says, so the caller passes only a
// configuration that resolved to ready. A missing feed is noticed later, by the initialization
// run.
AutoUpdaterUpdateService::AutoUpdaterUpdateService(ResolvedUpdateConfiguration configuration,
                                                   UpdateRestartGuard guard,
                                                   std::shared_ptr<SoftwareUpdateFramework> framework)
    : configuration_(std::move(configuration)), guard_(std::move(guard)), framework_(std::move(framework)),
      status_(std::make_shared<UpdateServiceStatus>(UpdateServiceStatus::ready)),
      initialized_(std::make_shared<bool>(false)), pending_(std::make_shared<std::optional<QFuture<void>>>())
{
}

QCoro::Task<> AutoUpdaterUpdateService::initialize()
{
    // Both outcomes are final: success sets the initialized flag and either failure moves the
    // status away from ready, so later calls return here.
    if (*status_ != UpdateServiceStatus::ready || *initialized_) {
        co_return;
    }
    // The future is stored before the run starts, so a call that arrives while the run is
    // suspended finds it and waits for the same run.
    if (!pending_->has_value()) {
        auto promise = std::make_shared<QPromise<void>>();
        *pending_ = promise->future();
        promise->start();
        // Started here, awaited through the shared future below.
        runDetached(runInitialization(configuration_, framework_, status_, initialized_, pending_, promise),
                    QStringLiteral("update service initialization"));
    }
    // Checked again because the run starts at once and may already have finished without
    // suspending, which empties the slot.
    if (pending_->has_value()) {
        // A copy, since the run clears the shared slot while this call is still waiting.
        const QFuture<void> future = **pending_;
        co_await future;
    }
}

// Static, with all parameters by value: they live in the coroutine frame, so nothing here depends
// on the service still existing after a suspension.
QCoro::Task<> AutoUpdaterUpdateService::runInitialization(ResolvedUpdateConfiguration configuration,
                                                          std::shared_ptr<SoftwareUpdateFramework> framework,
                                                          std::shared_ptr<UpdateServiceStatus> status,
                                                          std::shared_ptr<bool> initialized,
                                                          std::shared_ptr<std::optional<QFuture<void>>> pending,
                                                          std::shared_ptr<QPromise<void>> promise)
{
    // Forgotten when it completes, so a later call (after a failure) could start anew.
    struct Finish {
        std::shared_ptr<std::optional<QFuture<void>>> pending;
        std::shared_ptr<QPromise<void>> promise;
        // Runs on every way out: the early return, success and the handled failure. The slot is
        // emptied before the promise finishes, so a waiter resumed by finish() no longer sees a
        // run in progress.
        ~Finish()
        {
            pending->reset();
            promise->finish();
        }
    } finish{pending, promise};
    if (!configuration.feedUrl) {
        *status = UpdateServiceStatus::notConfigured;
        co_return;
    }
    try {
        // The feed goes first; if it throws, the interval is not sent and the initialized flag
        // stays false.
        co_await framework->setFeedUrl(configuration.feedUrl->toString());
        co_await framework->setScheduledCheckInterval(configuration.checkIntervalSeconds);
        *initialized = true;
    } catch (...) {
        *status = UpdateServiceStatus::invalidConfiguration;
        AppLogDetails details;
        details.set(QStringLiteral("channel"), configuration.channel);
        AppLogger::instance().warning(QStringLiteral("auto updater initialization failed"),
                                      QStringLiteral("updates"), details,
                                      AppLogValue::fromException(std::current_exception()));
    }
}

LinuxAppImageUpdateService::LinuxAppImageUpdateService(ResolvedUpdateConfiguration configuration,
                                                       UpdateRestartGuard guard, EnvironmentReader environment)
    : configuration_(std::move(configuration)), guard_(std::move(guard))
{
    // Calling an empty std::function throws, so the default argument is replaced before the first
    // read.
    if (!environment) {
        environment = [](const char* name) { return qEnvironmentVariable(name); };
    }
    // A reason found while resolving outranks the checks of the install. The environment is read
    // only when build and platform both fit, and both variables must be non-empty.
    if (configuration_.status != UpdateServiceStatus::ready) {
        status_ = configuration_.status;
    } else if (configuration_.platform != UpdateHostPlatform::linux) {
        status_ = UpdateServiceStatus::unsupportedPlatform;
    } else if (environment("APPIMAGE").isEmpty() || environment("APPDIR").isEmpty()) {
        status_ = UpdateServiceStatus::unsupportedInstallType;
    } else {
        status_ = UpdateServiceStatus::ready;
    }
}

QCoro::Task<> LinuxAppImageUpdateService::initialize()
{
    co_return;
}

namespace {

// The pointer is taken by value to live in the coroutine frame. It turns null when the database is
// destroyed, which makes a late checkpoint do nothing.
QCoro::Task<> checkpointIfOpen(QPointer<AppDatabase> database)
{
    if (database && !database->isClosed()) {
        co_await database->checkpoint();
    }
}

}  // namespace

std::unique_ptr<UpdateService> createUpdateService(AppDatabase& database, const UpdateSettings& settings)
{
    const auto configuration = ResolvedUpdateConfiguration::resolve(UpdateHostPlatform::macos, settings);
    if (configuration.status != UpdateServiceStatus::ready) {
        return NoOpUpdateService::fromConfiguration(configuration);
    }
    // The guard may be kept longer than the database lives, so it captures a QPointer and not the
    // reference.
    QPointer<AppDatabase> db(&database);
    UpdateRestartGuard guard{
        [db] { return checkpointIfOpen(db); },
        [] { return AppLogger::instance().flush(); },
    };
    if (configuration.platform == UpdateHostPlatform::linux) {
        return std::make_unique<LinuxAppImageUpdateService>(configuration, std::move(guard));
    }
    return std::make_unique<AutoUpdaterUpdateService>(configuration, std::move(guard),
                                                      std::make_shared<UnavailableSoftwareUpdateFramework>());
}

}  // namespace corvane

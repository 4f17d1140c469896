/*
 * Checks how a status colour palette held in memory is restored, previewed, reset and persisted by
 * its controller. Most cases run against a preferences store over a temporary JSON file and read
 * the raw stored text; the last uses a hand-written store that controls when a read finishes and
 * makes writes fail. A signal spy counts change notifications, so each expected count is a running
 * total within its test. Restoring is asynchronous: the event loop must run before the controller
 * reports itself restored.
 */
#include "application/services/status_color_settings_controller.h"

#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/preferences/status_color_preferences_store.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <qcoro/qcorosignal.h>

#include <stdexcept>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::processEventsUntil;

namespace {

// Must match the key the store under test uses, since the tests read, seed and remove the entry
// directly.
const QString key = QStringLiteral("workspace.statusColors");

// Builds the exact text expected in preferences: no spaces, members in `toMap()` order, colours as
// unsigned decimals. For example, 0xFF112233 becomes 4279312947.
QString storedJson(const StatusColorPalette& palette)
{
    QStringList members;
    for (const auto& [status, color] : palette.toMap()) {
        members.append(QStringLiteral("\"%1\":%2").arg(status).arg(color));
    }
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

// GoogleTest creates a new fixture for each test, so every test starts with its own directory and
// nothing stored.
class StatusColorSettingsControllerTest : public ::testing::Test {
protected:
    // A controller whose start-up restore has completed.
    std::unique_ptr<StatusColorSettingsController> restoredController()
    {
        auto controller = std::make_unique<StatusColorSettingsController>(store_);
        // EXPECT rather than ASSERT, because ASSERT macros need a function returning void. Spies
        // attached after this helper returns don't count the start-up notification.
        EXPECT_TRUE(processEventsUntil([&] { return controller->isRestored(); }));
        return controller;
    }

    // Declaration order matters: each member is built from the one above it and destroyed before
    // it.
    QTemporaryDir dir_;
    PreferencesStore preferences_{dir_.filePath(QStringLiteral("preferences.json"))};
    SharedPreferencesStatusColorPreferencesStore store_{preferences_};
};

// A store whose read waits until the test opens it, and whose writes fail.
class GatedStore : public QObject, public StatusColorPreferencesStore {
    Q_OBJECT
public:
    StatusColorPalette stored = StatusColorPalette::defaults();

    QCoro::Task<StatusColorPalette> read() override
    {
        // Only an emission made while this is waiting resumes it, so `open()` must come after the
        // read has started. `stored` is read after resuming.
        co_await qCoro(this, &GatedStore::opened);
        co_return stored;
    }
    QCoro::Task<void> write(StatusColorPalette) override
    {
        throw std::runtime_error("disk full");
        // Never reached, but it makes this function a coroutine, so the exception is kept in the
        // task and surfaces when awaited instead of at the call.
        co_return;
    }
    void open() { emit opened(); }

signals:
    void opened();
};

}  // namespace

TEST_F(StatusColorSettingsControllerTest, RestoresOnCreationAndAlwaysNotifiesTheFirstTime)
{
    StatusColorSettingsController controller(store_);
    // Attached before the event loop runs, so the start-up notification is caught.
    QSignalSpy spy(&controller, &StatusColorSettingsController::changed);
    EXPECT_FALSE(controller.isRestored());
    EXPECT_EQ(controller.palette(), StatusColorPalette::defaults());
    EXPECT_EQ(spy.count(), 0);

    ASSERT_TRUE(processEventsUntil([&] { return controller.isRestored(); }));
    EXPECT_EQ(spy.count(), 1);  // nothing stored, still notified
    EXPECT_TRUE(controller.property("restored").toBool());

    await(controller.restore());
    EXPECT_EQ(spy.count(), 1);  // the same palette again

    // 255 is 0x000000FF with zero alpha; the palette returns it as opaque 0xFF0000FF.
    preferences_.setString(key, QStringLiteral(R"({"DONE":255})"));
    await(controller.restore());
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(controller.property("palette").value<StatusColorPalette>().accentHexOf(QStringLiteral("DONE")),
              0xFF0000FFu);
}

TEST_F(StatusColorSettingsControllerTest, PreviewChangesMemoryOnlyUntilPersisted)
{
    const auto controller = restoredController();
    QSignalSpy spy(controller.get(), &StatusColorSettingsController::changed);

    controller->previewStatusColor(QStringLiteral("DONE"), 0x00112233);
    controller->previewStatusColor(QStringLiteral("DONE"), 0xFF112233);  // same once opaque
    controller->previewStatusColor(QStringLiteral("done"), 0xFF000000);  // unknown status
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(controller->palette().accentHexOf(QStringLiteral("DONE")), 0xFF112233u);
    EXPECT_FALSE(preferences_.contains(key));

    await(controller->persistPalette());
    EXPECT_EQ(preferences_.getString(key), storedJson(controller->palette()));
    // A fixed literal checks the format independently of `storedJson`, and shows that untouched
    // statuses are written too.
    EXPECT_TRUE(preferences_.getString(key)->startsWith(QStringLiteral(R"({"DRAFT":4283127139,"OPEN":)")));

    // Persisting writes even when nothing changed.
    preferences_.remove(key);
    await(controller->persistPalette());
    EXPECT_EQ(preferences_.getString(key), storedJson(controller->palette()));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(StatusColorSettingsControllerTest, ResetsNotifyAndWriteOnlyWhenSomethingChanges)
{
    const auto controller = restoredController();
    QSignalSpy spy(controller.get(), &StatusColorSettingsController::changed);

    // All three resets leave the default palette as it is, so none may notify or create the entry.
    await(controller->resetStatusColor(QStringLiteral("DONE")));
    await(controller->resetStatusColor(QStringLiteral("unknown")));
    await(controller->resetAll());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(preferences_.contains(key));

    controller->previewStatusColor(QStringLiteral("DONE"), 0xFF000001);
    controller->previewStatusColor(QStringLiteral("OPEN"), 0xFF000002);
    // Two previews plus this reset give three notifications. The reset writes the whole palette,
    // so the OPEN colour, until now only previewed, is stored as well.
    await(controller->resetStatusColor(QStringLiteral("DONE")));
    EXPECT_EQ(spy.count(), 3);
    const StatusColorPalette openOnly =
        StatusColorPalette::defaults().copyWithStatus(QStringLiteral("OPEN"), 0xFF000002);
    EXPECT_EQ(controller->palette(), openOnly);
    EXPECT_EQ(preferences_.getString(key), storedJson(openOnly));

    await(controller->resetAll());
    EXPECT_EQ(spy.count(), 4);
    EXPECT_TRUE(controller->palette().isDefault());
    // Resetting everything stores the defaults explicitly; it doesn't remove the entry.
    EXPECT_EQ(preferences_.getString(key), storedJson(StatusColorPalette::defaults()));
}

TEST(StatusColorSettingsController, LateRestoreReplacesPreviewAndFailedWriteKeepsPalette)
{
    GatedStore store;
    store.stored = StatusColorPalette::fromMap({{QStringLiteral("REJECTED"), 0x123456}});
    StatusColorSettingsController controller(store);
    QSignalSpy spy(&controller, &StatusColorSettingsController::changed);
    QCoreApplication::processEvents();  // the restore starts and waits for the store

    controller.previewStatusColor(QStringLiteral("DONE"), 0xFF000000);
    EXPECT_EQ(spy.count(), 1);
    store.open();
    ASSERT_TRUE(processEventsUntil([&] { return controller.isRestored(); }));
    // The restored palette replaces the whole preview instead of merging with it, so the black
    // DONE is gone.
    EXPECT_EQ(controller.palette(), store.stored);
    EXPECT_EQ(spy.count(), 2);

    // The write error reaches the caller, yet the reset stays in memory and has been notified;
    // nothing is rolled back.
    EXPECT_THROW(await(controller.resetAll()), std::runtime_error);
    EXPECT_TRUE(controller.palette().isDefault());
    EXPECT_EQ(spy.count(), 3);
}

#include "status_color_settings_controller_test.moc"

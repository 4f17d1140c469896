// The sidebar header's sync button over the real screen: it starts "Sync
// now", spins while any run is in flight (a second press joins without
// restarting the turn), snaps upright when the last run ends, and its halo
// fades over 160 ms; animations move only when the test steps them.
#include "application/sync_orchestration/manual_sync_outcome.h"
#include "application/sync_orchestration/sync_activity_controller.h"
#include "presentation/screens/sidebar/sync_now_button_state.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtCore/QAnimationDriver>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <qcoro/qcorofuture.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

// A "Sync now" that lasts until the test lets it end.
class HeldSync final : public ManualSyncService {
public:
    // Each call makes its own promise and waits on it, so two overlapping presses are two separate
    // runs. The count goes up before the wait, so a test that sees `calls` change knows the run
    // has begun.
    QCoro::Task<ManualSyncOutcome> syncNow() override
    {
        ++calls;
        auto held = std::make_shared<QPromise<void>>();
        held->start();
        // The list shares the promise with the suspended coroutine; that is how releaseAll()
        // reaches a run that is still waiting.
        waiting.push_back(held);
        QFuture<void> done = held->future();
        co_await done;
        co_return ManualSyncOutcome{};
    }
    // Ends the runs held so far. The list is emptied afterwards, so the second call, from
    // TearDown() after a test has already released, finds nothing to finish twice. The tests
    // process events after it before they look at the state.
    void releaseAll()
    {
        for (const auto& held : waiting) {
            held->finish();
        }
        waiting.clear();
    }
    int calls = 0;
    std::vector<std::shared_ptr<QPromise<void>>> waiting;
};

// Once installed, Qt's animations take their time from this driver's elapsed() instead of the real
// clock.
class ManualAnimationDriver : public QAnimationDriver {
public:
    // Pending events go first, in three rounds because one event may queue another: an animation
    // whose start is still queued would miss the step. The time is raised before advance(), which
    // reads it back through elapsed().
    void step(qint64 ms)
    {
        for (int hop = 0; hop < 3; ++hop) QCoreApplication::processEvents();
        elapsed_ += ms;
        advance();
    }
    qint64 elapsed() const override { return elapsed_; }

private:
    qint64 elapsed_ = 0;
};

class SyncNowButtonView : public WorkspaceScreenTest {
protected:
    void SetUp() override
    {
        WorkspaceScreenTest::SetUp();
        state.reset();
        // Set before makeState(), so that the state built here sends its presses to the held
        // service.
        manualSync = sync;
        state = makeState();
        startScreen();
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/workspace/WorkspaceScreen.qml")),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                                 {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())},
                                 {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}},
                                QSize(1200, 800));
        ASSERT_TRUE(view);
        ASSERT_TRUE(processEventsUntil([&] { return view->find(QStringLiteral("workspaceSidebarSyncNowButton")); }));
        // Installed last, so loading and the first wait run on the usual animation clock. The flag
        // is for TearDown(), which also runs when an assertion above has left SetUp() early.
        animations.install();
        animationsInstalled = true;
    }
    // Held runs are let go while the screen still exists, and the view goes before the driver its
    // animations run on.
    void TearDown() override
    {
        sync->releaseAll();
        view.reset();
        if (animationsInstalled) animations.uninstall();
        WorkspaceScreenTest::TearDown();
    }
    QQuickItem* item(const char* name) { return view->require(QString::fromLatin1(name)); }
    // The turn is an animation, not an item, so it is looked up as a plain object; null when the
    // view has none by that name.
    QObject* turn() { return view->root()->findChild<QObject*>(QStringLiteral("workspaceSidebarSyncNowTurn")); }

    std::shared_ptr<HeldSync> sync = std::make_shared<HeldSync>();
    ManualAnimationDriver animations;
    bool animationsInstalled = false;
    std::unique_ptr<LoadedView> view;
};

TEST_F(SyncNowButtonView, SpinsWhileARunIsInFlightAndSnapsUprightWhenTheLastEnds)
{
    QQuickItem* button = item("workspaceSidebarSyncNowButton");
    QQuickItem* halo = item("workspaceSidebarSyncNowHalo");
    QQuickItem* icon = item("workspaceSidebarSyncNowIcon");
    ASSERT_NE(turn(), nullptr);
    EXPECT_EQ(state->syncNowButton()->tooltip(), QStringLiteral("Sync now"));
    EXPECT_FALSE(turn()->property("running").toBool());
    EXPECT_DOUBLE_EQ(halo->opacity(), 0);

    view->click(button);
    ASSERT_TRUE(processEventsUntil([&] { return sync->calls == 1; }));
    EXPECT_TRUE(state->syncActivity()->isSyncing());
    EXPECT_EQ(state->syncNowButton()->tooltip(), QStringLiteral("Sync in progress"));
    EXPECT_TRUE(turn()->property("running").toBool());
    EXPECT_EQ(turn()->property("duration").toInt(), 950);
    // 80 ms is half of the 160 ms fade, so the halo is partly shown; 100 ms more makes 180, past
    // its end.
    animations.step(80);
    EXPECT_GT(halo->opacity(), 0);
    EXPECT_LT(halo->opacity(), 1);
    animations.step(100);
    EXPECT_DOUBLE_EQ(halo->opacity(), 1);

    // A second press starts "Sync now" again; the turn goes on, not restarted.
    QSignalSpy restarts(turn(), SIGNAL(runningChanged(bool)));
    animations.step(300);
    view->click(button);
    ASSERT_TRUE(processEventsUntil([&] { return sync->calls == 2; }));
    EXPECT_EQ(state->syncActivity()->activeRunCount(), 2);
    EXPECT_TRUE(turn()->property("running").toBool());
    // A restart would switch `running` off and on, and the spy would have counted it.
    EXPECT_EQ(restarts.count(), 0);

    // The last run ends mid-turn: upright at once, the halo fades over 160 ms.
    animations.step(200);
    // The steps add up to 80 + 100 + 300 + 200 = 680 ms of a 950 ms turn, so an upright icon
    // cannot come from a turn that happened to be complete. Both held runs end here.
    sync->releaseAll();
    ASSERT_TRUE(processEventsUntil([&] { return !state->syncActivity()->isSyncing(); }));
    EXPECT_FALSE(turn()->property("running").toBool());
    EXPECT_DOUBLE_EQ(icon->rotation(), 0);
    EXPECT_EQ(state->syncNowButton()->tooltip(), QStringLiteral("Sync now"));
    animations.step(80);
    EXPECT_GT(halo->opacity(), 0);
    animations.step(100);
    EXPECT_DOUBLE_EQ(halo->opacity(), 0);
}

TEST_F(SyncNowButtonView, TheDrawersSyncNowSpinsTheSameButton)
{
    state->drawer()->openDrawer();
    state->drawer()->activate(QStringLiteral("drawerSyncNowTile"));
    // Checked before events are processed: the drawer closes on the press itself, not when the run
    // ends.
    EXPECT_FALSE(state->drawer()->isOpen());
    ASSERT_TRUE(processEventsUntil([&] { return sync->calls == 1; }));
    EXPECT_TRUE(state->syncNowButton()->syncing());
    EXPECT_TRUE(turn()->property("running").toBool());
    sync->releaseAll();
    EXPECT_TRUE(processEventsUntil([&] { return !state->syncNowButton()->syncing(); }));
}

}  // namespace

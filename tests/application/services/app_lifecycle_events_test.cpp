/*
 * Checks how application state changes and the end of the event loop turn into lifecycle states.
 * The signals are raised by hand on the global application object, and a listener records what
 * comes out. Following has to be switched on first; without it, only signals emitted on the events
 * object itself reach the listener.
 */
#include "application/services/app_lifecycle_events.h"

#include <QtGui/QGuiApplication>
#include <gtest/gtest.h>

#include <vector>

using namespace corvane;

TEST(AppLifecycleEvents, FollowsTheApplicationStateAndTheEndOfTheEventLoop)
{
    AppLifecycleEvents events;
    events.followApplication();
    std::vector<AppLifecycleState> seen;
    QObject::connect(&events, &AppLifecycleEvents::stateChanged,
                     [&seen](AppLifecycleState state) { seen.push_back(state); });
    // Each emit is a plain call of the signal, so no real window has to change state.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationSuspended);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // aboutToQuit is a private signal: only a meta call can raise it here.
    ASSERT_TRUE(QMetaObject::invokeMethod(qGuiApp, "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(seen, (std::vector<AppLifecycleState>{AppLifecycleState::inactive, AppLifecycleState::hidden,
                                                    AppLifecycleState::paused, AppLifecycleState::resumed,
                                                    AppLifecycleState::detached}));
}

TEST(AppLifecycleEvents, WithoutFollowingEmitsOnlyWhatItIsGiven)
{
    AppLifecycleEvents events;
    int count = 0;
    QObject::connect(&events, &AppLifecycleEvents::stateChanged, [&count](AppLifecycleState) { ++count; });
    // This same signal gives inactive in the test above, where following is on.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(count, 0);
    emit events.stateChanged(AppLifecycleState::paused);
    EXPECT_EQ(count, 1);
}

/*
 * Translates Qt's application state changes and its quit notice into a single stateChanged signal,
 * which an instance forwards only after followApplication has connected it.
 */
#include "application/services/app_lifecycle_events.h"

#include <QtGui/QGuiApplication>

namespace corvane {

AppLifecycleState appLifecycleStateOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    // Suspended leaves the switch to share the final return, which also covers a value outside the
    // enumerators.
    case Qt::ApplicationSuspended:
        break;
    }
    return AppLifecycleState::paused;
}

AppLifecycleEvents::AppLifecycleEvents(QObject* parent) : QObject(parent) {}

void AppLifecycleEvents::followApplication()
{
    // The cast gives null for a plain QCoreApplication too, so nothing is connected then.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        return;
    }
    // Passing this as context drops the connection when this object is destroyed, so the lambda
    // can't use a dangling pointer.
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { emit stateChanged(appLifecycleStateOf(state)); });
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { emit stateChanged(AppLifecycleState::detached); });
}

}  // namespace corvane

// The one source of application lifecycle events: it follows the window
// system's application state and the end of the event loop (detached), and
// services follow it rather than the QGuiApplication, so a test drives the
// lifecycle by emitting on an instance.
#pragma once

#include <QtCore/QObject>

namespace corvane {

enum class AppLifecycleState { resumed, inactive, paused, hidden, detached };

// The lifecycle state that the window system's application state stands for.
AppLifecycleState appLifecycleStateOf(Qt::ApplicationState state);

class AppLifecycleEvents : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycleEvents(QObject* parent = nullptr);

    // Follows the running QGuiApplication, if there is one (not in tests that
    // emit themselves). Called once.
    void followApplication();

signals:
    // detached comes once, when the event loop is about to end (aboutToQuit).
    void stateChanged(corvane::AppLifecycleState state);
};

}  // namespace corvane

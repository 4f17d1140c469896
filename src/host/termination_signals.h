// The desktop's polite end on Linux: a session that logs out or shuts down
// sends SIGTERM (a terminal SIGINT, a closed terminal SIGHUP). Each closes the
// window as Control+Q does, so the typed text and the view state are saved.
#pragma once

#include <QtCore/QObject>

class QSocketNotifier;
class QWindow;

namespace corvane::host {

class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(QWindow* window);
    ~TerminationSignals() override;

private:
    void handleSignal();

    QWindow* window_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace corvane::host

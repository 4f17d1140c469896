// Work that must wait until the current frame is done (for example until a
// view has laid out what a state change added). The host drives it from the
// window's frame signal; without one, a zero-delay timer of the injected
// factory does; tests pump it with runPending().
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <vector>

namespace corvane {

class FrameScheduler : public QObject {
    Q_OBJECT
public:
    explicit FrameScheduler(TimerFactory& timers, QObject* parent = nullptr);
    ~FrameScheduler() override;

    // Runs fn once after the current frame. Callbacks queued while the
    // pending ones run wait for the next frame.
    void scheduleAfterFrame(std::function<void()> fn);
    int pendingCount() const { return static_cast<int>(pending_.size()); }

public slots:
    // Runs what was queued before this call (connect a window's frameSwapped here).
    void runPending();

private:
    std::unique_ptr<AppTimer> fallback_;
    std::vector<std::function<void()>> pending_;
};

}  // namespace corvane

// The one-second countdown before a code can be asked for again. It reads the
// clock once when started and then steps down one second per tick, so what
// the button shows never jumps when the clock does.
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QObject>

#include <memory>
#include <optional>

namespace corvane {

class SyncAccountCooldown : public QObject {
    Q_OBJECT
public:
    SyncAccountCooldown(const Clock& clock, TimerFactory& timers, QObject* parent = nullptr);
    ~SyncAccountCooldown() override;

    // Whole seconds left, rounded up; none without an end or once it passed.
    static std::optional<int> remainingSeconds(std::optional<qint64> endsAtMs, qint64 nowMs);

    // Recomputes the remaining time and restarts the ticks (none when nothing remains).
    void start(std::optional<qint64> endsAtMs);
    void stop();
    std::optional<int> remaining() const { return remaining_; }
    bool running() const { return remaining_.has_value(); }

signals:
    void changed();

private:
    void tick();
    void dropTimer();

    const Clock& clock_;
    TimerFactory& timers_;
    std::unique_ptr<AppTimer> timer_;
    std::optional<int> remaining_;
};

}  // namespace corvane

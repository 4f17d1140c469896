// A clock that only moves when a test moves it, and timers that fire from it.
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>

#include <vector>

namespace corvane::testing {

class ManualClock : public Clock {
public:
    explicit ManualClock(qint64 startMicros = 1'700'000'000'000'000) : micros_(startMicros) {}
    qint64 nowMicros() const override { return micros_; }
    void setMicros(qint64 micros) { micros_ = micros; }
    void setMs(qint64 ms) { micros_ = ms * 1000; }
    void advanceMs(qint64 ms) { micros_ += ms * 1000; }

private:
    qint64 micros_;
};

class FakeTimer;

// Timers made here fire only inside advance(), in order of their due time,
// with the clock set to that due time when each fires.
class FakeTimerFactory : public TimerFactory {
public:
    explicit FakeTimerFactory(ManualClock& clock) : clock_(clock) {}
    std::unique_ptr<AppTimer> createTimer(bool singleShot) override;

    void advance(qint64 ms);
    int activeTimerCount() const;
    ManualClock& clock() { return clock_; }

private:
    friend class FakeTimer;
    ManualClock& clock_;
    std::vector<QPointer<FakeTimer>> timers_;
};

class FakeTimer : public AppTimer {
    Q_OBJECT
public:
    FakeTimer(FakeTimerFactory& factory, bool singleShot) : factory_(factory), singleShot_(singleShot) {}
    void start(qint64 intervalMs) override;
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

private:
    friend class FakeTimerFactory;
    FakeTimerFactory& factory_;
    bool singleShot_;
    bool active_ = false;
    qint64 intervalMs_ = 0;
    qint64 dueMicros_ = 0;
};

}  // namespace corvane::testing

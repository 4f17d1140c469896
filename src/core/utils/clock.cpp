/*
 * Provides the real clock and real timers behind the abstract interfaces, each handed out by a
 * system() function as one shared instance. Time has a single source, nowMicros(): nowMs() rounds
 * it down and nowLocal() converts that. Timers wrap a QTimer and forward its timeout as the
 * AppTimer signal.
 */
#include "core/utils/clock.h"

#include <QtCore/QTimer>

#include <chrono>

namespace corvane {

qint64 Clock::nowMs() const
{
    // For -1 microsecond, (1 + 999) / 1000 is 1, so the result is -1; plain division would round
    // up to 0.
    const qint64 micros = nowMicros();
    // Floor, also before the epoch.
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

QDateTime Clock::nowLocal() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::LocalTime);
}

namespace {

class SystemClock final : public Clock {
public:
    qint64 nowMicros() const override
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }
};

class QtAppTimer final : public AppTimer {
public:
    explicit QtAppTimer(bool singleShot)
    {
        timer_.setSingleShot(singleShot);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, &AppTimer::timeout);
    }
    void start(qint64 intervalMs) override
    {
        // The QTimer gets an int: a negative interval becomes 0, and one too long is cut to the
        // largest int, about 24.8 days.
        timer_.start(static_cast<int>(std::clamp<qint64>(intervalMs, 0, std::numeric_limits<int>::max())));
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

class SystemTimerFactory final : public TimerFactory {
public:
    std::unique_ptr<AppTimer> createTimer(bool singleShot) override
    {
        return std::make_unique<QtAppTimer>(singleShot);
    }
};

}  // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

TimerFactory& TimerFactory::system()
{
    static SystemTimerFactory factory;
    return factory;
}

}  // namespace corvane

// The wall clock and timers as services, so that debounces, retries and
// countdowns are driven by a fake clock in tests instead of by sleeping.
#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>

#include <memory>

namespace corvane {

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since the Unix epoch (UTC).
    virtual qint64 nowMicros() const = 0;

    // Whole milliseconds, the floor of the microseconds.
    qint64 nowMs() const;
    // The current time as a local date-time (millisecond precision).
    QDateTime nowLocal() const;

    // The real clock, shared by the whole process.
    static Clock& system();
};

// A one-shot or repeating timer. It emits timeout() on the thread it lives on.
class AppTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start(qint64 intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<AppTimer> createTimer(bool singleShot) = 0;

    // Real QTimer-backed timers.
    static TimerFactory& system();
};

}  // namespace corvane

// The one toast of the process: a short message at the bottom of the window
// that clears itself after its duration. A new toast replaces the current one
// at once.
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace corvane {

class AppToastTone : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration")
public:
    enum Value { Info, Success, Error };
    Q_ENUM(Value)
};

struct AppToastEntry {
    int id = 0;
    QString message;  // trimmed, never empty
    AppToastTone::Value tone = AppToastTone::Info;
};

class AppToastController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use AppToastController.instance")
    Q_PROPERTY(bool hasToast READ hasToast NOTIFY changed)
    Q_PROPERTY(int entryId READ entryId NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(int tone READ tone NOTIFY changed)

public:
    static constexpr qint64 defaultDurationMs = 5000;

    explicit AppToastController(TimerFactory& timers = TimerFactory::system(), QObject* parent = nullptr);
    // The process-wide controller, made on first use.
    static AppToastController& instance();

    const std::optional<AppToastEntry>& current() const { return current_; }
    bool hasToast() const { return current_.has_value(); }
    int entryId() const { return current_ ? current_->id : -1; }
    QString message() const { return current_ ? current_->message : QString(); }
    int tone() const { return current_ ? current_->tone : AppToastTone::Info; }

    Q_INVOKABLE void show(const QString& message, qint64 durationMs = defaultDurationMs,
                          int tone = AppToastTone::Info);
    Q_INVOKABLE void clear(bool notify = true);

signals:
    void changed();

private:
    TimerFactory& timers_;
    std::optional<AppToastEntry> current_;
    std::unique_ptr<AppTimer> timer_;
    int nextId_ = 0;
};

}  // namespace corvane

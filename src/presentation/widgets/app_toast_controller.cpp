#include "presentation/widgets/app_toast_controller.h"

namespace corvane {

AppToastController::AppToastController(TimerFactory& timers, QObject* parent) : QObject(parent), timers_(timers) {}

AppToastController& AppToastController::instance()
{
    static AppToastController* controller = new AppToastController();  // lives as long as the process
    return *controller;
}

void AppToastController::show(const QString& message, qint64 durationMs, int tone)
{
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty()) {
        return;  // the current toast keeps its remaining time
    }
    timer_.reset();
    const auto toneValue = tone == AppToastTone::Success || tone == AppToastTone::Error
                               ? static_cast<AppToastTone::Value>(tone)
                               : AppToastTone::Info;
    current_ = AppToastEntry{nextId_++, trimmed, toneValue};
    emit changed();
    timer_ = timers_.createTimer(true);
    connect(timer_.get(), &AppTimer::timeout, this, [this] { clear(); });
    timer_->start(durationMs);
}

void AppToastController::clear(bool notify)
{
    if (timer_) {
        timer_->stop();
        // The timer may be firing this very call; let the event loop free it.
        timer_.release()->deleteLater();
    }
    if (!current_) {
        return;
    }
    current_.reset();
    if (notify) {
        emit changed();
    }
}

}  // namespace corvane

/*
 * Keeps the current status colours in memory, announces changes and saves them to a preferences
 * store. Changes pass through `setPalette`, which ignores a palette equal to the current one.
 * Setting a colour alters memory only and is saved once `persistPalette` runs, whereas a reset
 * that changes something saves at once.
 */
#include "application/services/status_color_settings_controller.h"

#include "infrastructure/preferences/status_color_preferences_store.h"

#include "core/utils/detached_task.h"

#include <QtCore/QPointer>

#include <exception>

namespace corvane {

StatusColorSettingsController::StatusColorSettingsController(StatusColorPreferencesStore& store, QObject* parent)
    : QObject(parent), store_(store)
{
    // Queued, so that listeners connected right after construction see the restore.
    QMetaObject::invokeMethod(
        this, [this] { runDetached(restore(), QStringLiteral("status colour restore")); }, Qt::QueuedConnection);
}

QCoro::Task<void> StatusColorSettingsController::restore()
{
    // The controller may be destroyed while the read is suspended, so the guard is checked before
    // any member is touched.
    QPointer<StatusColorSettingsController> self(this);
    const StatusColorPalette stored = co_await store_.read();
    if (!self) {
        co_return;
    }
    const bool firstRestore = !restored_;
    restored_ = true;
    // The first restore signals even if the stored palette equals the current one; later restores
    // signal only a difference.
    if (!setPalette(stored) && firstRestore) {
        emit changed();
    }
}

void StatusColorSettingsController::previewStatusColor(const QString& status, qint64 color)
{
    setStatusColor(status, color);
}

void StatusColorSettingsController::setStatusColor(const QString& status, qint64 color)
{
    setPalette(palette_.copyWithStatus(status, color));
}

QCoro::Task<void> StatusColorSettingsController::persistPalette()
{
    co_await store_.write(palette_);
}

QCoro::Task<void> StatusColorSettingsController::resetStatusColor(QString status)
{
    if (setPalette(palette_.resetStatus(status))) {
        co_await store_.write(palette_);
    }
}

QCoro::Task<void> StatusColorSettingsController::resetAll()
{
    if (setPalette(StatusColorPalette::defaults())) {
        co_await store_.write(palette_);
    }
}

bool StatusColorSettingsController::setPalette(const StatusColorPalette& palette)
{
    if (palette == palette_) {
        return false;
    }
    palette_ = palette;
    emit changed();
    return true;
}

}  // namespace corvane

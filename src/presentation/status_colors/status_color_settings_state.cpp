/*
 * Sits between the colour page and the colour controller, holding only the selection and a few
 * flags while the palette stays in the controller. User commands go to the controller; its changed
 * signal comes back to refresh(), which updates the chip rows and then emits changed() so that QML
 * rereads the derived properties. A preview marks an interaction as pending, and endInteraction(),
 * close() or dispose() settles it by persisting the palette. After dispose() the commands do
 * nothing.
 */
#include "presentation/status_colors/status_color_settings_state.h"

#include "application/services/status_color_settings_controller.h"
#include "core/dialog_status.h"
#include "core/utils/detached_task.h"
#include "presentation/status_colors/status_color_choice_model.h"
#include "presentation/theme/app_theme_tokens.h"

#include <algorithm>

namespace corvane {

StatusColorSettingsState::StatusColorSettingsState(StatusColorSettingsController* controller, QObject* parent)
    : QObject(parent),
      controller_(controller),
      choices_(std::make_unique<StatusColorChoiceModel>()),
      selected_(DialogStatus::done.toString())
{
    if (controller_) {
        connect(controller_, &StatusColorSettingsController::changed, this, &StatusColorSettingsState::refresh);
    }
    // The model starts with no row selected, so this first pass marks DONE and takes over the
    // controller's palette.
    refresh();
}

StatusColorSettingsState::~StatusColorSettingsState()
{
    dispose();
}

StatusColorSettingsController* StatusColorSettingsState::controller() const
{
    return controller_;
}

bool StatusColorSettingsState::hasCustomColors() const
{
    // controller_ is a QPointer and turns null if the controller is destroyed first, so it is
    // tested before each use.
    return controller_ && !controller_->palette().isDefault();
}

QString StatusColorSettingsState::selectedLabel() const
{
    return DialogStatus::displayLabel(selected_);
}

bool StatusColorSettingsState::selectedUsesDefault() const
{
    return !controller_ || controller_->palette().usesDefaultColor(selected_);
}

quint32 StatusColorSettingsState::selectedColor() const
{
    return controller_ ? controller_->palette().accentHexOf(selected_) : DialogStatus::colorOf(selected_);
}

void StatusColorSettingsState::open()
{
    if (disposed_) return;
    // The selection returns to DONE even when the page is already shown; shownChanged is emitted
    // only on a real change.
    selected_ = DialogStatus::done.toString();
    refresh();
    if (!shown_) {
        shown_ = true;
        emit shownChanged();
    }
}

void StatusColorSettingsState::close()
{
    if (disposed_ || !shown_) return;
    // The view may go before its drag ends: what the user saw is kept.
    if (interactionPending_) {
        // Also clears the pending flag, so a later dispose() does not persist the same drag again.
        endInteraction();
    }
    shown_ = false;
    emit shownChanged();
}

void StatusColorSettingsState::selectStatus(const QString& status)
{
    if (disposed_) return;
    // The fallback comes before the comparison, so an unknown name while DONE is selected changes
    // nothing.
    const QString next = DialogStatus::isKnown(status) ? status : DialogStatus::done.toString();
    if (next == selected_) return;
    selected_ = next;
    // The selection is unknown to the controller, so no signal from it would update the rows.
    refresh();
}

void StatusColorSettingsState::previewColor(const HsvColor& color)
{
    if (disposed_ || !controller_) return;
    interactionPending_ = true;
    // toArgb() is unsigned, so widening keeps an opaque colour such as 0xFF000000 positive.
    controller_->previewStatusColor(selected_, qint64(color.toArgb()));
}

void StatusColorSettingsState::endInteraction()
{
    if (disposed_ || !controller_) return;
    // The flag is cleared here but not tested: a call without a preceding preview persists the
    // palette too.
    interactionPending_ = false;
    runDetached(controller_->persistPalette(), QStringLiteral("status colours"));
}

void StatusColorSettingsState::resetSelectedStatus()
{
    if (disposed_ || !controller_) return;
    runDetached(controller_->resetStatusColor(selected_), QStringLiteral("status colour reset"));
}

void StatusColorSettingsState::resetAll()
{
    if (disposed_ || !controller_) return;
    runDetached(controller_->resetAll(), QStringLiteral("status colours reset"));
}

void StatusColorSettingsState::dispose()
{
    if (disposed_) return;
    if (interactionPending_) {
        // Must run before disposed_ is set, because endInteraction() returns early once it is.
        endInteraction();
    }
    disposed_ = true;
    if (controller_) {
        disconnect(controller_, nullptr, this, nullptr);
    }
}

void StatusColorSettingsState::refresh()
{
    if (disposed_) return;
    // The rows are updated before changed() goes out, so a listener finds the chips and the
    // selected properties in step.
    choices_->apply(controller_ ? controller_->palette() : StatusColorPalette::defaults(), selected_);
    emit changed();
}

double StatusColorSettingsState::pickerWidth(double availableWidth)
{
    // 500 gives 360, 200 stays 200 and a negative width gives 0.
    return std::max(0.0, std::min(kPickerMaxWidth, availableWidth));
}

bool StatusColorSettingsState::pickerBesideInspector(double availableWidth)
{
    // The limit itself counts as wide enough: 760 is side by side, 759 is not.
    return availableWidth >= kSideBySideMinWidth;
}

QColor StatusColorSettingsState::workbenchBorder(const QColor& panelBorder, const QColor& accent)
{
    return lerpColor(panelBorder, accent, 0.18);
}

QColor StatusColorSettingsState::inspectorFill(const QColor& softBackground, const QColor& surface)
{
    return lerpColor(softBackground, surface, 0.20);
}

QColor StatusColorSettingsState::withAlpha(const QColor& color, double opacity)
{
    return withOpacity(color, opacity);
}

QString StatusColorSettingsState::statusDescription(const QString& status)
{
    if (status == DialogStatus::draft) return QStringLiteral("Use a quiet color for tasks that are still being shaped.");
    if (status == DialogStatus::open) return QStringLiteral("Best for ready-to-start work that still needs attention.");
    if (status == DialogStatus::executing) return QStringLiteral("Usually used for tasks that are actively in flight.");
    if (status == DialogStatus::done) return QStringLiteral("Choose whatever color feels complete in your workflow.");
    if (status == DialogStatus::rejected) {
        return QStringLiteral("Helpful for decisions, cancellations, or intentionally closed work.");
    }
    return QStringLiteral("Customize how this status appears across the workspace.");
}

QString StatusColorSettingsState::hexCode(quint32 argb)
{
    // Masking drops the alpha and the zero padding keeps six digits: 0xFF00AB0C becomes #00AB0C.
    return QLatin1Char('#') + QStringLiteral("%1").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

}  // namespace corvane

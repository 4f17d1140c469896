/*
 * Tracks a double tap of the trigger key as a small state machine fed by handleKeyEvent. The set
 * of held trigger keys delimits one hold: its first press stamps the start, its last release
 * decides whether the hold was a tap. That release time is what the next first press is measured
 * against, and a close enough press turns the value on. An inactive route clears all of it.
 */
#include "presentation/shortcuts/control_shortcuts_overlay_controller.h"

#include "presentation/shortcuts/workspace_shortcut_binding.h"

namespace corvane {

namespace {

// Left and right keys share a Qt key; the native key tells them apart.
quint64 physicalKey(const QKeyEvent& event)
{
    // The Qt key fills the upper 32 bits and the native code the lower ones, so the two sides stay
    // distinct set entries. The scan code stands in when the virtual key is 0.
    const quint64 native = event.nativeVirtualKey() ? event.nativeVirtualKey() : event.nativeScanCode();
    return (quint64(quint32(event.key())) << 32) | native;
}

}  // namespace

bool isShortcutGuideTriggerKey(int key)
{
    const ShortcutPlatform platform = currentShortcutPlatform();
    if (platform == ShortcutPlatform::macos || platform == ShortcutPlatform::ios) {
        return isPrimaryShortcutModifierKey(key);
    }
    return key == Qt::Key_Control;
}

ControlShortcutsOverlayController::ControlShortcutsOverlayController(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock)
{
}

void ControlShortcutsOverlayController::handleKeyEvent(const QKeyEvent& event, bool isActive)
{
    if (!isActive) {
        reset();
        return;
    }
    const bool down = event.type() == QEvent::KeyPress;
    const bool up = event.type() == QEvent::KeyRelease;
    if (!down && !up) return;
    if (isShortcutGuideTriggerKey(event.key())) {
        // Qt sends a release before each auto-repeated press; only a real
        // release ends the hold.
        if (up && event.isAutoRepeat()) return;
        if (down) {
            triggerDown(physicalKey(event));
        } else {
            triggerUp(physicalKey(event));
        }
        return;
    }
    // A chord such as Ctrl+C must not count as a tap, so another key spoils the current hold.
    if (down && !pressedTriggerKeys_.isEmpty()) otherKeyPressedDuringHold_ = true;
}

void ControlShortcutsOverlayController::triggerDown(quint64 key)
{
    const bool wasEmpty = pressedTriggerKeys_.isEmpty();
    pressedTriggerKeys_.insert(key);
    // Auto-repeat and a second trigger key join the running hold without restarting its clock.
    if (!wasEmpty) return;
    const qint64 now = clock_.nowMicros();
    triggerPressedAt_ = now;
    otherKeyPressedDuringHold_ = false;
    // The gap runs from the first tap's release: released at 150,000 and pressed again at 400,000
    // gives 250,000, within 320,000, so the guide shows.
    if (lastTapReleasedAt_ && now - *lastTapReleasedAt_ <= doubleTapWindowMicros) {
        lastTapReleasedAt_.reset();
        setValue(true);
    }
}

void ControlShortcutsOverlayController::triggerUp(quint64 key)
{
    // A release without a recorded press, as after reset() during a hold, is ignored; otherwise
    // the hold lasts until the last trigger key is up.
    if (!pressedTriggerKeys_.remove(key) || !pressedTriggerKeys_.isEmpty()) return;
    const qint64 now = clock_.nowMicros();
    // Must be computed before the state below is cleared. A hold that showed the guide is no tap,
    // so closing it does not arm another opening.
    const bool wasTap = triggerPressedAt_ && !value_ && !otherKeyPressedDuringHold_ &&
                        now - *triggerPressedAt_ <= maxTapDurationMicros;
    triggerPressedAt_.reset();
    otherKeyPressedDuringHold_ = false;
    setValue(false);
    if (wasTap) {
        lastTapReleasedAt_ = now;
    } else {
        lastTapReleasedAt_.reset();
    }
}

void ControlShortcutsOverlayController::reset()
{
    pressedTriggerKeys_.clear();
    triggerPressedAt_.reset();
    lastTapReleasedAt_.reset();
    otherKeyPressedDuringHold_ = false;
    setValue(false);
}

void ControlShortcutsOverlayController::setValue(bool value)
{
    if (value_ == value) return;
    value_ = value;
    emit valueChanged();
}

}  // namespace corvane

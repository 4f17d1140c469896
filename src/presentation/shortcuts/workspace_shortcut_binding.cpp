/*
 * Matches key events against shortcut bindings and runs the first that accepts. The dispatcher
 * asks each binding in table order; a binding checks the event kind, then its own enabled test,
 * then its activators and extra matcher. Activators compare a logical key, which on X11 and
 * Wayland is corrected for shifted digits, together with the exact set of held modifiers.
 */
#include "presentation/shortcuts/workspace_shortcut_binding.h"

#include <QtGui/QGuiApplication>

namespace corvane {

namespace {

// Masking with these drops other flags, such as the keypad one, so a chord also matches from the
// numeric keypad.
constexpr Qt::KeyboardModifiers chordModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

bool usesEvdevKeyCodes()
{
    // The first call fixes the answer for the whole process, so it has to come after the
    // QGuiApplication is constructed.
    static const bool evdev = [] {
        const QString platform = QGuiApplication::platformName();
        return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
    }();
    return evdev;
}

}  // namespace

ShortcutPlatform currentShortcutPlatform()
{
#if defined(Q_OS_MACOS)
    return ShortcutPlatform::macos;
#elif defined(Q_OS_IOS)
    return ShortcutPlatform::ios;
#elif defined(Q_OS_WIN)
    return ShortcutPlatform::windows;
#else
    return ShortcutPlatform::linuxDesktop;
#endif
}

int shortcutLogicalKey(const QKeyEvent& event) { return shortcutLogicalKey(event, usesEvdevKeyCodes()); }

// Without Shift, or on other platforms, the key Qt reports is used unchanged. With it, code 14
// becomes Key_1 + 4, which is Key_5, while 19 needs its own case because 0 ends the row but
// precedes 1 in Qt's key values.
int shortcutLogicalKey(const QKeyEvent& event, bool evdevKeyCodes)
{
    // X key codes 10..19 are the digit row 1..9, 0 (evdev codes 2..11 plus 8).
    const quint32 code = event.nativeScanCode();
    if (evdevKeyCodes && (event.modifiers() & Qt::ShiftModifier) && code >= 10 && code <= 19) {
        return code == 19 ? Qt::Key_0 : Qt::Key_1 + int(code - 10);
    }
    return event.key();
}

bool SingleKeyActivator::accepts(const QKeyEvent& event) const
{
    if (shortcutLogicalKey(event) != trigger) return false;
    const Qt::KeyboardModifiers held = event.modifiers() & chordModifiers;
    return held.testFlag(Qt::ControlModifier) == control && held.testFlag(Qt::ShiftModifier) == shift &&
           held.testFlag(Qt::AltModifier) == alt && held.testFlag(Qt::MetaModifier) == meta;
}

bool WorkspaceShortcutBinding::matches(const QKeyEvent& event) const
{
    // Holding a chord down runs its action once, since repeated presses are refused here.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
    // A disabled binding returns before its matcher is asked, and the dispatcher goes on to later
    // bindings, so another one may take the same chord.
    if (isEnabled && !isEnabled()) return false;
    bool accepted = false;
    for (const SingleKeyActivator& activator : activators) {
        accepted = activator.accepts(event) || accepted;
    }
    // Asked even when an activator already accepted.
    const bool matcherAccepted = additionalMatcher ? additionalMatcher(event) : false;
    return accepted || matcherAccepted;
}

void WorkspaceShortcutBinding::invoke() const
{
    // A copy: the action may replace the table this binding lives in.
    if (const std::function<void()> run = action) run();
}

std::vector<SingleKeyActivator> controlOrMetaActivators(int key, bool shift, bool alt)
{
    // The flags are positional, in the order control, shift, alt, meta; reordering the struct's
    // fields would silently change these chords.
    return {SingleKeyActivator{key, true, shift, alt, false}, SingleKeyActivator{key, false, shift, alt, true}};
}

KeyEventResult handleWorkspaceShortcutBindings(const QKeyEvent& event, const WorkspaceShortcutBindings& bindings)
{
    for (const WorkspaceShortcutBinding& binding : bindings) {
        if (binding.matches(event)) {
            // The action may replace the table being iterated, so neither the binding nor the loop
            // may be touched after this call.
            binding.invoke();
            return KeyEventResult::handled;
        }
    }
    return KeyEventResult::ignored;
}

bool isPrimaryShortcutModifierKey(int key)
{
    // X11 and Wayland report the two keys as Super Left and Right; other
    // platforms report one Meta key and keep the side in the native code.
    return key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_Meta;
}

QString primaryShortcutModifierLabel(ShortcutPlatform platform)
{
    return platform == ShortcutPlatform::macos || platform == ShortcutPlatform::ios ? QStringLiteral("Command")
                                                                                       : QStringLiteral("Control");
}

}  // namespace corvane

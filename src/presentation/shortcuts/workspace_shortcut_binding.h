// The workspace's keyboard shortcuts as plain data: a table is an ordered
// list of bindings, and one dispatcher runs the first binding that accepts a
// key event. Every primary chord is bound twice, with Control and with Meta,
// so one table serves every platform.
#pragma once

#include <QtCore/QString>
#include <QtGui/QKeyEvent>

#include <functional>
#include <optional>
#include <vector>

namespace corvane {

enum class ShortcutPlatform { macos, ios, linuxDesktop, windows };

// The platform this build runs on.
ShortcutPlatform currentShortcutPlatform();

// One trigger key plus four modifier flags; a set flag requires the modifier
// held, a clear one requires it released.
struct SingleKeyActivator {
    int trigger = 0;  // Qt::Key
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;

    // Trigger equals the event's logical key and the held modifiers equal the
    // flags exactly (Caps Lock and Num Lock are not modifiers here).
    bool accepts(const QKeyEvent& event) const;
    bool operator==(const SingleKeyActivator&) const = default;
};

// The key a chord names. Qt reports the shifted symbol for the digit row
// (Shift+0 arrives as ')' on a US layout); on X11 and Wayland the physical
// digit row is recognised by its key code, so Shift+digit chords work on
// every layout.
int shortcutLogicalKey(const QKeyEvent& event);
// The same with the platform's key-code convention given.
int shortcutLogicalKey(const QKeyEvent& event, bool evdevKeyCodes);

struct WorkspaceShortcutGuideMetadata {
    QString id;  // two bindings with one id merge into one guide row
    QString section;
    QString label;
    bool operator==(const WorkspaceShortcutGuideMetadata&) const = default;
};

struct WorkspaceShortcutBinding {
    QString id;
    std::vector<SingleKeyActivator> activators;
    std::function<void()> action;
    std::function<bool()> isEnabled;                         // empty: always enabled
    std::function<bool(const QKeyEvent&)> additionalMatcher;  // empty: never matches
    std::optional<WorkspaceShortcutGuideMetadata> guideMetadata;

    bool matches(const QKeyEvent& event) const;
    // Runs the action once and returns; whatever it starts is not awaited.
    void invoke() const;
};

using WorkspaceShortcutBindings = std::vector<WorkspaceShortcutBinding>;

enum class KeyEventResult { handled, ignored };

// Exactly two activators of the key: Control first, then Meta; each carries
// the given Shift and Alt and requires the other primary modifier released.
std::vector<SingleKeyActivator> controlOrMetaActivators(int key, bool shift = false, bool alt = false);

// Runs the first binding whose matches() answers true. Exceptions from a
// predicate, matcher or action reach the caller.
KeyEventResult handleWorkspaceShortcutBindings(const QKeyEvent& event, const WorkspaceShortcutBindings& bindings);

// Meta Left and Meta Right; Control is not one of them.
bool isPrimaryShortcutModifierKey(int key);

// "Command" on macOS and iOS, "Control" elsewhere.
QString primaryShortcutModifierLabel(ShortcutPlatform platform);

}  // namespace corvane

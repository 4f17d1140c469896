/*
 * Checks how key events are matched to shortcut bindings and how the dispatcher runs their
 * actions. A binding accepts an event through one of its activators or through an additional
 * matcher, and the dispatcher runs the first enabled binding in the table that matches. Most
 * actions here append their id to a log, which shows what ran and in which order. The remaining
 * tests cover the primary modifier keys, their labels and digits recognised by their physical key.
 */
#include "presentation/shortcuts/workspace_shortcut_binding.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;

namespace {

QKeyEvent press(int key, Qt::KeyboardModifiers modifiers, bool repeat = false)
{
    return QKeyEvent(QEvent::KeyPress, key, modifiers, QString(), repeat);
}

// Makes a binding whose action records its id. The log is held by pointer and has to outlive the
// binding; the id is copied into the action.
WorkspaceShortcutBinding binding(const QString& id, std::vector<SingleKeyActivator> activators, QStringList* log)
{
    WorkspaceShortcutBinding b;
    b.id = id;
    b.activators = std::move(activators);
    b.action = [log, id] { log->append(id); };
    return b;
}

}  // namespace

TEST(ShortcutBinding, ControlOrMetaGivesOneActivatorPerPrimaryModifier)
{
    // Both optional flags are on, so the two variants share them and differ in the first and last
    // flag, which swap between Control and Meta.
    const auto activators = controlOrMetaActivators(Qt::Key_C, true, true);
    ASSERT_EQ(activators.size(), 2u);
    EXPECT_EQ(activators[0], (SingleKeyActivator{Qt::Key_C, true, true, true, false}));
    EXPECT_EQ(activators[1], (SingleKeyActivator{Qt::Key_C, false, true, true, true}));
}

TEST(ShortcutBinding, PrimaryChordMatchesOnlyItsExactModifiersOnKeyDown)
{
    struct Case {
        const char* name;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        bool matches;
    };
    // Exactly one of Control and Meta may be held. Keypad and group switch are flags Qt adds to
    // describe the event, not keys of the chord, so they must not spoil a match.
    const Case cases[] = {
        {"Control", QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, false, true},
        {"Meta", QEvent::KeyPress, Qt::Key_K, Qt::MetaModifier, false, true},
        {"Control and Meta together", QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::MetaModifier, false,
         false},
        {"extra Shift", QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, false, false},
        {"extra Alt", QEvent::KeyPress, Qt::Key_K, Qt::MetaModifier | Qt::AltModifier, false, false},
        {"no modifier", QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, false, false},
        {"other key", QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier, false, false},
        {"key repeat", QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, true, false},
        {"key up", QEvent::KeyRelease, Qt::Key_K, Qt::ControlModifier, false, false},
        {"keypad (Num Lock) flag", QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::KeypadModifier, false,
         true},
        {"group switch flag", QEvent::KeyPress, Qt::Key_K, Qt::MetaModifier | Qt::GroupSwitchModifier, false, true},
    };
    QStringList log;
    const WorkspaceShortcutBinding k = binding("k", controlOrMetaActivators(Qt::Key_K), &log);
    for (const Case& c : cases) {
        const QKeyEvent event(c.type, c.key, c.modifiers, QString(), c.repeat);
        EXPECT_EQ(k.matches(event), c.matches) << c.name;
    }
}

TEST(ShortcutBinding, ShiftedChordNeedsShiftInBothVariants)
{
    QStringList log;
    const WorkspaceShortcutBinding b = binding("b", controlOrMetaActivators(Qt::Key_B, true), &log);
    EXPECT_TRUE(b.matches(press(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier)));
    EXPECT_TRUE(b.matches(press(Qt::Key_B, Qt::MetaModifier | Qt::ShiftModifier)));
    EXPECT_FALSE(b.matches(press(Qt::Key_B, Qt::ControlModifier)));
    EXPECT_FALSE(b.matches(press(Qt::Key_B, Qt::MetaModifier)));
}

TEST(ShortcutBinding, DispatcherRunsTheFirstEnabledMatchOnce)
{
    QStringList log;
    // All three bindings accept the same chord. The disabled one is passed over, the second runs,
    // and the third is not reached, so the log holds one entry.
    WorkspaceShortcutBinding disabled = binding("disabled", controlOrMetaActivators(Qt::Key_K), &log);
    disabled.isEnabled = [] { return false; };
    const WorkspaceShortcutBindings table{disabled, binding("second", controlOrMetaActivators(Qt::Key_K), &log),
                                          binding("third", controlOrMetaActivators(Qt::Key_K), &log)};

    EXPECT_EQ(handleWorkspaceShortcutBindings(press(Qt::Key_K, Qt::ControlModifier), table), KeyEventResult::handled);
    EXPECT_EQ(log, QStringList{"second"});

    // Holding the chord: the repeats never match.
    EXPECT_EQ(handleWorkspaceShortcutBindings(press(Qt::Key_K, Qt::ControlModifier, true), table),
              KeyEventResult::ignored);
    EXPECT_EQ(log, QStringList{"second"});
    EXPECT_EQ(handleWorkspaceShortcutBindings(press(Qt::Key_Q, Qt::ControlModifier), table), KeyEventResult::ignored);
    // An empty table is allowed and leaves the event ignored.
    EXPECT_EQ(handleWorkspaceShortcutBindings(press(Qt::Key_K, Qt::ControlModifier), {}), KeyEventResult::ignored);
}

// The counter goes 1, 2, 3 over the three enabled calls and stays at 3 once the binding is
// disabled. A matcher therefore has to cope with being called even when its answer cannot change
// the result.
TEST(ShortcutBinding, AdditionalMatcherIsAskedEvenAfterAnActivatorAccepted)
{
    QStringList log;
    int asked = 0;
    WorkspaceShortcutBinding b = binding("backspace", {SingleKeyActivator{Qt::Key_Backspace}}, &log);
    b.additionalMatcher = [&asked](const QKeyEvent& event) {
        ++asked;
        return event.key() == Qt::Key_Backspace;
    };
    EXPECT_TRUE(b.matches(press(Qt::Key_Backspace, Qt::NoModifier)));
    EXPECT_EQ(asked, 1);
    // The activator wants a bare Backspace and refuses Shift with Alt, so this match comes from
    // the additional matcher, which ignores modifiers.
    EXPECT_TRUE(b.matches(press(Qt::Key_Backspace, Qt::ShiftModifier | Qt::AltModifier)));
    EXPECT_EQ(asked, 2);

    // An empty activator list still matches through the matcher.
    b.activators.clear();
    EXPECT_TRUE(b.matches(press(Qt::Key_Backspace, Qt::ControlModifier)));
    // A disabled binding asks nothing.
    b.isEnabled = [] { return false; };
    EXPECT_FALSE(b.matches(press(Qt::Key_Backspace, Qt::NoModifier)));
    EXPECT_EQ(asked, 3);
}

// The dispatcher passes exceptions on, so its caller has to be ready for whatever an action
// throws.
TEST(ShortcutBinding, ExceptionsOfAnActionReachTheCaller)
{
    WorkspaceShortcutBinding b;
    b.activators = controlOrMetaActivators(Qt::Key_S);
    b.action = [] { throw std::runtime_error("boom"); };
    EXPECT_THROW(handleWorkspaceShortcutBindings(press(Qt::Key_S, Qt::MetaModifier), {b}), std::runtime_error);
}

// The action assigns a new table over the one being dispatched. The dispatcher therefore cannot
// rely on the binding, or on a reference into the table, once the action has started.
TEST(ShortcutBinding, AnActionMayReplaceItsOwnTable)
{
    WorkspaceShortcutBindings table(1);
    int runs = 0;
    table[0].activators = controlOrMetaActivators(Qt::Key_R);
    table[0].action = [&table, &runs] {
        // Counted before the assignment, because the captured references may be gone with the
        // closure afterwards.
        ++runs;
        table = WorkspaceShortcutBindings{};  // destroys the binding that is running
    };
    EXPECT_EQ(handleWorkspaceShortcutBindings(press(Qt::Key_R, Qt::ControlModifier), table), KeyEventResult::handled);
    EXPECT_EQ(runs, 1);
}

TEST(ShortcutBinding, PrimaryModifierKeysAndLabels)
{
    EXPECT_TRUE(isPrimaryShortcutModifierKey(Qt::Key_Super_L));
    EXPECT_TRUE(isPrimaryShortcutModifierKey(Qt::Key_Super_R));
    EXPECT_TRUE(isPrimaryShortcutModifierKey(Qt::Key_Meta));
    // Control is not a primary key by this function, even though the label for Linux and Windows
    // reads Control.
    EXPECT_FALSE(isPrimaryShortcutModifierKey(Qt::Key_Control));
    EXPECT_FALSE(isPrimaryShortcutModifierKey(Qt::Key_Alt));

    EXPECT_EQ(primaryShortcutModifierLabel(ShortcutPlatform::macos), "Command");
    EXPECT_EQ(primaryShortcutModifierLabel(ShortcutPlatform::ios), "Command");
    EXPECT_EQ(primaryShortcutModifierLabel(ShortcutPlatform::linuxDesktop), "Control");
    EXPECT_EQ(primaryShortcutModifierLabel(ShortcutPlatform::windows), "Control");
    // Depends on the machine: it holds where the tests run on Linux or Windows and would fail on
    // macOS.
    EXPECT_EQ(primaryShortcutModifierLabel(currentShortcutPlatform()), "Control");
}

// With Shift held, Qt reports the character produced, which varies with the keyboard layout, so
// the digit is taken from the native key code instead.
TEST(ShortcutBinding, ShiftedDigitChordsAreKnownByTheirPhysicalKey)
{
    struct Case {
        const char* name;
        int key;
        quint32 keyCode;
        Qt::KeyboardModifiers modifiers;
        bool evdev;
        int logicalKey;
    };
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Codes 10 to 18 are the digits 1 to 9, and 19 is 0. A right parenthesis comes from code 19 on
    // a US layout but from 18 on a German one, so the character alone cannot decide. Code 35 lies
    // outside the row, and without evdev codes the key reported by Qt is kept.
    const Case cases[] = {
        {"US Shift+0", Qt::Key_ParenRight, 19, ctrlShift, true, Qt::Key_0},
        {"US Shift+9", Qt::Key_ParenLeft, 18, ctrlShift, true, Qt::Key_9},
        {"German Shift+0", Qt::Key_Equal, 19, ctrlShift, true, Qt::Key_0},
        {"German Shift+9", Qt::Key_ParenRight, 18, ctrlShift, true, Qt::Key_9},
        {"Shift+1", Qt::Key_Exclam, 10, ctrlShift, true, Qt::Key_1},
        {"no Shift", Qt::Key_0, 19, Qt::ControlModifier, true, Qt::Key_0},
        {"outside the digit row", Qt::Key_ParenRight, 35, ctrlShift, true, Qt::Key_ParenRight},
        {"other key codes", Qt::Key_ParenRight, 19, ctrlShift, false, Qt::Key_ParenRight},
    };
    for (const Case& c : cases) {
        // The code goes in as the native scan code; the virtual key and native modifiers are left
        // at zero.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.keyCode, 0, 0);
        EXPECT_EQ(shortcutLogicalKey(event, c.evdev), c.logicalKey) << c.name;
    }
}

/*
 * Sends key events to a real window and checks which shortcut action ran. The fixture gives the
 * router callbacks that only write an action's id to a shared log, then loads a small workspace in
 * QML and waits until its window is active, because focus decides where a key goes. A test sets
 * the focus or a state flag, presses a chord and compares the log with the ids it expects. The
 * flags are read at the time of the key, so they can change between presses. Clock and timers are
 * fakes that move only when told.
 */
#include "presentation/shortcuts/workspace_shortcut_router.h"
#include "presentation/theme/app_theme_state.h"
#include "support/fake_time.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace corvane;
using corvane::testing::FakeTimerFactory;
using corvane::testing::LoadedView;
using corvane::testing::ManualClock;

namespace {

// The workspace as routing sees it: the scope with a sidebar field and the
// composer inside, a field outside the scope (as in the drawer), a modal
// dialog, and the guide stacked on top.
const QByteArray harness = R"(
import QtQuick
import QtQuick.Controls.Basic
import Corvane.App

Item {
    id: root
    width: 1100
    height: 700
    required property WorkspaceShortcutRouter router
    required property var theme

    WorkspaceShortcutScope {
        objectName: "scope"
        width: 800
        height: parent.height
        router: root.router
        Column {
            TextField { objectName: "sidebarSearch"; width: 200 }
            TextArea {
                objectName: "composer"
                width: 300
                height: 100
                text: "abc"
                WorkspaceComposerShortcuts.router: root.router
            }
        }
        WorkspaceShortcutsOverlay {
            anchors.fill: parent
            theme: root.theme
            controller: root.router.guide
            sections: root.router.guideSections
            title: root.router.guideTitle
        }
    }
    TextField { objectName: "drawerField"; x: 850; width: 200 }
    Dialog {
        id: dialog
        modal: true
        width: 200
        height: 100
        Label { text: "Dialog" }
    }
    function openDialog() { dialog.open() }
    function closeDialog() { dialog.close() }
}
)";

// One chord without its primary modifier, which the tests add as Control or Meta. The id is the
// one in the shortcut table and is what the callbacks log.
struct Chord {
    const char* id;
    Qt::Key key;
    bool shift = false;
    bool alt = false;
};

// Every main-view chord and what it runs.
const Chord mainChords[] = {
    {"main.quickSearch", Qt::Key_F},
    {"main.navigatePreviousConversation", Qt::Key_Left, false, true},
    {"main.navigateNextConversation", Qt::Key_Right, false, true},
    {"main.newTask", Qt::Key_N},
    {"main.projectMenu", Qt::Key_P},
    {"main.pinConversation", Qt::Key_B, true},
    {"main.previousProject", Qt::Key_P, true},
    {"main.focusSidebarSearch", Qt::Key_L},
    {"main.openNavigationDrawer", Qt::Key_U},
    {"main.openTagSearch", Qt::Key_T, true},
    {"main.selectConversationBelow", Qt::Key_Down, true, true},
    {"main.selectConversationAbove", Qt::Key_Up, true, true},
    {"main.openStatusFilterMenu", Qt::Key_1},
    {"main.toggleStatusGrouping", Qt::Key_2},
    {"main.togglePriorityGrouping", Qt::Key_3},
    {"main.togglePriorityNumbers", Qt::Key_4},
    {"main.openKanbanBoard", Qt::Key_5},
    {"main.copyInitialSnippets", Qt::Key_6},
    {"main.openThemeMenu", Qt::Key_0, true},
    {"main.openBackgroundImageMenu", Qt::Key_9, true},
    {"main.toggleComposerExpanded", Qt::Key_W},
    {"main.toggleComposerMinimized", Qt::Key_W, true},
    {"main.startNewPrompt", Qt::Key_N, true},
    {"main.openConversationContextMenu", Qt::Key_O},
    {"main.renameConversation", Qt::Key_R},
    {"main.openMarkAllPromptsOrChangeStatusMenu", Qt::Key_K},
    {"main.openChangeStatusMenu", Qt::Key_K, true},
    {"main.openPriorityMenu", Qt::Key_J},
    {"main.openConversationTaskNotes", Qt::Key_I},
    {"main.copyPrimary", Qt::Key_C, true},
    {"main.openCopyTargetMenu", Qt::Key_C, true, true},
    {"main.openVersionHistory", Qt::Key_V, true},
    {"main.openTagEditor", Qt::Key_T},
    {"main.openSnippetLibrary", Qt::Key_Y},
    {"main.saveVersion", Qt::Key_S},
    {"main.attachFiles", Qt::Key_G},
    {"main.attachPhoto", Qt::Key_G, true},
    {"main.openDialogReorderMenu", Qt::Key_R, true},
};

// The search action appears twice because Control+L and Control+4 both run it. Backspace is not
// listed: it needs no primary modifier and has its own checks.
const Chord kanbanChords[] = {
    {"kanban.focusSearchField", Qt::Key_L},
    {"kanban.toggleGroupingMode", Qt::Key_1},
    {"kanban.toggleOrderMode", Qt::Key_2},
    {"kanban.openStatusFilterMenu", Qt::Key_3},
    {"kanban.focusSearchField", Qt::Key_4},
    {"kanban.openProjectMenu", Qt::Key_5},
    {"kanban.previousProject", Qt::Key_P, true},
    {"kanban.expandAllGroups", Qt::Key_W},
    {"kanban.collapseAllGroups", Qt::Key_W, true},
};

Qt::KeyboardModifiers modifiersOf(const Chord& chord, Qt::KeyboardModifier primary)
{
    Qt::KeyboardModifiers modifiers = primary;
    if (chord.shift) modifiers |= Qt::ShiftModifier;
    if (chord.alt) modifiers |= Qt::AltModifier;
    return modifiers;
}

class ShortcutRouting : public ::testing::Test {
protected:
    void SetUp() override
    {
        router.setMainCallbacks(mainCallbacks());
        router.setKanbanCallbacks(kanbanCallbacks());
        view = LoadedView::loadInline(harness, {{"router", QVariant::fromValue<QObject*>(&router)},
                                                {"theme", QVariant::fromValue<QObject*>(&theme)}});
        ASSERT_TRUE(view && view->root());
        view->window().requestActivate();
        // Qt gives items active focus only while their window is active, so a test that went on
        // too early would see its keys lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view->window()));
        scope = view->require("scope");
    }

    // Keeps the pointer and not a copy, so the id must outlive the callback; string literals do.
    std::function<void()> record(const char* id)
    {
        return [this, id] { log << QString::fromLatin1(id); };
    }

    // Gives all 38 actions of mainChords a recorder, and the two group tests live answers that
    // follow the fixture's flags and the focus.
    MainViewShortcutCallbacks mainCallbacks()
    {
        MainViewShortcutCallbacks c;
        // Counted before the answer is worked out, so that a test can tell how often the router
        // walked the table, even when the answer is no.
        c.isTaskShortcutEnabled = [this] {
            ++taskPredicateAsks;
            return router.composerHasFocus() || conversationSelected;
        };
        // The same rule as for tasks, with its own flag: focus in the composer enables the group
        // even with nothing selected.
        c.isPromptShortcutEnabled = [this] { return router.composerHasFocus() || promptSelected; };
        c.quickSearch = record("main.quickSearch");
        // Some callback names differ from the ids in the table, as here; the log holds the id.
        c.previousConversation = record("main.navigatePreviousConversation");
        c.nextConversation = record("main.navigateNextConversation");
        c.newTask = record("main.newTask");
        c.projectMenu = record("main.projectMenu");
        c.previousProject = record("main.previousProject");
        c.focusSidebarSearch = record("main.focusSidebarSearch");
        c.openNavigationDrawer = record("main.openNavigationDrawer");
        c.openTagSearch = record("main.openTagSearch");
        c.selectConversationAbove = record("main.selectConversationAbove");
        c.selectConversationBelow = record("main.selectConversationBelow");
        c.openStatusFilterMenu = record("main.openStatusFilterMenu");
        c.toggleStatusGrouping = record("main.toggleStatusGrouping");
        c.togglePriorityGrouping = record("main.togglePriorityGrouping");
        c.togglePriorityNumbers = record("main.togglePriorityNumbers");
        c.openKanbanBoard = record("main.openKanbanBoard");
        c.copyInitialSnippets = record("main.copyInitialSnippets");
        c.openThemeMenu = record("main.openThemeMenu");
        c.openBackgroundImageMenu = record("main.openBackgroundImageMenu");
        c.toggleComposerExpanded = record("main.toggleComposerExpanded");
        c.toggleComposerMinimized = record("main.toggleComposerMinimized");
        c.startNewPrompt = record("main.startNewPrompt");
        c.openConversationContextMenu = record("main.openConversationContextMenu");
        c.pinConversation = record("main.pinConversation");
        c.renameConversation = record("main.renameConversation");
        c.openMarkAllPromptsOrChangeStatusMenu = record("main.openMarkAllPromptsOrChangeStatusMenu");
        c.openChangeStatusMenu = record("main.openChangeStatusMenu");
        c.openPriorityMenu = record("main.openPriorityMenu");
        c.openTaskNotes = record("main.openConversationTaskNotes");
        c.copyPrimary = record("main.copyPrimary");
        c.openCopyTargetMenu = record("main.openCopyTargetMenu");
        c.openVersionHistory = record("main.openVersionHistory");
        c.openTagEditor = record("main.openTagEditor");
        c.openSnippetLibrary = record("main.openSnippetLibrary");
        c.saveVersion = record("main.saveVersion");
        c.attachFiles = record("main.attachFiles");
        c.attachPhoto = record("main.attachPhoto");
        c.openDialogReorderMenu = record("main.openDialogReorderMenu");
        return c;
    }

    KanbanViewShortcutCallbacks kanbanCallbacks()
    {
        KanbanViewShortcutCallbacks c;
        c.isSearchFieldFocused = [this] { return boardSearchFocused; };
        c.back = record("kanban.back");
        c.focusSearchField = record("kanban.focusSearchField");
        c.toggleGroupingMode = record("kanban.toggleGroupingMode");
        c.toggleOrderMode = record("kanban.toggleOrderMode");
        c.openStatusFilterMenu = record("kanban.openStatusFilterMenu");
        c.openProjectMenu = record("kanban.openProjectMenu");
        c.previousProject = record("kanban.previousProject");
        c.expandAllGroups = record("kanban.expandAllGroups");
        c.collapseAllGroups = record("kanban.collapseAllGroups");
        return c;
    }

    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view->window(), k, modifiers);
    }

    // Presses one chord and answers what ran. The text is what X11 gives:
    // a control character with Control, the plain letter with Super.
    QStringList ran(Qt::Key k, Qt::KeyboardModifiers modifiers)
    {
        // Cleared first, so the answer holds only what this press ran, and an id twice in it means
        // that the chord was dispatched twice.
        log.clear();
        QString text;
        if (k >= Qt::Key_A && k <= Qt::Key_Z) {
            // Control+K, for instance, carries character 11, since K is the eleventh letter.
            // Meta+K carries a plain k, which a text field could type if nothing took the chord.
            text = (modifiers & Qt::ControlModifier) ? QString(QChar(k - Qt::Key_A + 1))
                                                     : QString(QChar(k)).toLower();
        } else if (k >= Qt::Key_Space && k <= Qt::Key_AsciiTilde) {
            // In this range Qt's key codes equal the character codes, so Key_1 gives the text 1.
            // Arrows, Backspace and Escape lie outside it and carry no text.
            text = QString(QChar(k));
        }
        // Qt's test helper also sends the presses and releases of the modifier keys around the key
        // itself, so a chord with Control ends with Control released.
        QTest::sendKeyEvent(QTest::Click, &view->window(), k, text, modifiers);
        return log;
    }

    void focus(const char* name)
    {
        QQuickItem* item = view->require(QString::fromLatin1(name));
        ASSERT_TRUE(item);
        item->forceActiveFocus();
        // A failed focus change would make a later check for an empty log pass for the wrong
        // reason.
        ASSERT_TRUE(item->hasActiveFocus());
    }

    // Focus on an ancestor of the workspace (as a closed menu leaves it).
    void dropFocus()
    {
        // The root contains the scope, so a key sent to the root does not pass through the scope
        // on its way up.
        view->root()->forceActiveFocus();
        ASSERT_FALSE(scope->hasActiveFocus());
        ASSERT_EQ(view->window().activeFocusItem(), view->root());
    }

    // A key event with no modifier-key events around it (as when the
    // modifier is already held).
    void sendRaw(QEvent::Type type, Qt::Key k, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(type, k, modifiers);
        QCoreApplication::sendEvent(&view->window(), &event);
    }

    // One tap held for holdMs of fake time. Each event carries the modifiers from just before it:
    // none for the press, Control for the release.
    void tapControl(qint64 holdMs)
    {
        QTest::keyPress(&view->window(), Qt::Key_Control, Qt::NoModifier);
        clock.advanceMs(holdMs);
        QTest::keyRelease(&view->window(), Qt::Key_Control, Qt::ControlModifier);
    }

    // Order matters: the timers use the clock and the router uses both. The view comes after the
    // router and theme that its QML points to, so it is destroyed before them.
    ManualClock clock;
    FakeTimerFactory timers{clock};
    WorkspaceShortcutRouter router{clock, timers};
    AppThemeState theme;
    std::unique_ptr<LoadedView> view;
    QQuickItem* scope = nullptr;
    QStringList log;
    // Both selections start as true, which enables every main-view chord; a test turns off what it
    // needs.
    bool conversationSelected = true;
    bool promptSelected = true;
    bool boardSearchFocused = false;
    int taskPredicateAsks = 0;
};

}  // namespace

TEST_F(ShortcutRouting, TheScopeTakesFocusWhenFirstShown)
{
    // SetUp asks for no item focus, so the scope must have taken it by itself.
    EXPECT_TRUE(scope->hasActiveFocus());
    EXPECT_TRUE(router.isScreenActive());
}

TEST_F(ShortcutRouting, EveryMainChordRunsItsActionWithControlAndWithMeta)
{
    for (const Chord& chord : mainChords) {
        for (const auto primary : {Qt::ControlModifier, Qt::MetaModifier}) {
            // Comparing with a list of one id also rejects a chord that runs its action twice or
            // runs another one besides.
            EXPECT_EQ(ran(chord.key, modifiersOf(chord, primary)), QStringList{chord.id})
                << chord.id << (primary == Qt::ControlModifier ? " with Control" : " with Meta");
        }
    }
    // Both primary modifiers at once match neither variant.
    EXPECT_TRUE(ran(Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier).isEmpty());
}

TEST_F(ShortcutRouting, EveryMainChordWorksFromTheTextFieldsOfTheWorkspace)
{
    for (const char* field : {"sidebarSearch", "composer"}) {
        focus(field);
        for (const Chord& chord : mainChords) {
            for (const auto primary : {Qt::ControlModifier, Qt::MetaModifier}) {
                const Qt::KeyboardModifiers modifiers = modifiersOf(chord, primary);
                // The focused control comes first: a chord that the desktop's
                // text fields bind (redo; on X11 also the line deletions of a
                // single-line field) stays with the field, except where the
                // composer's override table claims it.
                const QKeySequence sequence(QKeyCombination(modifiers, chord.key));
                auto binds = [&sequence](QKeySequence::StandardKey key) {
                    return QKeySequence::keyBindings(key).contains(sequence);
                };
                // True where the platform binds Control+K to deleting the rest of a line, which is
                // how the test notices the X11 style of editing keys without asking for the
                // platform.
                const bool emacsLineKeys = QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine)
                                               .contains(QKeySequence(Qt::CTRL | Qt::Key_K));
                // A chord the field keeps runs nothing. If Redo includes Control+Y,
                // main.openSnippetLibrary with Control expects an empty log, while its Meta
                // variant still runs. Control+K counts only in the sidebar field, since the
                // composer's own table claims it, and the exact modifier test leaves
                // Control+Shift+K to the workspace.
                const bool fieldKeeps = binds(QKeySequence::Redo) ||
                                        (QByteArray(field) == "sidebarSearch" && emacsLineKeys &&
                                         modifiers == Qt::ControlModifier &&
                                         (chord.key == Qt::Key_K || chord.key == Qt::Key_U));
                EXPECT_EQ(ran(chord.key, modifiers), fieldKeeps ? QStringList() : QStringList{chord.id})
                    << chord.id << " in " << field << (primary == Qt::ControlModifier ? " with Control" : " with Meta");
            }
        }
    }
}

TEST_F(ShortcutRouting, EveryBoardChordRunsItsActionAndTheTablesAreIndependent)
{
    // From here on the board's table answers instead of the main one.
    router.setKanbanShown(true);
    for (const Chord& chord : kanbanChords) {
        for (const auto primary : {Qt::ControlModifier, Qt::MetaModifier}) {
            EXPECT_EQ(ran(chord.key, modifiersOf(chord, primary)), QStringList{chord.id}) << chord.id;
        }
    }
    // Backspace closes the board whatever modifiers are held...
    for (const auto modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                 Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
                                 Qt::KeyboardModifiers(Qt::MetaModifier)}) {
        EXPECT_EQ(ran(Qt::Key_Backspace, modifiers), QStringList{"kanban.back"}) << modifiers.toInt();
    }
    // ...but never while the board's search field has focus.
    boardSearchFocused = true;
    EXPECT_TRUE(ran(Qt::Key_Backspace, Qt::NoModifier).isEmpty());
    EXPECT_TRUE(ran(Qt::Key_Backspace, Qt::ControlModifier).isEmpty());
    EXPECT_EQ(ran(Qt::Key_L, Qt::ControlModifier), QStringList{"kanban.focusSearchField"});

    // Escape does nothing on the board, even with the quick search visible.
    router.setQuickSearchVisible(true);
    QSignalSpy closes(&router, &WorkspaceShortcutRouter::quickSearchCloseRequested);
    key(Qt::Key_Escape);
    EXPECT_EQ(closes.count(), 0);

    router.setKanbanShown(false);
    // On the board the same chord toggled the grouping; now the main table answers again, and it
    // has no row for Backspace.
    EXPECT_EQ(ran(Qt::Key_1, Qt::ControlModifier), QStringList{"main.openStatusFilterMenu"});
    EXPECT_TRUE(ran(Qt::Key_Backspace, Qt::NoModifier).isEmpty());
}

TEST_F(ShortcutRouting, TaskAndPromptChordsNeedASelectionOrTheComposer)
{
    conversationSelected = false;
    promptSelected = false;
    EXPECT_TRUE(ran(Qt::Key_W, Qt::ControlModifier).isEmpty());
    EXPECT_TRUE(ran(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier).isEmpty());
    EXPECT_EQ(ran(Qt::Key_F, Qt::ControlModifier), QStringList{"main.quickSearch"});

    // A conversation without a prompt enables the task chords only: W runs, S does not.
    conversationSelected = true;
    EXPECT_EQ(ran(Qt::Key_W, Qt::ControlModifier), QStringList{"main.toggleComposerExpanded"});
    EXPECT_TRUE(ran(Qt::Key_S, Qt::ControlModifier).isEmpty());

    // In the composer both groups are on: the first clause of each test.
    conversationSelected = false;
    focus("composer");
    EXPECT_TRUE(router.composerHasFocus());
    // Neither selection is set, so only the composer's focus can have enabled these.
    EXPECT_EQ(ran(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier), QStringList{"main.copyPrimary"});
    EXPECT_EQ(ran(Qt::Key_W, Qt::MetaModifier), QStringList{"main.toggleComposerExpanded"});
}

TEST_F(ShortcutRouting, AKeyIsDispatchedOnceWhereverFocusIs)
{
    // One walk of the main table asks the Task test once per Task row.
    conversationSelected = false;
    // Six runs, two modifiers by three places of focus. The composer is left out because its focus
    // would turn the Task test to yes.
    for (const auto modifiers : {Qt::ControlModifier, Qt::MetaModifier}) {
        for (const char* place : {"scope", "sidebarSearch", "ancestor"}) {
            if (QByteArray(place) == "ancestor") {
                dropFocus();
            } else {
                focus(place);
            }
            // Reset after the focus has moved, so that only the two key events are counted.
            taskPredicateAsks = 0;
            log.clear();
            // Sent raw, because events of the modifier keys would reach the router too and could
            // blur the count.
            sendRaw(QEvent::KeyPress, Qt::Key_W, modifiers);
            sendRaw(QEvent::KeyRelease, Qt::Key_W, modifiers);
            EXPECT_TRUE(log.isEmpty());
            // The disabled chord stays unhandled, so it is offered on to any further handler. Ten
            // Task rows give 10 asks for one walk; a second walk, by the scope after the early
            // hook for instance, would make it 20.
            EXPECT_EQ(taskPredicateAsks, 10) << place << " " << modifiers;
        }
    }
}

TEST_F(ShortcutRouting, TheComposerOverridesWinOverItsOwnEditingKeys)
{
    focus("composer");
    QQuickItem* composer = view->require("composer");
    // With the cursor at the start, deleting to the end of the line would remove abc. At the end
    // of the text the check below would pass even without the override.
    composer->setProperty("cursorPosition", 0);
    // Control+K would delete to the end of the line in a text area.
    EXPECT_EQ(ran(Qt::Key_K, Qt::ControlModifier), QStringList{"main.openMarkAllPromptsOrChangeStatusMenu"});
    EXPECT_EQ(ran(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier), QStringList{"main.openChangeStatusMenu"});
    EXPECT_EQ(ran(Qt::Key_K, Qt::MetaModifier), QStringList{"main.openMarkAllPromptsOrChangeStatusMenu"});
    EXPECT_EQ(composer->property("text").toString(), "abc");

    // Other chords bubble from the composer to the workspace scope, once.
    EXPECT_EQ(ran(Qt::Key_F, Qt::ControlModifier), QStringList{"main.quickSearch"});
    // Super chords never type their letter into the composer.
    EXPECT_EQ(ran(Qt::Key_F, Qt::MetaModifier), QStringList{"main.quickSearch"});
    EXPECT_EQ(composer->property("text").toString(), "abc");
    // Typing is never captured.
    EXPECT_TRUE(ran(Qt::Key_K, Qt::NoModifier).isEmpty());
    EXPECT_EQ(composer->property("text").toString(), "kabc");
}

TEST_F(ShortcutRouting, ChordsBubbleFromTheSidebarFieldWhileTypingStaysInIt)
{
    focus("sidebarSearch");
    QQuickItem* field = view->require("sidebarSearch");
    EXPECT_EQ(ran(Qt::Key_L, Qt::ControlModifier), QStringList{"main.focusSidebarSearch"});
    EXPECT_TRUE(ran(Qt::Key_L, Qt::NoModifier).isEmpty());
    EXPECT_TRUE(ran(Qt::Key_1, Qt::NoModifier).isEmpty());
    // Control+L added nothing, so only the two plain keys are in the field.
    EXPECT_EQ(field->property("text").toString(), "l1");
}

TEST_F(ShortcutRouting, FocusLeftOnAnAncestorStillRunsShortcutsThroughTheEarlyHook)
{
    dropFocus();
    // The scope lies below the focused item and gets nothing by bubbling, so only the early hook
    // can run these.
    EXPECT_EQ(ran(Qt::Key_P, Qt::ControlModifier), QStringList{"main.projectMenu"});
    EXPECT_EQ(ran(Qt::Key_U, Qt::MetaModifier), QStringList{"main.openNavigationDrawer"});

    // Focus on nothing at all: the window's root scope.
    view->root()->setFocus(false);
    ASSERT_TRUE(!view->window().activeFocusItem() ||
                view->window().activeFocusItem() == view->window().contentItem());
    EXPECT_EQ(ran(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier), QStringList{"main.openTagSearch"});
}

TEST_F(ShortcutRouting, FocusElsewhereOnTheRouteKeepsItsKeys)
{
    // The field is in the same window but beside the scope, not above it. The early hook has to
    // tell the two apart: it acts for focus on an ancestor and leaves this field its keys.
    focus("drawerField");
    EXPECT_TRUE(ran(Qt::Key_P, Qt::ControlModifier).isEmpty());
    EXPECT_TRUE(ran(Qt::Key_F, Qt::MetaModifier).isEmpty());
}

TEST_F(ShortcutRouting, NothingFiresWhileADialogOrAnotherPageStandsAbove)
{
    QMetaObject::invokeMethod(view->root(), "openDialog");
    EXPECT_FALSE(router.isRouteCurrent());
    for (const Chord& chord : mainChords) {
        EXPECT_TRUE(ran(chord.key, modifiersOf(chord, Qt::ControlModifier)).isEmpty()) << chord.id;
    }
    focus("composer");  // even with focus left inside the workspace
    // Control+K goes through the composer's override table and Control+F through the scope, so
    // both routes must respect the dialog.
    EXPECT_TRUE(ran(Qt::Key_K, Qt::ControlModifier).isEmpty());
    EXPECT_TRUE(ran(Qt::Key_F, Qt::ControlModifier).isEmpty());
    QMetaObject::invokeMethod(view->root(), "closeDialog");
    EXPECT_EQ(ran(Qt::Key_F, Qt::ControlModifier), QStringList{"main.quickSearch"});

    // This stands for another page above, which the router learns through this setter and not from
    // a dialog.
    router.setRouteCurrent(false);
    EXPECT_TRUE(ran(Qt::Key_F, Qt::ControlModifier).isEmpty());
    router.setRouteCurrent(true);
    // A hidden scope runs nothing either, even though the route is current again and focus on an
    // ancestor would otherwise let the early hook act.
    scope->setVisible(false);
    dropFocus();
    EXPECT_TRUE(ran(Qt::Key_F, Qt::ControlModifier).isEmpty());
}

TEST_F(ShortcutRouting, EscapeClosesAVisibleQuickSearchInTheMainView)
{
    QSignalSpy closes(&router, &WorkspaceShortcutRouter::quickSearchCloseRequested);
    key(Qt::Key_Escape);
    EXPECT_EQ(closes.count(), 0);
    router.setQuickSearchVisible(true);
    key(Qt::Key_Escape);
    EXPECT_EQ(closes.count(), 1);
    dropFocus();
    key(Qt::Key_Escape);
    // The router only asks for the search to be closed. Nothing here answers, so the search still
    // counts as visible and the next Escape asks again, this time with focus on an ancestor.
    EXPECT_EQ(closes.count(), 2);
}

TEST_F(ShortcutRouting, RestoringFocusWaitsForTheNextFrame)
{
    focus("drawerField");
    // The call only schedules the focus change, so the scope is checked both before and after the
    // timers run; a zero advance is enough.
    router.restoreMainShortcutFocus();
    EXPECT_FALSE(scope->hasActiveFocus());
    timers.advance(0);
    EXPECT_TRUE(scope->hasActiveFocus());
    EXPECT_EQ(ran(Qt::Key_N, Qt::ControlModifier), QStringList{"main.newTask"});
}

TEST_F(ShortcutRouting, DoubleTapOfControlShowsTheGuideWithTheStateOfThatMoment)
{
    conversationSelected = false;
    promptSelected = false;
    QQuickItem* fade = view->require("workspaceShortcutsOverlayOpacity");
    EXPECT_FALSE(fade->isVisible());

    // The presses are 120 + 150 = 270 ms apart, and the second is not released, so the guide comes
    // up on that press and stays.
    tapControl(120);
    clock.advanceMs(150);
    QTest::keyPress(&view->window(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_TRUE(router.guide()->value());
    EXPECT_TRUE(fade->isVisible());
    EXPECT_EQ(router.guideTitle(), "Main view shortcuts");
    QQuickItem* taskRow = view->require("workspaceShortcutRow:main.pinConversation");
    QQuickItem* searchRow = view->require("workspaceShortcutRow:main.quickSearch");
    ASSERT_TRUE(taskRow && searchRow);
    // Both selections are off, so the task row is dimmed while quick search, which needs none,
    // stays at full opacity.
    EXPECT_DOUBLE_EQ(taskRow->opacity(), 0.46);
    EXPECT_DOUBLE_EQ(searchRow->opacity(), 1.0);

    // Shortcuts keep working while it is held.
    log.clear();
    // ran() would release Control after the key and so close the guide; raw events leave it held.
    sendRaw(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
    sendRaw(QEvent::KeyRelease, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList{"main.quickSearch"});
    EXPECT_TRUE(router.guide()->value());

    QTest::keyRelease(&view->window(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(router.guide()->value());
    EXPECT_FALSE(fade->isVisible());
}

TEST_F(ShortcutRouting, TheGuideGoesAwayWhenADialogOpensOrTheWindowLosesFocus)
{
    tapControl(100);
    QTest::keyPress(&view->window(), Qt::Key_Control, Qt::NoModifier);
    ASSERT_TRUE(router.guide()->value());
    QMetaObject::invokeMethod(view->root(), "openDialog");
    QTest::keyClick(&view->window(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(router.guide()->value());
    // Ends the hold from the first half, so the second half starts its double tap from a released
    // key.
    QTest::keyRelease(&view->window(), Qt::Key_Control, Qt::ControlModifier);
    QMetaObject::invokeMethod(view->root(), "closeDialog");

    tapControl(100);
    QTest::keyPress(&view->window(), Qt::Key_Control, Qt::NoModifier);
    ASSERT_TRUE(router.guide()->value());
    // The release will reach another window: nothing may stay stuck.
    QEvent deactivate(QEvent::WindowDeactivate);
    // No release follows, so losing the window alone has to hide the guide.
    QCoreApplication::sendEvent(&view->window(), &deactivate);
    EXPECT_FALSE(router.guide()->value());
}

TEST_F(ShortcutRouting, TheBoardGuideNamesTheBoardAndItsSections)
{
    router.setKanbanShown(true);
    tapControl(100);
    QTest::keyPress(&view->window(), Qt::Key_Control, Qt::NoModifier);
    ASSERT_TRUE(router.guide()->value());
    EXPECT_EQ(router.guideTitle(), "Kanban shortcuts");
    // Board and Filters & Projects come from the board's table; Task exists only in the main one,
    // so finding it would mean that the guide kept the wrong sections.
    EXPECT_TRUE(view->find("workspaceShortcutSection:Board"));
    EXPECT_TRUE(view->find("workspaceShortcutSection:Filters & Projects"));
    EXPECT_FALSE(view->find("workspaceShortcutSection:Task"));
}

// Linux keys in the real workspace, offscreen, through real key events sent to
// the window while the composer has focus: the workspace's Control+Alt chords
// win over the text area's own word moves, and the guide names the Control key.
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "infrastructure/preferences/preferences_store.h"
#include "presentation/screens/pane/workspace_pane_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "presentation/shortcuts/workspace_shortcut_router.h"
#include "application/services/composer_text_controller.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace corvane;
using corvane::testing::processEventsUntil;

namespace {

class WorkspaceKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = corvane::testing::startApp(app, dir.filePath(QStringLiteral("library")),
                                                  dir.filePath(QStringLiteral("support")));
        shell = std::move(started.shell);
        view = std::move(started.view);
        ASSERT_TRUE(processEventsUntil([&] { return view->find(QStringLiteral("sidebarNewTask")) != nullptr; }));
        state = shell->workspaceScope()->screenState();
        ASSERT_TRUE(processEventsUntil(
            [&] { return app.preferences().contains(QStringLiteral("workspace.viewState.default")); }));
    }
    void TearDown() override
    {
        view.reset();
        shell.reset();
    }

    // Lets a selection settle (the editor loads the task, the history
    // records it) and puts focus back in the composer.
    void focusComposer()
    {
        QTest::qWait(150);
        QQuickItem* composer = view->require(QStringLiteral("composerInput"));
        composer->forceActiveFocus();
        ASSERT_TRUE(processEventsUntil([&] { return composer->hasActiveFocus(); }));
    }
    QString selected() const { return state->navigation()->selectedConversationIdText(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) { QTest::keyClick(&view->window(), key, modifiers); }

    // A new, selected task. Not through its chord: with the composer focused,
    // that chord makes the task without selecting it, and whether the focus
    // has arrived yet would decide the outcome.
    QString newTask()
    {
        const int before = state->sidebar()->list()->taskCount();
        corvane::testing::await(shell->workspaceScope()->conversationEditorService().createConversation(3));
        EXPECT_TRUE(processEventsUntil([&] { return state->sidebar()->list()->taskCount() == before + 1; }));
        return selected();
    }

    QTemporaryDir dir;
    AppScope app{dir.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<CorvaneAppShell> shell;
    std::unique_ptr<corvane::testing::LoadedView> view;
    WorkspaceScreenState* state = nullptr;
};

}  // namespace

TEST_F(WorkspaceKeys, ControlAltChordsWinOverTheFocusedComposer)
{
    const QString first = newTask();
    const QString second = newTask();
    ASSERT_NE(first, second);
    focusComposer();
    state->pane()->composerController()->setText(QStringLiteral("draft words"));
    ASSERT_EQ(state->pane()->composerController()->text(), QStringLiteral("draft words"));

    // Back and forth in the navigation history, the composer keeping focus.
    press(Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(processEventsUntil([&] { return selected() == first; }));
    focusComposer();
    press(Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(processEventsUntil([&] { return selected() == second; }));

    // The next and the previous task in the list (the newest stands first).
    focusComposer();
    const SidebarConversationListModel* tasks = state->sidebar()->list()->entries();
    ASSERT_LT(tasks->indexOfConversation(second), tasks->indexOfConversation(first));
    press(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    ASSERT_TRUE(processEventsUntil([&] { return selected() == first; }));
    focusComposer();
    press(Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    ASSERT_TRUE(processEventsUntil([&] { return selected() == second; }));

    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(WorkspaceKeys, TheGuideIsMadeOnItsFirstShowingFadesInAndNamesTheControlKey)
{
    // Not made at start.
    EXPECT_EQ(view->find(QStringLiteral("workspaceShortcutsOverlayOpacity")), nullptr);
    // A double tap of Control, held.
    QTest::keyPress(&view->window(), Qt::Key_Control, Qt::NoModifier);
    QTest::keyRelease(&view->window(), Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(&view->window(), Qt::Key_Control, Qt::NoModifier);
    ASSERT_TRUE(state->shortcuts()->guide()->value());
    QQuickItem* fade = view->require(QStringLiteral("workspaceShortcutsOverlayOpacity"));
    EXPECT_TRUE(fade->isVisible());
    ASSERT_TRUE(processEventsUntil([&] { return fade->opacity() == 1.0; }));
    QQuickItem* keycap = view->require(QStringLiteral("workspaceShortcutsOverlayKeycap"));
    EXPECT_EQ(keycap->property("text").toString(), QStringLiteral("Control"));
    EXPECT_EQ(view->require(QStringLiteral("workspaceShortcutsOverlayHint"))->property("text").toString(),
              QStringLiteral("Double-tap and hold Control to keep this list open"));
    QTest::keyRelease(&view->window(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(fade->isVisible());
}

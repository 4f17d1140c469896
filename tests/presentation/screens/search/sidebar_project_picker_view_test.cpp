// The sidebar's project picker in the real workspace screen, offscreen over a
// real library: the counts on the button and in the menu, choosing and
// creating projects, the keyboard's toggle (also while the narrow layout
// shows the pane), and the fall-back when the filtered project is gone.
#include "application/services/conversation_editor_service.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/preferences/preferences_store.h"
#include "presentation/screens/search/sidebar_project_picker_state.h"
#include "presentation/widgets/creation_dialogs.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "presentation/widgets/workspace_menu_host.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Exercises the project picker through clicks and the Ctrl+P chord, and checks the result in the
// menu host, the picker's state, the editor service's project filter and the texts on screen.
// SetUp writes two projects and five tasks before the screen starts, then loads the view and waits
// for a tile. Most effects arrive through the event loop, so the tests wait for a condition before
// acting on it. The helpers look items up afresh at each call, since the menu and dialog items
// come and go.
class ProjectPickerView : public WorkspaceScreenTest {
protected:
    void SetUp() override
    {
        WorkspaceScreenTest::SetUp();
        await(storage->database().execute([](SqlConnection& c) {
            const auto project = [&](const char* id, const char* name) {
                c.insert(ProjectsCompanion::insert(QString::fromLatin1(id), QString::fromLatin1(name),
                                                   TextNormalizer::normalizeTagName(QString::fromLatin1(name)), 1, 1));
            };
            project("p1", "Alpha");
            project("p2", "Beta");
            int n = 0;
            // One task for each of five statuses, all in p1, while p2 stays empty. That fixes the
            // texts the tests expect: OPEN, EXECUTING and DRAFT are active, so p1 shows 5/3 and p2
            // shows 0/0.
            for (const auto& [projectId, status] : std::vector<std::pair<const char*, const char*>>{
                     {"p1", "OPEN"}, {"p1", "DONE"}, {"p1", "REJECTED"}, {"p1", "EXECUTING"}, {"p1", "DRAFT"}}) {
                ++n;
                ConversationsCompanion row = ConversationsCompanion::insert(
                    QStringLiteral("t%1").arg(n), QString::fromLatin1(projectId), 1, 5, 5);
                row.title = std::optional<QString>(QStringLiteral("Task %1").arg(n));
                row.status = QString::fromLatin1(status);
                c.insert(row);
            }
        }));
        startScreen();
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/workspace/WorkspaceScreen.qml")),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                                 {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())},
                                 {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}},
                                QSize(1200, 800));
        ASSERT_TRUE(view);
        // The start-up's pending focus restore runs now, not in the middle of a test.
        advance(0);
        ASSERT_TRUE(processEventsUntil([&] { return view->find(QStringLiteral("conversationTile-t1")) != nullptr; }));
    }
    void TearDown() override
    {
        // Dropped before the base fixture is torn down, as the loaded view holds pointers to
        // objects from there.
        view.reset();
        WorkspaceScreenTest::TearDown();
    }

    // Carries out pending deleteLater() calls first, so an item already given up, such as one of a
    // closed menu, is not found again. Returns null when there is no such item, which callers use
    // to wait for one.
    QQuickItem* item(const QString& name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->grab();
        return view->find(name);
    }
    // True only when the item exists, is visible and the menu host has a current menu. Requiring
    // all of them keeps a test from clicking a row while the menu is still being built or already
    // closing.
    bool menuShown()
    {
        QQuickItem* menu = item(QStringLiteral("workspaceProjectMenu"));
        return menu && menu->isVisible() && state->menus()->current();
    }
    QString label() { return item(QStringLiteral("workspaceProjectPickerLabel"))->property("text").toString(); }
    QString rowText(const QString& key)
    {
        QQuickItem* row = item(key);
        if (!row) {
            return QStringLiteral("<missing>");
        }
        // The row view's label is its only Text with a name and counts.
        QString text;
        // Searches the row depth first and keeps the first visible, non-empty text; once one is
        // found, the rest of the walk changes nothing. The type is matched by class name because
        // QQuickText is not part of Qt's public API. std::function lets the lambda call itself.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (text.isEmpty() && at->inherits("QQuickText") && at->isVisible()) {
                text = at->property("text").toString();
            }
            for (QQuickItem* child : at->childItems()) {
                walk(child);
            }
        };
        walk(row);
        return text;
    }
    void ctrlP() { QTest::keyClick(&view->window(), Qt::Key_P, Qt::ControlModifier); }
    ConversationEditorService& editor() { return workspace->conversationEditorService(); }

    std::unique_ptr<LoadedView> view;
};

TEST_F(ProjectPickerView, MenuListsEveryProjectWithItsCountsAndTheChordClosesIt)
{
    EXPECT_EQ(label(), QStringLiteral("All projects"));
    ctrlP();
    ASSERT_TRUE(processEventsUntil([&] { return menuShown(); }));
    // The two fixed rows carry no counts. A project's row shows its total first and its active
    // tasks second.
    const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("workspaceProjectMenuItem-create"), QStringLiteral("Create new project")},
        {QStringLiteral("workspaceProjectMenuItem-all"), QStringLiteral("All projects")},
        // DONE and REJECTED count only in the total.
        {QStringLiteral("workspaceProjectMenuItem-p1"), QStringLiteral("Alpha (5/3)")},
        {QStringLiteral("workspaceProjectMenuItem-p2"), QStringLiteral("Beta (0/0)")},
    };
    for (const auto& [key, text] : rows) {
        EXPECT_EQ(rowText(key), text) << key.toStdString();
    }
    // Below the button, 280 px wide.
    QQuickItem* menu = item(QStringLiteral("workspaceProjectMenu"));
    QQuickItem* button = item(QStringLiteral("workspaceProjectPicker"));
    // The menu and the button may have different parents, so both boxes are mapped to the scene
    // before they are compared.
    const QRectF menuBox = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
    const QRectF buttonBox = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    EXPECT_DOUBLE_EQ(menuBox.width(), 280);
    // Only asks that the menu does not overlap the button, leaving the gap between them free to
    // change.
    EXPECT_GE(menuBox.top(), buttonBox.bottom());
    EXPECT_TRUE(state->projectPicker()->menuOpen());

    ctrlP();
    ASSERT_TRUE(processEventsUntil([&] { return !state->menus()->current(); }));
    EXPECT_FALSE(state->projectPicker()->menuOpen());
    // Closing the menu with the chord chooses nothing, so the filter is still unset.
    EXPECT_EQ(editor().projectFilterId(), std::nullopt);
}

// Chords faster than the event loop: the one right after a close opens the
// menu again, though the closed menu's opener has not resumed yet.
TEST_F(ProjectPickerView, AChordRightAfterTheChordThatClosedTheMenuOpensItAgain)
{
    // Delivered at once, without a turn of the event loop in between.
    const auto chord = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
        QCoreApplication::sendEvent(&view->window(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_P, Qt::ControlModifier);
        QCoreApplication::sendEvent(&view->window(), &release);
    };
    ctrlP();
    ASSERT_TRUE(processEventsUntil([&] { return menuShown(); }));
    chord();
    // Checked without a wait: the menu has to be closed while the key press itself is handled.
    // Otherwise the second chord would meet an open menu and the case would not be tested.
    ASSERT_EQ(state->menus()->current(), nullptr);
    chord();
    EXPECT_TRUE(processEventsUntil([&] { return menuShown(); }));
    // The event loop has turned by now, so the opener of the first menu has had its chance to
    // resume. Its ending must not clear the open flag, which now belongs to the second menu.
    EXPECT_TRUE(state->projectPicker()->menuOpen()) << "the arrow shows the open menu";
    ctrlP();
    EXPECT_TRUE(processEventsUntil([&] { return !state->menus()->current(); }));
    // Waited for separately, because the flag may be cleared some turns after the host has let go
    // of the menu.
    EXPECT_TRUE(processEventsUntil([&] { return !state->projectPicker()->menuOpen(); }));
}

TEST_F(ProjectPickerView, ChoosingAProjectSwitchesTheFilterAndCreatingOneSelectsIt)
{
    view->click(item(QStringLiteral("workspaceProjectPickerMenuButton")));
    ASSERT_TRUE(processEventsUntil([&] { return menuShown(); }));
    view->click(item(QStringLiteral("workspaceProjectMenuItem-p1")));
    ASSERT_TRUE(processEventsUntil([&] { return editor().projectFilterId() == QStringLiteral("p1"); }));
    // The filter changes in the service and the label follows in the view, so the label gets its
    // own wait. The label also shows the same counts as the menu row.
    EXPECT_TRUE(processEventsUntil([&] { return label() == QStringLiteral("Alpha (5/3)"); })) << label().toStdString();

    // The picker's other button opens the same menu, so this test covers both ways in by mouse.
    view->click(item(QStringLiteral("workspaceProjectPickerPrimaryButton")));
    ASSERT_TRUE(processEventsUntil([&] { return menuShown(); }));
    view->click(item(QStringLiteral("workspaceProjectMenuItem-create")));
    ASSERT_TRUE(processEventsUntil([&] { return state->dialogs()->current() != nullptr; }));
    QQuickItem* name = nullptr;
    // The field is looked up again on each try, as it appears only some time after the dialog
    // becomes current. It must have the active focus too, or the letters sent to the window would
    // miss it.
    ASSERT_TRUE(processEventsUntil([&] {
        name = item(QStringLiteral("newProjectNameField"));
        return name && name->hasActiveFocus();
    }));
    for (const QChar ch : QStringLiteral("Gamma")) {
        QTest::keyClick(&view->window(), ch.toLatin1());
    }
    QTest::keyClick(&view->window(), Qt::Key_Return);
    // One text proves two things: the project was created under the typed name, and it became the
    // filter. Both counts are 0 because a new project has no tasks.
    ASSERT_TRUE(processEventsUntil([&] { return label() == QStringLiteral("Gamma (0/0)"); })) << label().toStdString();
}

TEST_F(ProjectPickerView, AChordWhileThePaneCoversTheSidebarOpensTheMenuWhenTheSidebarReturns)
{
    view->window().resize(700, 800);
    await(editor().selectConversation(QStringLiteral("t1")));
    state->navigation()->showPaneInNarrowLayout();
    // The picker item still exists while the pane covers the sidebar; it is only invisible.
    // Waiting for that ensures the chord arrives when there is no visible button to open the menu
    // at.
    ASSERT_TRUE(processEventsUntil([&] { return !item(QStringLiteral("workspaceProjectPicker"))->isVisible(); }));
    ctrlP();
    // The request is remembered, not dropped, and no menu appears yet.
    EXPECT_TRUE(state->projectPicker()->hasPendingOpen());
    EXPECT_FALSE(state->menus()->current());
    state->navigation()->showSidebarInNarrowLayout();
    EXPECT_TRUE(processEventsUntil([&] { return menuShown(); }));
    // Opening the menu uses the request up. If it stayed pending, a later return of the sidebar
    // could open the menu again unasked.
    EXPECT_FALSE(state->projectPicker()->hasPendingOpen());
}

TEST_F(ProjectPickerView, AFilteredProjectThatIsGoneFallsBackToAllProjectsWithoutAReset)
{
    // t1 belongs to p1 while the filter is then set to p2, so the selected task lies outside the
    // filtered project. That makes a reset noticeable later, as it would lose this selection.
    await(editor().selectConversation(QStringLiteral("t1")));
    await(state->navigation()->switchProject(QStringLiteral("p2"), false));
    ASSERT_EQ(editor().projectFilterId(), QStringLiteral("p2"));
    // Deletes the row with plain SQL, past the services, as if the project had vanished from under
    // the screen. markChanged() names the projects table as changed, since the raw statement alone
    // does not say what it touched. p2 has no tasks, so none are left pointing to it.
    await(storage->database().transaction([](SqlConnection& c) {
        c.execute(QStringLiteral("DELETE FROM projects WHERE id = 'p2'"));
        c.markChanged({QStringLiteral("projects")}, true);
    }));
    // First the project list must drop p2, and only then is the filter expected to fall back. Two
    // waits show which of the steps failed.
    ASSERT_TRUE(processEventsUntil([&] { return !state->projectList()->projectById(QStringLiteral("p2")); }));
    ASSERT_TRUE(processEventsUntil([&] { return editor().projectFilterId() == std::nullopt; }));
    // The open task survives the fall-back, which is what tells it apart from a reset.
    EXPECT_EQ(editor().selectedConversationId(), QStringLiteral("t1"));
    EXPECT_EQ(hooks->switches.last(), QString());
    EXPECT_EQ(label(), QStringLiteral("All projects"));
}

}  // namespace

// The sidebar in the real workspace screen, offscreen over a real library,
// driven with real keys and clicks: its header and quick actions, the
// status filter and its menu, the new-task and new-project dialogs (their
// texts, the priority field, one creation per opening, failing writes, a
// workspace closed mid-create) and the project deletion flow.
#include "application/services/workspace_search_service.h"
#include "core/utils/detached_task.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "presentation/screens/sidebar/conversation_status_filter_picker.h"
#include "presentation/widgets/creation_dialogs.h"
#include "presentation/widgets/project_deletion_flow.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "presentation/widgets/workspace_menu_host.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

#include <future>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Puts the real QML screen on top of the state that WorkspaceScreenTest builds. Its helpers find
// live items, send input through the window, and read or break the database that the screen itself
// writes to. Menus, dialogs and writes finish on later turns of the event loop, so the helpers
// that look for them spin the loop until the result is there, and the tests must check what they
// return.
class SidebarView : public WorkspaceScreenTest {
protected:
    void SetUp() override
    {
        WorkspaceScreenTest::SetUp();
        startScreen();
        // The view receives plain pointers to the screen state, the theme and the toasts. It owns
        // none of them, so they have to outlive it.
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/workspace/WorkspaceScreen.qml")),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                                 {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())},
                                 {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}},
                                QSize(1200, 800));
        ASSERT_TRUE(view);
        // Once the new-task button shows, the screen is up and a test can look up items straight
        // away.
        ASSERT_TRUE(processEventsUntil([&] { return shows("sidebarNewTask"); }));
    }
    void TearDown() override
    {
        // The view goes first, because its items still point at the state that the base class
        // tears down.
        view.reset();
        WorkspaceScreenTest::TearDown();
    }

    // Views that went (a closed menu's rows) are deleted first, so only live ones are found.
    bool shows(const char* name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickItem* item = view->find(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    // Laid out as a person would see it (a menu's rows are placed at the next polish).
    QQuickItem* item(const QString& name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Grabbing renders a frame, which runs the pending polish. Without it a click could be
        // aimed at a position the item has not reached yet.
        view->grab();
        return view->require(name);
    }
    QString tooltip(const char* name) { return item(QString::fromLatin1(name))->property("tooltip").toString(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view->window(), key, modifiers);
    }
    void typeText(const QString& text)
    {
        for (const QChar ch : text) {
            // A character outside Latin-1 turns into 0 here, so tests can type Latin-1 text only.
            QTest::keyClick(&view->window(), ch.toLatin1());
        }
    }
    // Returns the request once it is current and a dialog title is visible on screen, since the
    // host may know of a request before the view shows it. A wait that runs out with another
    // dialog open gives nullptr, not that other request.
    WorkspaceDialogRequest* dialog(const QString& key)
    {
        WorkspaceDialogRequest* shown = nullptr;
        processEventsUntil([&] {
            shown = state->dialogs()->current();
            QQuickItem* title = view->find(QStringLiteral("workspaceDialogTitle"));
            return shown && shown->dialogKey() == key && title && title->isVisible();
        });
        return shown && shown->dialogKey() == key ? shown : nullptr;
    }
    bool noDialog()
    {
        return processEventsUntil([&] { return !state->dialogs()->current(); });
    }
    // The field with the focus, once it has it.
    QQuickItem* focused(const char* name)
    {
        QQuickItem* field = nullptr;
        processEventsUntil([&] {
            field = view->find(QString::fromLatin1(name));
            return field && field->hasActiveFocus();
        });
        // The wait may run out with the field found but not focused, so the focus is checked again
        // and nullptr stands for both failures.
        return field && field->hasActiveFocus() ? field : nullptr;
    }
    // Reads the tasks from the database, not from the sidebar's list, oldest first, so back() is
    // the one created last.
    std::vector<Conversation> tasks()
    {
        return await(storage->database().execute([](SqlConnection& c) {
            std::vector<Conversation> rows;
            // The ids are read to the end before any task is loaded, so getById does not run its
            // own query while this one is half-way.
            SqlStatement query(c, QStringLiteral("SELECT id FROM conversations ORDER BY created_at"));
            std::vector<QString> ids;
            while (query.step()) {
                ids.push_back(query.text(0));
            }
            for (const QString& id : ids) {
                rows.push_back(*ConversationRepository::getById(c, id));
            }
            return rows;
        }));
    }
    // Makes one kind of write to a table fail with the given message, by a trigger that aborts the
    // statement before it runs. A TEMP trigger belongs to the connection that made it, so it has
    // to be created through the same database object the app writes with. The message is pasted
    // into the SQL as it is and must not contain a single quote.
    void failWrites(const QString& table, const QString& event, const QString& message)
    {
        // Spaces in the event become underscores: conversations with INSERT gives
        // fail_conversations_INSERT, the name a test needs to drop the trigger again, and UPDATE
        // OF title gives fail_conversations_UPDATE_OF_title.
        const QString name = QStringLiteral("fail_%1_%2").arg(table, QString(event).replace(QLatin1Char(' '), QLatin1Char('_')));
        const QString sql = QStringLiteral("CREATE TEMP TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, '%4'); END")
                                .arg(name, event, table, message);
        await(storage->database().execute([sql](SqlConnection& c) { c.execute(sql); }));
    }
    bool toastSays(const QString& text)
    {
        return processEventsUntil([&] { return toastText() == text; });
    }

    std::unique_ptr<LoadedView> view;
};

TEST_F(SidebarView, HeaderAndQuickActionsSayWhatTheyDoAndTheTogglesAreStored)
{
    EXPECT_EQ(item(QStringLiteral("workspaceSidebarTitle"))->property("text").toString(), QStringLiteral("Corvane"));
    EXPECT_TRUE(shows("workspaceSidebarHeaderIcon"));
    EXPECT_EQ(tooltip("workspaceQuickActionStatusFilterButton"), QStringLiteral("Filter by task status"));
    EXPECT_EQ(tooltip("workspaceQuickActionStatusGrouping"), QStringLiteral("Group tasks by status (On)"));
    EXPECT_EQ(tooltip("workspaceQuickActionPriorityGrouping"), QStringLiteral("Group tasks by priority (Off)"));
    EXPECT_EQ(tooltip("workspaceQuickActionPriorityNumbers"), QStringLiteral("Show priority numbers (On)"));
    EXPECT_EQ(tooltip("workspaceQuickActionKanban"), QStringLiteral("Kanban board"));
    // No snippet is marked for new prompts: no copy button.
    EXPECT_FALSE(shows("workspaceQuickActionCopyInitialSnippets"));

    // A click flips each toggle and stores it; the keys do the same.
    view->click(item(QStringLiteral("workspaceQuickActionStatusGrouping")));
    EXPECT_EQ(tooltip("workspaceQuickActionStatusGrouping"), QStringLiteral("Group tasks by status (Off)"));
    EXPECT_EQ(app->preferences().getBool(QStringLiteral("workspace.statusGrouping")), false);
    key(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(tooltip("workspaceQuickActionPriorityGrouping"), QStringLiteral("Group tasks by priority (On)"));
    EXPECT_EQ(app->preferences().getBool(QStringLiteral("workspace.priorityGrouping")), true);
    key(Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(tooltip("workspaceQuickActionPriorityNumbers"), QStringLiteral("Show priority numbers (Off)"));
    EXPECT_EQ(app->preferences().getBool(QStringLiteral("workspace.priorityBadgeVisibility")), false);

    // During a search the toggles act on the search's own set and store nothing.
    workspace->workspaceSearchService().queryController()->setText(QStringLiteral("needle"));
    ASSERT_TRUE(processEventsUntil([&] { return tooltip("workspaceQuickActionStatusGrouping").endsWith(QStringLiteral("(Off)")); }));
    // Priority grouping is on in the normal set by now, so Off here means the tooltip reads the
    // search's set.
    EXPECT_EQ(tooltip("workspaceQuickActionPriorityGrouping"), QStringLiteral("Group tasks by priority (Off)"));
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(tooltip("workspaceQuickActionStatusGrouping"), QStringLiteral("Group tasks by status (On)"));
    // The search's toggle went on, yet the stored value is still the false written by the click
    // before the search.
    EXPECT_EQ(app->preferences().getBool(QStringLiteral("workspace.statusGrouping")), false);
    workspace->workspaceSearchService().queryController()->setText(QString());
    // Priority grouping is off in the search and on in the normal list, so this tooltip turning to
    // On marks the return to the normal set.
    ASSERT_TRUE(processEventsUntil([&] { return tooltip("workspaceQuickActionPriorityGrouping").endsWith(QStringLiteral("(On)")); }));
    EXPECT_EQ(tooltip("workspaceQuickActionStatusGrouping"), QStringLiteral("Group tasks by status (Off)"));

    // Marking a snippet for new prompts brings the copy button, which copies it.
    await(workspace->snippetRepository().saveSnippet(
        {.title = QStringLiteral("Intro"), .content = QStringLiteral("Be brief.\r\n"), .includeInNewPrompts = true}));
    // Shown, and laid out as wide as its neighbours before it is clicked.
    ASSERT_TRUE(processEventsUntil([&] {
        return shows("workspaceQuickActionCopyInitialSnippets")
               && item(QStringLiteral("workspaceQuickActionCopyInitialSnippets"))->width()
                      == item(QStringLiteral("workspaceQuickActionKanban"))->width();
    }));
    EXPECT_EQ(tooltip("workspaceQuickActionCopyInitialSnippets"), QStringLiteral("Copy initial snippets"));
    view->click(item(QStringLiteral("workspaceQuickActionCopyInitialSnippets")));
    EXPECT_TRUE(toastSays(QStringLiteral("Initial snippets copied.")));
    // The snippet was saved with a line break at its end; the copied text comes without it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Be brief."));
    // A broken binding in the QML may leave the checks above untouched, so the warnings the view
    // collected are checked as well.
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(SidebarView, APinnedHeaderScrollsInHalfOfAShortSidebarAndAnUnpinnedOneScrollsWithTheList)
{
    // The first item is the scrolling view and the second is its content: the two heights are
    // equal when everything fits, and the view's is smaller when the block has to scroll.
    QQuickItem* headerView = item(QStringLiteral("workspaceSidebarPinnedHeaderView"));
    QQuickItem* header = item(QStringLiteral("workspaceSidebarPinnedHeader"));
    QQuickItem* list = item(QStringLiteral("sidebarTaskList"));
    QQuickItem* rows = item(QStringLiteral("workspaceSidebarConversationListLazy"));
    // A tall sidebar: the block keeps its natural height and does not scroll.
    ASSERT_GT(header->height(), 100);
    EXPECT_EQ(headerView->height(), header->height());
    EXPECT_FALSE(headerView->property("interactive").toBool());

    // Below 420 px the block gets at most half of what it shares with the list.
    view->window().resize(1200, 300);
    // The resize reaches the items over several turns, so this waits until the sidebar is short
    // and the block has really been cut down.
    ASSERT_TRUE(processEventsUntil([&] {
        view->grab();
        return item(QStringLiteral("sidebarPlace"))->height() < 420 && headerView->height() < header->height();
    }));
    // One pixel lies between the block and the rows, and the rest is halved. With a list 281 high,
    // the block gets (281 - 1) / 2 = 140 and the rows start at 141, which leaves them 140 as well.
    EXPECT_EQ(headerView->height(), (list->height() - 1) / 2);
    EXPECT_EQ(rows->y(), headerView->height() + 1);
    EXPECT_TRUE(headerView->property("interactive").toBool());
    // Its own view scrolls down to the quick actions.
    headerView->setProperty("contentY", header->height() - headerView->height());
    QQuickItem* actions = item(QStringLiteral("workspaceQuickActions"));
    // Scrolled to its end, the view must show the quick actions in full. Their rectangle is mapped
    // into the view's coordinates and may miss its edges by half a pixel, for rounding.
    const QRectF shown = actions->mapRectToItem(headerView, QRectF(0, 0, actions->width(), actions->height()));
    EXPECT_GE(shown.top(), -0.5);
    EXPECT_LE(shown.bottom(), headerView->height() + 0.5);

    // Unpinned, the header is the top of the list's content and scrolls away with it.
    view->window().resize(1200, 800);
    state->preferences()->setPinSidebarHeader(false);
    ASSERT_TRUE(processEventsUntil([&] { return shows("workspaceSidebarScrollingHeader"); }));
    EXPECT_FALSE(shows("workspaceSidebarPinnedHeaderView"));
    QQuickItem* scrolling = item(QStringLiteral("workspaceSidebarScrollingHeader"));
    QQuickItem* scrollView = item(QStringLiteral("workspaceSidebarScrollView"));
    // Scene coordinates include the scrolling, so moving the content by 40 must move the header up
    // by exactly 40. Its own y would not show that.
    const double before = scrolling->mapToScene(QPointF(0, 0)).y();
    scrollView->setProperty("contentY", 40.0);
    view->grab();
    EXPECT_EQ(scrolling->mapToScene(QPointF(0, 0)).y(), before - 40);
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(SidebarView, StatusFilterMenuFromTheKeyboardAndTheMouse)
{
    QQuickItem* picker = item(QStringLiteral("workspaceQuickActionStatusFilter"));
    WorkspaceSearchService& search = workspace->workspaceSearchService();

    // Control+1 opens it with "All" focused; the chord again closes it.
    key(Qt::Key_1, Qt::ControlModifier);
    QQuickItem* all = focused("conversation-status-filter-shortcut-all");
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(picker->property("menuOpen").toBool());
    // The button counts as selected while its menu is open or while statuses are filtered out.
    // Here only the menu is the reason, after closing there is none, and further down the filter
    // alone keeps it selected.
    EXPECT_EQ(item(QStringLiteral("workspaceQuickActionStatusFilterButton"))->property("selected").toBool(), true);
    key(Qt::Key_1, Qt::ControlModifier);
    // The picker's own flag and the menu host are both checked, so that neither still believes the
    // menu is open.
    ASSERT_TRUE(processEventsUntil([&] { return !picker->property("menuOpen").toBool() && !state->menus()->current(); }));
    // Not highlighted once closed, with every status shown.
    EXPECT_FALSE(item(QStringLiteral("workspaceQuickActionStatusFilterButton"))->property("selected").toBool());
    EXPECT_TRUE(item(QStringLiteral("conversation-status-filter-glyph-all"))->isVisible());

    // A click opens it with nothing focused. "In progress" applies and closes.
    view->click(item(QStringLiteral("workspaceQuickActionStatusFilterButton")));
    ASSERT_TRUE(processEventsUntil([&] { return shows("conversation-status-filter-shortcut-in-progress"); }));
    // Only the keyboard way of opening moves the focus into the menu.
    EXPECT_FALSE(item(QStringLiteral("conversation-status-filter-shortcut-all"))->hasActiveFocus());
    view->click(item(QStringLiteral("conversation-status-filter-shortcut-in-progress")));
    ASSERT_TRUE(processEventsUntil([&] { return !state->menus()->current(); }));
    const QStringList inProgress{"DRAFT", "OPEN", "EXECUTING"};
    // The filter is read from the search service, which shows that the choice went past the menu
    // to what the list is searched with.
    EXPECT_EQ(search.conversationStatusFilter().selectedStatuses(), inProgress);
    EXPECT_EQ(tooltip("workspaceQuickActionStatusFilterButton"),
              QStringLiteral("Filter by task status (DRAFT, OPEN, EXECUTING)"));
    EXPECT_TRUE(item(QStringLiteral("conversation-status-filter-glyph-filtered"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("workspaceQuickActionStatusFilterButton"))->property("selected").toBool());

    // Rows toggle and keep the menu open; the list behind follows at once.
    view->click(item(QStringLiteral("workspaceQuickActionStatusFilterButton")));
    ASSERT_TRUE(processEventsUntil([&] { return shows("conversation-status-filter-item-DONE"); }));
    EXPECT_TRUE(item(QStringLiteral("conversation-status-filter-shortcut-in-progress"))->property("active").toBool());
    view->click(item(QStringLiteral("conversation-status-filter-item-DONE")));
    EXPECT_TRUE(search.conversationStatusFilter().isSelected(QStringLiteral("DONE")));
    // The shortcut is marked only while the selection is exactly its own set. DRAFT, OPEN and
    // EXECUTING with DONE added no longer match it.
    EXPECT_FALSE(item(QStringLiteral("conversation-status-filter-shortcut-in-progress"))->property("active").toBool());
    EXPECT_NE(state->menus()->current(), nullptr);
    // Down from the rows' start to the rows: "Open" done by keys, then Escape.
    for (const char* status : {"DRAFT", "EXECUTING", "DONE"}) {
        // All four statuses are selected at this point, so these three clicks take them away one
        // by one and leave OPEN.
        view->click(item(QStringLiteral("conversation-status-filter-item-") + QLatin1String(status)));
    }
    EXPECT_EQ(search.conversationStatusFilter().selectedStatuses(), QStringList{"OPEN"});
    // The last selected status stays selected.
    view->click(item(QStringLiteral("conversation-status-filter-item-OPEN")));
    // The click on the last status changes nothing, so the menu cannot produce an empty filter.
    EXPECT_EQ(search.conversationStatusFilter().selectedStatuses(), QStringList{"OPEN"});
    key(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !state->menus()->current() && !picker->property("menuOpen").toBool(); }));
    EXPECT_EQ(state->sidebar()->selectedStatuses(), QStringList{"OPEN"});
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(SidebarView, NewTaskDialogCreatesOneTaskWithItsTitleAndPriority)
{
    // Control+N: the dialog's texts, the title focused.
    key(Qt::Key_N, Qt::ControlModifier);
    WorkspaceDialogRequest* shown = dialog(NewTaskDialogRequest::kDialogKey);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), QStringLiteral("Task title"));
    // Only texts that are visible count, so a label that exists but is hidden fails the loop
    // below.
    const QStringList texts = visibleTextsIn(view->window().contentItem());
    for (const char* text : {"Task title", "Title", "Priority", "1-5", "Cancel", "Confirm"}) {
        EXPECT_TRUE(texts.contains(QString::fromLatin1(text))) << text << " in " << texts.join('|').toStdString();
    }
    ASSERT_NE(focused("newTaskTitleField"), nullptr);
    typeText(QStringLiteral("Ship it"));
    // Tab selects the priority's digit, so a digit typed replaces it.
    key(Qt::Key_Tab);
    QQuickItem* priority = focused("newTaskPriorityField");
    ASSERT_NE(priority, nullptr);
    // The selection has to be there before the digit is typed. The field refuses a second digit,
    // so without the selection the 5 would be dropped and the field would stay at 3.
    ASSERT_TRUE(processEventsUntil([&] { return priority->property("selectedText").toString() == QStringLiteral("3"); }));
    key(Qt::Key_5);
    EXPECT_EQ(priority->property("text").toString(), QStringLiteral("5"));
    // Enter reaches the field and the dialog's own handler: one task only.
    key(Qt::Key_Return);
    ASSERT_TRUE(noDialog());
    // The row is inserted first and its title is written afterwards, so waiting for the row alone
    // could read a task that has no title yet.
    ASSERT_TRUE(processEventsUntil([&] { return tasks().size() == 1 && tasks().front().title == QStringLiteral("Ship it"); }));
    // A second task made by the same Enter would come a little later; this gives it time to appear
    // before the tasks are counted.
    settle();
    const std::vector<Conversation> made = tasks();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front().priority, 5);
    EXPECT_EQ(state->navigation()->selectedConversationIdText(), made.front().id);

    // The button; Cancel makes nothing; a blank title keeps none of its own.
    view->click(item(QStringLiteral("sidebarNewTask")));
    ASSERT_NE(dialog(NewTaskDialogRequest::kDialogKey), nullptr);
    view->click(item(QStringLiteral("newTaskDialogCancel")));
    ASSERT_TRUE(noDialog());
    view->click(item(QStringLiteral("sidebarNewTask")));
    ASSERT_NE(focused("newTaskTitleField"), nullptr);
    typeText(QStringLiteral("   "));
    view->click(item(QStringLiteral("newTaskDialogConfirm")));
    ASSERT_TRUE(processEventsUntil([&] { return tasks().size() == 2; }));
    // The row can be there before a title write that follows it, so the title is read only after
    // things have settled.
    settle();
    // No title and a title of nothing but spaces both pass: what matters is that no real title was
    // made from the three spaces.
    EXPECT_FALSE(tasks().back().title.has_value() && !tasks().back().title->trimmed().isEmpty());
    EXPECT_EQ(tasks().back().priority, 3);
}

TEST_F(SidebarView, PriorityFieldHoldsOneDigitFromOneToFive)
{
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;  // typed after a click at the end of "3"
        QString expected;
    };
    const std::vector<Case> cases = {
        {"seven is refused", {Qt::Key_7}, "3"},
        {"zero is refused", {Qt::Key_0}, "3"},
        {"a letter is refused", {Qt::Key_A}, "3"},
        {"a second digit is refused", {Qt::Key_4}, "3"},
        {"cleared, then a digit", {Qt::Key_Backspace, Qt::Key_2}, "2"},
        {"cleared, then six", {Qt::Key_Backspace, Qt::Key_6}, ""},
    };
    for (const Case& c : cases) {
        // Each case opens a new dialog, so the field starts at 3 again, and ends with Cancel. The
        // count of one task at the end of the test relies on no case creating any.
        view->click(item(QStringLiteral("sidebarNewTask")));
        ASSERT_NE(focused("newTaskTitleField"), nullptr) << c.name;
        QQuickItem* priority = item(QStringLiteral("newTaskPriorityField"));
        priority->forceActiveFocus();
        // With the 3 selected, a typed digit would replace it instead of being refused.
        // Deselecting and placing the cursor after it makes the key arrive as a second character:
        // 4 would give 34 and is refused. After Backspace the field is empty, so 2 is taken, while
        // 6 is out of range and leaves it empty.
        QMetaObject::invokeMethod(priority, "deselect");
        priority->setProperty("cursorPosition", 1);
        for (Qt::Key k : c.keys) {
            key(k);
        }
        EXPECT_EQ(priority->property("text").toString(), c.expected) << c.name;
        view->click(item(QStringLiteral("newTaskDialogCancel")));
        ASSERT_TRUE(noDialog()) << c.name;
    }

    // Emptied and confirmed with Enter: priority 3 (the field is set back to 3 as it confirms).
    view->click(item(QStringLiteral("sidebarNewTask")));
    ASSERT_NE(focused("newTaskTitleField"), nullptr);
    QQuickItem* priority = item(QStringLiteral("newTaskPriorityField"));
    priority->forceActiveFocus();
    priority->setProperty("cursorPosition", 1);
    key(Qt::Key_Backspace);
    ASSERT_EQ(priority->property("text").toString(), QString());
    key(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return tasks().size() == 1; }));
    // The empty field neither blocks the creation nor reaches the task as a missing or zero
    // priority.
    EXPECT_EQ(tasks().front().priority, 3);
}

TEST_F(SidebarView, FailingWritesBehindTheNewTaskDialogSayWhatWasLost)
{
    // The creation itself fails: nothing is made, and the toast says why.
    failWrites(QStringLiteral("conversations"), QStringLiteral("INSERT"), QStringLiteral("disk is full"));
    view->click(item(QStringLiteral("sidebarNewTask")));
    ASSERT_NE(focused("newTaskTitleField"), nullptr);
    typeText(QStringLiteral("Lost"));
    key(Qt::Key_Return);
    // The toast joins a fixed text with the message of the failed statement, here the one given to
    // the trigger.
    EXPECT_TRUE(toastSays(QStringLiteral("Unable to create task: disk is full")));
    EXPECT_TRUE(tasks().empty());
    // The next part needs the insert to work, so this trigger has to go before another one is set.
    await(storage->database().execute([](SqlConnection& c) { c.execute(QStringLiteral("DROP TRIGGER fail_conversations_INSERT")); }));

    // The title's write fails: the task stays, and the toast says its title was not saved.
    failWrites(QStringLiteral("conversations"), QStringLiteral("UPDATE OF title"), QStringLiteral("disk is full"));
    view->click(item(QStringLiteral("sidebarNewTask")));
    ASSERT_NE(focused("newTaskTitleField"), nullptr);
    typeText(QStringLiteral("Kept"));
    key(Qt::Key_Return);
    EXPECT_TRUE(toastSays(QStringLiteral("The task was created, but its title was not saved: disk is full")));
    // The toast comes after the failed title write, so the row is already in the database when it
    // is read here.
    ASSERT_EQ(tasks().size(), 1u);
    EXPECT_FALSE(tasks().front().title.has_value());
    // The task is opened although its title was lost, so the user can go on with it.
    EXPECT_EQ(state->navigation()->selectedConversationIdText(), tasks().front().id);
}

TEST_F(SidebarView, ClosingTheWorkspaceWhileTheCreateAwaitsWritesNothingMore)
{
    view->click(item(QStringLiteral("sidebarNewTask")));
    ASSERT_NE(focused("newTaskTitleField"), nullptr);
    typeText(QStringLiteral("Late"));
    // Hold the database worker, so the creation waits behind it.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // The job occupies the worker until the gate opens. Until then nothing may wait for the
    // database: a call to tasks() here would queue behind this job and not come back.
    auto held = storage->database().execute([opened](SqlConnection&) { opened.wait(); });
    key(Qt::Key_Return);
    ASSERT_TRUE(noDialog());
    for (int i = 0; i < 5; ++i) {
        // These turns let the confirmed dialog go on to the creation, which then stands in the
        // queue behind the held job when the workspace closes.
        QCoreApplication::processEvents();
    }
    // The view goes before the state it points at, as in TearDown, whose own reset then finds
    // nothing to do. The gate opens only after dispose(), so the creation finishes into a state
    // that is already closed.
    view.reset();
    state->dispose();
    gate.set_value();
    await(std::move(held));
    for (int i = 0; i < 6; ++i) {
        // A title write would follow the creation by a few turns. Waiting them out is what gives
        // the missing title below its meaning.
        settle();
    }
    // The task the editor was making exists; its title, which came after, was not written.
    const std::vector<Conversation> made = tasks();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(made.front().title.has_value());
    // The interrupted creation is not reported as a failure either.
    EXPECT_FALSE(toasts.hasToast());
}

TEST_F(SidebarView, NewProjectDialogRequiresANameCreatesOnceAndKeepsItWhenTheWriteFails)
{
    // The call is started without waiting for it, because the test itself has to answer the dialog
    // it opens.
    runDetached(state->sidebar()->showProjectDialog());
    WorkspaceDialogRequest* shown = dialog(NewProjectDialogRequest::kDialogKey);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), QStringLiteral("New project"));
    QQuickItem* field = focused("newProjectNameField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("placeholderText").toString(), QStringLiteral("Project name"));
    QQuickItem* error = item(QStringLiteral("newProjectNameError"));

    // Only spaces: the message shows, the dialog stays; a character takes it away, deleting brings it back.
    typeText(QStringLiteral("  "));
    view->click(item(QStringLiteral("newProjectDialogCreate")));
    ASSERT_TRUE(processEventsUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->property("text").toString(), QStringLiteral("Project name is required"));
    EXPECT_TRUE(field->hasActiveFocus());
    // After the refused attempt the name is checked on each change: two spaces and an x count as a
    // name and hide the message, and deleting the x leaves only spaces and brings it back.
    typeText(QStringLiteral("x"));
    EXPECT_FALSE(error->isVisible());
    key(Qt::Key_Backspace);
    EXPECT_TRUE(error->isVisible());

    // A failing write: a toast, and the typed name stays in the open dialog.
    failWrites(QStringLiteral("projects"), QStringLiteral("INSERT"), QStringLiteral("disk is full"));
    typeText(QStringLiteral("Apollo"));
    key(Qt::Key_Return);
    EXPECT_TRUE(toastSays(QStringLiteral("Unable to create project: disk is full")));
    // The same request object is still current, so the dialog stayed open and was not closed and
    // shown again.
    EXPECT_EQ(state->dialogs()->current(), shown);
    // Apollo was typed after the two spaces left from before, and the failed write did not change
    // the field. The project created later from this text is named without them.
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("  Apollo"));
    // With the trigger gone the next attempt can succeed, using the name still in the field.
    await(storage->database().execute([](SqlConnection& c) { c.execute(QStringLiteral("DROP TRIGGER fail_projects_INSERT")); }));

    // Create pressed twice while the first create runs: one project, and the filter switches to it.
    // The first create may finish before the second press arrives: the button is then gone with its dialog.
    QPointer<QQuickItem> create = item(QStringLiteral("newProjectDialogCreate"));
    view->click(create);
    // The QPointer turns null when the button is deleted, so this check does not touch an item
    // that went with its dialog.
    if (create != nullptr) {
        view->click(create);
        // Control+Return comes on top of the two clicks; a further attempt from the keyboard must
        // not add a project either.
        key(Qt::Key_Return, Qt::ControlModifier);
    }
    ASSERT_TRUE(noDialog());
    const std::vector<Project> projects = await(workspace->projectRepository().listProjects());
    EXPECT_EQ(std::count_if(projects.begin(), projects.end(), [](const Project& p) { return p.name == QStringLiteral("Apollo"); }), 1);
    const auto apollo = std::find_if(projects.begin(), projects.end(), [](const Project& p) { return p.name == QStringLiteral("Apollo"); });
    ASSERT_NE(apollo, projects.end());
    // The filter is switched after the project has been written, so it may still lag behind the
    // list read above.
    EXPECT_TRUE(processEventsUntil([&] { return workspace->conversationEditorService().projectFilterId() == apollo->id; }));
}

// Tells three outcomes apart. The outer optional is empty while the flow runs, the inner one is
// empty when it ended without a project, and otherwise it holds the project to delete. The value
// is shared because the coroutine writes it through its own copy, after startFlow has returned.
struct FlowResult {
    std::shared_ptr<std::optional<std::optional<Project>>> value = std::make_shared<std::optional<std::optional<Project>>>();
};

// Starts the deletion flow and returns at once, so that the test can click through the dialogs and
// then wait for the result to be filled in.
FlowResult startFlow(WorkspaceDialogHost* host, std::vector<Project> projects)
{
    FlowResult result;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, while captures would live in the lambda object, which is gone when
    // startFlow returns and the flow is still waiting for an answer.
    auto run = [](WorkspaceDialogHost* host, std::vector<Project> projects, FlowResult result) -> QCoro::Task<> {
        *result.value = co_await showProjectDeletionFlow(host, std::move(projects));
    };
    // The returned task is dropped on purpose: a QCoro task starts running when it is called and
    // goes on after its task object is destroyed.
    run(host, std::move(projects), result);
    return result;
}

TEST_F(SidebarView, ProjectDeletionFlowChoosesAndConfirmsWithItsTexts)
{
    // No custom project: one dialog that says so.
    FlowResult none = startFlow(state->dialogs(), {});
    WorkspaceDialogRequest* empty = dialog(QStringLiteral("deleteProjectEmptyDialog"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("Delete project"));
    EXPECT_EQ(empty->message(), QStringLiteral("No custom projects are available to delete."));
    view->click(item(QStringLiteral("deleteProjectEmptyDialogClose")));
    ASSERT_TRUE(processEventsUntil([&] { return none.value->has_value(); }));
    // The flow has ended, so the outer value is set, and the empty inner one says there is nothing
    // to delete.
    EXPECT_FALSE(none.value->value().has_value());

    // These projects are not written to the library; the flow is handed its list and returns one
    // of its entries.
    Project alpha;
    alpha.id = QStringLiteral("project-alpha");
    alpha.name = QStringLiteral("Alpha");
    Project beta;
    beta.id = QStringLiteral("project-beta");
    beta.name = QStringLiteral("Beta");

    // The single project is preselected; Continue, then Delete returns it.
    FlowResult single = startFlow(state->dialogs(), {alpha});
    WorkspaceDialogRequest* selection = dialog(QStringLiteral("deleteProjectSelectionDialog"));
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->message(), QStringLiteral("Choose a project to delete. Its tasks will be deleted."));
    EXPECT_TRUE(item(QStringLiteral("deleteProjectSelectionOption-project-alpha"))->property("checked").toBool());
    view->click(item(QStringLiteral("deleteProjectSelectionContinueButton")));
    // The selection dialog may still be current right after the click, so this waits for the key
    // of the second dialog.
    WorkspaceDialogRequest* confirmation = dialog(QStringLiteral("deleteProjectConfirmationDialog"));
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->title(), QStringLiteral("Delete project"));
    EXPECT_EQ(confirmation->message(), QStringLiteral("Delete \"Alpha\"?\n\nIts tasks will be deleted."));
    view->click(item(QStringLiteral("deleteProjectConfirmationButton")));
    ASSERT_TRUE(processEventsUntil([&] { return single.value->has_value(); }));
    ASSERT_TRUE(single.value->value().has_value());
    EXPECT_EQ(single.value->value()->id, alpha.id);

    // Another row chosen, then Escape on the confirmation: nothing.
    FlowResult escaped = startFlow(state->dialogs(), {alpha, beta});
    ASSERT_NE(dialog(QStringLiteral("deleteProjectSelectionDialog")), nullptr);
    view->click(item(QStringLiteral("deleteProjectSelectionOption-project-beta")));
    // The rows are a single choice: with Beta picked, Alpha is not checked.
    EXPECT_FALSE(item(QStringLiteral("deleteProjectSelectionOption-project-alpha"))->property("checked").toBool());
    view->click(item(QStringLiteral("deleteProjectSelectionContinueButton")));
    // The pointer is fetched anew, since the earlier confirmation belonged to a flow that has
    // finished.
    confirmation = dialog(QStringLiteral("deleteProjectConfirmationDialog"));
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->message(), QStringLiteral("Delete \"Beta\"?\n\nIts tasks will be deleted."));
    key(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return escaped.value->has_value(); }));
    // Escape on the second dialog ends the whole flow without a project, even though Beta had been
    // chosen in the first one.
    EXPECT_FALSE(escaped.value->value().has_value());
}

}  // namespace

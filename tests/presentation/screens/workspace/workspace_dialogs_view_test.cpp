// The workspace's dialogs and task commands over a real library, shown
// offscreen in the screen's two layers and driven with real keys and clicks:
// the confirmations, the rename and notes editors, the notes links, the task
// menu's actions, and a workspace that closes while a dialog still waits.
#include "presentation/screens/workspace/conversation_context_menu_controller.h"
#include "presentation/screens/workspace/conversation_task_commands.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "presentation/widgets/workspace_dialogs.h"
#include "presentation/widgets/workspace_menu_host.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The dialog layer is declared after the menu layer, so it stacks on top of it and sees pointer
// input first where the two overlap. Both fill a root of 1000 by 700, the same size showView gives
// the window. The two required properties have no default, so the component can't be created
// unless showView passes them in.
const QByteArray kHarness = R"(
import QtQuick
import Corvane.App
Item {
    id: root
    width: 1000
    height: 700
    required property WorkspaceScreenState screenState
    required property AppThemeState theme
    StatusColorVisuals { id: colors }
    WorkspaceMenuLayer { anchors.fill: parent; host: root.screenState.menus; theme: root.theme; statusColors: colors }
    WorkspaceDialogLayer { anchors.fill: parent; host: root.screenState.dialogs; theme: root.theme }
}
)";

// Carries the result of a running task back to a test. The struct is copied into the coroutine,
// and both copies share one heap slot, so the coroutine can store its value after start has
// returned. The slot stays empty until then, which is what done reads.
template <typename T>
struct Pending {
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    bool done() const { return value->has_value(); }
};

// Launches a task without waiting for it, so the test can go on to press keys and click while the
// dialog is open. Waiting for the task directly would never end, because the answer has to come
// from the same thread. If the task throws, nothing is stored and done stays false.
template <typename T>
Pending<T> start(QCoro::Task<T> task)
{
    Pending<T> pending;
    // The lambda captures nothing and takes what it needs as parameters. Parameters are moved into
    // the coroutine frame, while captures would stay in the closure, which is gone once start
    // returns even though the coroutine may still be suspended.
    auto run = [](QCoro::Task<T> task, Pending<T> pending) -> QCoro::Task<> {
        T value = co_await std::move(task);
        *pending.value = std::move(value);
    };
    run(std::move(task), pending);
    return pending;
}

// The counterpart of Pending for tasks without a value. The flag is set only after the awaited
// task returns normally, so a task that throws leaves it false.
struct Finished {
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
};

Finished startVoid(QCoro::Task<> task)
{
    Finished finished;
    auto run = [](QCoro::Task<> task, Finished finished) -> QCoro::Task<> {
        co_await std::move(task);
        *finished.done = true;
    };
    run(std::move(task), finished);
    return finished;
}

class DialogsView : public WorkspaceScreenTest {
protected:
    // The order matters: showView hands state to the QML scene, so the screen must have been
    // started first. A fatal failure inside showView makes GoogleTest skip the test body, so the
    // tests use view without checking it.
    void SetUp() override
    {
        WorkspaceScreenTest::SetUp();
        startScreen();
        showView();
    }
    // The scene holds plain pointers to state and theme, so it is destroyed before the base class
    // takes its own parts down.
    void TearDown() override
    {
        view.reset();
        WorkspaceScreenTest::TearDown();
    }
    void showView()
    {
        view = LoadedView::loadInline(kHarness, {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                                                 {QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme)}},
                                      QSize(1000, 700));
        ASSERT_TRUE(view);
    }

    // Waits until the host's current request has this key and its title is visible, looking both
    // up afresh on each pass because a dialog may replace another. Returns null if no request with
    // that key is current when the wait ends, so callers can assert on the result. The pointer is
    // only good while that dialog stays current.
    WorkspaceDialogRequest* dialog(const QString& key)
    {
        WorkspaceDialogRequest* shown = nullptr;
        processEventsUntil([&] {
            shown = state->dialogs()->current();
            QQuickItem* title = view->find(QStringLiteral("workspaceDialogTitle"));
            return shown && shown->dialogKey() == key && title && title->isVisible();
        });
        view->grab();
        return shown && shown->dialogKey() == key ? shown : nullptr;
    }
    // Checks the host and the scene, since the request can be gone while its title is still on
    // screen. A title item that no longer exists counts as closed too.
    bool dialogClosed()
    {
        return processEventsUntil([&] {
            QQuickItem* title = view->find(QStringLiteral("workspaceDialogTitle"));
            return !state->dialogs()->current() && (!title || !title->isVisible());
        });
    }
    // Callers that build a name at run time pass the data of a temporary byte array. That works
    // because the temporary lives until the end of the full expression, and the name is converted
    // to a QString within this call.
    QString text(const char* name) { return view->require(QString::fromLatin1(name))->property("text").toString(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view->window(), key, modifiers);
    }
    // Sends one key click per character to the window, so the text lands in whichever item has the
    // focus and replaces its selection, if there is one. Only Latin-1 characters survive the
    // conversion; others would become a null character.
    void typeText(const QString& text)
    {
        for (const QChar ch : text) {
            QTest::keyClick(&view->window(), ch.toLatin1());
        }
    }
    // Asks the repository anew on each call, so polling with it sees a write once it has landed.
    // The result is empty when no such conversation exists, and callers that dereference it rely
    // on the row being there.
    std::optional<Conversation> row(const QString& id)
    {
        return await(workspace->conversationRepository().getById(id));
    }
    // The pointers are borrowed from the current state and workspace, so the bundle is built on
    // demand and must not be kept across a closeLibrary and startScreen.
    ConversationMenuServices menuServices()
    {
        return {.menus = state->menus(), .dialogs = state->dialogs(), .editor = &workspace->conversationEditorService(),
                .conversations = &workspace->conversationRepository(), .toasts = &toasts};
    }
    // The controller is built from the row as it is stored at this moment. A test that applies
    // several actions needs a new controller for each, or later ones would start from old values.
    // The row must exist, because it is dereferenced unchecked.
    ConversationContextMenuController controllerFor(const QString& id)
    {
        const std::vector<Project> projects = await(workspace->projectRepository().listProjects());
        return ConversationContextMenuController::forConversation(
            menuServices(), ConversationViewModel::fromConversation(*row(id)), projects);
    }

    AppThemeState theme;
    // Its token goes into each menu action below. No test ends this guard early, so when a waiting
    // action stops in the closing test, it is the workspace that stopped it.
    LifetimeGuard opener;
    std::unique_ptr<LoadedView> view;
};

}  // namespace

TEST_F(DialogsView, ConfirmationsShowTheirTextsAndAnswerTrueOnlyForTheConfirmingButton)
{
    // The key serves twice: it identifies the request in the host and is the prefix of the button
    // names. For example, deleteConfirmationDialog gives deleteConfirmationDialogConfirm and
    // deleteConfirmationDialogCancel.
    struct Case {
        const char* name;
        std::function<QCoro::Task<bool>(WorkspaceDialogHost*)> open;
        QString key;
        QString title;
        QString message;
        QString confirm;
    };
    const Case cases[] = {
        {"delete task",
         [](WorkspaceDialogHost* h) {
             return showDeleteConfirmationDialog(h, workspace_dialog_texts::kDeleteTaskMessage,
                                                 workspace_dialog_texts::kDeleteTaskTitle);
         },
         QStringLiteral("deleteConfirmationDialog"), QStringLiteral("Delete task?"),
         QStringLiteral("Are you sure you want to delete this task? All prompts and attachments in it will be removed."),
         QStringLiteral("Delete")},
        {"import backup", [](WorkspaceDialogHost* h) { return showImportBackupConfirmationDialog(h); },
         QStringLiteral("importBackupDialog"), QStringLiteral("Import backup?"),
         QStringLiteral("Importing will replace the current local data.\n\nExisting current data will be lost.\n\n"
                        "Create a fresh backup before importing if you may need the current data.\n\n"
                        "This is a full restore, not a merge."),
         QStringLiteral("Import backup")},
        {"account deletion, final step",
         [](WorkspaceDialogHost* h) { return showAccountDeletionFinalConfirmationDialog(h); },
         QStringLiteral("accountDeletionFinalDialog"), QStringLiteral("Confirm deletion request"),
         QStringLiteral("Your account will be marked for deletion, active sessions will be revoked, and normal sync "
                        "access will be disabled while the request is pending."),
         QStringLiteral("Confirm Deletion Request")},
    };
    for (const Case& c : cases) {
        // Confirm, Cancel, Escape, and a tap on the dimmed barrier.
        const std::function<void()> answers[] = {
            [&] { view->click(view->require(c.key + QStringLiteral("Confirm"))); },
            [&] { view->click(view->require(c.key + QStringLiteral("Cancel"))); },
            [&] { key(Qt::Key_Escape); },
            [&] { QTest::mouseClick(&view->window(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); },
        };
        // Doubles as the expected answer. It is true only for the first entry of answers, so the
        // four rounds expect true, false, false, false, and the confirming click has to stay first
        // in that list.
        bool first = true;
        for (const auto& answer : answers) {
            Pending<bool> pending = start(c.open(state->dialogs()));
            ASSERT_TRUE(dialog(c.key)) << c.name;
            EXPECT_EQ(text("workspaceDialogTitle"), c.title) << c.name;
            EXPECT_EQ(text("workspaceDialogMessage"), c.message) << c.name;
            EXPECT_EQ(text((c.key + QStringLiteral("Cancel")).toLatin1().constData()), QStringLiteral("Cancel")) << c.name;
            EXPECT_EQ(text((c.key + QStringLiteral("Confirm")).toLatin1().constData()), c.confirm) << c.name;
            answer();
            ASSERT_TRUE(processEventsUntil([&] { return pending.done(); })) << c.name;
            EXPECT_EQ(**pending.value, first) << c.name;
            // Each dialog is opened four times under the same key. Without waiting for it to go,
            // the next round could find the old one and answer that instead.
            EXPECT_TRUE(dialogClosed()) << c.name;
            first = false;
        }
    }
}

TEST_F(DialogsView, AccountDeletionIntroOffersThreeWaysAndADismissalCancels)
{
    const QString introKey = QStringLiteral("accountDeletionIntroDialog");
    struct Case {
        QString button;  // empty: Escape
        AccountDeletionIntroChoice::Value expected;
    };
    const Case cases[] = {{introKey + QStringLiteral("BackupFirst"), AccountDeletionIntroChoice::backupFirst},
                          {introKey + QStringLiteral("Continue"), AccountDeletionIntroChoice::continueRequest},
                          {introKey + QStringLiteral("Cancel"), AccountDeletionIntroChoice::cancel},
                          {QString(), AccountDeletionIntroChoice::cancel}};
    for (const Case& c : cases) {
        Pending<AccountDeletionIntroChoice::Value> pending = start(showAccountDeletionIntroDialog(state->dialogs()));
        ASSERT_TRUE(dialog(introKey));
        EXPECT_EQ(text("workspaceDialogTitle"), QStringLiteral("Request account deletion?"));
        // Only the start of the message is compared, so the text after these words can change
        // without failing the test.
        EXPECT_TRUE(text("workspaceDialogMessage")
                        .startsWith(QStringLiteral("This will request deletion of your account and server-synchronized "
                                                   "library data. Deletion may take up to 30 days.\n\nYou will be")));
        EXPECT_EQ(text((introKey + QStringLiteral("BackupFirst")).toLatin1().constData()), QStringLiteral("Back up first"));
        if (c.button.isEmpty()) {
            key(Qt::Key_Escape);
        } else {
            view->click(view->require(c.button));
        }
        ASSERT_TRUE(processEventsUntil([&] { return pending.done(); }));
        EXPECT_EQ(**pending.value, c.expected) << qPrintable(c.button);
    }
}

TEST_F(DialogsView, RenameStartsWithTheTitleSavesOnceOnEnterAndABlankTitleClearsIt)
{
    const QString id = createSelectedTask();
    await(workspace->conversationEditorService().renameConversation(id, QStringLiteral("Old title")));
    // Attached before the first opening and never cleared, so the counts below are running totals:
    // 1 after the first save, 2 after the second, and still 2 after Escape.
    QSignalSpy refocus(state->taskCommands(), &ConversationTaskCommands::composerFocusRequested);

    state->taskCommands()->renameSelectedConversation();
    ASSERT_TRUE(dialog(QStringLiteral("renameConversationDialog")));
    EXPECT_EQ(text("workspaceDialogTitle"), QStringLiteral("Rename task"));
    QQuickItem* field = view->require(QStringLiteral("workspaceDialogTextField"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Old title"));
    EXPECT_EQ(field->property("placeholderText").toString(), QStringLiteral("Task title"));
    EXPECT_TRUE(processEventsUntil([&] { return field->hasActiveFocus(); }));
    // Typing replaces the selection. Without this the new text would be inserted into the old
    // title instead of taking its place.
    QMetaObject::invokeMethod(field, "selectAll");
    // The spaces on both sides are deliberate: the title is expected to be stored trimmed, as "New
    // title".
    typeText(QStringLiteral("  New title "));
    key(Qt::Key_Return);
    // A second Enter right behind the first, sent before the test has waited for the save. It must
    // not count as another submission, which the single focus request checked below confirms.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(dialogClosed());
    ASSERT_TRUE(processEventsUntil([&] { return row(id)->title == QStringLiteral("New title"); }));
    // The dialog's opener resumes on a later turn than the write, so the hand-back is awaited.
    EXPECT_TRUE(processEventsUntil([&] { return refocus.count() >= 1; }));
    // Reaching a count of one doesn't rule out a second signal on its way, so pending work gets to
    // run before the exact count is checked.
    settle();
    EXPECT_EQ(refocus.count(), 1);

    // A blank title clears the task's own; Save does what Enter does.
    state->taskCommands()->renameSelectedConversation();
    ASSERT_TRUE(dialog(QStringLiteral("renameConversationDialog")));
    field = view->require(QStringLiteral("workspaceDialogTextField"));
    QMetaObject::invokeMethod(field, "selectAll");
    typeText(QStringLiteral("   "));
    view->click(view->require(QStringLiteral("renameConversationDialogSave")));
    ASSERT_TRUE(dialogClosed());
    // Three spaces trim to nothing, and the title then has to be absent rather than stored as an
    // empty string.
    ASSERT_TRUE(processEventsUntil([&] { return !row(id)->title.has_value(); }));
    EXPECT_TRUE(processEventsUntil([&] { return refocus.count() >= 2; }));
    settle();
    EXPECT_EQ(refocus.count(), 2);

    // Escape throws the text away and does not hand the focus back.
    state->taskCommands()->renameSelectedConversation();
    ASSERT_TRUE(dialog(QStringLiteral("renameConversationDialog")));
    EXPECT_EQ(view->require(QStringLiteral("workspaceDialogTextField"))->property("text").toString(), QString());
    typeText(QStringLiteral("Dropped"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(dialogClosed());
    // Nothing is expected to happen here, so there is no condition to wait for. Settling gives a
    // mistaken write or focus request time to show up before the checks.
    settle();
    EXPECT_FALSE(row(id)->title.has_value());
    EXPECT_EQ(refocus.count(), 2);
}

TEST_F(DialogsView, SavesOncePerOpeningAndAFailedSaveKeepsTheTextOpenWithAToast)
{
    auto calls = std::make_shared<QStringList>();
    auto failNext = std::make_shared<bool>(true);
    RenameConversationDialogOptions options;
    // Stands in for the real rename. The title is recorded before the throw, so failed attempts
    // are counted too, and the flag is cleared first so that only the first attempt fails.
    options.onRenameSubmitted = [calls, failNext](QString title) -> QCoro::Task<> {
        calls->append(title);
        if (*failNext) {
            *failNext = false;
            throw std::runtime_error("The library is read-only.");
        }
        // Needed even though it returns nothing: with no co_await in the body, this is what makes
        // the lambda a coroutine.
        co_return;
    };
    Finished finished = startVoid(showRenameConversationDialog(state->dialogs(), &workspace->conversationEditorService(),
                                                               QStringLiteral("Draft"), options));
    ASSERT_TRUE(dialog(QStringLiteral("renameConversationDialog")));
    key(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return toasts.hasToast(); }));
    EXPECT_EQ(toastText(), QStringLiteral("Unable to rename task: The library is read-only."));
    EXPECT_EQ(toastTone(), int(AppToastTone::Error));
    ASSERT_TRUE(state->dialogs()->current());
    EXPECT_EQ(view->require(QStringLiteral("workspaceDialogTextField"))->property("text").toString(),
              QStringLiteral("Draft"));
    // Saved again once the failure cleared the mark; pressed twice, saved once.
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return *finished.done; }));
    // Three presses of Return give two calls: the failed one, and one for the pair that followed.
    // A third entry would mean the quick second press had been submitted as well.
    EXPECT_EQ(*calls, (QStringList{QStringLiteral("Draft"), QStringLiteral("Draft")}));
    EXPECT_TRUE(dialogClosed());
}

TEST_F(DialogsView, NotesEnterAddsALineAndControlOrMetaEnterSaves)
{
    const QString id = createSelectedTask();
    const Qt::KeyboardModifiers chords[] = {Qt::ControlModifier, Qt::MetaModifier};
    int round = 0;
    for (const Qt::KeyboardModifiers chord : chords) {
        state->taskCommands()->editSelectedTaskNotes();
        ASSERT_TRUE(dialog(QStringLiteral("conversationTaskNotesDialog")));
        EXPECT_EQ(text("workspaceDialogTitle"), QStringLiteral("Task notes"));
        QQuickItem* area = view->require(QStringLiteral("workspaceDialogTextArea"));
        EXPECT_EQ(area->property("placeholderText").toString(),
                  QStringLiteral("Add task details, links, dependencies, and reminders\u2026"));
        EXPECT_TRUE(processEventsUntil([&] { return area->hasActiveFocus(); }));
        // In the second round the dialog opens with the notes of the first, so they have to be
        // selected for the typing to replace them.
        QMetaObject::invokeMethod(area, "selectAll");
        typeText(QStringLiteral("line one"));
        key(Qt::Key_Return);
        typeText(QStringLiteral("line %1").arg(++round));
        EXPECT_TRUE(state->dialogs()->current());
        key(Qt::Key_Return, chord);
        ASSERT_TRUE(dialogClosed());
        ASSERT_TRUE(processEventsUntil(
            [&] { return row(id)->taskNotes == QStringLiteral("line one\nline %1").arg(round); }));
    }
    // The dialog opens on the stored notes.
    state->taskCommands()->editTaskNotes(id);
    ASSERT_TRUE(dialog(QStringLiteral("conversationTaskNotesDialog")));
    EXPECT_EQ(view->require(QStringLiteral("workspaceDialogTextArea"))->property("text").toString(),
              QStringLiteral("line one\nline 2"));
    key(Qt::Key_Escape);
    EXPECT_TRUE(dialogClosed());
}

TEST_F(DialogsView, TextFieldMenuOffersCutCopyAndPasteButNeverSelectAll)
{
    // Gives Paste something to insert, and differs from the word typed below, so the clipboard
    // check at the end can only be met by the Cut.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    createSelectedTask();
    state->taskCommands()->renameSelectedConversation();
    ASSERT_TRUE(dialog(QStringLiteral("renameConversationDialog")));
    QQuickItem* field = view->require(QStringLiteral("workspaceDialogTextField"));
    typeText(QStringLiteral("word"));
    QMetaObject::invokeMethod(field, "selectAll");
    // A point 20 pixels from the field's left edge at half its height, in scene coordinates, which
    // is what the window's mouse click takes.
    const QPoint inside = field->mapToScene(QPointF(20, field->height() / 2)).toPoint();
    QTest::mouseClick(&view->window(), Qt::RightButton, Qt::NoModifier, inside);
    QQuickItem* menu = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        menu = view->find(QStringLiteral("textFieldContextMenuCopy"));
        return menu && menu->isVisible();
    }));
    view->grab();
    QStringList offered;
    for (const char* name : {"textFieldContextMenuCut", "textFieldContextMenuCopy", "textFieldContextMenuPaste"}) {
        QQuickItem* item = view->find(QString::fromLatin1(name));
        if (item && item->isVisible()) {
            offered.append(item->property("text").toString());
        }
    }
    EXPECT_EQ(offered, (QStringList{"Cut", "Copy", "Paste"}));
    const QStringList texts = visibleTextsIn(view->root()->window()->contentItem());
    EXPECT_FALSE(texts.contains(QStringLiteral("Select all")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Select All")));
    view->click(view->require(QStringLiteral("textFieldContextMenuCut")));
    // The clipboard going from "pasted" to exactly "word" shows that the selection covered the
    // whole field and that it held nothing else.
    EXPECT_TRUE(processEventsUntil([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("word"); }));
    EXPECT_EQ(field->property("text").toString(), QString());
}

TEST_F(DialogsView, NotesLinksOpenOrSayWhyNot)
{
    // The last case has a browser that would accept the link, so its toast can only come from the
    // check on the scheme.
    struct Case {
        const char* name;
        QUrl link;
        bool browserOpens;
        QString toast;  // empty: none
    };
    const Case cases[] = {
        {"opened", QUrl(QStringLiteral("https://example.com/a")), true, QString()},
        {"the browser refused", QUrl(QStringLiteral("https://example.com/b")), false,
         QStringLiteral("Could not open https://example.com/b.")},
        {"not a web link", QUrl(QStringLiteral("file:///etc/passwd")), true,
         QStringLiteral("Only http and https links can be opened.")},
    };
    for (const Case& c : cases) {
        // Drops the toast of the case before, so each comparison sees only its own. A case without
        // a toast expects an empty text.
        toasts.clear();
        urlOpens = c.browserOpens;
        await(state->taskCommands()->openNotesLinkTask(c.link));
        EXPECT_EQ(toastText(), c.toast) << c.name;
    }
    // Three links, two attempts: the refused link still reached the browser, while the file link
    // was stopped before it.
    EXPECT_EQ(openedUrls.size(), 2);
}

TEST_F(DialogsView, TaskMenuActionsGoThroughTheEditorAndSkipUnchangedValues)
{
    const QString id = createSelectedTask();
    const QString other = await(workspace->projectRepository().createProject(QStringLiteral("Website")));
    // Looks the row up again for every action through controllerFor, so the repeated values
    // further down meet a controller that already knows them.
    auto apply = [&](ConversationAction::Value action, QVariant argument = {}) {
        await(controllerFor(id).apply({action, std::move(argument)}, opener.token()));
        settle();
    };
    apply(ConversationAction::Pin);
    EXPECT_TRUE(row(id)->pinned);
    apply(ConversationAction::Priority, 5);
    EXPECT_EQ(row(id)->priority, 5);
    apply(ConversationAction::ChangeStatus, QStringLiteral("EXECUTING"));
    EXPECT_EQ(row(id)->status, QStringLiteral("EXECUTING"));
    apply(ConversationAction::MoveToProject, other);
    EXPECT_EQ(row(id)->projectId, other);
    // The current values change nothing (not even the update time).
    const qint64 updated = row(id)->updatedAt;
    // Moves the clock on by a minute, so a write that stamps the row again would give a different
    // update time. With the clock standing still, such a write could go unnoticed.
    clock.advanceMs(60'000);
    apply(ConversationAction::Priority, 5);
    apply(ConversationAction::ChangeStatus, QStringLiteral("EXECUTING"));
    apply(ConversationAction::MoveToProject, other);
    EXPECT_EQ(row(id)->updatedAt, updated);
    EXPECT_FALSE(toasts.hasToast());
}

TEST_F(DialogsView, TaskMenuDeleteAsksFirstAndAFailingWriteSaysSoAndChangesNothing)
{
    const QString id = createSelectedTask();
    // Declined, then confirmed.
    for (const bool confirm : {false, true}) {
        // Started rather than awaited, because the action doesn't finish until the dialog it opens
        // has been answered. Declining comes first, since the row has to survive into the round
        // that deletes it.
        Finished finished = startVoid(controllerFor(id).apply({ConversationAction::Delete, {}}, opener.token()));
        ASSERT_TRUE(dialog(QStringLiteral("deleteConfirmationDialog")));
        EXPECT_EQ(text("workspaceDialogTitle"), QStringLiteral("Delete task?"));
        view->click(view->require(confirm ? QStringLiteral("deleteConfirmationDialogConfirm")
                                          : QStringLiteral("deleteConfirmationDialogCancel")));
        ASSERT_TRUE(processEventsUntil([&] { return *finished.done; }));
        settle();
        EXPECT_EQ(row(id).has_value(), !confirm);
    }

    // A move into a project that does not exist fails in the database.
    const QString kept = createSelectedTask();
    const QString projectBefore = row(kept)->projectId;
    await(controllerFor(kept).apply({ConversationAction::MoveToProject, QStringLiteral("no-such-project")},
                                    opener.token()));
    // Only the prefix is fixed here; what follows it is the reason for the failure, which the test
    // leaves open.
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Unable to update task: "))) << qPrintable(toastText());
    EXPECT_EQ(toastTone(), int(AppToastTone::Error));
    EXPECT_EQ(row(kept)->projectId, projectBefore);
}

TEST_F(DialogsView, TaskMenuOpenedFromTheCommandsActsOnTheChosenRow)
{
    const QString id = createSelectedTask();
    Finished finished = startVoid(state->taskCommands()->showContextMenuTask(id, QPointF(200, 150), false,
                                                                             ConversationSubmenu::None));
    QQuickItem* pin = nullptr;
    // Visibility alone isn't enough, since an item can be visible before layout has given it a
    // size, and a click needs a real area to hit.
    ASSERT_TRUE(processEventsUntil([&] {
        pin = view->find(QStringLiteral("conversationContextMenuItem-pin"));
        return pin && pin->isVisible() && pin->width() > 0;
    }));
    view->grab();
    // The menu is asked for at y 150 and its pin item starts at 156, so there are 6 pixels between
    // the requested point and the first row.
    EXPECT_EQ(pin->mapToScene(QPointF(0, 0)).y(), 156);
    view->click(pin);
    ASSERT_TRUE(processEventsUntil([&] { return *finished.done; }));
    settle();
    EXPECT_TRUE(row(id)->pinned);
}

TEST_F(DialogsView, ClosingOrReloadingTheWorkspaceWhileADialogWaitsWritesAndToastsNothing)
{
    const QString id = createSelectedTask();
    // A delete waiting for its confirmation, then the workspace closes.
    Finished deleting = startVoid(controllerFor(id).apply({ConversationAction::Delete, {}}, opener.token()));
    ASSERT_TRUE(dialog(QStringLiteral("deleteConfirmationDialog")));
    // The rename dialog of the commands replaces it; its answer never comes.
    state->taskCommands()->renameSelectedConversation();
    ASSERT_TRUE(dialog(QStringLiteral("renameConversationDialog")));
    // Being replaced by another dialog ends the wait of the first one. The row is still there at
    // the end of the test, so a replaced confirmation counts as a no.
    ASSERT_TRUE(processEventsUntil([&] { return *deleting.done; }));
    Finished notes = startVoid(state->taskCommands()->editTaskNotesTask(id));
    ASSERT_TRUE(dialog(QStringLiteral("conversationTaskNotesDialog")));
    typeText(QStringLiteral("typed"));

    // The scene is bound to state, so it goes away before state is disposed. Disposing must then
    // end the waiting notes task, which the next step waits for.
    view.reset();
    state->dispose();
    ASSERT_TRUE(processEventsUntil([&] { return *notes.done; }));
    // A command started after the close does nothing at all.
    await(state->taskCommands()->openNotesLinkTask(QUrl(QStringLiteral("ftp://x"))));
    await(state->taskCommands()->renameSelectedConversationTask());

    // The reload an import makes: everything is rebuilt over the same file.
    closeLibrary();
    openLibrary();
    startScreen();
    EXPECT_TRUE(row(id).has_value());
    // The text typed into the notes dialog was never saved, so closing must discard it instead of
    // writing it.
    EXPECT_FALSE(row(id)->taskNotes.has_value());
    // Covers the whole test, including the ftp link, which would have been refused with a toast in
    // a live workspace.
    EXPECT_FALSE(toasts.hasToast());
}

TEST_F(DialogsView, ASaveInFlightWhenTheWorkspaceReloadsNeitherClosesNorToasts)
{
    const QString id = createSelectedTask();
    // A gate that holds the save open. The save waits on its future until finish is called, which
    // lets the test close the library at a point where the write has begun but not ended.
    auto release = std::make_shared<QPromise<void>>();
    release->start();
    RenameConversationDialogOptions options;
    auto completed = std::make_shared<int>(0);
    options.onCompleted = [completed] { ++*completed; };
    options.onRenameSubmitted = [release](QString) -> QCoro::Task<> {
        const QFuture<void> gate = release->future();
        co_await gate;
        // The save ends in an error on purpose: an ordinary failure would show a toast, so this is
        // the outcome that would give away a dialog still listening after the close.
        throw std::runtime_error("too late");
    };
    Finished finished = startVoid(showRenameConversationDialog(state->dialogs(), &workspace->conversationEditorService(),
                                                               QStringLiteral("x"), options));
    ASSERT_TRUE(dialog(QStringLiteral("renameConversationDialog")));
    key(Qt::Key_Return);
    view.reset();
    closeLibrary();
    // The gate is still shut here, so the dialog's task has to end because of the close, without
    // waiting for the save.
    ASSERT_TRUE(processEventsUntil([&] { return *finished.done; }));
    release->finish();
    // There is nothing to wait for, since the late failure should have no visible effect. A few
    // turns of the event loop give the released save its chance to run before the checks.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    openLibrary();
    startScreen();
    EXPECT_EQ(*completed, 0);
    EXPECT_FALSE(toasts.hasToast());
    // Needs the library open again, because row reads through the current workspace.
    EXPECT_TRUE(row(id).has_value());
}

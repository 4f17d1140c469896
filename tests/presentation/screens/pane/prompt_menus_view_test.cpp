// The pane's prompt menus and editors over a real library, offscreen in the
// pane with the screen's menu and dialog layers, driven by real keys and
// clicks: the status menu, the reorder menu from the card and the keyboard,
// the version history, the tag and snippet editors (also when the database
// refuses the save) and pinning the task.
#include "infrastructure/repositories/dialog_version_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "presentation/screens/pane/workspace_pane_commands.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/dialog_prompt_menus.h"
#include "presentation/widgets/snippet_editor_dialog.h"
#include "presentation/widgets/version_history_sheet.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "presentation/widgets/workspace_menu_host.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlProperty>
#include <QtQml/qqml.h>
#include <QtQuick/QQuickItem>
#include <QtTest/QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// The root size here, the QSize passed in SetUp and the 760 in sheetRisen() describe one window,
// so they have to change together. The menu and dialog layers are declared after the shortcut
// scope, which makes them paint above the pane and get pointer events first. Both required
// properties must come from the loader: without screenState or theme the root item cannot be
// created.
const QByteArray kHarness = R"(
import QtQuick
import Corvane.App
Item {
    id: root
    width: 1100
    height: 760
    required property WorkspaceScreenState screenState
    required property AppThemeState theme
    StatusColorVisuals { id: colors }
    WorkspaceShortcutScope {
        objectName: "workspaceShortcutScope"
        anchors.fill: parent
        router: root.screenState.shortcuts
        focus: true
        WorkspacePanePlace {
            anchors.fill: parent
            paneState: root.screenState.pane
            shortcuts: root.screenState.shortcuts
            theme: root.theme
        }
    }
    WorkspaceMenuLayer { anchors.fill: parent; host: root.screenState.menus; theme: root.theme; statusColors: colors }
    WorkspaceDialogLayer { anchors.fill: parent; host: root.screenState.dialogs; theme: root.theme }
}
)";

// Tests here share one pattern. Prompts, versions and triggers go in through the repositories or
// the database, input goes to the window as keys and clicks, and results are read back from the
// items on screen or from storage. Since much of the work finishes in later turns of the event
// loop, checks that depend on it poll through processEventsUntil rather than reading once.
class PromptMenusView : public WorkspaceScreenTest {
protected:
    // The screen is started before the view is loaded because state.get() is handed to the harness
    // as an initial property. The theme data is set beforehand too, so the first bindings already
    // evaluate against it. The closing ASSERT keeps a test body from running with a null view, as
    // GoogleTest skips the body after a fatal failure in SetUp.
    void SetUp() override
    {
        WorkspaceScreenTest::SetUp();
        startScreen();
        theme.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
        view = LoadedView::loadInline(kHarness,
                                      {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                                       {QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme)}},
                                      QSize(1100, 760));
        ASSERT_TRUE(view);
    }
    void TearDown() override
    {
        // A standard exception from this last advance is swallowed so that the two steps below
        // still run. Letting it escape would leave the view alive and skip the base class's
        // teardown.
        try {
            advance(0);
        } catch (const std::exception&) {
        }
        // The view holds plain pointers to the screen state and the theme, so it goes before the
        // base class takes down its part. In the other order, bindings could still read the state
        // while it is being torn down.
        view.reset();
        WorkspaceScreenTest::TearDown();
    }

    ConversationEditorService& editor() { return workspace->conversationEditorService(); }

    // A selected task with stored prompts "p0".."pN-1" in that order; the last one is open.
    QStringList taskWithPrompts(int count)
    {
        // Rows are written straight to the repository, with sort order and both times rising with
        // i: for a count of 3, p2 gets sort order 2 and times of 1002. Only the last prompt then
        // goes through the editor service, by way of open(). A count of 0 leaves a selected task
        // with no prompt open and returns an empty list.
        const QString task = createSelectedTask();
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("p%1").arg(i);
            DialogsCompanion row = DialogsCompanion::insert(id, task, 1000 + i, 1000 + i);
            row.draftText = QStringLiteral("Prompt number %1").arg(i);
            row.sortOrder = qint64{i};
            await(workspace->dialogRepository().upsert(row));
            ids.append(id);
        }
        if (!ids.isEmpty()) {
            open(ids.last());
        }
        return ids;
    }
    void open(const QString& dialogId)
    {
        // Loading the prompt does not mean its card is drawn, so this waits until the card is
        // visible and later lookups inside it can succeed. The ASSERT ends just this helper, as
        // GoogleTest's fatal failures do, and the calling test carries on after recording the
        // failure.
        await(editor().openDialogForEditing(dialogId));
        settle();
        ASSERT_TRUE(processEventsUntil([&] { return live(QStringLiteral("dialog-card-") + dialogId) != nullptr; }));
    }
    // Reads the order from storage, not from the cards, so a reorder test passes once the move has
    // been saved and not merely drawn.
    QStringList order(const QString& task)
    {
        QStringList ids;
        for (const Dialog& d : await(workspace->dialogRepository().listVisibleDialogsForConversation(task))) {
            ids.append(d.id);
        }
        return ids;
    }
    QQuickItem* live(const QString& name)
    {
        // Plain event processing can leave objects marked with deleteLater waiting, and a closed
        // menu's rows would then still be found by name. Flushing the deferred deletes first makes
        // a null result mean gone or hidden. It also means a pointer from an earlier call may be
        // dead after the next one, so look an item up again once its menu or dialog has closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickItem* item = view->find(name);
        return item && item->isVisible() ? item : nullptr;
    }
    // Shown and laid out: a frame has been drawn since, as a person would see it before clicking.
    bool shows(const QString& name)
    {
        if (!processEventsUntil([&] { return live(name) != nullptr; })) {
            return false;
        }
        view->grab();
        return true;
    }
    // Passes when the item has been destroyed and also when it still exists but is hidden, itself
    // or through a parent, because live() treats both as absent.
    bool gone(const QString& name)
    {
        return processEventsUntil([&] { return live(name) == nullptr; });
    }
    // Goes through require() and not live(), so it does not check that the item is visible. An
    // item without a text property reads as an empty string, which a comparison with a non-empty
    // label will catch.
    QString text(const QString& name) { return view->require(name)->property("text").toString(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the window, which passes it to whichever item has the active focus.
        // Tests that type into a field or press a focused row therefore wait for hasActiveFocus
        // first; a key sent too early would land elsewhere.
        QTest::keyClick(&view->window(), key, modifiers);
    }
    void typeText(const QString& text)
    {
        // Characters are sent one key click at a time, so the field's own handlers and validation
        // run as they would for a person. toLatin1() turns a character outside Latin-1 into 0, so
        // keep the text within that range.
        for (const QChar ch : text) {
            QTest::keyClick(&view->window(), ch.toLatin1());
        }
    }
    // A trigger that makes every write to the table fail, as a full or damaged library would.
    void failWritesTo(const QString& table)
    {
        // arg() fills every %1 at once: for dialog_tags it makes refuse_dialog_tags for inserts
        // and refuse_dialog_tags_update for updates. SQLite needs one trigger per kind of
        // statement. RAISE(ABORT) undoes the failing statement and carries the message up as the
        // error text, which the tag test then looks for in the toast.
        const QString sql = QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 BEGIN "
                                           "SELECT RAISE(ABORT, 'the library refused the write'); END;"
                                           "CREATE TRIGGER refuse_%1_update BEFORE UPDATE ON %1 BEGIN "
                                           "SELECT RAISE(ABORT, 'the library refused the write'); END;")
                                .arg(table);
        await(storage->database().execute([sql](SqlConnection& c) { c.executeScript(sql); }));
    }
    // The trigger names must match those built in failWritesTo(). DROP TRIGGER without IF EXISTS
    // is an error when the trigger is missing, so call this once after a failWritesTo() for the
    // same table.
    void acceptWritesTo(const QString& table)
    {
        const QString sql =
            QStringLiteral("DROP TRIGGER refuse_%1; DROP TRIGGER refuse_%1_update;").arg(table);
        await(storage->database().execute([sql](SqlConnection& c) { c.executeScript(sql); }));
    }
    // The sheet slides in from the bottom edge: its entries are in the window once it has.
    bool sheetRisen()
    {
        return processEventsUntil([&] {
            QQuickItem* list = live(QStringLiteral("versionHistoryList"));
            // Existing and visible is not enough while the sheet is moving: a click aimed at an
            // entry could miss it. The list counts as risen when its bottom edge is at y = 746 or
            // higher up, which is the window height of 760 less 14.
            return list && list->mapRectToScene(QRectF(0, 0, list->width(), list->height())).bottom() <= 760 - 14;
        });
    }
    // Scene coordinates serve as window coordinates for QTest::mouseClick, so the item's middle is
    // mapped up to the scene and rounded to whole pixels.
    QPoint centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

    // Declared before the view on purpose of lifetime: members are destroyed in reverse order, so
    // the view, which points at this theme, goes first even if TearDown did not reset it.
    AppThemeState theme;
    std::unique_ptr<LoadedView> view;
};

}  // namespace

// The open prompt is p1 but the click lands on p0's badge, so the test also shows that the menu
// acts on the card that was clicked and not on the active prompt. That is why p1's status is
// checked at the end as well.
TEST_F(PromptMenusView, TheStatusBadgesRightClickOpensTheStatusMenuWhichSetsTheStatus)
{
    const QStringList ids = taskWithPrompts(2);
    QQuickItem* badge = live(QStringLiteral("dialogStatusBadge-p0"));
    ASSERT_NE(badge, nullptr);
    QQuickItem* card = view->require(QStringLiteral("dialog-card-p0"));
    const QRectF cardRect = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));

    QTest::mouseClick(&view->window(), Qt::RightButton, {}, centre(badge));
    ASSERT_TRUE(shows(QStringLiteral("dialog-status-context-menu")));
    WorkspaceMenuRequest* request = state->menus()->current();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->barrierLabel(), QStringLiteral("Prompt status menu"));
    QQuickItem* menu = live(QStringLiteral("dialog-status-context-menu"));
    const QRectF menuRect = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
    EXPECT_EQ(menuRect.size(), QSizeF(220, 192));
    EXPECT_LE(menuRect.right(), cardRect.right() - 8);
    // The rows in their order with their codes, the current one checked.
    double lastY = -1;
    // Each row must start lower than the one before, and lastY begins at -1 so a first row at y =
    // 0 would still pass. Comparing presence of the check mark with status == "OPEN" covers both
    // sides: it must be there for OPEN and absent for the other four.
    for (const QString status : {"DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED"}) {
        QQuickItem* row = live(QStringLiteral("dialog-status-context-item-") + status);
        ASSERT_NE(row, nullptr) << qPrintable(status);
        EXPECT_GT(row->mapToScene({0, 0}).y(), lastY);
        lastY = row->mapToScene({0, 0}).y();
        EXPECT_EQ(text(QStringLiteral("dialog-status-context-item-") + status + QStringLiteral("-label")), status);
        EXPECT_EQ(live(QStringLiteral("dialog-status-context-check-") + status) != nullptr, status == "OPEN")
            << qPrintable(status);
    }

    // Escape closes it without a change; a chosen row sets the status.
    key(Qt::Key_Escape);
    ASSERT_TRUE(gone(QStringLiteral("dialog-status-context-menu")));
    // The badge is looked up again instead of reusing the earlier pointer, since the card may have
    // been rebuilt while the menu was open.
    QTest::mouseClick(&view->window(), Qt::RightButton, {}, centre(live(QStringLiteral("dialogStatusBadge-p0"))));
    ASSERT_TRUE(shows(QStringLiteral("dialog-status-context-item-DONE")));
    view->click(live(QStringLiteral("dialog-status-context-item-DONE")));
    ASSERT_TRUE(gone(QStringLiteral("dialog-status-context-menu")));
    // The menu closing does not prove that the status is stored, so the row is read repeatedly
    // until it says DONE.
    EXPECT_TRUE(processEventsUntil(
        [&] { return await(workspace->dialogRepository().getById(QStringLiteral("p0")))->status == "DONE"; }));
    EXPECT_EQ(await(workspace->dialogRepository().getById(QStringLiteral("p1")))->status, QStringLiteral("OPEN"));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(u'\n'));
}

TEST_F(PromptMenusView, TheReorderButtonMovesItsPromptAndAFirstPromptCannotMoveUp)
{
    const QStringList ids = taskWithPrompts(3);
    const QString task = *editor().selectedConversationId();
    QQuickItem* button = live(QStringLiteral("dialogReorderMenuButton-p0"));
    ASSERT_NE(button, nullptr);
    // ToolTip.text is an attached property, which QObject::property() cannot resolve. QQmlProperty
    // can, given the button's own QML context to look up the ToolTip type in.
    EXPECT_EQ(QQmlProperty(button, QStringLiteral("ToolTip.text"), qmlContext(button)).read().toString(),
              QStringLiteral("Reorder prompt"));
    view->click(button);
    ASSERT_TRUE(shows(QStringLiteral("dialogReorderMenu")));
    EXPECT_EQ(state->menus()->current()->barrierLabel(), QStringLiteral("Prompt reorder menu"));
    QQuickItem* menu = live(QStringLiteral("dialogReorderMenu"));
    const QRectF menuRect = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
    const QRectF buttonRect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    // The menu hangs 4 pixels below the button with their right edges in line. For a button
    // spanning x 900 to 932 with its bottom at 100, the menu would start at x 712, y 104 and end
    // at x 932.
    EXPECT_EQ(menuRect, QRectF(buttonRect.right() - 220, buttonRect.bottom() + 4, 220, 84));
    EXPECT_EQ(text(QStringLiteral("dialogReorderMenuItemMoveUp-label")), QStringLiteral("Move up"));
    EXPECT_EQ(text(QStringLiteral("dialogReorderMenuItemMoveDown-label")), QStringLiteral("Move down"));
    // Opened by the pointer, no row takes the focus; the disabled row ignores a tap.
    EXPECT_FALSE(view->require(QStringLiteral("dialogReorderMenuItemMoveDown"))->hasActiveFocus());
    // p0 is first, so its Move up row is disabled. Settling before the check gives a wrongly
    // accepted tap time to close the menu. The Move down click that follows turns p0, p1, p2 into
    // p1, p0, p2.
    view->click(live(QStringLiteral("dialogReorderMenuItemMoveUp")));
    settle();
    ASSERT_NE(live(QStringLiteral("dialogReorderMenu")), nullptr);
    view->click(live(QStringLiteral("dialogReorderMenuItemMoveDown")));
    ASSERT_TRUE(gone(QStringLiteral("dialogReorderMenu")));
    EXPECT_TRUE(processEventsUntil([&] { return order(task) == QStringList({"p1", "p0", "p2"}); })) << qPrintable(order(task).join(','));
}

TEST_F(PromptMenusView, TheReorderShortcutFocusesTheFirstRowThatCanActAndSkipsAnUnsavedDraft)
{
    const QStringList ids = taskWithPrompts(3);
    const QString task = *editor().selectedConversationId();
    struct Case {
        const char* name;
        QString active;
        QString focused;  // empty: no row has the focus
        Qt::Key press;
        QStringList expected;
    };
    // The cases run on one task and build on each other, so their order matters. From p0, p1, p2,
    // moving p2 up gives p0, p2, p1; moving p0 down then gives p2, p0, p1. In the third, p0 sits
    // in the middle and the order must stay as it was. A case added or moved changes what the
    // later ones expect.
    const Case cases[] = {
        {"the last prompt: move up has the focus", "p2", "dialogReorderMenuItemMoveUp", Qt::Key_Return,
         {"p0", "p2", "p1"}},
        {"the first prompt: move down has the focus", "p0", "dialogReorderMenuItemMoveDown", Qt::Key_Space,
         {"p2", "p0", "p1"}},
        {"a middle prompt: Down moves the focus, Escape closes without a move", "p0", "dialogReorderMenuItemMoveUp",
         Qt::Key_Escape, {"p2", "p0", "p1"}},
    };
    for (const Case& c : cases) {
        open(c.active);
        key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(shows(QStringLiteral("dialogReorderMenu"))) << c.name;
        QQuickItem* focused = view->require(c.focused);
        // Opened from the keyboard, the menu gives the focus to the first row that can act. The
        // wait is needed because the key pressed next goes to whatever has the focus at that
        // moment.
        ASSERT_TRUE(processEventsUntil([&] { return focused->hasActiveFocus(); })) << c.name;
        // Escape doubles as the mark of the middle-prompt case: there both rows can act, so Down
        // has somewhere to go. The order check after the loop's key press then shows that moving
        // the focus alone does not move the prompt.
        if (c.press == Qt::Key_Escape) {
            key(Qt::Key_Down);
            EXPECT_TRUE(view->require(QStringLiteral("dialogReorderMenuItemMoveDown"))->hasActiveFocus()) << c.name;
        }
        key(c.press);
        ASSERT_TRUE(gone(QStringLiteral("dialogReorderMenu"))) << c.name;
        EXPECT_TRUE(processEventsUntil([&] { return order(task) == c.expected; }))
            << c.name << ": " << qPrintable(order(task).join(','));
    }

    // A new prompt that is not stored yet has no place to move from.
    await(state->pane()->startNewPromptTask());
    settle();
    // The draft must already have an id, so that the shortcut is refused because the prompt is not
    // stored and not simply because no prompt is open.
    ASSERT_TRUE(editor().context() && !editor().context()->dialogId.isEmpty());
    key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(state->menus()->current(), nullptr);
}

TEST_F(PromptMenusView, AnOnlyPromptsReorderMenuHasNoRowToFocusAndEscapeClosesIt)
{
    const QStringList ids = taskWithPrompts(1);
    key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(shows(QStringLiteral("dialogReorderMenu")));
    // The request is checked as well as the rows: with one prompt neither direction is possible,
    // and -1 stands for no row to focus. Escape must still close the menu although neither row has
    // the focus to receive the key.
    auto* request = state->menus()->current()->asDialogReorderMenu();
    ASSERT_NE(request, nullptr);
    EXPECT_FALSE(request->canMoveUp());
    EXPECT_FALSE(request->canMoveDown());
    EXPECT_EQ(request->initialFocusIndex(), -1);
    EXPECT_FALSE(view->require(QStringLiteral("dialogReorderMenuItemMoveUp"))->hasActiveFocus());
    EXPECT_FALSE(view->require(QStringLiteral("dialogReorderMenuItemMoveDown"))->hasActiveFocus());
    key(Qt::Key_Escape);
    EXPECT_TRUE(gone(QStringLiteral("dialogReorderMenu")));
}

TEST_F(PromptMenusView, TheVersionHistoryListsVersionsNewestFirstAndCopiesAManualSave)
{
    const QStringList ids = taskWithPrompts(2);
    DialogVersionRepository& versions = workspace->dialogVersionRepository();
    // The time is built in local time, and the labels are expected to read the same, so the result
    // does not depend on the machine's time zone. Adding 60000 ms moves the second version from
    // 09:05 to 09:06.
    const qint64 at = QDateTime(QDate(2026, 3, 7), QTime(9, 5)).toMSecsSinceEpoch();
    // The item names use the version number, not the id, so v1 is found as versionHistoryEntry-1.
    // The two reasons differ in letter case to show that underscores become spaces while the case
    // is kept, and only the manual save is expected to offer a copy button.
    await(versions.insert(DialogVersionsCompanion::insert("v1", "p1", 1, "first words", "MANUAL_SAVE_VERSION", at)));
    await(versions.insert(DialogVersionsCompanion::insert("v2", "p1", 2, "second words", "auto_snapshot", at + 60000)));

    view->click(live(QStringLiteral("dialogVersionHistoryButton-p1")));
    ASSERT_TRUE(shows(QStringLiteral("versionHistoryEntry-1")));
    ASSERT_TRUE(shows(QStringLiteral("versionHistoryEntry-2")));
    ASSERT_TRUE(sheetRisen());
    EXPECT_LT(live(QStringLiteral("versionHistoryEntry-2"))->mapToScene({0, 0}).y(),
              live(QStringLiteral("versionHistoryEntry-1"))->mapToScene({0, 0}).y());
    EXPECT_EQ(text(QStringLiteral("versionHistoryReason-1")), QStringLiteral("MANUAL SAVE VERSION"));
    EXPECT_EQ(text(QStringLiteral("versionHistoryReason-2")), QStringLiteral("auto snapshot"));
    EXPECT_EQ(text(QStringLiteral("versionHistoryContent-1")), QStringLiteral("first words"));
    EXPECT_EQ(text(QStringLiteral("versionHistoryCreated-1")), QStringLiteral("2026-03-07 09:05"));
    EXPECT_EQ(text(QStringLiteral("versionHistoryCreated-2")), QStringLiteral("2026-03-07 09:06"));
    EXPECT_EQ(live(QStringLiteral("versionHistoryCopyButton-2")), nullptr);
    QQuickItem* copy = live(QStringLiteral("versionHistoryCopyButton-1"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(QQmlProperty(copy, QStringLiteral("ToolTip.text"), qmlContext(copy)).read().toString(),
              QStringLiteral("Copy version text"));
    view->click(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first words"));
    EXPECT_EQ(toastText(), QStringLiteral("Version text copied."));
    EXPECT_EQ(toastTone(), int(AppToastTone::Success));

    // A version saved while it is open appears at the top.
    await(versions.insert(DialogVersionsCompanion::insert("v3", "p1", 3, "third", "MANUAL_SAVE_VERSION", at + 120000)));
    ASSERT_TRUE(shows(QStringLiteral("versionHistoryEntry-3")));
    EXPECT_LT(live(QStringLiteral("versionHistoryEntry-3"))->mapToScene({0, 0}).y(),
              live(QStringLiteral("versionHistoryEntry-2"))->mapToScene({0, 0}).y());
    // Taken before Escape is sent, because closing the sheet moves the focus. It serves just the
    // failure message, which then names the item that held the focus when the key was pressed.
    QQuickItem* focus = view->window().activeFocusItem();
    key(Qt::Key_Escape);
    ASSERT_TRUE(gone(QStringLiteral("versionHistoryEntry-3")))
        << (focus ? qPrintable(QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName())
                  : "no focus");
    EXPECT_EQ(state->dialogs()->current(), nullptr);

    // Asked for again at once, while it still slides away, the sheet rises
    // again and stays.
    QObject* sheet = view->root()->findChild<QObject*>(QStringLiteral("workspaceSheetLayer"));
    ASSERT_NE(sheet, nullptr);
    key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // Waiting for opened lets the interrupted closing run its course. Only then are the entry and
    // the current request checked, so a late end of the first closing that cleared either of them
    // would show up here.
    ASSERT_TRUE(processEventsUntil([&] { return sheet->property("opened").toBool(); }));
    ASSERT_TRUE(shows(QStringLiteral("versionHistoryEntry-3")));
    EXPECT_NE(state->dialogs()->current(), nullptr);

    // The shortcut opens the active prompt's history: p0 has none.
    key(Qt::Key_Escape);
    ASSERT_TRUE(gone(QStringLiteral("versionHistoryEntry-3")));
    // Both versions above and the later third belong to p1, so an entry appearing here would mean
    // the sheet kept the previous prompt's list.
    open(QStringLiteral("p0"));
    key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(shows(QStringLiteral("versionHistoryEmptyText")));
    ASSERT_TRUE(processEventsUntil([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(text(QStringLiteral("versionHistoryEmptyText")), QStringLiteral("No saved versions yet."));
    EXPECT_EQ(live(QStringLiteral("versionHistoryEntry-1")), nullptr);
}

TEST_F(PromptMenusView, TheTagEditorSavesOnEnterAndKeepsWhatWasTypedWhenTheSaveFails)
{
    taskWithPrompts(1);
    // The doubled space is deliberate: the name comes back as "beta two", both in the field and in
    // currentTagNames().
    await(editor().replaceCurrentTags({QStringLiteral("alpha"), QStringLiteral("beta  two")}));
    settle();

    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(shows(QStringLiteral("workspaceDialogTextField")));
    EXPECT_EQ(text(QStringLiteral("workspaceDialogTitle")), QStringLiteral("Edit tags"));
    QQuickItem* field = view->require(QStringLiteral("workspaceDialogTextField"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("alpha, beta two"));
    EXPECT_EQ(field->property("placeholderText").toString(), QStringLiteral("comma, separated, tags"));
    ASSERT_TRUE(processEventsUntil([&] { return field->hasActiveFocus(); }));
    // Selecting the old text first makes the typed text replace it; otherwise the new names would
    // be added to "alpha, beta two".
    QMetaObject::invokeMethod(field, "selectAll");
    typeText(QStringLiteral("gamma, delta"));

    // A refused write: the dialog stays with the text, says why, and may save again.
    failWritesTo(QStringLiteral("dialog_tags"));
    key(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return toastTone() == int(AppToastTone::Error); }));
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Unable to save tags: "))) << qPrintable(toastText());
    EXPECT_TRUE(toastText().contains(QStringLiteral("the library refused the write"))) << qPrintable(toastText());
    ASSERT_NE(live(QStringLiteral("workspaceDialogTextField")), nullptr);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("gamma, delta"));
    EXPECT_EQ(editor().currentTagNames(), QStringList({"alpha", "beta two"}));

    // The keypad's Enter saves once the library takes writes again.
    acceptWritesTo(QStringLiteral("dialog_tags"));
    // Qt gives the keypad's Enter and the main Return different key codes, so each needs its own
    // press. The refused save above used Return. The names were typed as gamma, delta but are
    // expected back in alphabetical order.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(gone(QStringLiteral("workspaceDialogTextField")));
    EXPECT_TRUE(processEventsUntil([&] { return editor().currentTagNames() == QStringList({"delta", "gamma"}); }))
        << qPrintable(editor().currentTagNames().join(','));

    // Commas and line breaks only: every tag goes.
    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(shows(QStringLiteral("workspaceDialogTextField")));
    // The earlier field belonged to the dialog that has closed, so the pointer has to be fetched
    // again before it is used.
    field = view->require(QStringLiteral("workspaceDialogTextField"));
    ASSERT_TRUE(processEventsUntil([&] { return field->hasActiveFocus(); }));
    QMetaObject::invokeMethod(field, "selectAll");
    // Splitting this text leaves only blank pieces, which count as no tags, and the save goes
    // ahead with an empty list. It is sent with the Save button, the other route to the same
    // result.
    typeText(QStringLiteral(", ,"));
    view->click(view->require(QStringLiteral("tagEditorDialogSave")));
    ASSERT_TRUE(gone(QStringLiteral("workspaceDialogTextField")));
    EXPECT_TRUE(processEventsUntil([&] { return editor().currentTagNames().isEmpty(); }));
}

TEST_F(PromptMenusView, TheSnippetEditorShowsItsErrorsAndSavesWhatWasTyped)
{
    createSelectedTask();
    WorkspacePaneCommands* commands = state->pane()->commands();
    // An empty id asks for a new snippet; the call further down passes a stored id to edit one.
    commands->showSnippetEditor(QString());
    ASSERT_TRUE(shows(QStringLiteral("snippetEditorTitleField")));
    auto* request = state->dialogs()->current()->asSnippetEditor();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(text(QStringLiteral("workspaceDialogTitle")), QStringLiteral("New snippet"));
    EXPECT_EQ(view->require(QStringLiteral("snippetEditorTitleField"))->property("placeholderText").toString(),
              QStringLiteral("Title"));
    EXPECT_EQ(view->require(QStringLiteral("snippetEditorContentField"))->property("placeholderText").toString(),
              QStringLiteral("Snippet content"));
    EXPECT_EQ(text(QStringLiteral("snippetEditorIncludeSwitch")), QStringLiteral("Include in new tasks"));
    EXPECT_EQ(live(QStringLiteral("snippetEditorIncludeOrderField")), nullptr);
    // Typing before a refused save shows no errors.
    QQuickItem* title = view->require(QStringLiteral("snippetEditorTitleField"));
    ASSERT_TRUE(processEventsUntil([&] { return title->hasActiveFocus(); }));
    // The three spaces have two uses. They show that a blank title counts as missing, and they
    // stay in front of the later typing: the field reads "   Greeting" after the refused save,
    // while the stored title is "Greeting".
    typeText(QStringLiteral("   "));
    EXPECT_EQ(live(QStringLiteral("snippetEditorTitleError")), nullptr);

    view->click(view->require(QStringLiteral("snippetEditorDialogSave")));
    ASSERT_TRUE(shows(QStringLiteral("snippetEditorTitleError")));
    EXPECT_EQ(text(QStringLiteral("snippetEditorTitleError")), QStringLiteral("Title is required"));
    EXPECT_EQ(text(QStringLiteral("snippetEditorContentError")), QStringLiteral("Content is required"));
    // The error follows the typing at once.
    view->click(title);
    typeText(QStringLiteral("Greeting"));
    EXPECT_EQ(live(QStringLiteral("snippetEditorTitleError")), nullptr);
    view->click(view->require(QStringLiteral("snippetEditorContentField")));
    typeText(QStringLiteral("Hello there"));
    EXPECT_EQ(live(QStringLiteral("snippetEditorContentError")), nullptr);

    // Included in new tasks with the order 12x: refused with its error; Control+Enter is Save.
    view->click(view->require(QStringLiteral("snippetEditorIncludeSwitch")));
    ASSERT_TRUE(shows(QStringLiteral("snippetEditorIncludeOrderField")));
    EXPECT_EQ(text(QStringLiteral("snippetEditorIncludeOrderHelp")), QStringLiteral("Optional. Lower numbers appear first."));
    EXPECT_EQ(view->require(QStringLiteral("snippetEditorIncludeOrderField"))->property("placeholderText").toString(),
              QStringLiteral("Include order"));
    view->click(view->require(QStringLiteral("snippetEditorIncludeOrderField")));
    typeText(QStringLiteral("12x"));
    key(Qt::Key_Return, Qt::ControlModifier);
    settle();
    // The same text item shows the help line and, once a save is refused over the order, the error
    // in its place. Settling first gives a wrongly accepted save time to reach storage before the
    // list is checked for being empty.
    EXPECT_EQ(text(QStringLiteral("snippetEditorIncludeOrderHelp")), QStringLiteral("Include order must be an integer"));
    EXPECT_TRUE(await(workspace->snippetRepository().listSnippetsIncludedInNewPrompts()).empty());

    // A refused write keeps everything typed and says why; Save works again afterwards.
    key(Qt::Key_Backspace);
    failWritesTo(QStringLiteral("snippets"));
    key(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    ASSERT_TRUE(processEventsUntil([&] { return toastTone() == int(AppToastTone::Error); }));
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Unable to save snippet: "))) << qPrintable(toastText());
    // The toast and the end of saving are waited for separately, so Save is pressed again only
    // after the first attempt is over. Comparing against the same request pointer shows that the
    // dialog stayed open and was not closed and opened anew.
    ASSERT_TRUE(processEventsUntil([&] { return !request->saving(); }));
    EXPECT_EQ(state->dialogs()->current(), request);
    EXPECT_EQ(view->require(QStringLiteral("snippetEditorTitleField"))->property("text").toString(),
              QStringLiteral("   Greeting"));
    EXPECT_EQ(view->require(QStringLiteral("snippetEditorContentField"))->property("text").toString(),
              QStringLiteral("Hello there"));
    EXPECT_EQ(view->require(QStringLiteral("snippetEditorIncludeOrderField"))->property("text").toString(),
              QStringLiteral("12"));
    acceptWritesTo(QStringLiteral("snippets"));
    key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(gone(QStringLiteral("snippetEditorTitleField")));
    std::vector<Snippet> stored = await(workspace->snippetRepository().listSnippetsIncludedInNewPrompts());
    // Exactly one row shows that neither the refused attempts nor the retry left a duplicate
    // behind.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].title, QStringLiteral("Greeting"));
    EXPECT_EQ(stored[0].content, QStringLiteral("Hello there"));
    EXPECT_EQ(stored[0].includeOrder, std::optional<qint64>(12));

    // Editing: the fields start filled; an order typed while the switch is off is not stored.
    commands->showSnippetEditor(stored[0].id);
    ASSERT_TRUE(shows(QStringLiteral("snippetEditorIncludeOrderField")));
    EXPECT_EQ(text(QStringLiteral("workspaceDialogTitle")), QStringLiteral("Edit snippet"));
    EXPECT_EQ(view->require(QStringLiteral("snippetEditorIncludeOrderField"))->property("text").toString(),
              QStringLiteral("12"));
    // The order field holds 12 when the switch goes off and hides it. The save must drop that
    // value, so the snippet is read by id and both the flag and the order are checked.
    view->click(view->require(QStringLiteral("snippetEditorIncludeSwitch")));
    ASSERT_TRUE(gone(QStringLiteral("snippetEditorIncludeOrderField")));
    view->click(view->require(QStringLiteral("snippetEditorDialogSave")));
    ASSERT_TRUE(gone(QStringLiteral("snippetEditorTitleField")));
    const std::optional<Snippet> edited = await(workspace->snippetRepository().getById(stored[0].id));
    ASSERT_TRUE(edited);
    EXPECT_FALSE(edited->includeInNewPrompts);
    EXPECT_EQ(edited->includeOrder, std::nullopt);
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(u'\n'));
}

TEST_F(PromptMenusView, PinTogglesTheSelectedTaskFromTheKeyboard)
{
    const QString id = createSelectedTask();
    settle();
    // The same shortcut has to pin first and unpin second. Waiting for the stored value after each
    // press keeps the second toggle from starting on a state that is not saved yet.
    for (const bool expected : {true, false}) {
        key(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(processEventsUntil(
            [&] { return await(workspace->conversationRepository().getById(id))->pinned == expected; }))
            << expected;
    }
}

TEST_F(PromptMenusView, PromptShortcutsDoNothingWithoutATaskOrPrompt)
{
    settle();
    // Qt::ControlModifier alone is a single enum value while two modifiers joined with | give a
    // flags type. The explicit Qt::KeyboardModifiers makes the four pairs one type, which the
    // braced list in the loop requires.
    for (const auto& [keyCode, modifiers] : {std::pair{Qt::Key_T, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                             std::pair{Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier},
                                             std::pair{Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier},
                                             std::pair{Qt::Key_Y, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        key(keyCode, modifiers);
        // Settling after each key gives a menu or dialog that opens late the chance to appear, so
        // the two null checks are not passed merely by looking too soon.
        settle();
        EXPECT_EQ(state->dialogs()->current(), nullptr) << keyCode;
        EXPECT_EQ(state->menus()->current(), nullptr) << keyCode;
    }
}

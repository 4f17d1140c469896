// The board in the real workspace window, offscreen, driven as a person
// would: its shortcuts with Control and with Meta, both pickers' menus
// opening and closing on their chords, the search field, a card's click,
// right click and hover hint, and the board closing while things are open.
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/workspace_scope.h"
#include "application/services/status_color_settings_controller.h"
#include "infrastructure/preferences/preferences_store.h"
#include "application/services/conversation_editor_service.h"
#include "presentation/kanban/workspace_board_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "presentation/widgets/workspace_menu_host.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QDate>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtTest/QTest>

#include <functional>

using namespace corvane;
using corvane::testing::LoadedView;
using corvane::testing::processEventsUntil;

namespace {

// Calls a function on a signal named by its signature (a Qt Quick text's
// class is not public, so its signals have no member pointers here).
class SignalHook : public QObject {
    Q_OBJECT

public:
    SignalHook(QObject* sender, const char* signal, std::function<void()> call)
        : QObject(sender), call_(std::move(call))
    {
        connect(sender, signal, this, SLOT(fire()));
    }

private slots:
    void fire() { call_(); }

private:
    std::function<void()> call_;
};

class BoardView : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = corvane::testing::startApp(app, dir.filePath(QStringLiteral("library")),
                                                  dir.filePath(QStringLiteral("support")));
        shell = std::move(started.shell);
        view = std::move(started.view);
        ASSERT_TRUE(shown(QStringLiteral("sidebarPlace")));
        ASSERT_NE(shell->workspaceScope(), nullptr);
        state = shell->workspaceScope()->screenState();
        ASSERT_TRUE(processEventsUntil(
            [&] { return app.preferences().contains(QStringLiteral("workspace.viewState.default")); }));
    }
    void TearDown() override
    {
        view.reset();
        shell.reset();
    }

    QString createTask(const QString& title, const QString& status)
    {
        ConversationEditorService& editor = shell->workspaceScope()->conversationEditorService();
        corvane::testing::await(editor.createConversation(3));
        const QString id = editor.selectedConversationId().value_or(QString());
        corvane::testing::await(editor.renameConversation(id, title));
        corvane::testing::await(editor.setConversationStatus(id, status));
        processEventsUntil([&] { return false; }, 100);
        return id;
    }
    void openBoard()
    {
        view->click(view->require(QStringLiteral("workspaceQuickActionKanban")));
        ASSERT_TRUE(shown(QStringLiteral("workspaceKanbanBoard")));
    }
    bool shown(const QString& name)
    {
        return processEventsUntil([&] {
            QQuickItem* item = find(name);
            return item && item->isVisible();
        });
    }
    bool gone(const QString& name)
    {
        return processEventsUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QQuickItem* item = find(name);
            return !item || !item->isVisible();
        });
    }
    // Menus sit in the window's overlay, outside the root view.
    QQuickItem* find(const QString& name)
    {
        return corvane::testing::findItemByObjectName(view->window().contentItem(), name);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view->window(), k, modifiers);
    }
    void typeText(const QString& text)
    {
        for (const QChar ch : text) {
            QTest::keyClick(&view->window(), ch.toLatin1());
        }
    }
    QPoint centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
    WorkspaceBoardState* board() { return state->board(); }

    QTemporaryDir dir;
    AppScope app{dir.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<CorvaneAppShell> shell;
    std::unique_ptr<LoadedView> view;
    WorkspaceScreenState* state = nullptr;
};

}  // namespace

TEST_F(BoardView, EveryBoardShortcutWorksWithControlAndWithMeta)
{
    const QString open = createTask(QStringLiteral("Fix login"), QStringLiteral("OPEN"));
    createTask(QStringLiteral("Ship it"), QStringLiteral("DONE"));
    openBoard();
    ASSERT_TRUE(shown(QStringLiteral("conversationKanbanCard-") + open));
    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::MetaModifier}) {
        key(Qt::Key_1, modifier);
        EXPECT_EQ(board()->groupingMode(), QStringLiteral("priority")) << int(modifier);
        ASSERT_TRUE(shown(QStringLiteral("kanbanColumnSurface-priority-3")));
        key(Qt::Key_1, modifier);
        EXPECT_EQ(board()->groupingMode(), QStringLiteral("status"));
        key(Qt::Key_2, modifier);
        EXPECT_EQ(board()->orderMode(), QStringLiteral("secondaryGrouping"));
        ASSERT_TRUE(shown(QStringLiteral("kanban-section-separator-OPEN-priority-3")));
        key(Qt::Key_W, modifier | Qt::ShiftModifier);
        EXPECT_TRUE(gone(QStringLiteral("conversationKanbanCard-") + open));
        key(Qt::Key_W, modifier);
        EXPECT_TRUE(shown(QStringLiteral("conversationKanbanCard-") + open));
        key(Qt::Key_2, modifier);
        EXPECT_EQ(board()->orderMode(), QStringLiteral("recentActivity"));

        // The status menu opens focused on its "All" chip and closes on the same chord.
        key(Qt::Key_3, modifier);
        ASSERT_TRUE(shown(QStringLiteral("workspaceKanbanStatusMenu"))) << int(modifier);
        EXPECT_TRUE(processEventsUntil([&] {
            QQuickItem* chip = find(QStringLiteral("conversation-status-filter-shortcut-all"));
            return chip && chip->hasActiveFocus();
        }));
        key(Qt::Key_3, modifier);
        EXPECT_TRUE(gone(QStringLiteral("workspaceKanbanStatusMenu")));
        // The project menu likewise.
        key(Qt::Key_5, modifier);
        ASSERT_TRUE(shown(QStringLiteral("workspaceKanbanProjectMenu")));
        EXPECT_TRUE(find(QStringLiteral("workspaceKanbanProjectMenuItem-__all__")) != nullptr);
        key(Qt::Key_5, modifier);
        EXPECT_TRUE(gone(QStringLiteral("workspaceKanbanProjectMenu")));

        // L and 4 focus the search field; Backspace there edits, it does not leave.
        key(modifier == Qt::ControlModifier ? Qt::Key_L : Qt::Key_4, modifier);
        QQuickItem* search = view->require(QStringLiteral("workspaceKanbanSearchField"));
        ASSERT_TRUE(processEventsUntil([&] { return search->hasActiveFocus(); }));
        typeText(QStringLiteral("ship"));
        EXPECT_EQ(board()->query(), QStringLiteral("ship"));
        EXPECT_FALSE(find(QStringLiteral("conversationKanbanCard-") + open) && find(QStringLiteral("conversationKanbanCard-") + open)->isVisible());
        key(Qt::Key_Backspace);
        EXPECT_EQ(board()->query(), QStringLiteral("shi"));
        // The chord again selects the whole text, so typing replaces it.
        key(Qt::Key_L, modifier);
        processEventsUntil([] { return false; }, 50);
        typeText(QStringLiteral("fix"));
        EXPECT_EQ(board()->query(), QStringLiteral("fix"));
        view->click(view->require(QStringLiteral("workspaceKanbanClearSearchButton")));
        EXPECT_EQ(board()->query(), QString());
        // Focus back on the board's shortcut scope: Backspace leaves it.
        emit state->navigation()->mainShortcutFocusRequested();
        ASSERT_TRUE(processEventsUntil([&] { return !search->hasActiveFocus(); }));
    }
    key(Qt::Key_Backspace);
    EXPECT_TRUE(gone(QStringLiteral("workspaceKanbanBoard")));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

// The toolbar's panel has a face for each height (with and without the
// "Clear search" row): the one shown is as tall as the toolbar and holds the
// button, in the wide and the narrow form.
TEST_F(BoardView, TheToolbarsPanelFitsItWithAndWithoutTheClearSearchRow)
{
    openBoard();
    QQuickItem* plain = view->require(QStringLiteral("workspaceKanbanToolbarFace"));
    QQuickItem* withClear = view->require(QStringLiteral("workspaceKanbanToolbarFaceWithClearSearch"));
    QQuickItem* toolbar = plain->parentItem();
    ASSERT_EQ(withClear->parentItem(), toolbar);
    QQuickItem* search = view->require(QStringLiteral("workspaceKanbanSearchField"));
    QQuickItem* clear = view->require(QStringLiteral("workspaceKanbanClearSearchButton"));
    const auto expectFaceFits = [&](bool withText, const char* form) {
        SCOPED_TRACE(::testing::Message() << form << (withText ? ", with text" : ", empty"));
        ASSERT_TRUE(processEventsUntil([&] { return clear->isVisible() == withText; }));
        processEventsUntil([] { return false; }, 50);
        QQuickItem* shownFace = withText ? withClear : plain;
        QQuickItem* hiddenFace = withText ? plain : withClear;
        EXPECT_EQ(shownFace->opacity(), 1.0);
        EXPECT_EQ(hiddenFace->opacity(), 0.0);
        EXPECT_EQ(shownFace->height(), toolbar->height());
        EXPECT_EQ(shownFace->width(), toolbar->width());
        EXPECT_GT(withClear->height(), plain->height());
        if (withText) {
            const QRectF button = clear->mapRectToItem(toolbar, QRectF(0, 0, clear->width(), clear->height()));
            EXPECT_LE(button.bottom(), toolbar->height() - 14);
        }
    };
    for (const auto& [width, form] : {std::pair{1400, "wide"}, std::pair{1000, "narrow"}}) {
        view->window().resize(width, 900);
        ASSERT_TRUE(processEventsUntil([&] { return (toolbar->width() < 1180) == (width < 1180); }));
        expectFaceFits(false, form);
        view->click(search);
        ASSERT_TRUE(processEventsUntil([&] { return search->hasActiveFocus(); }));
        typeText(QStringLiteral("x"));
        expectFaceFits(true, form);
        view->click(clear);
        EXPECT_EQ(board()->query(), QString());
        expectFaceFits(false, form);
    }
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(BoardView, CardsOpenTheirTaskShowTheMenuAndTheHintAndTheStatusMenuFilters)
{
    const QString open = createTask(QStringLiteral("Fix login"), QStringLiteral("OPEN"));
    const QString done = createTask(QStringLiteral("Ship it"), QStringLiteral("DONE"));
    openBoard();
    const QString cardName = QStringLiteral("conversationKanbanCard-") + open;
    ASSERT_TRUE(shown(cardName));

    // Resting on a card shows the hint, which takes no click.
    QTest::mouseMove(&view->window(), centre(find(cardName)));
    ASSERT_TRUE(shown(QStringLiteral("kanbanConversationHoverHint")));
    EXPECT_FALSE(find(QStringLiteral("kanbanConversationHoverHint"))->isEnabled());
    QTest::mouseMove(&view->window(), QPoint(5, 5));
    EXPECT_TRUE(gone(QStringLiteral("kanbanConversationHoverHint")));

    // A right click opens the task's menu, not the column's.
    QTest::mouseClick(&view->window(), Qt::RightButton, Qt::NoModifier, centre(find(cardName)));
    ASSERT_TRUE(processEventsUntil([&] {
        return state->menus()->current() && state->menus()->current()->kind() == WorkspaceMenuRequest::ConversationMenu;
    }));
    state->menus()->dismissCurrent();
    // A right click on the DONE column's day groups opens its bulk menu.
    QQuickItem* doneColumn = find(QStringLiteral("kanbanColumnSurface-DONE"));
    QTest::mouseClick(&view->window(), Qt::RightButton, Qt::NoModifier,
                      doneColumn->mapToScene(QPointF(doneColumn->width() / 2, doneColumn->height() - 20)).toPoint());
    ASSERT_TRUE(shown(QStringLiteral("kanban-done-day-bulk-context-menu")));
    view->click(find(QStringLiteral("kanban-done-day-bulk-context-item-collapse-all")));
    EXPECT_TRUE(gone(QStringLiteral("conversationKanbanCard-") + done));

    // The status menu: a row filters at once and stays open; a chip closes it.
    view->click(view->require(QStringLiteral("workspaceKanbanStatusFilter")));
    ASSERT_TRUE(shown(QStringLiteral("workspaceKanbanStatusMenu")));
    view->click(find(QStringLiteral("conversation-status-filter-item-OPEN")));
    EXPECT_EQ(board()->selectedStatuses(), (QStringList{"DRAFT", "EXECUTING", "DONE", "REJECTED"}));
    EXPECT_TRUE(find(QStringLiteral("workspaceKanbanStatusMenu"))->isVisible());
    view->click(find(QStringLiteral("conversation-status-filter-shortcut-completed")));
    EXPECT_TRUE(gone(QStringLiteral("workspaceKanbanStatusMenu")));
    EXPECT_EQ(board()->statusButtonLabel(), QStringLiteral("DONE, REJECTED"));
    // The sidebar's filter button carries the same glyph keys: look inside the board.
    QQuickItem* filtered = corvane::testing::findItemByObjectName(
        find(QStringLiteral("workspaceKanbanBoard")), QStringLiteral("conversation-status-filter-glyph-filtered"));
    ASSERT_NE(filtered, nullptr);
    EXPECT_TRUE(filtered->isVisible());
    board()->showAllStatuses();

    // A click opens the task and leaves the board; reopening marks it.
    ASSERT_TRUE(shown(cardName));
    view->click(find(cardName));
    EXPECT_TRUE(gone(QStringLiteral("workspaceKanbanBoard")));
    EXPECT_EQ(state->navigation()->selectedConversationIdText(), open);
    openBoard();
    EXPECT_TRUE(processEventsUntil([&] { return find(cardName) && find(cardName)->property("selected").toBool(); }));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

// Closing the board keeps its column and card items, hidden; opening it
// again reuses them and shows what changed meanwhile.
TEST_F(BoardView, ReopeningReusesTheCardsAndShowsWhatChangedMeanwhile)
{
    const QString open = createTask(QStringLiteral("Fix login"), QStringLiteral("OPEN"));
    const QString other = createTask(QStringLiteral("Write docs"), QStringLiteral("OPEN"));
    openBoard();
    const QString cardName = QStringLiteral("conversationKanbanCard-") + open;
    ASSERT_TRUE(shown(cardName));
    QPointer<QQuickItem> card = find(cardName);
    QPointer<QQuickItem> column = find(QStringLiteral("kanbanColumnSurface-OPEN"));
    state->navigation()->closeKanbanBoard();
    ASSERT_TRUE(gone(QStringLiteral("workspaceKanbanBoard")));

    ConversationEditorService& editor = shell->workspaceScope()->conversationEditorService();
    corvane::testing::await(editor.renameConversation(open, QStringLiteral("Fix login twice")));
    corvane::testing::await(editor.setConversationStatus(other, QStringLiteral("DONE")));
    openBoard();
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* moved = find(QStringLiteral("conversationKanbanCard-") + other);
        return moved && moved->isVisible() && moved->parentItem()
               && find(QStringLiteral("kanbanColumnSurface-DONE"))->isAncestorOf(moved);
    }));
    ASSERT_TRUE(shown(cardName));
    EXPECT_EQ(find(cardName), card.data());
    EXPECT_EQ(find(QStringLiteral("kanbanColumnSurface-OPEN")), column.data());
    EXPECT_EQ(card->property("title").toString(), QStringLiteral("Fix login twice"));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

// Titles are the person's own text, markup included: a title that looks
// like HTML shows as typed (a "<br>" is not a line break, and no tag can
// make the card load anything), as the sidebar and the pane show it.
TEST_F(BoardView, ACardShowsATitleThatLooksLikeMarkupAsTyped)
{
    const QString title = QStringLiteral("A <br>B <b>C</b>");
    const QString id = createTask(title, QStringLiteral("OPEN"));
    openBoard();
    const QString cardName = QStringLiteral("conversationKanbanCard-") + id;
    ASSERT_TRUE(shown(cardName));
    QQuickItem* text = corvane::testing::findItemByObjectName(find(cardName), QStringLiteral("kanbanCardTitle"));
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return text->property("text").toString() == title; }));
    // As rich text the "<br>" would break the line and the tags would vanish.
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    QFontMetricsF metrics(text->property("font").value<QFont>());
    EXPECT_GT(text->property("contentWidth").toReal(), metrics.horizontalAdvance(QStringLiteral("A B")) * 2);
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

// A search that replaces the visible cards re-binds the column's card
// items to the tasks that arrive: each card that shows carries its own
// task's title and id, no item is made for them, and the cards that left
// are hidden.
TEST_F(BoardView, ASearchReplacingTheVisibleCardsShowsEachTasksOwnTitle)
{
    ConversationEditorService& editor = shell->workspaceScope()->conversationEditorService();
    QHash<QString, QString> titles;
    QString newest;
    // The newest alpha tasks fill the column's view; the beta tasks sit below them.
    for (int i = 0; i < 36; ++i) {
        const QString title = QStringLiteral("%1 task %2").arg(i < 18 ? "beta" : "alpha").arg(i);
        corvane::testing::await(editor.createConversation(3));
        const QString id = editor.selectedConversationId().value_or(QString());
        corvane::testing::await(editor.renameConversation(id, title));
        corvane::testing::await(editor.setConversationStatus(id, QStringLiteral("OPEN")));
        titles.insert(id, title);
        newest = id;
    }
    // The newest task is the board's selected one: its card is coloured apart.
    openBoard();
    ASSERT_TRUE(shown(QStringLiteral("conversationKanbanCard-") + newest));
    view->click(find(QStringLiteral("conversationKanbanCard-") + newest));
    ASSERT_TRUE(gone(QStringLiteral("workspaceKanbanBoard")));
    openBoard();
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* card = find(QStringLiteral("conversationKanbanCard-") + newest);
        return card && card->property("selected").toBool();
    }));
    QTest::mouseMove(&view->window(), QPoint(5, 5));
    processEventsUntil([] { return false; }, 400);  // colour changes of the hover settle
    ConversationKanbanColumnState* column = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        column = board()->column(QStringLiteral("OPEN"));
        return column && column->count() == 36;
    }));
    QQuickItem* surface = find(QStringLiteral("kanbanColumnSurface-OPEN"));
    ASSERT_NE(surface, nullptr);
    // The visible cards' items by task, and every card item of the column.
    const auto cardItems = [&](bool visibleOnly) {
        QList<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (QString::fromUtf8(item->metaObject()->className()).startsWith(QLatin1String("KanbanCard"))
                && (!visibleOnly || item->isVisible())) {
                out.append(item);
            }
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        };
        walk(surface);
        return out;
    };
    // What shows agrees with the column's window, card for card.
    const auto showsTheWindow = [&] {
        QStringList shown;
        for (QQuickItem* card : cardItems(true)) {
            const QString id = card->property("conversationId").toString();
            shown.append(id + QLatin1Char('=') + card->property("title").toString());
            EXPECT_EQ(card->objectName(), QStringLiteral("conversationKanbanCard-") + id);
            EXPECT_EQ(card->property("title").toString(), titles.value(id));
        }
        QStringList expected;
        for (const auto& row : column->window()->rows()) {
            if (row.kind == ConversationKanbanColumnRow::Kind::card) {
                expected.append(row.conversationId + QLatin1Char('=') + titles.value(row.conversationId));
            }
        }
        shown.sort();
        expected.sort();
        return !expected.isEmpty() && shown == expected;
    };
    ASSERT_TRUE(processEventsUntil(showsTheWindow));
    const QList<QQuickItem*> made = cardItems(false);
    bool betaShown = false;
    for (QQuickItem* card : cardItems(true)) {
        betaShown = betaShown || card->property("title").toString().startsWith(QLatin1String("beta"));
    }
    ASSERT_FALSE(betaShown) << "the beta tasks must arrive with the search";

    QQuickItem* field = find(QStringLiteral("workspaceKanbanSearchField"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    typeText(QStringLiteral("beta"));
    ASSERT_TRUE(processEventsUntil([&] { return board()->query() == QStringLiteral("beta") && column->count() == 18; }));
    EXPECT_TRUE(processEventsUntil(showsTheWindow));
    // The rows beyond the viewport follow the frame that shows the search.
    EXPECT_TRUE(processEventsUntil([&] { return !column->bufferPending(); }));
    EXPECT_TRUE(processEventsUntil(showsTheWindow));
    // At once the colour of a new card: the item that showed the selected
    // task does not fade from its colour.
    const QList<QQuickItem*> shownNow = cardItems(true);
    ASSERT_FALSE(shownNow.isEmpty());
    for (QQuickItem* card : shownNow) {
        EXPECT_EQ(card->property("color").value<QColor>().name(QColor::HexArgb),
                  shownNow.front()->property("color").value<QColor>().name(QColor::HexArgb))
            << qPrintable(card->property("title").toString());
    }
    for (QQuickItem* card : cardItems(true)) {
        EXPECT_TRUE(card->property("title").toString().startsWith(QLatin1String("beta")));
    }
    // Re-bound, not made anew: the items are those the column had.
    for (QQuickItem* card : cardItems(false)) {
        EXPECT_TRUE(made.contains(card));
    }
    // And back: the alpha tasks return to their items.
    board()->clearSearch();
    EXPECT_TRUE(processEventsUntil([&] { return column->count() == 36 && showsTheWindow(); }));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

// A card re-bound to a task whose title has another width (pinned or not:
// the pin takes room) hears of the title before the width. Its title text
// takes the new title only at its final width: laid out once, never at the
// width of the task before, nor the old title at the new width.
TEST_F(BoardView, AReBoundCardLaysItsTitleOutOnceAtItsFinalWidth)
{
    ConversationEditorService& editor = shell->workspaceScope()->conversationEditorService();
    for (int i = 0; i < 60; ++i) {
        const bool beta = i < 30;
        const QString title = QStringLiteral("%1 task %2 with a title long enough to take a second line")
                                  .arg(beta ? "beta" : "alpha")
                                  .arg(i);
        corvane::testing::await(editor.createConversation(3));
        const QString id = editor.selectedConversationId().value_or(QString());
        corvane::testing::await(editor.renameConversation(id, title));
        corvane::testing::await(editor.setConversationStatus(id, QStringLiteral("OPEN")));
        if (beta) {
            corvane::testing::await(editor.togglePinnedForConversation(id));
        }
    }
    openBoard();
    ConversationKanbanColumnState* column = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        column = board()->column(QStringLiteral("OPEN"));
        return column && column->count() == 60;
    }));
    QQuickItem* surface = find(QStringLiteral("kanbanColumnSurface-OPEN"));
    ASSERT_NE(surface, nullptr);
    const auto titleTexts = [&] {
        QList<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QLatin1String("kanbanCardTitle")) {
                out.append(item);
            }
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        };
        walk(surface);
        return out;
    };
    // Settled: every title shows its card's title in the card's title space.
    const auto settled = [&] {
        const QList<QQuickItem*> texts = titleTexts();
        return !texts.isEmpty() && std::all_of(texts.begin(), texts.end(), [](QQuickItem* text) {
            QQuickItem* card = text->parentItem();
            return text->property("text").toString() == card->property("title").toString()
                   && text->width() == card->property("titleSpace").toReal();
        });
    };
    ASSERT_TRUE(processEventsUntil(settled));
    // One group's cards fill the view; the other group arrives with the search.
    QString arriving;
    for (QQuickItem* text : titleTexts()) {
        if (!text->parentItem()->isVisible()) {
            continue;
        }
        const QString group = text->parentItem()->property("title").toString().section(QLatin1Char(' '), 0, 0);
        const QString other = group == QLatin1String("beta") ? QStringLiteral("alpha") : QStringLiteral("beta");
        ASSERT_TRUE(arriving.isEmpty() || arriving == other) << "one group fills the view";
        arriving = other;
    }
    // Each state of a title text with a title in it: the text as laid out.
    QHash<QQuickItem*, QStringList> laidOut;
    for (QQuickItem* text : titleTexts()) {
        const auto record = [&laidOut, text] {
            const QString shown = text->property("text").toString();
            if (!shown.isEmpty()) {
                laidOut[text].append(QStringLiteral("%1 @ %2").arg(shown).arg(text->width()));
            }
        };
        QObject::connect(text, &QQuickItem::widthChanged, text, record);
        new SignalHook(text, SIGNAL(textChanged(QString)), record);
    }
    QQuickItem* field = find(QStringLiteral("workspaceKanbanSearchField"));
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    typeText(arriving);
    ASSERT_TRUE(processEventsUntil([&] { return board()->query() == arriving && column->count() == 30; }));
    ASSERT_TRUE(processEventsUntil(settled));
    int rebound = 0;
    for (QQuickItem* text : titleTexts()) {
        QQuickItem* card = text->parentItem();
        if (!card->isVisible() || !laidOut.contains(text)) {
            continue;
        }
        ++rebound;
        EXPECT_EQ(laidOut.value(text).join(QStringLiteral(" | ")).toStdString(),
                  QStringLiteral("%1 @ %2")
                      .arg(card->property("title").toString())
                      .arg(card->property("titleSpace").toReal())
                      .toStdString());
    }
    EXPECT_GT(rebound, 3) << "the items of the cards that left show the tasks that arrived";
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(BoardView, NothingOutlivesTheBoardsViews)
{
    const QString open = createTask(QStringLiteral("Fix login"), QStringLiteral("OPEN"));
    createTask(QStringLiteral("Ship it"), QStringLiteral("DONE"));
    openBoard();
    const QString cardName = QStringLiteral("conversationKanbanCard-") + open;
    ASSERT_TRUE(shown(cardName));
    // The task list changes while the project menu is open.
    key(Qt::Key_5, Qt::ControlModifier);
    ASSERT_TRUE(shown(QStringLiteral("workspaceKanbanProjectMenu")));
    createTask(QStringLiteral("Another"), QStringLiteral("OPEN"));
    key(Qt::Key_Escape);
    EXPECT_TRUE(gone(QStringLiteral("workspaceKanbanProjectMenu")));
    // A hovered card's task is deleted while its hint waits.
    QTest::mouseMove(&view->window(), centre(find(cardName)));
    corvane::testing::await(shell->workspaceScope()->conversationEditorService().deleteConversation(open));
    EXPECT_TRUE(gone(cardName));
    // The board closes with a menu open.
    view->click(view->require(QStringLiteral("workspaceKanbanStatusFilter")));
    ASSERT_TRUE(shown(QStringLiteral("workspaceKanbanStatusMenu")));
    state->navigation()->closeKanbanBoard();
    EXPECT_TRUE(gone(QStringLiteral("workspaceKanbanBoard")));
    processEventsUntil([] { return false; }, 500);
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

// Section headers are named within their column (two columns hold a section
// of one id), day separators by their day; both take a changed status
// colour at once, without being rebuilt.
TEST_F(BoardView, GroupHeadersAreNamedPerColumnAndFollowTheStatusColours)
{
    createTask(QStringLiteral("Fix login"), QStringLiteral("OPEN"));
    createTask(QStringLiteral("Ship it"), QStringLiteral("DONE"));
    openBoard();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString day = QStringLiteral("kanban-done-day-separator-") + today;
    ASSERT_TRUE(shown(day));
    EXPECT_NE(find(QStringLiteral("kanban-done-day-separator-icon-") + today), nullptr);
    StatusColorSettingsController* colors = app.statusColorSettingsController();
    const auto accentOf = [&](const QString& name) {
        QQuickItem* header = find(name);
        return header ? header->property("accent").value<QColor>().name(QColor::HexArgb) : QStringLiteral("missing");
    };
    const auto muted = [&](const QString& name) { return find(name)->property("muted").value<QColor>(); };

    const QColor dayMutedBefore = muted(day);
    colors->previewStatusColor(QStringLiteral("DONE"), 0xFF1F6E43);
    EXPECT_TRUE(processEventsUntil([&] { return accentOf(day) == QStringLiteral("#ff1f6e43"); })) << qPrintable(accentOf(day));
    EXPECT_NE(muted(day), dayMutedBefore);

    // Status grouping with priority sections: OPEN and DONE both hold "priority-3".
    key(Qt::Key_2, Qt::ControlModifier);
    for (const QString& column : {QStringLiteral("OPEN"), QStringLiteral("DONE")}) {
        const QString section = QStringLiteral("kanban-section-separator-") + column + QStringLiteral("-priority-3");
        EXPECT_TRUE(shown(section)) << qPrintable(section);
        EXPECT_NE(find(QStringLiteral("kanban-section-separator-icon-") + column + QStringLiteral("-priority-3")), nullptr);
    }
    EXPECT_EQ(find(QStringLiteral("kanban-section-separator-priority-3")), nullptr);

    // Priority grouping with status sections: a status section follows its colour.
    key(Qt::Key_1, Qt::ControlModifier);
    const QString open = QStringLiteral("kanban-section-separator-priority-3-OPEN");
    ASSERT_TRUE(shown(open));
    ASSERT_TRUE(shown(QStringLiteral("kanban-section-separator-priority-3-DONE")));
    EXPECT_EQ(accentOf(QStringLiteral("kanban-section-separator-priority-3-DONE")), QStringLiteral("#ff1f6e43"));
    colors->previewStatusColor(QStringLiteral("OPEN"), 0xFF8A2BE2);
    EXPECT_TRUE(processEventsUntil([&] { return accentOf(open) == QStringLiteral("#ff8a2be2"); })) << qPrintable(accentOf(open));
    EXPECT_EQ(accentOf(QStringLiteral("kanban-section-separator-priority-3-DONE")), QStringLiteral("#ff1f6e43"));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

#include "kanban_board_view_test.moc"

// The quick-search overlay in the real workspace screen, offscreen over a
// real library: opened with its chord, its counter, its keys (key-down only)
// and buttons, the error look, and its geometry.
#include "application/services/workspace_quick_search_service.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/database/app_database_tables.h"
#include "presentation/screens/search/quick_search_overlay_state.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Drives the quick-search overlay with real key and mouse events and checks it through both its
// service and the items on screen. SetUp seeds one project with four tasks, starts the screen
// state and loads the view on it, then waits for a task tile. The tests open the overlay with the
// chord, type into the field that has the focus, wait for the service to report matches or an
// error, and then read the counter. Since keys are sent to the window, typing depends on open()
// having seen the focus arrive.
class QuickSearchOverlayView : public WorkspaceScreenTest {
protected:
    void SetUp() override
    {
        WorkspaceScreenTest::SetUp();
        await(storage->database().execute([](SqlConnection& c) {
            c.insert(ProjectsCompanion::insert(QStringLiteral("p1"), QStringLiteral("Alpha"),
                                               TextNormalizer::normalizeTagName(QStringLiteral("Alpha")), 1, 1));
            int n = 0;
            // Three titles share the word Plum and one has Pear, which gives the tests a query
            // with several matches and one with a single card. The last two insert arguments run
            // from 9 for t1 down to 6 for t4, so no two tasks tie on them.
            for (const char* title : {"Plum jam", "Plum tart", "Plum cake", "Pear crumble"}) {
                ++n;
                ConversationsCompanion row = ConversationsCompanion::insert(
                    QStringLiteral("t%1").arg(n), QStringLiteral("p1"), 1, 10 - n, 10 - n);
                row.title = std::optional<QString>(QString::fromLatin1(title));
                c.insert(row);
            }
        }));
        // Started after the rows are written, so the screen comes up on a filled library.
        startScreen();
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/workspace/WorkspaceScreen.qml")),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                                 {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())},
                                 {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}},
                                QSize(1200, 800));
        ASSERT_TRUE(view);
        // The start-up's pending focus restore runs now, not in the middle of a test.
        advance(0);
        ASSERT_TRUE(processEventsUntil([&] { return view->find(QStringLiteral("conversationTile-t4")) != nullptr; }));
    }
    void TearDown() override
    {
        // The view goes first because it was loaded with pointers to the state, the theme and the
        // toasts, which the base fixture provides.
        view.reset();
        WorkspaceScreenTest::TearDown();
    }

    WorkspaceQuickSearchService& service() { return state->quickSearch()->service(); }
    // Grabs the view before each look-up. Tests call view->find() directly where an item may
    // rightly be absent, since that gives null.
    QQuickItem* item(const char* name)
    {
        view->grab();
        return view->require(QString::fromLatin1(name));
    }
    QString counter() { return item("workspaceQuickSearchCounter")->property("text").toString(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view->window(), key, modifiers);
    }
    // Sends the characters one by one to the window, so the search field must already have the
    // focus. toLatin1() limits the text to Latin-1 characters.
    void typeText(const QString& text)
    {
        for (const QChar ch : text) {
            QTest::keyClick(&view->window(), ch.toLatin1());
        }
        // Four advances of 20 let the search started by the typing run before this returns. The
        // check for "No matches" relies on it, as it reads the counter right after typing without
        // a wait of its own.
        for (int i = 0; i < 4; ++i) {
            advance(20);
        }
    }
    void open()
    {
        key(Qt::Key_F, Qt::ControlModifier);
        // Visibility alone is not enough: keys sent before the field has the active focus would
        // not reach it.
        ASSERT_TRUE(processEventsUntil([&] {
            QQuickItem* field = view->find(QStringLiteral("workspaceQuickSearchField"));
            return service().isVisible() && field && field->hasActiveFocus();
        }));
    }

    std::unique_ptr<LoadedView> view;
};

TEST_F(QuickSearchOverlayView, CounterFollowsTheQueryAndEnterStepsWithWrapAround)
{
    // Not made at start; its first opening (the chord) still focuses the field.
    EXPECT_EQ(view->find(QStringLiteral("workspaceQuickSearchOverlay")), nullptr);
    open();
    EXPECT_EQ(counter(), QStringLiteral("Type to search"));
    EXPECT_EQ(item("workspaceQuickSearchField")->property("placeholderText").toString(), QStringLiteral("Quick search"));
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"workspaceQuickSearchPrevious", "Previous quick search match"},
        {"workspaceQuickSearchNext", "Next quick search match"},
        {"workspaceQuickSearchClose", "Close quick search"},
    };
    for (const auto& [name, tooltip] : texts) {
        EXPECT_EQ(item(name)->property("tooltip").toString(), QString::fromLatin1(tooltip)) << name;
    }

    // Three task cards and the open task's title in the pane.
    typeText(QStringLiteral("plum"));
    ASSERT_TRUE(processEventsUntil([&] { return service().matchCount() == 4; })) << service().matchCount();
    // The index counts from 0 and the counter from 1. Which match is active first is not assumed,
    // so the next expectation is worked out from it: with first = 1 the counter goes from "2 of 4"
    // to "3 of 4", and with first = 3 from "4 of 4" to "1 of 4".
    const int first = service().activeMatchListIndexInt();
    EXPECT_EQ(counter(), QStringLiteral("%1 of 4").arg(first + 1));
    key(Qt::Key_Return);
    EXPECT_EQ(counter(), QStringLiteral("%1 of 4").arg((first + 1) % 4 + 1));
    // Brings the counter to the last match from wherever it stands; from "1 of 4" that takes three
    // steps. Odd rounds use Key_Enter and even ones Key_Return, so both keys can be seen to step.
    // The bound of 4 ends the loop if the counter never gets there.
    for (int i = 0; i < 4 && counter() != QStringLiteral("4 of 4"); ++i) {
        key(i % 2 ? Qt::Key_Enter : Qt::Key_Return);
    }
    ASSERT_EQ(counter(), QStringLiteral("4 of 4"));
    key(Qt::Key_Return);
    EXPECT_EQ(counter(), QStringLiteral("1 of 4"));  // past the last: the first
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(counter(), QStringLiteral("4 of 4"));  // before the first: the last
    // A held Enter's repeats step no further.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&view->window(), &repeat);
    EXPECT_EQ(counter(), QStringLiteral("4 of 4"));
    view->click(item("workspaceQuickSearchPrevious"));
    EXPECT_EQ(counter(), QStringLiteral("3 of 4"));

    // No seeded title contains an x, so the query can match nothing. It also shows that clicking
    // the Previous button left the focus where typing still reaches the field.
    typeText(QStringLiteral("x"));
    EXPECT_EQ(counter(), QStringLiteral("No matches"));
}

TEST_F(QuickSearchOverlayView, OneMatchLeavesTheStepsDisabledAndAnInvalidPatternShowsItsError)
{
    open();
    typeText(QStringLiteral("pear"));
    // Only the card of "Pear crumble" matches. The open task's title adds no second match here, as
    // it is one of the Plum tasks.
    ASSERT_TRUE(processEventsUntil([&] { return service().matchCount() == 1; }));
    EXPECT_FALSE(item("workspaceQuickSearchNext")->isEnabled());
    EXPECT_FALSE(item("workspaceQuickSearchPrevious")->isEnabled());
    // With a single match, Enter must leave the counter where it is.
    key(Qt::Key_Return);
    EXPECT_EQ(counter(), QStringLiteral("1 of 1"));

    // The mode button is looked up inside the overlay, so an item of the same name elsewhere in
    // the window cannot be clicked instead.
    view->click(findItemByObjectName(item("workspaceQuickSearchOverlay"), QStringLiteral("searchModeRegex")));
    // Clicking a mode leaves the focus in the field.
    ASSERT_TRUE(item("workspaceQuickSearchField")->hasActiveFocus());
    // Opens a group and a character class and closes neither, so the pattern is invalid whatever
    // text stands before it in the field.
    typeText(QStringLiteral("(["));
    ASSERT_TRUE(processEventsUntil([&] { return service().errorText().has_value(); }));
    EXPECT_EQ(counter(), *service().errorText());
    // Colours are compared with the overlay's own palette, not with fixed values, so the test
    // holds when the palette changes.
    const QuickSearchOverlayPalette& palette = state->quickSearch()->overlay()->palette();
    EXPECT_EQ(item("workspaceQuickSearchCounterBox")->property("color").value<QColor>(), palette.errorFill);
    EXPECT_EQ(item("workspaceQuickSearchCounter")->property("color").value<QColor>(), palette.errorText);
}

TEST_F(QuickSearchOverlayView, EscapeClosesOnKeyDownOnlyAndTheQueryStaysForTheNextOpening)
{
    open();
    // A QPointer turns null when its item is destroyed, which lets the checks below tell a hidden
    // panel from a deleted one.
    QPointer<QQuickItem> panel = item("workspaceQuickSearchOverlay");
    typeText(QStringLiteral("tart"));
    // A release without a press, sent directly because key() would send both. The overlay must
    // still be visible afterwards.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&view->window(), &release);
    EXPECT_TRUE(service().isVisible());
    key(Qt::Key_Escape);
    EXPECT_TRUE(processEventsUntil([&] { return !service().isVisible(); }));
    ASSERT_FALSE(panel.isNull());
    EXPECT_FALSE(panel->isVisible());
    open();
    // Kept once made.
    EXPECT_EQ(view->find(QStringLiteral("workspaceQuickSearchOverlay")), panel.data());
    // The old query comes back selected as a whole, so typing straight away replaces it.
    EXPECT_EQ(item("workspaceQuickSearchField")->property("selectedText").toString(), QStringLiteral("tart"));
    view->click(item("workspaceQuickSearchClose"));
    EXPECT_FALSE(service().isVisible());
}

TEST_F(QuickSearchOverlayView, PanelSitsAtTheTopRightAndTheFieldWidthFollowsTheWindow)
{
    open();
    QQuickItem* panel = item("workspaceQuickSearchOverlay");
    // Mapped to scene coordinates so the edges can be compared with the window, whose width of
    // 1200 comes from SetUp. The right edge is thus expected at 1188.
    const QRectF box = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    EXPECT_DOUBLE_EQ(box.top(), 12);
    EXPECT_DOUBLE_EQ(box.right(), 1200 - 12);
    EXPECT_DOUBLE_EQ(item("workspaceQuickSearchField")->parentItem()->width(), 360);
    // The field's width: the window less 48, between 180 and 360.
    const std::vector<std::pair<double, double>> widths = {{200, 180}, {228, 180}, {300, 252}, {500, 360}};
    // Calls the width rule directly, without resizing the window. 200 would give 152 and is raised
    // to 180, 228 lands exactly on the lower limit, 300 gives 252, and 500 would give 452 and is
    // cut to 360.
    for (const auto& [window, field] : widths) {
        EXPECT_DOUBLE_EQ(QuickSearchOverlayState::fieldWidth(window), field) << window;
    }
}

}  // namespace

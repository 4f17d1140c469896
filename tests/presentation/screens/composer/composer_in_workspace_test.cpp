// The composer text area inside the real workspace, offscreen over a new
// library: what is typed reaches the editor's text model, and a highlight
// the model holds is drawn where a person sees the composer.
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/workspace_scope.h"
#include "application/services/composer_text_controller.h"
#include "application/services/conversation_editor_service.h"
#include "infrastructure/preferences/preferences_store.h"
#include "presentation/kanban/workspace_board_state.h"
#include "presentation/screens/pane/workspace_pane_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <cmath>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontInfo>
#include <QtGui/QFontMetricsF>
#include <QtTest/QTest>

using namespace corvane;
using corvane::testing::LoadedView;
using corvane::testing::processEventsUntil;

namespace {

// The real workspace over a new library, a task made with the sidebar's
// button, and its composer holding the focus.
class ComposerInWorkspace : public ::testing::Test {
protected:
    // GoogleTest skips the test body when an assertion here fails fatally, so the tests can use
    // state and composer without null checks. TearDown still runs in that case, perhaps with shell
    // and view only partly set up.
    void SetUp() override
    {
        auto started = corvane::testing::startApp(app, dir.filePath(QStringLiteral("library")),
                                                  dir.filePath(QStringLiteral("support")));
        shell = std::move(started.shell);
        view = std::move(started.view);
        ASSERT_TRUE(processEventsUntil([&] { return view->find(QStringLiteral("sidebarNewTask")) != nullptr; }));
        // The sidebar button alone is not enough to go on: the click below waits until the
        // workspace's view state has been stored under this key.
        ASSERT_TRUE(processEventsUntil(
            [&] { return app.preferences().contains(QStringLiteral("workspace.viewState.default")); }));
        state = shell->workspaceScope()->screenState();
        view->click(view->require(QStringLiteral("sidebarNewTask")));
        ASSERT_TRUE(corvane::testing::confirmNewTaskDialog(*view));
        // The condition also assigns the member. It looks the field up again on each pass, since
        // the field may not exist yet, and ends only when that same item holds the keyboard focus.
        ASSERT_TRUE(processEventsUntil([&] {
            composer = view->find(QStringLiteral("composerInput"));
            return composer && composer->hasActiveFocus();
        }));
    }
    // The view goes first because its items show state that belongs to the shell. The members are
    // declared in the order that gives the same sequence on plain destruction.
    void TearDown() override
    {
        view.reset();
        shell.reset();
    }

    // Declared ahead of app, whose initializer asks it for a path. Members are destroyed in
    // reverse order, so the folder also outlasts everything that keeps files in it.
    QTemporaryDir dir;
    AppScope app{dir.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<CorvaneAppShell> shell;
    std::unique_ptr<LoadedView> view;
    // Borrowed from the shell's workspace scope and valid only while shell lives. The composer
    // pointer below depends on view in the same way.
    WorkspaceScreenState* state = nullptr;
    QQuickItem* composer = nullptr;
};

}  // namespace

TEST_F(ComposerInWorkspace, TypedTextAndItsHighlightShowInTheComposer)
{
    // The keys go to the window, not to the field or the model, so the text arrives only if the
    // composer really holds the focus.
    for (const char key : std::string("Refactor the parser")) {
        QTest::keyClick(&view->window(), key);
    }
    ComposerTextController* model = state->pane()->composerController();
    EXPECT_EQ(model->text(), QStringLiteral("Refactor the parser"));

    // "the parser" is a match; its background shows in the composer.
    model->setSearchHighlights({{9, 19}}, 0, {false});
    // "Refactor " is 9 characters long and the whole text 19, so positions 9 and 19 are the left
    // edge of "the parser" and the end of the text. The union of the two caret rectangles is the
    // box around the match.
    QRectF first;
    QRectF last;
    QMetaObject::invokeMethod(composer, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 9));
    QMetaObject::invokeMethod(composer, "positionToRectangle", Q_RETURN_ARG(QRectF, last), Q_ARG(int, 19));
    // Scene coordinates are used directly as pixel positions in the grabbed image. toAlignedRect
    // rounds outwards, so the box may include a thin rim that is not highlighted.
    const QRect area = composer->mapRectToScene(first.united(last)).toAlignedRect();
    const QImage image = view->grab();
    // Saves the picture for a person to look at when the variable names a folder; the checks below
    // do not depend on it.
    if (const QByteArray out = qgetenv("CORVANE_SCREENSHOT_DIR"); !out.isEmpty()) {
        image.save(QDir(QString::fromLocal8Bit(out)).filePath(QStringLiteral("composer-in-workspace.png")));
    }
    // The active-match colour 0xD7FFD24D laid over the composer's surface,
    // read beside the text, fills most of the matched characters' box.
    const QColor surface = image.pixelColor(area.right() + 60, area.center().y());
    const QColor highlight = QColor::fromRgba(0xD7FFD24D);
    const qreal alpha = highlight.alphaF();
    // Ordinary alpha blending for one channel. Alpha is 215/255, about 0.843, so the highlight's
    // blue of 77 over a white surface of 255 gives 64.9 + 40.0, cut to 104.
    auto blend = [alpha](int over, int under) { return int(over * alpha + under * (1 - alpha)); };
    const QColor expected(blend(highlight.red(), surface.red()), blend(highlight.green(), surface.green()),
                          blend(highlight.blue(), surface.blue()));
    int tinted = 0;
    int ink = 0;  // the matched text stays readable: dark glyphs on the light highlight
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each comparison adds 0 or 1. A pixel counts when all three channels are within 9 of
            // the blend, which absorbs rounding but leaves out glyphs and their smoothed edges.
            tinted += std::abs(c.red() - expected.red()) < 10 && std::abs(c.green() - expected.green()) < 10 &&
                      std::abs(c.blue() - expected.blue()) < 10;
            ink += qGray(c.rgb()) < 80;
        }
    }
    EXPECT_GT(ink, 20) << "no dark text inside the highlight";
    // A quarter of the box is enough, because glyphs, smoothed edges and the rounded rim take up
    // the rest.
    EXPECT_GT(tinted, area.width() * area.height() / 4) << "in " << area.x() << "," << area.y() << " "
                                                         << area.width() << "x" << area.height();
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(ComposerInWorkspace, PromptTextHasFourColumnTabsAndTheComposerAMonospaceFace)
{
    for (const char key : std::string("if x:")) {
        QTest::keyClick(&view->window(), key);
    }
    ComposerTextController* model = state->pane()->composerController();
    // Set through the model, since a typed Tab or Return would go through the editor's own key
    // handling. Offsets used below: the tab is at 6, the first "return" starts at 7, the four
    // spaces are 14 to 17 and the second "return" starts at 18.
    model->setText(QStringLiteral("if x:\n\treturn\n    return"));

    // The composer: a fixed-pitch face, and the tab four of its columns wide.
    const QFont font = composer->property("font").value<QFont>();
    EXPECT_TRUE(QFontInfo(font).fixedPitch()) << qPrintable(QFontInfo(font).family());
    // In a fixed-pitch face every letter has the same advance, so one "r" measures a column.
    const qreal column = QFontMetricsF(font).horizontalAdvance(QLatin1Char('r'));
    QRectF lineStart;
    QRectF afterTab;
    QMetaObject::invokeMethod(composer, "positionToRectangle", Q_RETURN_ARG(QRectF, lineStart), Q_ARG(int, 6));
    QMetaObject::invokeMethod(composer, "positionToRectangle", Q_RETURN_ARG(QRectF, afterTab), Q_ARG(int, 7));
    // Positions 6 and 7 lie on either side of the tab, so their distance is the tab's drawn width.
    EXPECT_NEAR(afterTab.left() - lineStart.left(), 4 * column, 1.0);

    // The saved prompt's card, expanded (the collapsed preview folds white
    // space), puts the word after the tab where four spaces put it.
    const QString dialogId = shell->workspaceScope()->conversationEditorService().context()->dialogId;
    QQuickItem* expand = nullptr;
    // Waits for the card to show the new text. Its collapsed form folds the line break with the
    // tab, and the line break with the spaces, into one space each, hence "return return".
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* preview = view->find(QStringLiteral("dialogPromptPreview-") + dialogId);
        expand = view->find(QStringLiteral("dialogExpandButton-") + dialogId);
        return preview && preview->property("text").toString().endsWith(QStringLiteral("return return")) && expand;
    }));
    view->click(expand);
    QQuickItem* preview = nullptr;
    // The preview is looked up again after the click, and its text must now match the prompt
    // exactly, tab and line breaks included.
    ASSERT_TRUE(processEventsUntil([&] {
        preview = view->find(QStringLiteral("dialogPromptPreview-") + dialogId);
        return preview && preview->property("text").toString() == QStringLiteral("if x:\n\treturn\n    return");
    })) << qPrintable(preview ? preview->property("text").toString().replace(QLatin1Char('\t'), QStringLiteral("<TAB>")) : QStringLiteral("no card"));
    QRectF afterTabOnCard;
    QRectF afterSpacesOnCard;
    // Characters 7 and 18 are the "r" after the tab and the "r" after the four spaces.
    QMetaObject::invokeMethod(preview, "rectForRange", Q_RETURN_ARG(QRectF, afterTabOnCard), Q_ARG(int, 7), Q_ARG(int, 8));
    QMetaObject::invokeMethod(preview, "rectForRange", Q_RETURN_ARG(QRectF, afterSpacesOnCard), Q_ARG(int, 18),
                              Q_ARG(int, 19));
    // A call that failed would leave both rectangles at zero, and the comparison below would then
    // pass without proving anything.
    EXPECT_GT(afterTabOnCard.left(), 0.0);
    EXPECT_NEAR(afterTabOnCard.left(), afterSpacesOnCard.left(), 1.0);
}

TEST_F(ComposerInWorkspace, WholeLinesAndTheCaretStayInViewAtEverySize)
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i) {
        lines << QStringLiteral("line %1 of a prompt long enough to wrap when the window is narrow").arg(i);
    }
    // Forty lines are more than the composer can show at these window sizes, so the viewport has
    // to scroll to keep the caret in view.
    state->pane()->composerController()->setText(lines.join(QLatin1Char('\n')));
    // The caret at the very end, where typing goes on.
    QTest::keyClick(&view->window(), Qt::Key_End, Qt::ControlModifier);
    QQuickItem* viewport = view->require(QStringLiteral("composerViewport"));

    // The real distance between two lines of the text, as laid out.
    auto rectAt = [&](int position) {
        QRectF rect;
        QMetaObject::invokeMethod(composer, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
        return rect;
    };
    // The first line's length plus one, for its line break, is the start of the second line. The
    // difference is one line's height as long as the first line does not wrap at the starting
    // size.
    const qreal pitch = rectAt(lines.first().size() + 1).top() - rectAt(0).top();
    // The pitch is the divisor below; zero would turn the remainders into NaN.
    ASSERT_GT(pitch, 5);

    // Wide, narrow, low and tall windows in mixed order, so wrapping and visible height change in
    // both directions from one step to the next.
    for (const QSize size : {QSize(1200, 800), QSize(500, 700), QSize(1000, 420), QSize(640, 911), QSize(1600, 1000)}) {
        view->window().resize(size);
        ASSERT_TRUE(processEventsUntil([&] { return view->window().size() == size; }));
        // The window reports its new size before the text has necessarily been wrapped and
        // scrolled again, so the layout gets a moment of real time.
        QTest::qWait(50);
        const QString where = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        const qreal height = viewport->height();
        const qreal contentY = viewport->property("contentY").toReal();
        // A whole number of lines, scrolled to a line boundary.
        EXPECT_NEAR(std::remainder(height, pitch), 0, 0.5) << qPrintable(where) << " height " << height;
        // std::remainder measures to the nearest multiple and may be negative: with a pitch of 20,
        // an offset of 199.8 gives -0.2 and passes, where fmod would give 19.8.
        EXPECT_NEAR(std::remainder(contentY, pitch), 0, 0.5) << qPrintable(where) << " contentY " << contentY;
        // The caret's line in full.
        const QRectF caret = composer->property("cursorRectangle").toRectF();
        // The caret rectangle is in the text's own coordinates, as contentY is, so the visible
        // band runs from contentY to contentY + height. Half a pixel is allowed for rounding.
        EXPECT_GE(caret.top() + 0.5, contentY) << qPrintable(where);
        EXPECT_LE(caret.bottom() - 0.5, contentY + height) << qPrintable(where);
    }
    if (const QByteArray out = qgetenv("CORVANE_SCREENSHOT_DIR"); !out.isEmpty()) {
        view->window().resize(QSize(560, 700));
        QTest::qWait(100);
        view->grab().save(QDir(QString::fromLocal8Bit(out)).filePath(QStringLiteral("composer-narrow.png")));
    }
}

/*
 * Loads the shortcut guide's QML into a test window and checks what it draws: when it appears and
 * fades, how many columns a width gives, which key texts a row shows and which colours it takes.
 * The fixture owns the controller and theme that the QML view points to. Most tests load a view
 * and then show the guide by feeding Control key events to the controller. The fade moves only
 * through the fixture's own animation driver, so opacity checks do not depend on real time.
 */
#include "presentation/shortcuts/control_shortcuts_overlay_controller.h"
#include "presentation/shortcuts/workspace_shortcut_guide.h"
#include "presentation/shortcuts/workspace_shortcut_tables.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "support/fake_time.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QAbstractAnimation>
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtQuick/QQuickItem>

#include <algorithm>

using namespace corvane;
using corvane::testing::appViewUrl;
using corvane::testing::LoadedView;
using corvane::testing::ManualClock;
using corvane::testing::visibleTextsIn;

namespace {

QVariantList asVariants(const QList<WorkspaceShortcutGuideSection>& sections)
{
    QVariantList list;
    for (const auto& section : sections) list.append(QVariant::fromValue(section));
    return list;
}

// Moves Qt's animations only when the test says so.
class ManualAnimationDriver : public QAnimationDriver {
public:
    void step(qint64 ms)
    {
        // Qt registers a started animation through two queued calls.
        for (int hop = 0; hop < 3; ++hop) QCoreApplication::processEvents();
        // Time has to move before advance(), because Qt reads elapsed() while it updates the
        // running animations.
        elapsed_ += ms;
        advance();
    }
    qint64 elapsed() const override { return elapsed_; }

private:
    qint64 elapsed_ = 0;
};

class ShortcutGuideOverlay : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The view goes first, while the driver its animations run on is still installed and the
        // controller and theme it points to still exist.
        view.reset();
        if (animationsInstalled) animations.uninstall();
    }

    // May run twice in one test, each time with a new view on the same controller and theme. The
    // flag keeps the second call from installing the driver again.
    void load(const WorkspaceShortcutBindings& bindings, const QString& title, QSize size)
    {
        theme.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
        view = LoadedView::load(appViewUrl("presentation/shortcuts/WorkspaceShortcutsOverlay.qml"),
                                {{"controller", QVariant::fromValue<QObject*>(&controller)},
                                 {"sections", asVariants(buildShortcutGuideSections(bindings, ShortcutPlatform::linuxDesktop))},
                                 {"title", title},
                                 {"theme", QVariant::fromValue<QObject*>(&theme)}},
                                size);
        ASSERT_TRUE(view && view->root());
        // After the window: its render loop may install a driver of its own.
        if (!animationsInstalled) animations.install();
        animationsInstalled = true;
        EXPECT_TRUE(view->warnings().isEmpty()) << view->warnings().join("\n").toStdString();
    }

    void control(QEvent::Type type)
    {
        controller.handleKeyEvent(QKeyEvent(type, Qt::Key_Control, Qt::NoModifier), true);
    }

    // Makes a double tap whose second press is not released, so the guide stays up until the test
    // sends a release. The manual clock does not move in between, so both presses carry the same
    // time.
    void show()
    {
        control(QEvent::KeyPress);
        control(QEvent::KeyRelease);
        control(QEvent::KeyPress);
        ASSERT_TRUE(controller.value());
    }

    // Items may sit under different parents, so positions are compared in scene coordinates. A
    // missing item gives (-1, -1).
    QPointF at(const QString& name)
    {
        QQuickItem* item = view->require(name);
        return item ? item->mapToScene({0, 0}) : QPointF(-1, -1);
    }

    void saveScreenshot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (!folder.isEmpty()) view->grab().save(QDir(folder).filePath(name));
    }

    ManualAnimationDriver animations;
    bool animationsInstalled = false;
    ManualClock clock;
    ControlShortcutsOverlayController controller{clock};
    AppThemeState theme;
    std::unique_ptr<LoadedView> view;
};

// Both tests answer no, which dims the task and prompt rows. The action callbacks stay unset, as
// these tests only draw the table and never run a shortcut.
MainViewShortcutCallbacks nothingSelected()
{
    MainViewShortcutCallbacks c;
    c.isTaskShortcutEnabled = [] { return false; };
    c.isPromptShortcutEnabled = [] { return false; };
    return c;
}

}  // namespace

TEST_F(ShortcutGuideOverlay, HiddenUntilTheControllerShowsItAndGoneAtOnceOnRelease)
{
    load(buildMainViewShortcutBindings(nothingSelected()), "Main view shortcuts", {1200, 800});
    QQuickItem* fade = view->require("workspaceShortcutsOverlayOpacity");
    ASSERT_TRUE(fade);
    EXPECT_FALSE(fade->isVisible());
    // Kept to compare with the picture after release, which must match pixel for pixel.
    const QImage hidden = view->grab();

    show();
    EXPECT_TRUE(fade->isVisible());
    // 40 ms lands inside the fade and 40 + 50 = 90 ms at or past its end, so the fade must take
    // more than 40 and at most 90 ms.
    animations.step(40);
    EXPECT_GT(fade->opacity(), 0.0);
    EXPECT_LT(fade->opacity(), 1.0);
    animations.step(50);
    EXPECT_EQ(fade->opacity(), 1.0);
    // No animation step follows the release, so the guide has to vanish without a fade.
    control(QEvent::KeyRelease);
    EXPECT_FALSE(fade->isVisible());
    EXPECT_EQ(fade->opacity(), 0.0);
    EXPECT_EQ(view->grab(), hidden);
}

TEST_F(ShortcutGuideOverlay, WideWindowShowsThreeColumnsOnADarkPanel)
{
    load(buildMainViewShortcutBindings(nothingSelected()), "Main view shortcuts", {1200, 800});
    show();
    // Ends the fade, so that the pixel read below shows the panel at full opacity and not a blend
    // with what lies behind it.
    animations.step(100);

    EXPECT_EQ(view->require("workspaceShortcutsOverlayTitle")->property("text").toString(), "Main view shortcuts");
    EXPECT_EQ(view->require("workspaceShortcutsOverlayHint")->property("text").toString(),
              "Double-tap and hold Control to keep this list open");
    EXPECT_EQ(view->require("workspaceShortcutsOverlayBadge")->property("text").toString(), "Release Control to close");

    const QPointF search = at("workspaceShortcutSection:Search & Views");
    const QPointF prompt = at("workspaceShortcutSection:Prompt");
    const QPointF list = at("workspaceShortcutSection:List & Filters");
    const QPointF task = at("workspaceShortcutSection:Task");
    // The fourth section, Prompt, goes below Search & Views in the first column, while List &
    // Filters and Task take the second and third.
    EXPECT_EQ(search.x(), prompt.x());
    EXPECT_GT(prompt.y(), search.y());
    EXPECT_GT(list.x(), search.x());
    EXPECT_GT(task.x(), list.x());
    EXPECT_EQ(search.y(), list.y());

    QQuickItem* copyTarget = view->require("workspaceShortcutRow:main.openCopyTargetMenu");
    ASSERT_TRUE(copyTarget);
    EXPECT_EQ(visibleTextsIn(copyTarget), (QStringList{"Copy target", "Ctrl", "Alt", "Shift", "C"}));
    // Disabled rows are drawn at 0.46. nothingSelected() disables this one, while the new-task row
    // does not depend on a selection.
    EXPECT_DOUBLE_EQ(copyTarget->opacity(), 0.46);
    EXPECT_DOUBLE_EQ(view->require("workspaceShortcutRow:main.newTask")->opacity(), 1.0);

    // The panel keeps its dark palette on a light theme.
    QQuickItem* panel = view->require("workspaceShortcutsOverlay");
    const QImage image = view->grab();
    const QPointF inside = panel->mapToScene({panel->width() / 2, panel->height() - 6});
    EXPECT_LT(qGray(image.pixel(inside.toPoint())), 60);
    EXPECT_LE(panel->width(), 1120);
    saveScreenshot("shortcut-guide-wide.png");
}

TEST_F(ShortcutGuideOverlay, MediumWindowShowsTwoColumnsAndTheBoardMergesItsSearchChords)
{
    load(buildMainViewShortcutBindings(nothingSelected()), "Main view shortcuts", {860, 720});
    show();
    // At 860 wide the four sections share two columns: Search & Views with Task, and List &
    // Filters with Prompt.
    EXPECT_EQ(at("workspaceShortcutSection:Search & Views").x(), at("workspaceShortcutSection:Task").x());
    EXPECT_EQ(at("workspaceShortcutSection:List & Filters").x(), at("workspaceShortcutSection:Prompt").x());
    EXPECT_GT(at("workspaceShortcutSection:List & Filters").x(), at("workspaceShortcutSection:Search & Views").x());
    animations.step(100);
    saveScreenshot("shortcut-guide-medium.png");

    // The controller outlives the view, so it is told of the release before the next load;
    // otherwise the board's guide would start with Control still held.
    control(QEvent::KeyRelease);
    view.reset();
    load(buildKanbanViewShortcutBindings({}), "Kanban shortcuts", {860, 720});
    show();
    QQuickItem* searchBoard = view->require("workspaceShortcutRow:kanban.focusSearchField");
    ASSERT_TRUE(searchBoard);
    EXPECT_EQ(visibleTextsIn(searchBoard), (QStringList{"Search board", "Ctrl", "L", "Ctrl", "4"}));
    EXPECT_EQ(visibleTextsIn(view->require("workspaceShortcutRow:kanban.back")),
              (QStringList{"Back to main view", "Backspace"}));
    EXPECT_GT(at("workspaceShortcutSection:Filters & Projects").x(), at("workspaceShortcutSection:Board").x());
    animations.step(100);
    saveScreenshot("shortcut-guide-kanban.png");
}

TEST_F(ShortcutGuideOverlay, CentredRowOnAThemedSurfaceShrinksToFit)
{
    theme.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
    view = LoadedView::loadInline(R"(
import QtQuick
import Corvane.App
Item {
    id: root
    required property var theme
    property alias rowWidth: hint.width
    WorkspaceShortcutGuideRow {
        id: hint
        objectName: "hint"
        width: 400
        centered: true
        label: "Main view shortcuts"
        chords: WorkspaceShortcutGuide.doubleTapChords()
        isEnabled: true
        style: WorkspaceShortcutGuide.forThemeSurface(root.theme)
    }
}
)",
                                  {{"theme", QVariant::fromValue<QObject*>(&theme)}}, {420, 80});
    ASSERT_TRUE(view && view->root());
    EXPECT_TRUE(view->warnings().isEmpty()) << view->warnings().join("\n").toStdString();
    QQuickItem* hint = view->require("hint");
    ASSERT_TRUE(hint);
    EXPECT_EQ(visibleTextsIn(hint), (QStringList{"Main view shortcuts", "Ctrl", "Ctrl"}));
    const QColor expectedLabel = WorkspaceShortcutGuideStyle::forThemeSurface(theme.theme()).labelColor;
    int labels = 0;
    for (QQuickItem* item : hint->findChildren<QQuickItem*>()) {
        if (item->inherits("QQuickText") && item->isVisible() && item->property("text") == "Main view shortcuts") {
            EXPECT_EQ(item->property("color").value<QColor>(), expectedLabel);
            ++labels;
        }
    }
    // Without this count a row whose label was not found would pass, since the colour check sits
    // inside the loop.
    EXPECT_EQ(labels, 1);
    // The line of label and keycaps is taken to be the row's last child; a new child after it
    // would make the checks measure the wrong item.
    QQuickItem* line = hint->childItems().last();
    EXPECT_EQ(line->scale(), 1.0);
    view->root()->setProperty("rowWidth", 80);
    EXPECT_LT(line->scale(), 1.0);
    // The scaled width has to fit the 80 of the row, with half a unit left for rounding.
    EXPECT_LE(line->width() * line->scale(), 80.5);
}

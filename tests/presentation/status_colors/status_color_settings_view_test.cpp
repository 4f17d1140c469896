// The colour page offscreen, driven with the mouse and the keyboard: drags
// on the square and the hue bar preview live and write once at release,
// "Default" and "Reset all", Escape, and the layout at several widths.
#include "presentation/status_colors/status_color_settings_state.h"

#include "application/services/status_color_settings_controller.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "status_color_test_store.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cmath>

using namespace corvane;
using corvane::testing::LoadedView;
using corvane::testing::processEventsUntil;

namespace {

// The status the page selects on opening; its default accent is 0xFF167A45.
const QString done = QStringLiteral("DONE");

// Runs the page over a real controller and a preferences file in a temporary directory. Member
// order matters: later members are built from earlier ones, and destruction runs backwards, so the
// view goes before the state and theme it was given as pointers.
class StatusColorSettingsView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stored palette is read by a coroutine, so the event loop has to run until the
        // controller has finished restoring. A test that went on earlier could drag before the
        // stored colours had arrived.
        ASSERT_TRUE(processEventsUntil([&] { return controller.isRestored(); }));
        theme.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);
        state.open();
        load(QSize(1200, 900));
    }

    // Shows the page in a new window of the given size, over the same state and theme. A test may
    // call it again, after which item pointers taken from the former view are dead.
    void load(QSize size)
    {
        // The old view has to go first: a plain assignment would destroy it only after the new one
        // had loaded, leaving two pages on one state for a while.
        view.reset();
        view = LoadedView::load(corvane::testing::appViewUrl(QStringLiteral("presentation/status_colors/StatusColorSettingsScreen.qml")),
                                {{QStringLiteral("settings"), QVariant::fromValue(&state)},
                                 {QStringLiteral("theme"), QVariant::fromValue(&theme)}},
                                size);
    }

    // A point of the item, as fractions of its size, in window coordinates.
    QPoint at(const QString& name, double fx, double fy) const
    {
        // Fractions below 0 or above 1 give points outside the item, which the drags past an edge
        // use. The result is rounded to whole pixels, so it can lie up to half a pixel from the
        // exact fraction.
        QQuickItem* item = view->require(name);
        return item->mapToScene(QPointF(fx * item->width(), fy * item->height())).toPoint();
    }
    QString textOf(const QString& name) const { return view->require(name)->property("text").toString(); }
    // Reads the controller's palette, not the file, so it also shows a preview that has not been
    // written yet.
    quint32 doneColor() const { return controller.palette().accentHexOf(done); }
    // Runs what is already queued, so that a write started by a release or a click reaches the
    // recording store before its writes are counted.
    void settle() { QCoreApplication::processEvents(); }

    QTemporaryDir dir;
    PreferencesStore preferences{dir.filePath(QStringLiteral("preferences.json"))};
    corvane::testing::RecordingStatusColorStore store{preferences};
    StatusColorSettingsController controller{store};
    StatusColorSettingsState state{&controller};
    AppThemeState theme;
    std::unique_ptr<LoadedView> view;
};

}  // namespace

// The temporary directory holds no preferences yet, so the page shows the defaults. The pill drops
// the alpha: 0xFF167A45 reads as #167A45.
TEST_F(StatusColorSettingsView, OpensOnDoneWithNothingToReset)
{
    EXPECT_EQ(textOf(QStringLiteral("statusColorTitle")), QStringLiteral("Change status colors"));
    EXPECT_EQ(textOf(QStringLiteral("statusColorInspectorTitle")), QStringLiteral("Done"));
    EXPECT_EQ(textOf(QStringLiteral("statusColorInspectorDescription")),
              QStringLiteral("Choose whatever color feels complete in your workflow."));
    EXPECT_EQ(textOf(QStringLiteral("statusColorHexPill")), QStringLiteral("#167A45"));
    EXPECT_EQ(textOf(QStringLiteral("statusColorUsagePill")), QStringLiteral("Default"));
    EXPECT_FALSE(view->require(QStringLiteral("statusColorDefault"))->isVisible());
    EXPECT_FALSE(view->require(QStringLiteral("statusColorResetAll"))->isEnabled());
    EXPECT_TRUE(view->require(QStringLiteral("status-color-chip-DONE"))->property("selected").toBool());
    EXPECT_TRUE(view->require(QStringLiteral("status-color-settings-screen"))->hasActiveFocus());
    // QML warnings collected while loading fail the test, and are printed one per line.
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

// A preview changes the controller's palette at once but leaves the store alone; the release then
// writes the final colour, not one of the steps in between.
TEST_F(StatusColorSettingsView, DragAcrossTheSquarePreviewsLiveAndWritesOnceAtRelease)
{
    const QString square = QStringLiteral("status-color-spectrum");
    // The press alone already picks a colour, before any move: the left edge is saturation 0 and
    // the top edge value 1.
    QTest::mousePress(&view->window(), Qt::LeftButton, {}, at(square, 0, 0));
    EXPECT_EQ(doneColor(), 0xFFFFFFFFu);  // top-left: white
    QQuickItem* area = view->require(square);
    for (int step = 1; step <= 9; ++step) {
        const double t = step / 10.0;
        const QPoint point = at(square, t, t);
        QTest::mouseMove(&view->window(), point);
        // White carries no hue: the rest of the drag is in hue 0.
        const QPointF local = area->mapFromScene(point);
        // Saturation grows to the right and value falls downwards, so the middle is 0.5 and 0.5.
        // The expectation starts from the rounded pixel instead of t, because the ARGB values must
        // match exactly.
        const HsvColor expected{0, local.x() / area->width(), 1 - local.y() / area->height(), 1};
        EXPECT_EQ(doneColor(), expected.toArgb()) << step;
    }
    // Past the corner the colour stays at the edge values.
    QTest::mouseMove(&view->window(), at(square, 1.2, 1.3));
    // The point (1.2, 1.3) clamps to saturation 1 and value 0, which is black.
    EXPECT_EQ(doneColor(), 0xFF000000u);
    // Without this pass of the event loop, a write that was merely queued would go unnoticed by
    // the next check.
    settle();
    EXPECT_TRUE(store.writes.empty());

    QTest::mouseRelease(&view->window(), Qt::LeftButton, {}, at(square, 1.2, 1.3));
    settle();
    // An assertion that ends the test, since front() on an empty vector is undefined.
    ASSERT_EQ(store.writes.size(), 1u);
    EXPECT_EQ(store.writes.front().accentHexOf(done), 0xFF000000u);
    EXPECT_EQ(textOf(QStringLiteral("statusColorHexPill")), QStringLiteral("#000000"));
}

// The bar covers the whole hue circle, so its two ends are the same red. Picking a hue has to
// leave saturation and value as they were.
TEST_F(StatusColorSettingsView, HueBarEndsBothGiveRedAndEachPressWritesOnce)
{
    const QString bar = QStringLiteral("status-color-hue-slider");
    const HsvColor before = HsvColor::fromArgb(doneColor());
    struct Case {
        double fx;
        double hue;
    };
    size_t writes = 0;
    // The last pixel of the bar is a hair short of its end: red again.
    for (const Case c : {Case{1.0, 0}, Case{0.5, 180}, Case{0.0, 0}}) {
        // The point at fraction 1.0 lies on the far border, just outside the item, so that case
        // steps one pixel back to hit the bar.
        const QPoint point = at(bar, c.fx, 0.5) - QPoint(c.fx == 1.0 ? 1 : 0, 0);
        QTest::mouseClick(&view->window(), Qt::LeftButton, {}, point);
        settle();
        // The counter rises inside the check: every click has to add exactly one write.
        ASSERT_EQ(store.writes.size(), ++writes) << c.fx;
        const HsvColor after = HsvColor::fromArgb(doneColor());
        // Hue is compared around the circle: 359.2 against 0 differs by 359.2 one way but 0.8 the
        // other, and the smaller distance counts.
        const double distance = std::fabs(after.hue - c.hue);
        EXPECT_LT(std::min(distance, 360 - distance), 1.5) << c.fx << " gave " << after.hue;
        // Saturation and value are read back from 8-bit channels, hence the small tolerance.
        EXPECT_NEAR(after.saturation, before.saturation, 0.01);
        EXPECT_NEAR(after.value, before.value, 0.01);
    }
    // A drag that leaves the bar on the right clamps to its end.
    QTest::mousePress(&view->window(), Qt::LeftButton, {}, at(bar, 0.4, 0.5));
    QTest::mouseMove(&view->window(), at(bar, 0.7, 0.5));
    // The point is also far below the bar; leaving it vertically does not end the drag.
    QTest::mouseMove(&view->window(), at(bar, 1.3, 3));
    QTest::mouseRelease(&view->window(), Qt::LeftButton, {}, at(bar, 1.3, 3));
    settle();
    // Press, two moves and release make a single write together.
    ASSERT_EQ(store.writes.size(), writes + 1);
    // Clamped to the very end, the colour is pure red and reads back as hue 0, so no distance
    // around the circle is needed here.
    EXPECT_NEAR(HsvColor::fromArgb(doneColor()).hue, 0, 1e-9);
}

// Both ways back to the defaults are followed through one page, counting writes along the way. The
// button pointers are held throughout, so the buttons have to change their properties rather than
// be created anew.
TEST_F(StatusColorSettingsView, DefaultAndResetAllAppearWhileThereIsSomethingToReset)
{
    QQuickItem* defaultButton = view->require(QStringLiteral("statusColorDefault"));
    QQuickItem* resetAll = view->require(QStringLiteral("statusColorResetAll"));
    QTest::mouseClick(&view->window(), Qt::LeftButton, {}, at(QStringLiteral("status-color-spectrum"), 0.8, 0.3));
    // Guards the rest: if the click had hit the default colour, there would be nothing to reset.
    ASSERT_NE(doneColor(), 0xFF167A45u);
    EXPECT_TRUE(defaultButton->isVisible());
    EXPECT_TRUE(resetAll->isEnabled());
    EXPECT_EQ(textOf(QStringLiteral("statusColorUsagePill")), QStringLiteral("Custom"));
    QQuickItem* chip = view->require(QStringLiteral("status-color-chip-DONE"));
    EXPECT_EQ(corvane::testing::visibleTextsIn(chip).last(), QStringLiteral("Custom"));

    view->click(defaultButton);
    settle();
    EXPECT_EQ(doneColor(), 0xFF167A45u);
    EXPECT_FALSE(defaultButton->isVisible());
    EXPECT_FALSE(resetAll->isEnabled());
    // One write for the click on the square and one for "Default", which stores the default
    // palette too.
    EXPECT_EQ(store.writes.size(), 2u);
    EXPECT_TRUE(store.writes.back().isDefault());

    // Another status, chosen by its chip, then "Reset all".
    view->click(view->require(QStringLiteral("status-color-chip-OPEN")));
    EXPECT_EQ(textOf(QStringLiteral("statusColorInspectorTitle")), QStringLiteral("Open"));
    // The third write; "Reset all" below makes the fourth.
    QTest::mouseClick(&view->window(), Qt::LeftButton, {}, at(QStringLiteral("status-color-hue-slider"), 0.1, 0.5));
    EXPECT_TRUE(resetAll->isEnabled());
    view->click(resetAll);
    settle();
    EXPECT_TRUE(controller.palette().isDefault());
    EXPECT_FALSE(resetAll->isEnabled());
    EXPECT_EQ(store.writes.size(), 4u);
    // Disabled: a click does nothing.
    view->click(resetAll);
    settle();
    EXPECT_EQ(store.writes.size(), 4u);
}

// The page takes the focus on loading, so the key reaches it without a click first.
TEST_F(StatusColorSettingsView, EscapeClosesThePage)
{
    QTest::keyClick(&view->window(), Qt::Key_Escape);
    EXPECT_FALSE(state.shown());
}

// Both layouts are checked by position, on either side of the width where the inspector moves
// below the picker.
TEST_F(StatusColorSettingsView, PickerStandsBesideTheInspectorOnlyOnAWideWorkbench)
{
    struct Case {
        int windowWidth;
        bool beside;
        double pickerWidth;
    };
    // The page keeps 16 pixels each side and the workbench 20 inside.
    for (const Case c : {Case{700, false, 360}, Case{800, true, 360}, Case{372, false, 300}}) {
        // The margins take 2 * 16 + 2 * 20 = 72 pixels. A 700 window leaves 628, which stacks the
        // two; 800 leaves 728, enough to stand side by side; 372 leaves 300, so the picker shrinks
        // below its usual 360.
        load(QSize(c.windowWidth, 900));
        QQuickItem* picker = view->require(QStringLiteral("statusColorPicker"));
        QQuickItem* inspector = view->require(QStringLiteral("statusColorInspector"));
        EXPECT_EQ(picker->width(), c.pickerWidth) << c.windowWidth;
        // The spectrum stays square: its height follows the picker's width, even when that
        // shrinks.
        EXPECT_EQ(view->require(QStringLiteral("status-color-spectrum"))->height(), c.pickerWidth);
        if (c.beside) {
            EXPECT_EQ(inspector->y(), picker->y()) << c.windowWidth;
            // The gap is 18 pixels in both layouts: here the inspector starts at 360 + 18 = 378.
            EXPECT_EQ(inspector->x(), picker->width() + 18) << c.windowWidth;
            EXPECT_GE(inspector->height(), picker->height());
        } else {
            EXPECT_EQ(inspector->x(), 0) << c.windowWidth;
            EXPECT_EQ(inspector->y(), picker->height() + 18) << c.windowWidth;
        }
    }
}

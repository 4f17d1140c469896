#include "presentation/widgets/app_surface_painter.h"
#include "presentation/widgets/continuous_corners.h"
#include "presentation/widgets/header_icon_painter.h"
#include "presentation/widgets/match_highlighted_text_item.h"
#include "presentation/widgets/wrapped_row_layout.h"
#include "app/qml_modules.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>

using namespace corvane;

namespace {

// Loads a QML snippet offscreen in a window and exposes its items by objectName.
class ViewFixture : public ::testing::Test {
protected:
    void load(const QByteArray& qml)
    {
        view_ = std::make_unique<QQuickView>();
        addAppQmlModule(*view_->engine());
        view_->setColor(Qt::white);
        QQmlComponent component(view_->engine());
        component.setData("import QtQuick\nimport Corvane.App\n" + qml, QUrl());
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root_ = qobject_cast<QQuickItem*>(component.create());
        ASSERT_NE(root_, nullptr);
        root_->setParentItem(view_->contentItem());
        view_->resize(int(root_->width()), int(root_->height()));
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    }

    template<typename T>
    T* item(const char* name)
    {
        return root_->findChild<T*>(QString::fromLatin1(name));
    }

    QImage grab() { return view_->grabWindow(); }

    void TearDown() override
    {
        delete root_;
        view_.reset();
    }

    std::unique_ptr<QQuickView> view_;
    QQuickItem* root_ = nullptr;
};

bool near(QRgb a, QRgb b, int tolerance = 6)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace

TEST(ContinuousCorners, CornerIsASuperellipseNotACircularArc)
{
    const QRectF rect(0, 0, 200, 100);
    const double r = 20;
    const QPainterPath continuous = continuousCornerPath(rect, r);
    QPainterPath circular;
    circular.addRoundedRect(rect, r, r);
    // Along the diagonal a circular corner's edge is 0.293 r in; the
    // continuous corner bulges further out toward the corner.
    const QPointF probe(0.27 * r, 0.27 * r);
    EXPECT_TRUE(continuous.contains(probe));
    EXPECT_FALSE(circular.contains(probe));
    EXPECT_TRUE(continuous.contains(rect.center()));
    // A radius too large for the box is limited to half its short side.
    EXPECT_EQ(continuousCornerPath(QRectF(0, 0, 40, 20), 100).boundingRect(), QRectF(0, 0, 40, 20));
}

// A square's shadow: the blur runs the same way across and down, centred on
// the edge, and fades to nothing within its margin.
TEST(ContinuousCorners, SoftShadowOfASquareBlursEvenlyAroundIt)
{
    QPainterPath square;
    square.addRect(QRectF(0, 0, 40, 40));
    for (const double dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        QPointF topLeft;
        const QImage shadow = softShadowImage(square, Qt::black, 12, dpr, &topLeft);
        ASSERT_EQ(shadow.width(), shadow.height());
        const int n = shadow.width();
        auto alpha = [&](int x, int y) { return qAlpha(shadow.pixel(x, y)); };
        int worstTranspose = 0;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                ASSERT_EQ(alpha(x, y), alpha(n - 1 - x, y)) << x << "," << y;
                ASSERT_EQ(alpha(x, y), alpha(x, n - 1 - y)) << x << "," << y;
                worstTranspose = std::max(worstTranspose, std::abs(alpha(x, y) - alpha(y, x)));
            }
        }
        // Only rounding differs between blurring across first or down first.
        EXPECT_LE(worstTranspose, 3);
        EXPECT_EQ(alpha(n / 2, n / 2), 255);
        EXPECT_EQ(alpha(0, 0), 0);
        EXPECT_EQ(alpha(0, n / 2), 0);
        // Across the middle it rises steadily, half way at the square's edge.
        for (int x = 1; x <= n / 2; ++x) {
            ASSERT_GE(alpha(x, n / 2), alpha(x - 1, n / 2)) << x;
        }
        const int edge = int(std::lround(-topLeft.x() * dpr));
        EXPECT_NEAR(alpha(edge, n / 2), 128, 20);
    }
}

TEST_F(ViewFixture, SurfacePaintsFillHairlineBorderAndRoundCorners)
{
    load(R"(Item { width: 200; height: 120
        AppSurfacePainter { objectName: "surface"; anchors.fill: parent; inset: 20; radius: 18
            color: "#ff2050c0"; borderColor: "#ff000000"; borderWidth: 0 } })");
    auto* surface = item<AppSurfacePainter>("surface");
    ASSERT_NE(surface, nullptr);
    EXPECT_DOUBLE_EQ(surface->effectiveBorderWidth(), 1.0 / view_->effectiveDevicePixelRatio());
    const QImage image = grab();
    EXPECT_TRUE(near(image.pixel(100, 60), qRgb(0x20, 0x50, 0xc0)));  // fill
    EXPECT_TRUE(near(image.pixel(5, 5), qRgb(255, 255, 255)));        // outside the inset
    EXPECT_TRUE(near(image.pixel(22, 22), qRgb(255, 255, 255), 30));  // the rounded corner
    EXPECT_LT(qGray(image.pixel(100, 20)), 60);                       // the hairline on the top edge
    EXPECT_TRUE(near(image.pixel(100, 22), qRgb(0x20, 0x50, 0xc0)));  // one pixel, not two
}

// The scene graph shows a large surface from a small patch, stretched; it
// must look exactly like the whole surface painted at its size.
TEST_F(ViewFixture, SurfaceShownFromAPatchLooksLikeTheWholeSurfacePainted)
{
    struct Case {
        const char* name;
        const char* properties;
        bool patch;
        const char* backdrop = "#ffffff";  // what lies under the surface
    };
    const Case cases[] = {
        {"panel with a hairline", "inset: 0; radius: 16; color: \"#d9202830\"; borderColor: \"#ff8090a0\"", true},
        {"translucent panel over a coloured backdrop",
         "inset: 24; radius: 18; color: \"#b3f4f0fa\"; borderColor: \"#ff8090a0\"; borderWidth: 1; "
         "shadowColor: \"#14000000\"; shadowBlur: 18; shadowOffsetY: 6",
         true, "#3a7d44"},
        {"card with a shadow",
         "inset: 30; radius: 12; color: \"#ffffffff\"; borderColor: \"#30000000\"; borderWidth: 1.5; "
         "shadowColor: \"#60000000\"; shadowBlur: 14; shadowOffsetY: 5",
         true, "#c02040"},
        {"gradient, painted whole",
         "inset: 8; radius: 20; gradientStart: \"#ff336699\"; gradientEnd: \"#ff993366\"; shadowColor: "
         "\"#40000000\"; shadowBlur: 4",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QByteArray("Item { width: 460; height: 330\n Rectangle { anchors.fill: parent; color: \"") + c.backdrop +
             "\" }\n AppSurfacePainter { objectName: \"surface\"; anchors.fill: parent; " + c.properties + " } }");
        auto* surface = item<AppSurfacePainter>("surface");
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->drawnAsPatch(), c.patch);
        const QImage shown = grab().convertToFormat(QImage::Format_RGB32);
        QImage painted(shown.size(), QImage::Format_RGB32);
        painted.fill(QColor(QString::fromLatin1(c.backdrop)));
        {
            QPainter painter(&painted);
            painter.drawImage(0, 0, surface->paintedImage(view_->effectiveDevicePixelRatio()));
        }
        int different = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                different += near(shown.pixel(x, y), painted.pixel(x, y), 2) ? 0 : 1;
            }
        }
        EXPECT_EQ(different, 0);
        delete root_;
        root_ = nullptr;
    }
}

TEST_F(ViewFixture, HighlightedTextElidesReportsOverflowAndPaintsHighlights)
{
    load(R"(Item { width: 420; height: 160
        MatchHighlightedText { objectName: "cut"; width: 160; maxLines: 1; fontSize: 14; color: "black"
            text: "Storage migration keeps every prompt safe across restarts"
            highlights: [{ start: 0, end: 7, active: true }] }
        MatchHighlightedText { objectName: "fits"; y: 60; width: 400; maxLines: 1; fontSize: 14; color: "black"
            text: "Short title"; highlights: [{ start: 6, end: 11 }] }
        MatchHighlightedText { objectName: "wraps"; y: 90; width: 160; fontSize: 14; color: "black"
            text: "Storage migration keeps every prompt safe across restarts" } })");
    auto* cut = item<MatchHighlightedTextItem>("cut");
    auto* fits = item<MatchHighlightedTextItem>("fits");
    auto* wraps = item<MatchHighlightedTextItem>("wraps");
    ASSERT_TRUE(cut && fits && wraps);
    EXPECT_TRUE(cut->overflowed());
    EXPECT_TRUE(cut->displayedText().endsWith(QStringLiteral("...")));
    EXPECT_EQ(cut->lineCount(), 1);
    EXPECT_FALSE(fits->overflowed());
    EXPECT_EQ(fits->displayedText(), QStringLiteral("Short title"));
    EXPECT_GT(wraps->lineCount(), 1);
    EXPECT_FALSE(wraps->overflowed());
    EXPECT_GT(wraps->implicitHeight(), cut->implicitHeight());

    // The active highlight's colour (0xD7FFD24D over white) lies behind "Storage".
    const QImage image = grab();
    const QColor expected = QColor::fromRgba(0xD7FFD24D);
    const double a = expected.alphaF();
    const QRgb blended = qRgb(int(255 * (1 - a) + expected.red() * a), int(255 * (1 - a) + expected.green() * a),
                              int(255 * (1 - a) + expected.blue() * a));
    int highlightPixels = 0;
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < int(cut->height()); ++y) {
            highlightPixels += near(image.pixel(x, y), blended, 4) ? 1 : 0;
        }
    }
    EXPECT_GT(highlightPixels, 50);
    // Markup in user text stays text.
    fits->setText(QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(fits->displayedText(), QStringLiteral("<b>bold</b>"));
}

// A delegate re-bound to another row changes text, highlights and width one
// after another; what it shows after the next frame equals an item made with
// the final values, and "no highlights" may come as undefined.
TEST_F(ViewFixture, HighlightedTextRebindingEqualsAFreshItem)
{
    load(R"(Item { id: root; width: 420; height: 200
        property string title: "Short title"
        property real titleWidth: 400
        property bool matched: true
        MatchHighlightedText { objectName: "rebound"; width: root.titleWidth; wrapWhenMatchIsCut: true
            fontSize: 14; color: "black"; text: root.title
            highlights: root.matched ? [{ start: 0, end: 5, active: true }] : undefined }
        MatchHighlightedText { objectName: "fresh"; y: 100; width: 160; wrapWhenMatchIsCut: true
            fontSize: 14; color: "black"
            text: "Storage migration keeps every prompt safe across restarts" } })");
    auto* rebound = item<MatchHighlightedTextItem>("rebound");
    auto* fresh = item<MatchHighlightedTextItem>("fresh");
    ASSERT_TRUE(rebound && fresh);
    EXPECT_EQ(rebound->highlights().size(), 1);
    const double shortHeight = rebound->implicitHeight();

    root_->setProperty("title", QStringLiteral("Storage migration keeps every prompt safe across restarts"));
    root_->setProperty("matched", false);
    root_->setProperty("titleWidth", 160.0);
    grab();
    // The size follows with the frame, without any result read first.
    EXPECT_EQ(rebound->implicitHeight(), fresh->implicitHeight());
    EXPECT_EQ(rebound->implicitWidth(), fresh->implicitWidth());
    EXPECT_TRUE(rebound->highlights().isEmpty());
    EXPECT_EQ(rebound->displayedText(), fresh->displayedText());
    EXPECT_TRUE(rebound->displayedText().endsWith(QStringLiteral("...")));
    EXPECT_TRUE(rebound->overflowed());
    EXPECT_FALSE(rebound->cutsMatch());

    // A match past the cut wraps the title; read at once, before any frame.
    root_->setProperty("matched", true);
    rebound->setHighlights({{TextRange{40, 47}, true, false}});
    EXPECT_TRUE(rebound->cutsMatch());
    EXPECT_GT(rebound->lineCount(), 1);
    grab();
    EXPECT_GT(rebound->implicitHeight(), shortHeight);
}

TEST_F(ViewFixture, HeaderIconGeometryAtTwentyEightPixels)
{
    load(R"(Item { width: 80; height: 80
        HeaderIconPainter { objectName: "icon"; x: 0; y: 0; width: 80; height: 80; margin: 26; tileSize: 28
            gradientStart: "#ff0b5fff"; gradientEnd: "#ff5b9dff"; glow: "#220b5fff" } })");
    auto* icon = item<HeaderIconPainter>("icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_NEAR(icon->cornerRadius(), 10.08, 1e-9);
    EXPECT_NEAR(icon->shadowOffset(), 5.04, 1e-9);
    EXPECT_NEAR(icon->shadowBlur(), 14.56, 1e-9);
    const QImage image = grab();
    // The tile's centre shows the bright chevron over the blue tile.
    EXPECT_GT(qBlue(image.pixel(26 + 4, 26 + 24)), 200);      // lower-left tile area: blue gradient
    EXPECT_GT(qGray(image.pixel(26 + 13, 26 + 13)), 200);     // the chevron stroke
    // Switching the theme changes the tile, not the glyph.
    icon->setProperty("gradientStart", QColor(0xC7, 0x5C, 0x79));
    icon->setProperty("gradientEnd", QColor(0xD4, 0x73, 0x8C));
    const QImage rose = grab();
    EXPECT_GT(qRed(rose.pixel(26 + 4, 26 + 24)), 150);
    EXPECT_GT(qGray(rose.pixel(26 + 13, 26 + 13)), 200);
}

TEST_F(ViewFixture, SurfaceThroughItsViewFillsWithoutAGradientAndKeepsItsShadowOutside)
{
    load(R"(Item { width: 200; height: 140
        AppSurface { objectName: "surface"; x: 40; y: 30; width: 120; height: 70; radius: 14
            color: "#80ffffff"; shadowColor: "#ff000000"; shadowBlur: 12; shadowOffsetY: 6 } })");
    const QImage image = grab();
    // A translucent white panel over white stays white: no shadow shows through it.
    EXPECT_TRUE(near(image.pixel(100, 65), qRgb(255, 255, 255), 2));
    // Below the panel the shadow darkens the background.
    EXPECT_LT(qGray(image.pixel(100, 104)), 220);
}

TEST(WrappedRows, RowsKeepReadingOrderAndAlignAsAWhole)
{
    using A = WrappedRowAlignment;
    const std::vector<QSizeF> five{{100, 30}, {120, 40}, {80, 30}, {200, 30}, {90, 20}};
    struct Case {
        const char* name;
        std::vector<QSizeF> sizes;
        double width;
        A alignment;
        std::vector<QPointF> positions;
        double height;
    };
    const std::vector<Case> cases{
        // 100+8+120+8+80 = 316 fits, +8+200 does not; 200+8+90 fits.
        {"right", five, 320, A::right, {{4, 0}, {112, 0}, {240, 0}, {22, 48}, {230, 48}}, 78},
        {"left", five, 320, A::left, {{0, 0}, {108, 0}, {236, 0}, {0, 48}, {208, 48}}, 78},
        {"centre", five, 320, A::center, {{2, 0}, {110, 0}, {238, 0}, {11, 48}, {219, 48}}, 78},
        {"one row", five, 700, A::right, {{78, 0}, {186, 0}, {314, 0}, {402, 0}, {610, 0}}, 40},
        // Exactly the width fits; a box wider than the width stands alone.
        {"exact", {{100, 10}, {100, 10}}, 208, A::right, {{0, 0}, {108, 0}}, 10},
        {"too wide", {{50, 10}, {300, 10}, {50, 10}}, 200, A::right, {{150, 0}, {0, 18}, {150, 36}}, 46},
        {"empty", {}, 200, A::right, {}, 0},
    };
    for (const Case& c : cases) {
        const WrappedRows rows = wrapRows(c.sizes, c.width, 8, 8, c.alignment);
        ASSERT_EQ(rows.positions.size(), c.positions.size()) << c.name;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_NEAR(rows.positions[i].x(), c.positions[i].x(), 1e-9) << c.name << " box " << i;
            EXPECT_NEAR(rows.positions[i].y(), c.positions[i].y(), 1e-9) << c.name << " box " << i;
        }
        EXPECT_NEAR(rows.height, c.height, 1e-9) << c.name;
    }
}

TEST_F(ViewFixture, WrappedRowLayoutFollowsItsChildrenAndWidth)
{
    load(R"(Item { width: 400; height: 200
        WrappedRowLayout { objectName: "rows"; width: 320; spacing: 8; rowSpacing: 8; alignment: Qt.AlignRight
            Rectangle { objectName: "a"; width: 100; height: 30 }
            Rectangle { objectName: "b"; width: 120; height: 40 }
            Rectangle { objectName: "c"; width: 80; height: 30 }
            Rectangle { objectName: "d"; width: 200; height: 30 } } })");
    auto* rows = item<QQuickItem>("rows");
    ASSERT_NE(rows, nullptr);
    grab();
    EXPECT_EQ(item<QQuickItem>("a")->position(), QPointF(4, 0));
    EXPECT_EQ(item<QQuickItem>("d")->position(), QPointF(120, 48));
    EXPECT_EQ(rows->implicitHeight(), 78);
    // A hidden child leaves no gap; a wider layout takes everything on one row.
    item<QQuickItem>("b")->setVisible(false);
    rows->setWidth(500);
    grab();  // polishes
    EXPECT_EQ(item<QQuickItem>("d")->position(), QPointF(300, 0));
    EXPECT_EQ(item<QQuickItem>("a")->position(), QPointF(104, 0));
    EXPECT_EQ(rows->implicitHeight(), 30);
    // A child that grows moves the rows again.
    item<QQuickItem>("c")->setWidth(300);
    grab();
    EXPECT_EQ(item<QQuickItem>("c")->position(), QPointF(200, 0));
    EXPECT_EQ(item<QQuickItem>("a")->position(), QPointF(92, 0));
    EXPECT_EQ(item<QQuickItem>("d")->position(), QPointF(300, 38));
}

TEST_F(ViewFixture, SurfaceRedrawnInANewShapeOrColourStaysWhereItsItemIs)
{
    // Far from the window's origin, where a part drawn without the item's
    // transform would land.
    load(R"(Item { width: 400; height: 420
        AppSurface { objectName: "surface"; x: 60; y: 220; width: 262; height: 150; radius: 14; color: "#ff3050c0"
            hasBorder: true; borderWidth: 1; borderColor: "#ff102080"; shadowColor: "#20000000"; shadowBlur: 10
            shadowOffsetY: 3 } })");
    auto* surface = item<QQuickItem>("surface");
    ASSERT_NE(surface, nullptr);
    const auto check = [&](const char* step, QColor fill) {
        const QImage image = grab();
        const double middle = surface->y() + surface->height() / 2;
        EXPECT_TRUE(near(image.pixel(190, int(middle)), fill.rgb())) << step;
        // Nothing of it near the origin.
        for (const QPoint at : {QPoint(70, 10), QPoint(130, 30), QPoint(190, 60), QPoint(250, 100)}) {
            EXPECT_TRUE(near(image.pixel(at), qRgb(255, 255, 255), 2)) << step << " at " << at.x() << "," << at.y();
        }
    };
    check("as a patch", QColor("#3050c0"));
    surface->setHeight(36);  // too short for a patch: painted whole
    check("whole", QColor("#3050c0"));
    surface->setProperty("color", QColor("#c05030"));
    check("whole, recoloured", QColor("#c05030"));
    surface->setHeight(150);  // a patch again
    check("a patch again", QColor("#c05030"));
}

// A surface paints its shadow once for its shape and copies it into later
// paints (a hover animates the fill, repainting it on every frame): each
// paint must give exactly the pixels of painting everything in place, at
// either pixel ratio, as the fill, the border and the shadow change.
TEST(SurfacePainting, RepaintsFromItsKeptShadowEqualPaintingInPlace)
{
    const auto inPlace = [](const AppSurfacePainter& s, double dpr) {
        const QSizeF size = s.size();
        QImage image(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(dpr, dpr);
        painter.setRenderHint(QPainter::Antialiasing);
        const double inset = s.property("inset").toDouble();
        const double radius = s.property("radius").toDouble();
        const QRectF rect = QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset);
        const QPainterPath path = continuousCornerPath(rect, radius);
        QPointF topLeft;
        const QImage shadow = softShadowImage(path.translated(0, s.property("shadowOffsetY").toDouble()),
                                              s.property("shadowColor").value<QColor>(),
                                              s.property("shadowBlur").toDouble(), dpr, &topLeft);
        painter.save();
        QPainterPath outside;
        outside.addRect(QRectF(QPointF(0, 0), size));
        painter.setClipPath(outside.subtracted(path));
        painter.drawImage(topLeft, shadow);
        painter.restore();
        painter.fillPath(path, s.property("color").value<QColor>());
        const double width = s.property("borderWidth").toDouble() > 0 ? s.property("borderWidth").toDouble() : 1.0 / dpr;
        const QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
        painter.strokePath(continuousCornerPath(inner, radius - width / 2),
                           QPen(s.property("borderColor").value<QColor>(), width));
        return image;
    };
    struct Step {
        const char* property;
        QVariant value;
    };
    const Step steps[] = {
        {"color", QColor("#fff4f7ff")},       {"color", QColor("#ffe8f0ff")},
        {"borderColor", QColor("#ff2050c0")}, {"color", QColor("#ffdde8ff")},
        {"shadowColor", QColor("#1a2050c0")}, {"color", QColor("#ffffffff")},
        {"borderWidth", 0.0},                 {"color", QColor("#ffe0e8f0")},
    };
    for (const double dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        // A tile's card: too short for a patch, so the texture holds it whole.
        AppSurfacePainter surface;
        surface.setSize(QSizeF(308, 109.5));
        for (const auto& [name, value] : std::initializer_list<std::pair<const char*, QVariant>>{
                 {"inset", 19.0},
                 {"radius", 14.0},
                 {"color", QColor("#ffffffff")},
                 {"borderColor", QColor("#ffd9dee5")},
                 {"borderWidth", 1.0},
                 {"shadowColor", QColor("#0d0e1628")},
                 {"shadowBlur", 10.0},
                 {"shadowOffsetY", 3.0}}) {
            surface.setProperty(name, value);
        }
        EXPECT_TRUE(surface.paintedImage(dpr) == inPlace(surface, dpr)) << "first paint";
        for (const Step& step : steps) {
            surface.setProperty(step.property, step.value);
            EXPECT_TRUE(surface.paintedImage(dpr) == inPlace(surface, dpr))
                << step.property << " " << step.value.toString().toStdString();
        }
    }
}

// Surfaces of one look share one texture in their window (patches whatever
// their size, images painted whole at one size); a change to any part of one
// surface's look gives it its own texture and leaves the other as it was, and
// a look no surface shows any more lets its texture go.
TEST_F(ViewFixture, SurfacesOfOneLookShareATextureThatARestyleOfOneLeavesAlone)
{
    struct Case {
        const char* name;
        const char* look;  // both surfaces
        bool sameSize;     // painted whole: only one size shares
        const char* property;
        QVariant value;
    };
    const char* const patchLook = "inset: 20; radius: 14; color: \"#ff3050c0\"; borderColor: \"#ff102080\"; "
                                  "borderWidth: 1; shadowColor: \"#40000000\"; shadowBlur: 10; shadowOffsetY: 3";
    const char* const gradientLook = "inset: 12; radius: 18; gradientStart: \"#ff336699\"; "
                                     "gradientEnd: \"#ff993366\"; shadowColor: \"#40000000\"; shadowBlur: 4";
    const Case cases[] = {
        {"colour", patchLook, false, "color", QColor("#ff30c050")},
        {"border colour", patchLook, false, "borderColor", QColor("#ffc01020")},
        {"border width", patchLook, false, "borderWidth", 3.0},
        {"shadow colour", patchLook, false, "shadowColor", QColor("#c0000000")},
        // A patch's size follows these; an image painted whole keeps the item's.
        {"radius", gradientLook, true, "radius", 6.0},
        {"shadow blur", gradientLook, true, "shadowBlur", 9.0},
        {"shadow offset", gradientLook, true, "shadowOffsetY", 5.0},
        {"inset", gradientLook, true, "inset", 20.0},
        {"gradient end", gradientLook, true, "gradientEnd", QColor("#ff669933")},
        {"gradient start", gradientLook, true, "gradientStart", QColor("#ffcc3300")},
        {"size, painted whole", gradientLook, true, "height", 120.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QByteArray("Item { width: 480; height: 180\n AppSurfacePainter { objectName: \"a\"; width: 220; "
                        "height: 170; ") +
             c.look + " }\n AppSurfacePainter { objectName: \"b\"; x: 240; width: " + (c.sameSize ? "220" : "190") +
             "; height: 170; " + c.look + " } }");
        auto* a = item<AppSurfacePainter>("a");
        auto* b = item<AppSurfacePainter>("b");
        ASSERT_TRUE(a && b);
        const auto looksAsPainted = [&](const QImage& shown, AppSurfacePainter* surface) {
            QImage painted(surface->size().toSize(), QImage::Format_RGB32);
            painted.fill(Qt::white);
            {
                QPainter painter(&painted);
                painter.drawImage(0, 0, surface->paintedImage(1.0));
            }
            int different = 0;
            for (int y = 0; y < painted.height(); ++y) {
                for (int x = 0; x < painted.width(); ++x) {
                    different += near(shown.pixel(int(surface->x()) + x, y), painted.pixel(x, y), 2) ? 0 : 1;
                }
            }
            return different;
        };
        const QVariant before = b->property(c.property);
        grab();
        EXPECT_EQ(AppSurfacePainter::textureStats(view_.get()).textures, 1);

        b->setProperty(c.property, c.value);
        const QImage shown = grab().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(AppSurfacePainter::textureStats(view_.get()).textures, 2);
        EXPECT_EQ(looksAsPainted(shown, a), 0);
        EXPECT_EQ(looksAsPainted(shown, b), 0);

        b->setProperty(c.property, before);
        grab();
        EXPECT_EQ(AppSurfacePainter::textureStats(view_.get()).textures, 1);
        delete root_;
        root_ = nullptr;
        grab();
        EXPECT_EQ(AppSurfacePainter::textureStats(view_.get()).textures, 0);
        EXPECT_EQ(AppSurfacePainter::textureStats(view_.get()).bytes, 0);
    }
}

// A surface whose top and bottom rows are drawn whole (a timeline card)
// looks exactly like the whole surface painted, also after its width or
// height changes; surfaces of one width share the rows' texture, another
// width gets its own.
TEST_F(ViewFixture, SurfaceDrawnAsWholeRowsLooksPaintedAndSharesRowsByWidth)
{
    const QByteArray look = "inset: 16; radius: 14; color: \"#fff4f6fa\"; borderColor: \"#ff8090a0\"; "
                            "shadowColor: \"#30000000\"; shadowBlur: 8; shadowOffsetY: 3; wholeRows: true";
    load("Item { width: 640; height: 420\n Rectangle { anchors.fill: parent; color: \"#3a7d44\" }\n"
         " AppSurfacePainter { objectName: \"a\"; x: 10; y: 4; width: 300; height: 190; " + look + " }\n"
         " AppSurfacePainter { objectName: \"b\"; x: 10; y: 210; width: 300; height: 150; " + look + " } }");
    auto* a = item<AppSurfacePainter>("a");
    auto* b = item<AppSurfacePainter>("b");
    ASSERT_TRUE(a && b);
    const auto differentPixels = [&](AppSurfacePainter* surface) {
        const QImage shown = grab().convertToFormat(QImage::Format_RGB32);
        QImage painted(surface->size().toSize(), QImage::Format_RGB32);
        painted.fill(QColor("#3a7d44"));
        {
            QPainter painter(&painted);
            painter.drawImage(0, 0, surface->paintedImage(1.0));
        }
        int different = 0;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                different += near(shown.pixel(int(surface->x()) + x, int(surface->y()) + y), painted.pixel(x, y), 2) ? 0 : 1;
            }
        }
        return different;
    };
    EXPECT_TRUE(a->drawnAsRows(1.0));
    EXPECT_EQ(differentPixels(a), 0);
    EXPECT_EQ(differentPixels(b), 0);
    EXPECT_EQ(AppSurfacePainter::textureStats(view_.get()).textures, 1);

    b->setWidth(330);
    EXPECT_EQ(differentPixels(b), 0);
    EXPECT_EQ(AppSurfacePainter::textureStats(view_.get()).textures, 2);
    a->setHeight(120);
    a->setWidth(330);
    EXPECT_EQ(differentPixels(a), 0);
    EXPECT_EQ(AppSurfacePainter::textureStats(view_.get()).textures, 1);

    // Too wide for rows of a kept size: the patch instead, looking the same.
    root_->setWidth(4000);
    a->setWidth(3900);
    view_->resize(4000, 420);
    EXPECT_FALSE(a->drawnAsRows(1.0));
    EXPECT_TRUE(a->drawnAsPatch());
    EXPECT_EQ(differentPixels(a), 0);
}

// Near the width where a text stops fitting, what the item shows and
// reports is what the measurement's cut says, for a title, a two-line
// preview and a word longer than the box.
TEST_F(ViewFixture, HighlightedTextFitsExactlyWhereTheMeasuredCutSaysSo)
{
    load(R"(Item { width: 600; height: 200
        MatchHighlightedText { objectName: "text"; width: 100; fontSize: 13; color: "black" } })");
    auto* text = item<MatchHighlightedTextItem>("text");
    ASSERT_NE(text, nullptr);
    struct Case {
        QString text;
        int maxLines;
        bool title;
    };
    const Case cases[] = {
        {QStringLiteral("Storage migration keeps prompts"), 1, true},
        {QStringLiteral("Storage migration keeps prompts"), 1, false},
        // An overhanging last glyph and trailing spaces count when a line breaks.
        {QStringLiteral("Keep the staff"), 1, true},
        {QStringLiteral("A Supercalifragilisticexpialidocious migration"), 1, true},
        {QStringLiteral("Trailing spaces    "), 1, false},
        {QStringLiteral("Offsets survive wrapped lines because every token keeps its span"), 2, false},
        {QStringLiteral("Unbreakablewordthatrunsonandon"), 1, false},
        {QStringLiteral("Unbreakablewordthatrunsonandon"), 2, false},
    };
    for (const Case& c : cases) {
        text->setText(c.text);
        text->setWrapWhenMatchIsCut(c.title);
        text->setMaxLines(c.title ? 0 : c.maxLines);
        const double natural = TextMeasurement::width(text->style(), c.text.trimmed());
        // From a box a third as wide as the text to one it fits in with room
        // to spare, in steps finer than a glyph near the edge.
        const double low = c.maxLines == 1 ? natural / 3 : natural / 2 - 8;
        const double edge = c.maxLines == 1 ? natural - 4 : low;
        const double high = c.maxLines == 1 ? natural + 12 : natural / 2 + 40;
        int fitted = 0;
        int cut = 0;
        for (double width = low; width <= high; width += width < edge ? 0.5 : 1.0 / 16) {
            text->setWidth(width);
            bool exceeded = false;
            const QString expected =
                TextMeasurement::elide(text->style(), c.text, 1.0, width, c.maxLines, &exceeded);
            ASSERT_EQ(text->displayedText(), expected) << c.text.toStdString() << " at " << width;
            ASSERT_EQ(text->overflowed(), exceeded) << c.text.toStdString() << " at " << width;
            ASSERT_LE(text->lineCount(), c.maxLines) << c.text.toStdString() << " at " << width;
            ASSERT_EQ(text->implicitWidth(), std::ceil(TextMeasurement::width(text->style(), c.text)));
            (exceeded ? cut : fitted) += 1;
        }
        // The range crosses the boundary: both sides were checked.
        EXPECT_GT(cut, 0) << c.text.toStdString();
        EXPECT_GT(fitted, 0) << c.text.toStdString();
    }
}

// A title measured from its one unbounded line draws as the layout at its
// width does (an empty match keeps an item on that path), whole or cut.
TEST_F(ViewFixture, HighlightedTitleDrawsTheSameWhicheverWayItWasMeasured)
{
    load(R"(Item { width: 420; height: 160
        MatchHighlightedText { objectName: "fitsMeasured"; x: 10; y: 10; width: 300; maxLines: 1; fontSize: 13
            color: "black"; text: "Storage migration keeps prompts" }
        MatchHighlightedText { objectName: "fitsLaidOut"; x: 10; y: 40; width: 300; maxLines: 1; fontSize: 13
            color: "black"; text: "Storage migration keeps prompts"; highlights: [{ start: 3, end: 3 }] }
        MatchHighlightedText { objectName: "cutMeasured"; x: 10; y: 80; width: 120; wrapWhenMatchIsCut: true
            fontSize: 13; color: "black"; text: "Storage migration keeps prompts" }
        MatchHighlightedText { objectName: "cutLaidOut"; x: 10; y: 110; width: 120; maxLines: 1; fontSize: 13
            color: "black"; text: "Storage migration keeps prompts"; highlights: [{ start: 3, end: 3 }] } })");
    const QImage image = grab().convertToFormat(QImage::Format_RGB32);
    for (const auto& [measured, laidOut] : {std::pair{"fitsMeasured", "fitsLaidOut"}, std::pair{"cutMeasured", "cutLaidOut"}}) {
        auto* a = item<MatchHighlightedTextItem>(measured);
        auto* b = item<MatchHighlightedTextItem>(laidOut);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->displayedText(), b->displayedText()) << measured;
        ASSERT_EQ(a->implicitHeight(), b->implicitHeight()) << measured;
        const QRect rectA = a->mapRectToScene(QRectF(0, 0, a->width(), a->implicitHeight())).toRect();
        const QRect rectB = b->mapRectToScene(QRectF(0, 0, b->width(), b->implicitHeight())).toRect();
        const QImage drawnA = image.copy(rectA);
        EXPECT_EQ(drawnA, image.copy(rectB)) << measured;
        // Text was drawn, not two empty boxes.
        int dark = 0;
        for (int y = 0; y < drawnA.height(); ++y) {
            for (int x = 0; x < drawnA.width(); ++x) {
                dark += qGray(drawnA.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        EXPECT_GT(dark, 20) << measured;
    }
    EXPECT_TRUE(item<MatchHighlightedTextItem>("cutMeasured")->overflowed());
}

// A cut preview follows every change that moves the cut, whatever came
// before it, and new highlights keep the cut while showing themselves.
TEST_F(ViewFixture, HighlightedTextCutFollowsTextStyleWidthAndLineLimit)
{
    load(R"(Item { width: 420; height: 200
        MatchHighlightedText { objectName: "preview"; width: 240; maxLines: 2; fontSize: 13; lineHeight: 1.4
            color: "black"
            text: "The parser keeps every token's source span so that offsets survive wrapped lines, and the formatter reads them back again" } })");
    auto* preview = item<MatchHighlightedTextItem>("preview");
    ASSERT_NE(preview, nullptr);
    const auto expectCutAsMeasured = [&](const char* step) {
        const QString expected =
            TextMeasurement::elide(preview->style(), preview->text(), 1.0, preview->width(), preview->maxLines());
        EXPECT_EQ(preview->displayedText(), expected) << step;
        EXPECT_TRUE(expected.endsWith(TextMeasurement::ellipsis)) << step;
    };
    expectCutAsMeasured("as loaded");
    const QString cut = preview->displayedText();
    preview->setHighlights({{TextRange{4, 10}, true, false}});
    EXPECT_EQ(preview->displayedText(), cut);
    ASSERT_FALSE(preview->drawnPieces().isEmpty());
    EXPECT_TRUE(preview->drawnPieces()[1].background.has_value());
    preview->setFontSize(15);
    expectCutAsMeasured("a larger font");
    preview->setWidth(180);
    expectCutAsMeasured("narrower");
    preview->setMaxLines(3);
    expectCutAsMeasured("three lines");
    preview->setText(QStringLiteral("Offsets survive wrapped lines because every token keeps its source span, "
                                    "and the formatter reads the spans back"));
    expectCutAsMeasured("another text");
}

// Highlight edges split the text's shaping runs, so a cut found on the plain
// text can need one line more once drawn with its highlights. At every width
// near the cut, a limited text draws no more lines than its limit and nothing
// below its box: previews (with the tiles' own style and a larger one), a
// one-line label with a match, and a title that wraps rather than hide a
// match behind its ellipsis (then no match is cut, even in part).
TEST_F(ViewFixture, HighlightedTextNeverDrawsPastItsLineLimit)
{
    load(R"(Item { width: 600; height: 200
        MatchHighlightedText { objectName: "text"; width: 100; color: "black" } })");
    auto* text = item<MatchHighlightedTextItem>("text");
    ASSERT_NE(text, nullptr);
    const QString prose = QStringLiteral("Offsets survive wrapped lines because every token keeps its source span");
    const QString code = QStringLiteral("Call parseToken(range) when the lexer's buffer ends mid-word, then retry");
    TextStyle large;
    large.fontSize = 13;
    large.height = 1.4;
    TextStyle preview;
    preview.fontSize = 11.5;
    preview.letterSpacing = 0.4;
    preview.height = 1.35;
    TextStyle title;
    title.fontSize = 13;
    title.fontWeight = 700;
    title.letterSpacing = -0.05;
    const auto match = [](qsizetype start, qsizetype end, bool active = false) {
        return TextMatchHighlight{TextRange{start, end}, active, false};
    };
    struct Case {
        QString text;
        TextStyle style;
        int maxLines;
        QList<TextMatchHighlight> highlights;
        bool title = false;
    };
    const Case cases[] = {
        {prose, large, 2, {match(8, 15)}},
        {prose, large, 2, {match(0, 7, true), match(30, 37)}},
        {prose, preview, 2, {match(40, 47)}},
        {prose, preview, 2, {match(16, 23), match(52, 57, true)}},
        {code, preview, 2, {match(5, 15, true)}},
        {code, large, 3, {match(5, 15), match(40, 46)}},
        {prose, title, 1, {match(8, 15)}},
        {code, title, 1, {match(0, 4, true)}},
        {prose, title, 1, {match(6, 11)}, true},
        {code, title, 1, {match(20, 25), match(36, 42, true)}, true},
    };
    for (const Case& c : cases) {
        TextStyle style = c.style;
        style.color = Qt::black;
        text->setStyle(style);
        text->setText(c.text);
        text->setHighlights(c.highlights);
        text->setWrapWhenMatchIsCut(c.title);
        text->setMaxLines(c.title ? 0 : c.maxLines);
        const double lineBox = style.height ? style.fontSize * *style.height : 0.0;
        const double natural = TextMeasurement::width(style, c.text);
        const double oneLine = std::ceil(TextMeasurement::height(style, c.text, 1.0, 1));
        const double box = std::ceil(lineBox > 0 ? c.maxLines * lineBox : c.maxLines * oneLine);
        int cut = 0;
        int whole = 0;
        // A title's matches end at the cut over a wider range of widths.
        for (double width = c.title ? 60 : natural / (c.maxLines + 1); width <= natural + 4; width += 1.0 / 8) {
            text->setWidth(width);
            const std::string at = c.text.toStdString() + " in " + std::to_string(c.maxLines) + " lines at "
                                   + std::to_string(width);
            if (text->cutsMatch()) {
                EXPECT_FALSE(text->overflowed()) << at;
                continue;
            }
            if (c.title && text->overflowed()) {
                const qsizetype kept = text->displayedText().size() - TextMeasurement::ellipsis.size();
                for (const TextMatchHighlight& h : c.highlights) {
                    ASSERT_LE(h.range.end, kept) << at;
                }
            }
            ASSERT_LE(text->lineCount(), c.maxLines) << at;
            ASSERT_LE(text->implicitHeight(), box) << at;
            // Nothing painted below the box.
            QImage painted(int(std::ceil(width)) + 4, int(box) + 2 * int(oneLine), QImage::Format_RGB32);
            painted.fill(Qt::white);
            {
                QPainter painter(&painted);
                text->paint(&painter);
            }
            for (int y = int(box) + 1; y < painted.height(); ++y) {
                for (int x = 0; x < painted.width(); ++x) {
                    ASSERT_EQ(painted.pixel(x, y), qRgb(255, 255, 255)) << at << " drawn at y " << y;
                }
            }
            (text->overflowed() ? cut : whole) += 1;
        }
        // The sweep crossed the point where the whole text fits.
        EXPECT_GT(cut, 0) << c.text.toStdString();
        EXPECT_GT(whole, 0) << c.text.toStdString();
    }
}

// Items of the same text, style, width and highlights share one layout; any
// of these differing (the highlight's colour, the width, the size) lays the
// text out anew, and an item bound again to a text it showed before draws it
// as it did.
TEST_F(ViewFixture, HighlightedTextsShareALayoutOnlyWhenEverythingThatShapesItIsEqual)
{
    load(R"(Item { width: 320; height: 300
        property string body: "Offsets survive wrapped lines because every token keeps its source span"
        MatchHighlightedText { objectName: "a"; y: 0; width: 220; maxLines: 2; fontSize: 13; lineHeight: 1.4
            color: "black"; text: parent.body; highlights: [{ start: 8, end: 15 }] }
        MatchHighlightedText { objectName: "same"; y: 60; width: 220; maxLines: 2; fontSize: 13; lineHeight: 1.4
            color: "black"; text: parent.body; highlights: [{ start: 8, end: 15 }] }
        MatchHighlightedText { objectName: "active"; y: 120; width: 220; maxLines: 2; fontSize: 13; lineHeight: 1.4
            color: "black"; text: parent.body; highlights: [{ start: 8, end: 15, active: true }] }
        MatchHighlightedText { objectName: "narrow"; y: 180; width: 160; maxLines: 2; fontSize: 13; lineHeight: 1.4
            color: "black"; text: parent.body; highlights: [{ start: 8, end: 15 }] }
        MatchHighlightedText { objectName: "larger"; y: 240; width: 220; maxLines: 2; fontSize: 15; lineHeight: 1.4
            color: "black"; text: parent.body; highlights: [{ start: 8, end: 15 }] } })");
    auto drawn = [&](const char* name) {
        auto* text = item<MatchHighlightedTextItem>(name);
        EXPECT_NE(text, nullptr) << name;
        QImage image(240, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        if (text) {
            text->displayedText();  // lays out a pending change, as the frame's polish would
            QPainter painter(&image);
            text->paint(&painter);
        }
        return image;
    };
    const QImage a = drawn("a");
    EXPECT_EQ(drawn("same"), a);
    EXPECT_NE(drawn("active"), a);
    EXPECT_NE(drawn("narrow"), a);
    EXPECT_NE(drawn("larger"), a);
    EXPECT_NE(item<MatchHighlightedTextItem>("narrow")->displayedText(),
              item<MatchHighlightedTextItem>("a")->displayedText());

    // Bound to another text and back: drawn as before.
    auto* same = item<MatchHighlightedTextItem>("same");
    same->setText(QStringLiteral("Another prompt entirely"));
    EXPECT_NE(drawn("same"), a);
    same->setText(root_->property("body").toString());
    EXPECT_EQ(drawn("same"), a);
    EXPECT_EQ(same->lineCount(), 2);
}

/*
 * Draws one of a set of small pictures, chosen by comparing the item's kind through is(). paint()
 * handles the status ring itself, because it scales to the item's real size, and passes the other
 * kinds to GlyphItem::paint(). paintGlyph() holds their shapes in fixed grid coordinates. The
 * ring's colours are the only state kept here, and both setters end in setRingColors(), which
 * signals and repaints.
 */
#include "presentation/screens/sidebar/sidebar_glyph.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane {

SidebarGlyph::SidebarGlyph(QQuickItem* parent) : GlyphItem(parent, 2.0) {}

void SidebarGlyph::setRingColors(const QList<QColor>& colors)
{
    // Repainted only when the colours really change.
    if (ringColors_ != colors) {
        ringColors_ = colors;
        emit ringColorsChanged();
        update();
    }
}

QVariantList SidebarGlyph::ringColorsVariant() const
{
    QVariantList list;
    for (const QColor& color : ringColors_) {
        list.append(color);
    }
    return list;
}

void SidebarGlyph::setRingColorsVariant(const QVariantList& colors)
{
    // An entry that does not convert becomes an invalid QColor but keeps its place, so the colours
    // after it stay on their own arcs.
    QList<QColor> list;
    for (const QVariant& color : colors) {
        list.append(color.value<QColor>());
    }
    setRingColors(list);
}

void paintAllStatusesRing(QPainter& painter, QSizeF box, const QList<QColor>& colors)
{
    constexpr double pi = std::numbers::pi;
    const double d = std::min(box.width(), box.height());
    // The 0.8 keeps the ring's outer edge just inside the box.
    const double r = d / 2 - 0.8;
    const double w = std::max(0.9 * r, 2.0);
    // A pen paints half its width to each side of the arc, so the arc runs at r - w / 2 to put the
    // outer edge at r. In a 24 by 24 box r is 11.2, w is 10.08 and side is 12.32.
    const double side = 2 * (r - w / 2);
    const QRectF square(box.width() / 2 - side / 2, box.height() / 2 - side / 2, side, side);
    // With fewer than five colours the remaining arcs stay undrawn, and colours past the fifth are
    // ignored.
    for (int i = 0; i < 5 && i < colors.size(); ++i) {
        QPen pen(colors[i], w);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Radians clockwise from the x axis; QPainter counts 1/16 degrees anticlockwise.
        const double start = i * 2 * pi / 5 - pi / 2 + 0.09;
        // Each arc gives up 0.09 rad at both ends. The first starts about 84.84 degrees
        // anticlockwise from the x axis, passed as 1357, and sweeps about 61.69 degrees clockwise,
        // passed as -987.
        const double sweep = 2 * pi / 5 - 0.18;
        painter.drawArc(square, int(std::lround(-start * 180 / pi * 16)), int(std::lround(-sweep * 180 / pi * 16)));
    }
}

void SidebarGlyph::paint(QPainter* painter)
{
    // The ring fills the whole box rather than the 24-unit grid.
    if (is("statusRing")) {
        // An empty box would make the radius negative, so nothing is drawn until the item has a
        // size.
        if (width() > 0 && height() > 0) {
            painter->setRenderHint(QPainter::Antialiasing);
            paintAllStatusesRing(*painter, size(), ringColors_);
        }
        return;
    }
    GlyphItem::paint(painter);
}

void SidebarGlyph::paintGlyph(QPainter& glyphPainter)
{
    // A kind that matches no branch draws nothing.
    QPainter* painter = &glyphPainter;
    if (is("menu")) {
        for (double y : {6.0, 12.0, 18.0}) {
            painter->drawLine(QPointF(4, y), QPointF(20, y));
        }
    } else if (is("add")) {
        painter->drawLine(QPointF(12, 5), QPointF(12, 19));
        painter->drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (is("category")) {
        painter->drawPolygon(QPolygonF({QPointF(12, 3), QPointF(17, 11), QPointF(7, 11)}));
        painter->drawEllipse(QPointF(17, 17), 3.5, 3.5);
        painter->drawRect(QRectF(3.5, 13.5, 7, 7));
    } else if (is("segment")) {
        painter->drawLine(QPointF(9, 6), QPointF(20, 6));
        painter->drawLine(QPointF(9, 12), QPointF(20, 12));
        painter->drawLine(QPointF(9, 18), QPointF(20, 18));
        painter->drawLine(QPointF(4, 6), QPointF(5, 6));
        painter->drawLine(QPointF(4, 12), QPointF(5, 12));
        painter->drawLine(QPointF(4, 18), QPointF(5, 18));
    } else if (is("barChart")) {
        painter->drawLine(QPointF(6, 20), QPointF(6, 12));
        painter->drawLine(QPointF(12, 20), QPointF(12, 5));
        painter->drawLine(QPointF(18, 20), QPointF(18, 9));
    } else if (is("kanban")) {
        painter->drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2.5, 2.5);
        painter->drawLine(QPointF(8.5, 7.5), QPointF(8.5, 15.5));
        painter->drawLine(QPointF(12, 7.5), QPointF(12, 11.5));
        painter->drawLine(QPointF(15.5, 7.5), QPointF(15.5, 13.5));
    } else if (is("copyAll")) {
        painter->drawRoundedRect(QRectF(8, 8, 12, 12), 2, 2);
        // The sheet behind is an open path that ends at (16, 5) and (5, 16), short of the front
        // sheet's edges at 8, so the part it would cover is never drawn.
        QPainterPath back;
        back.moveTo(16, 5);
        back.lineTo(16, 4);
        back.quadTo(16, 3.5, 15, 3.5);
        back.lineTo(5, 3.5);
        back.quadTo(3.5, 3.5, 3.5, 5);
        back.lineTo(3.5, 15);
        back.quadTo(3.5, 16, 5, 16);
        painter->drawPath(back);
    } else if (is("filter")) {
        // The current pen still strokes the outline around this fill.
        painter->setBrush(color());
        painter->drawPolygon(QPolygonF({QPointF(4, 5), QPointF(20, 5), QPointF(14, 12.5), QPointF(14, 19),
                                        QPointF(10, 17), QPointF(10, 12.5)}));
    } else if (is("arrowDown") || is("arrowUp")) {
        const bool up = is("arrowUp");
        painter->setPen(Qt::NoPen);
        painter->setBrush(color());
        // The two triangles mirror each other about y = 12, the middle of the grid, so swapping
        // them does not shift the picture.
        painter->drawPolygon(up ? QPolygonF({QPointF(7, 14), QPointF(17, 14), QPointF(12, 9)})
                                : QPolygonF({QPointF(7, 10), QPointF(17, 10), QPointF(12, 15)}));
    } else if (is("split")) {
        // One stem forking into two arrows: the task and its conflict copy.
        painter->drawLine(QPointF(12, 21), QPointF(12, 13));
        painter->drawPolyline(QPolygonF({QPointF(5, 4), QPointF(12, 13), QPointF(19, 4)}));
        painter->drawPolyline(QPolygonF({QPointF(5, 9), QPointF(5, 4), QPointF(10, 4)}));
        painter->drawPolyline(QPolygonF({QPointF(14, 4), QPointF(19, 4), QPointF(19, 9)}));
    } else if (is("checkBox")) {
        painter->drawRoundedRect(QRectF(4, 4, 16, 16), 2.5, 2.5);
    } else if (is("checkBoxChecked")) {
        // Without a pen no stroke widens the fill, so its rectangle reaches one unit further on
        // each side than the unchecked box.
        painter->setPen(Qt::NoPen);
        painter->setBrush(color());
        painter->drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
        // The pen was just switched off, so the tick needs a new one. White sets it apart from the
        // fill.
        painter->setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
    }
}

}  // namespace corvane

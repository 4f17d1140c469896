/*
 * Draws one of a fixed set of line icons, picked by comparing the item's kind through is(). The
 * coordinates lie between 3 and 21 around a centre of 12, whatever size the item has on screen, so
 * new shapes should keep to that grid. An unknown kind matches no branch and draws nothing.
 */
#include "presentation/screens/search/search_glyph.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace corvane {

SearchGlyph::SearchGlyph(QQuickItem* parent) : GlyphItem(parent, 2.2) {}

void SearchGlyph::paintGlyph(QPainter& glyphPainter)
{
    QPainter* painter = &glyphPainter;
    if (is("search")) {
        painter->drawEllipse(QPointF(10.5, 10.5), 6, 6);
        // The circle's edge crosses the diagonal at 10.5 + 6 × 0.707, about 14.74, so a handle
        // starting at 15 meets the ring without entering it.
        painter->drawLine(QPointF(15, 15), QPointF(20, 20));
    } else if (is("close")) {
        painter->drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        painter->drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
    } else if (is("tag")) {
        QPainterPath tag;
        tag.moveTo(3.5, 4.5);
        tag.lineTo(3.5, 11.5);
        tag.lineTo(12.5, 20.5);
        tag.lineTo(20.5, 12.5);
        tag.lineTo(11.5, 3.5);
        tag.lineTo(4.5, 3.5);
        tag.closeSubpath();
        // The outlined shapes take a thinner pen than the simple strokes. It stays set for the
        // rest of the branch, so the tag's hole is drawn with it too.
        painter->setPen(strokePen(1.8));
        painter->drawPath(tag);
        painter->drawEllipse(QPointF(8, 8), 1.4, 1.4);
    } else if (is("addCircle")) {
        painter->drawEllipse(QPointF(12, 12), 9, 9);
        painter->drawLine(QPointF(12, 8), QPointF(12, 16));
        painter->drawLine(QPointF(8, 12), QPointF(16, 12));
    } else if (is("check")) {
        painter->drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
    } else if (is("folder")) {
        QPainterPath folder;
        folder.moveTo(3.5, 6.5);
        // The control point is the square corner itself, which rounds the corner over 1.5 units;
        // the other three outer corners work alike.
        folder.quadTo(3.5, 5, 5, 5);
        folder.lineTo(9.5, 5);
        folder.lineTo(11.5, 7.5);
        folder.lineTo(19, 7.5);
        folder.quadTo(20.5, 7.5, 20.5, 9);
        folder.lineTo(20.5, 17.5);
        folder.quadTo(20.5, 19, 19, 19);
        folder.lineTo(5, 19);
        folder.quadTo(3.5, 19, 3.5, 17.5);
        folder.closeSubpath();
        painter->setPen(strokePen(1.8));
        painter->drawPath(folder);
    } else if (is("plus")) {
        painter->drawLine(QPointF(12, 5), QPointF(12, 19));
        painter->drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (is("edit")) {
        QPainterPath pencil;
        pencil.moveTo(4.5, 19.5);
        pencil.lineTo(5.5, 15);
        pencil.lineTo(15.5, 5);
        pencil.lineTo(19, 8.5);
        pencil.lineTo(9, 18.5);
        pencil.closeSubpath();
        painter->setPen(strokePen(1.8));
        painter->drawPath(pencil);
        painter->drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
    } else if (is("arrowUp") || is("arrowDown")) {
        const bool up = is("arrowUp");
        painter->drawLine(QPointF(12, 5), QPointF(12, 19));
        // The shaft is shared and only the head differs, mirrored about 12: its wings lie at 11
        // for up and at 13 for down, 6 units from the tip.
        painter->drawPolyline(up ? QPolygonF({QPointF(6, 11), QPointF(12, 5), QPointF(18, 11)})
                                 : QPolygonF({QPointF(6, 13), QPointF(12, 19), QPointF(18, 13)}));
    }
}

}  // namespace corvane

/*
 * Draws one small line picture chosen by the item's glyph name, with fixed coordinates laid out
 * around the centre (12, 12) and y growing downwards. A single chain of name tests picks the
 * branch, and names joined in one test share a picture or differ only in a detail tested inside
 * it. Branches use the painter as it is handed in, and a few change its pen or brush for their
 * last shapes. A name that matches nothing gets a small circle, so a new name needs its own branch
 * here.
 */
#include "presentation/screens/drawer/drawer_glyph.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace corvane {

DrawerGlyph::DrawerGlyph(QQuickItem* parent) : GlyphItem(parent, 2.0) {}

void DrawerGlyph::paintGlyph(QPainter& glyphPainter)
{
    QPainter* painter = &glyphPainter;
    // The points are built as QPointF because drawLine with four plain numbers takes integers,
    // which would cut 12.5 down to 12.
    auto line = [&](double x1, double y1, double x2, double y2) { painter->drawLine(QPointF(x1, y1), QPointF(x2, y2)); };

    if (is("chevronRight")) {
        line(9, 6, 15, 12);
        line(15, 12, 9, 18);
    } else if (is("chevronDown") || is("dropdown")) {
        line(6, 9, 12, 15);
        line(12, 15, 18, 9);
    } else if (is("chevronUp")) {
        line(6, 15, 12, 9);
        line(12, 9, 18, 15);
    } else if (is("check")) {
        line(5, 12.5, 10, 17);
        line(10, 17, 19, 7);
    } else if (is("blocked")) {
        painter->drawEllipse(QPointF(12, 12), 8, 8);
        // The ends lie about 7.8 from the centre, so the slash stops just inside the circle of
        // radius 8.
        line(6.5, 17.5, 17.5, 6.5);
    } else if (is("sync") || is("refresh") || is("update") || is("syncProblem")) {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // two arcs cover 30 to 180 and 210 to 360 degrees, which leaves two gaps of 30 degrees;
        // the arrowheads below sit near the arcs' starts.
        painter->drawArc(QRectF(4.5, 4.5, 15, 15), 30 * 16, 150 * 16);
        painter->drawArc(QRectF(4.5, 4.5, 15, 15), 210 * 16, 150 * 16);
        line(17.5, 2.8, 18.6, 7.1);
        line(18.6, 7.1, 14.3, 8.2);
        line(6.5, 21.2, 5.4, 16.9);
        line(5.4, 16.9, 9.7, 15.8);
        // A problem: an exclamation mark inside the arrows.
        if (is("syncProblem")) {
            line(12, 8.5, 12, 12.5);
            // A line only 0.1 long serves as the dot, so its visible size comes from the pen and
            // not from its length.
            line(12, 15.5, 12, 15.6);
        }
    } else if (is("keyboard")) {
        painter->drawRoundedRect(QRectF(3, 6, 18, 12), 2.5, 2.5);
        for (double x : {7.0, 10.5, 14.0, 17.0}) {
            // Each key is a line of almost no length, again sized by the pen; a wider or thinner
            // pen changes the keys too.
            line(x, 10, x + 0.01, 10);
        }
        line(8, 14.5, 16, 14.5);
    } else if (is("delete") || is("accountDelete")) {
        line(4, 7, 20, 7);
        line(9, 7, 10, 4);
        line(10, 4, 14, 4);
        line(14, 4, 15, 7);
        painter->drawRoundedRect(QRectF(6, 7, 12, 13), 2, 2);
        line(10, 11, 10, 16);
        line(14, 11, 14, 16);
    } else if (is("backup") || is("import")) {
        painter->drawRoundedRect(QRectF(4, 13, 16, 7), 2, 2);
        // The box and the shaft are common to both names, and only the head differs: at the free
        // end, y 3.5, for the upward arrow, or on the box's top edge, y 13, for the downward one.
        const bool up = is("backup");
        line(12, 3.5, 12, 13);
        if (up) {
            line(8, 7.5, 12, 3.5);
            line(12, 3.5, 16, 7.5);
        } else {
            line(8, 9, 12, 13);
            line(12, 13, 16, 9);
        }
    } else if (is("account")) {
        painter->drawEllipse(QPointF(12, 8.5), 4, 4);
        // Only the upper half of the ellipse is drawn, so the shoulders rise from y 20 at the
        // sides to y 14 in the middle.
        painter->drawArc(QRectF(4.5, 14, 15, 12), 0, 180 * 16);
    } else if (is("alert")) {
        QPainterPath path;
        path.moveTo(12, 3.5);
        path.lineTo(21, 19.5);
        path.lineTo(3, 19.5);
        path.closeSubpath();
        painter->drawPath(path);
        line(12, 9.5, 12, 13.5);
        line(12, 16.5, 12, 16.6);
    } else if (is("palette") || is("colors")) {
        painter->drawEllipse(QPointF(12, 12), 8.5, 8.5);
        // The brush is set after the outer ring is drawn, so the ring is not filled with it.
        // Dropping the pen keeps the dots at their given radii, with no stroke added around them.
        painter->setBrush(color());
        painter->setPen(Qt::NoPen);
        painter->drawEllipse(QPointF(8.5, 10), 1.5, 1.5);
        painter->drawEllipse(QPointF(12, 7.5), 1.5, 1.5);
        painter->drawEllipse(QPointF(15.5, 10), 1.5, 1.5);
        painter->drawEllipse(QPointF(13.5, 15.5), 2, 2);
    } else if (is("image")) {
        painter->drawRoundedRect(QRectF(3.5, 5, 17, 14), 2.5, 2.5);
        line(3.5, 16.5, 9, 11);
        line(9, 11, 14.5, 16.5);
        // The second slope starts at (13, 15), a point on the first slope's way down, so the two
        // hills join without a gap.
        line(13, 15, 16, 12.5);
        line(16, 12.5, 20.5, 16.5);
        painter->drawEllipse(QPointF(15.5, 9), 1.3, 1.3);
    } else if (is("paperclip")) {
        // One wire: the outer loop, down the inner side and up the middle.
        QPainterPath clip;
        clip.moveTo(15.5, 7);
        clip.lineTo(15.5, 16.5);
        // A negative sweep runs clockwise, here from the right side through the bottom to the
        // left. arcTo first joins the current point to the arc's start with a straight line, which
        // closes the small step from y 16.5 to 16.75. The path stays open at its end, as a wire
        // does.
        clip.arcTo(QRectF(8, 13, 7.5, 7.5), 0, -180);
        clip.lineTo(8, 6.5);
        clip.arcTo(QRectF(8, 3, 5.5, 5.5), 180, -180);
        clip.lineTo(13.5, 15.5);
        clip.arcTo(QRectF(10, 13.75, 3.5, 3.5), 0, -180);
        clip.lineTo(10, 8);
        painter->setPen(strokePen(1.7));
        painter->drawPath(clip);
    } else if (is("inbox")) {
        // A tray: the box, and the front rim dipping to the slot.
        QPainterPath tray;
        tray.moveTo(3.5, 13);
        tray.lineTo(6.5, 5);
        tray.lineTo(17.5, 5);
        tray.lineTo(20.5, 13);
        tray.lineTo(20.5, 19);
        tray.lineTo(3.5, 19);
        tray.closeSubpath();
        painter->drawPath(tray);
        // The rim begins and ends on the tray's side corners at y 13, so moving those corners
        // means moving these points too.
        painter->drawPolyline(QPolygonF({QPointF(3.5, 13), QPointF(8.5, 13), QPointF(10, 15.5), QPointF(14, 15.5),
                                         QPointF(15.5, 13), QPointF(20.5, 13)}));
    } else if (is("width")) {
        painter->drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        line(10, 5, 10, 19);
    } else if (is("preview") || is("prompt") || is("notes") ||
               is("terms") || is("openSource")) {
        painter->drawRoundedRect(QRectF(5, 3.5, 14, 17), 2, 2);
        line(8.5, 8.5, 15.5, 8.5);
        line(8.5, 12, 15.5, 12);
        line(8.5, 15.5, 12.5, 15.5);
    } else if (is("composer")) {
        painter->drawRoundedRect(QRectF(3.5, 6, 17, 12), 2.5, 2.5);
        line(7, 12, 13, 12);
        line(16.5, 9.5, 16.5, 14.5);
    } else if (is("bolt")) {
        QPainterPath path;
        path.moveTo(13, 3);
        path.lineTo(5.5, 13.5);
        path.lineTo(11.5, 13.5);
        path.lineTo(10.5, 21);
        path.lineTo(18.5, 10);
        path.lineTo(12.5, 10);
        path.closeSubpath();
        painter->drawPath(path);
    } else if (is("copy")) {
        painter->drawRoundedRect(QRectF(8, 8, 12, 12), 2, 2);
        painter->drawRoundedRect(QRectF(4, 4, 12, 12), 2, 2);
    } else if (is("pin")) {
        line(12, 14, 12, 21);
        painter->drawRoundedRect(QRectF(8, 3.5, 8, 6), 1.5, 1.5);
        line(6, 14, 18, 14);
        line(8, 9.5, 6, 14);
        line(16, 9.5, 18, 14);
    } else if (is("separator")) {
        line(4, 8, 20, 8);
        line(4, 16, 20, 16);
        line(4, 12, 8, 12);
        line(16, 12, 20, 12);
    } else if (is("privacy")) {
        QPainterPath path;
        path.moveTo(12, 3);
        path.lineTo(19.5, 6);
        path.cubicTo(19.5, 13, 17, 18, 12, 21);
        // This curve mirrors the one above about x 12: 19.5 pairs with 4.5, and 17 with 7. A
        // change to one side needs the same change on the other.
        path.cubicTo(7, 18, 4.5, 13, 4.5, 6);
        path.closeSubpath();
        painter->drawPath(path);
    } else if (is("lock")) {
        painter->drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
        painter->drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
        // The half ellipse ends at y 9, the middle of its rectangle, so two short legs carry the
        // shackle down to the body's top at y 11.
        line(8, 9, 8, 11);
        line(16, 9, 16, 11);
        line(12, 15, 12, 17);
    } else if (is("login") || is("logout")) {
        // A door frame open to the right, an arrow going in (log in) or out.
        line(14, 4, 19, 4);
        line(19, 4, 19, 20);
        line(19, 20, 14, 20);
        const bool in = is("login");
        const double tip = in ? 15 : 4;
        const double tail = in ? 4 : 15;
        line(tail, 12, tip, 12);
        // The head's strokes start 4 behind the tip, on the side the arrow comes from: x 11 for a
        // tip at 15, and x 8 for a tip at 4.
        line(tip + (in ? -4 : 4), 8, tip, 12);
        line(tip, 12, tip + (in ? -4 : 4), 16);
    } else if (is("device")) {
        // A screen on a stand.
        painter->drawRoundedRect(QRectF(3, 4, 18, 12), 2, 2);
        line(12, 16, 12, 20);
        line(8, 20, 16, 20);
    } else {
        painter->drawEllipse(QPointF(12, 12), 3, 3);
    }
}

}  // namespace corvane

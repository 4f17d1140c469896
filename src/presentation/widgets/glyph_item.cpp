/*
 * Repaints the item when its kind or colour really changes, and sets up the painter so that a
 * subclass's paintGlyph() can work in grid units.
 */
#include "presentation/widgets/glyph_item.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace corvane {

GlyphItem::GlyphItem(QQuickItem* parent, double strokeWidth) : QQuickPaintedItem(parent), strokeWidth_(strokeWidth)
{
    setAntialiasing(true);
}

void GlyphItem::setKind(const QString& kind)
{
    if (kind_ != kind) {
        kind_ = kind;
        emit kindChanged();
        update();
    }
}

void GlyphItem::setColor(const QColor& color)
{
    if (color_ != color) {
        color_ = color;
        emit colorChanged();
        update();
    }
}

QPen GlyphItem::strokePen(double width) const
{
    return QPen(color_, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void GlyphItem::paint(QPainter* painter)
{
    const double s = std::min(width(), height());
    // A zero scale could not be inverted, so an empty item draws nothing.
    if (s <= 0) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // Shifted before scaling, so the offset is in item units: a 48 x 24 item moves by 12 at scale
    // 1.
    painter->translate((width() - s) / 2, (height() - s) / 2);
    painter->scale(s / 24.0, s / 24.0);
    painter->setPen(strokePen(strokeWidth_));
    painter->setBrush(Qt::NoBrush);
    paintGlyph(*painter);
}

void GlyphItem::paintGlyph(QPainter&) {}

}  // namespace corvane

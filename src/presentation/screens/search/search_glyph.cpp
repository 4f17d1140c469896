#include "presentation/screens/search/search_glyph.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace corvane {

SearchGlyph::SearchGlyph(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SearchGlyph::setKind(const QString& kind)
{
    if (kind_ != kind) {
        kind_ = kind;
        emit changed();
        update();
    }
}

void SearchGlyph::setColor(const QColor& color)
{
    if (color_ != color) {
        color_ = color;
        emit changed();
        update();
    }
}

void SearchGlyph::paint(QPainter* painter)
{
    const double s = std::min(width(), height());
    if (s <= 0) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - s) / 2, (height() - s) / 2);
    painter->scale(s / 24.0, s / 24.0);
    painter->setPen(QPen(color_, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    if (kind_ == QLatin1String("search")) {
        painter->drawEllipse(QPointF(10.5, 10.5), 6, 6);
        painter->drawLine(QPointF(15, 15), QPointF(20, 20));
    } else if (kind_ == QLatin1String("close")) {
        painter->drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        painter->drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
    } else if (kind_ == QLatin1String("tag")) {
        QPainterPath tag;
        tag.moveTo(3.5, 4.5);
        tag.lineTo(3.5, 11.5);
        tag.lineTo(12.5, 20.5);
        tag.lineTo(20.5, 12.5);
        tag.lineTo(11.5, 3.5);
        tag.lineTo(4.5, 3.5);
        tag.closeSubpath();
        painter->setPen(QPen(color_, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(tag);
        painter->drawEllipse(QPointF(8, 8), 1.4, 1.4);
    } else if (kind_ == QLatin1String("addCircle")) {
        painter->drawEllipse(QPointF(12, 12), 9, 9);
        painter->drawLine(QPointF(12, 8), QPointF(12, 16));
        painter->drawLine(QPointF(8, 12), QPointF(16, 12));
    } else if (kind_ == QLatin1String("check")) {
        painter->drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
    } else if (kind_ == QLatin1String("folder")) {
        QPainterPath folder;
        folder.moveTo(3.5, 6.5);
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
        painter->setPen(QPen(color_, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(folder);
    } else if (kind_ == QLatin1String("plus")) {
        painter->drawLine(QPointF(12, 5), QPointF(12, 19));
        painter->drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (kind_ == QLatin1String("edit")) {
        QPainterPath pencil;
        pencil.moveTo(4.5, 19.5);
        pencil.lineTo(5.5, 15);
        pencil.lineTo(15.5, 5);
        pencil.lineTo(19, 8.5);
        pencil.lineTo(9, 18.5);
        pencil.closeSubpath();
        painter->setPen(QPen(color_, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(pencil);
        painter->drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
    } else if (kind_ == QLatin1String("arrowUp") || kind_ == QLatin1String("arrowDown")) {
        const bool up = kind_ == QLatin1String("arrowUp");
        painter->drawLine(QPointF(12, 5), QPointF(12, 19));
        painter->drawPolyline(up ? QPolygonF({QPointF(6, 11), QPointF(12, 5), QPointF(18, 11)})
                                 : QPolygonF({QPointF(6, 13), QPointF(12, 19), QPointF(18, 13)}));
    }
}

}  // namespace corvane

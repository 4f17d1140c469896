#include "presentation/screens/search/search_tile_marks.h"

#include <QtGui/QPainter>

namespace corvane {

SearchTileMarks::SearchTileMarks(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &SearchTileMarks::marksChanged, this, [this] { update(); });
}

void SearchTileMarks::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (dotColor_.isValid() && dotColor_.alpha() > 0) {
        painter->setBrush(dotColor_);
        // A rounded square, as a fully rounded rectangle item draws it.
        painter->drawRoundedRect(QRectF(0, dotY_, dotSize_, dotSize_), dotSize_ / 2, dotSize_ / 2);
    }
    if (pinned_) {
        // A round head over a short crossbar and a needle.
        painter->setBrush(pinColor_);
        const QPointF at = pinPosition_;
        painter->drawRoundedRect(QRectF(at + QPointF(3, 1), QSizeF(8, 7)), 3, 3);
        painter->drawRoundedRect(QRectF(at + QPointF(2, 7), QSizeF(10, 2)), 1, 1);
        painter->drawRoundedRect(QRectF(at + QPointF(6.25, 9), QSizeF(1.5, 5)), 0.75, 0.75);
    }
}

}  // namespace corvane

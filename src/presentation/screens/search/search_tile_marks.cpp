#include "presentation/screens/search/search_tile_marks.h"

#include <QtGui/QPainter>

namespace corvane {

SearchTileMarks::SearchTileMarks(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(kPinSize, kPinSize);
    connect(this, &SearchTileMarks::marksChanged, this, [this] { update(); });
}

void SearchTileMarks::paint(QPainter* painter)
{
    // A round head over a short crossbar and a needle, in a 14 px square.
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(pinColor_);
    painter->drawRoundedRect(QRectF(3, 1, 8, 7), 3, 3);
    painter->drawRoundedRect(QRectF(2, 7, 10, 2), 1, 1);
    painter->drawRoundedRect(QRectF(6.25, 9, 1.5, 5), 0.75, 0.75);
}

}  // namespace corvane

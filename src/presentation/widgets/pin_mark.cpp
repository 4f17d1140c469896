#include "presentation/widgets/pin_mark.h"

#include <QtGui/QPainter>

namespace corvane {

PinMark::PinMark(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(kSize, kSize);
    connect(this, &PinMark::colorChanged, this, [this] { update(); });
}

void PinMark::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color_);
    painter->drawRoundedRect(QRectF(3, 1, 8, 7), 3, 3);
    painter->drawRoundedRect(QRectF(2, 7, 10, 2), 1, 1);
    painter->drawRoundedRect(QRectF(6.25, 9, 1.5, 5), 0.75, 0.75);
}

}  // namespace corvane

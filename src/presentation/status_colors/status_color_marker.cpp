/*
 * Draws a ring marker and keeps the item's box fitted around it. A setter that changes something
 * calls place(), which sizes the item from the radius and positions it around the clamped centre,
 * while paint() works in the item's own coordinates and depends on the radius alone.
 */
#include "presentation/status_colors/status_color_marker.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace corvane {

StatusColorMarker::StatusColorMarker(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    place();
}

void StatusColorMarker::setCenter(QPointF center)
{
    if (center == center_) return;
    center_ = center;
    place();
    emit centerChanged();
}

void StatusColorMarker::setAreaSize(QSizeF size)
{
    if (size == area_) return;
    area_ = size;
    place();
    emit areaSizeChanged();
}

void StatusColorMarker::setRadius(double radius)
{
    if (radius == radius_) return;
    radius_ = std::max(0.0, radius);
    place();
    update();
    emit radiusChanged();
}

QPointF StatusColorMarker::paintedCenter() const
{
    // std::clamp needs ordered bounds, so a negative size counts as 0. A centre at x 205 in a 200
    // wide area is drawn at 200.
    return {std::clamp(center_.x(), 0.0, std::max(0.0, area_.width())),
            std::clamp(center_.y(), 0.0, std::max(0.0, area_.height()))};
}

void StatusColorMarker::place()
{
    const double half = halfExtent();
    const QPointF c = paintedCenter();
    setSize(QSizeF(2 * half, 2 * half));
    setPosition(QPointF(c.x() - half, c.y() - half));
}

void StatusColorMarker::paint(QPainter* painter)
{
    // With radius 10 the half extent is 14: the shadow reaches 12 and the 3 wide white ring 11.5,
    // so soft edges stay inside the item.
    const QPointF c(halfExtent(), halfExtent());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(0x260E1628));
    painter->drawEllipse(c, radius_ + 2, radius_ + 2);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::white, 3));
    painter->drawEllipse(c, radius_, radius_);
    painter->setPen(QPen(QColor::fromRgba(0x6612161C), 1));
    painter->drawEllipse(c, radius_, radius_);
}

}  // namespace corvane

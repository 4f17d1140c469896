// The round marker on the colour picker's square and hue bar: a faint shadow
// disc, a white ring and a thin dark ring, centred on a point of the painted
// area that is kept inside it. The item is only as large as the marker and
// moves with the point, so a drag step moves it without repainting.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class StatusColorMarker : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // In the area's coordinates; the area is the parent item's top-left box of this size.
    Q_PROPERTY(QPointF center READ center WRITE setCenter NOTIFY centerChanged)
    Q_PROPERTY(QSizeF areaSize READ areaSize WRITE setAreaSize NOTIFY areaSizeChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit StatusColorMarker(QQuickItem* parent = nullptr);

    QPointF center() const { return center_; }
    void setCenter(QPointF center);
    QSizeF areaSize() const { return area_; }
    void setAreaSize(QSizeF size);
    double radius() const { return radius_; }
    void setRadius(double radius);
    // The centre as drawn: clamped into 0..width, 0..height of the area.
    QPointF paintedCenter() const;

    void paint(QPainter* painter) override;

signals:
    void centerChanged();
    void areaSizeChanged();
    void radiusChanged();

private:
    double halfExtent() const { return radius_ + 4; }
    void place();

    QPointF center_;
    QSizeF area_;
    double radius_ = 10;
};

}  // namespace corvane

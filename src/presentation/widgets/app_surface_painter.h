// A continuous-corner surface painted in one item: soft shadow, fill (flat
// or a top-left to bottom-right gradient) and a border whose width 0 is the
// one-physical-pixel hairline. The surface sits `inset` inside the item so
// the shadow has room to spread.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QtGui/QColor>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class AppSurfacePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientStart MEMBER gradientStart_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gradientEnd MEMBER gradientEnd_ NOTIFY appearanceChanged)
    Q_PROPERTY(double radius MEMBER radius_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor borderColor MEMBER borderColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(double borderWidth MEMBER borderWidth_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor shadowColor MEMBER shadowColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(double shadowBlur MEMBER shadowBlur_ NOTIFY appearanceChanged)
    Q_PROPERTY(double shadowOffsetY MEMBER shadowOffsetY_ NOTIFY appearanceChanged)
    Q_PROPERTY(double inset MEMBER inset_ NOTIFY appearanceChanged)
    // The drawn border width in logical pixels (a hairline is 1 / device pixel ratio).
    Q_PROPERTY(double effectiveBorderWidth READ effectiveBorderWidth NOTIFY appearanceChanged)

public:
    explicit AppSurfacePainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    double effectiveBorderWidth() const;
    QRectF surfaceRect() const;

signals:
    void appearanceChanged();

private:
    QColor color_ = Qt::white;
    QColor gradientStart_, gradientEnd_;
    double radius_ = 10;
    QColor borderColor_;  // invalid: no border
    double borderWidth_ = 0;
    QColor shadowColor_;  // invalid: no shadow
    double shadowBlur_ = 0;
    double shadowOffsetY_ = 0;
    double inset_ = 0;
};

}  // namespace corvane

#include "presentation/widgets/app_surface_painter.h"

#include "presentation/widgets/continuous_corners.h"

#include <QtGui/QPainter>
#include <QtQuick/QQuickWindow>

namespace corvane {

AppSurfacePainter::AppSurfacePainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &AppSurfacePainter::appearanceChanged, this, [this] { update(); });
}

double AppSurfacePainter::effectiveBorderWidth() const
{
    if (!borderColor_.isValid() || borderColor_.alpha() == 0) {
        return 0.0;
    }
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return borderWidth_ > 0 ? borderWidth_ : 1.0 / dpr;
}

QRectF AppSurfacePainter::surfaceRect() const
{
    return QRectF(0, 0, width(), height()).adjusted(inset_, inset_, -inset_, -inset_);
}

void AppSurfacePainter::paint(QPainter* painter)
{
    const QRectF rect = surfaceRect();
    if (rect.isEmpty()) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = continuousCornerPath(rect, radius_);
    if (shadowColor_.isValid() && shadowColor_.alpha() > 0) {
        QPointF topLeft;
        const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        const QImage shadow = softShadowImage(path.translated(0, shadowOffsetY_), shadowColor_, shadowBlur_, dpr, &topLeft);
        // Only around the surface: a translucent panel must not show its own shadow through.
        painter->save();
        QPainterPath outside;
        outside.addRect(QRectF(0, 0, width(), height()));
        painter->setClipPath(outside.subtracted(path));
        painter->drawImage(topLeft, shadow);
        painter->restore();
    }
    // Fully transparent stops mean "no gradient" (QML cannot unset a colour).
    const bool gradient = gradientStart_.isValid() && gradientEnd_.isValid()
                          && (gradientStart_.alpha() > 0 || gradientEnd_.alpha() > 0);
    if (gradient) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
        gradient.setColorAt(0, gradientStart_);
        gradient.setColorAt(1, gradientEnd_);
        painter->fillPath(path, gradient);
    } else {
        painter->fillPath(path, color_);
    }
    const double border = effectiveBorderWidth();
    if (border > 0) {
        // Inside the edge, so a hairline stays one crisp device pixel.
        const QRectF inner = rect.adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter->strokePath(continuousCornerPath(inner, std::max(0.0, radius_ - border / 2)), QPen(borderColor_, border));
    }
}

}  // namespace corvane

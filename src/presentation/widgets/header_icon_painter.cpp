/*
 * Draws the logo tile from back to front: the blurred glow, the gradient square, the glyph clipped
 * to that square, then a thin light edge. paint() gathers the item's properties and the window's
 * pixel ratio and passes them to paintTile(), which calls paintGlyph(). Both helpers are static
 * and work from their arguments alone, so they can draw on another painter without an item. Shapes
 * scale with the edge length, but the 0.8 wide outlines do not.
 */
#include "presentation/widgets/header_icon_painter.h"

#include "presentation/theme/app_theme_tokens.h"
#include "presentation/widgets/continuous_corners.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtQuick/QQuickWindow>

namespace corvane {

HeaderIconPainter::HeaderIconPainter(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The writable properties set their members directly, with no setter to call update(), so this
    // connection is what repaints after a change.
    connect(this, &HeaderIconPainter::appearanceChanged, this, [this] { update(); });
}

void HeaderIconPainter::paintGlyph(QPainter* p, double w, double h, const QColor& glyphColor,
                                   const QColor& highlightColor, const QColor& shadowColor)
{
    const QColor white = Qt::white;
    // Pen and brush are changed from here on and not put back; a caller that needs its own wraps
    // the call in save() and restore(), as paintTile() does.
    p->setPen(Qt::NoPen);
    // 1. top sheen
    const QRectF sheen(0.1 * w, 0.08 * h, 0.8 * w, 0.32 * h);
    QLinearGradient sheenGradient(sheen.topLeft(), sheen.bottomLeft());
    sheenGradient.setColorAt(0, highlightColor);
    sheenGradient.setColorAt(1, withOpacity(highlightColor, 0));
    p->setBrush(sheenGradient);
    p->drawRoundedRect(sheen, 0.2 * w, 0.2 * w);
    // 2-3. window panel and its edge
    const QRectF panel(0.14 * w, 0.2 * h, 0.72 * w, 0.44 * h);
    QLinearGradient panelGradient(panel.topLeft(), panel.bottomRight());
    panelGradient.setColorAt(0, withOpacity(white, 0.22));
    panelGradient.setColorAt(0.58, withOpacity(white, 0.10));
    panelGradient.setColorAt(1, shadowColor);
    p->setBrush(panelGradient);
    p->drawRoundedRect(panel, 0.22 * w, 0.22 * w);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(withOpacity(white, 0.18), 0.8));
    p->drawRoundedRect(panel, 0.22 * w, 0.22 * w);
    // 4. window dot
    p->setPen(Qt::NoPen);
    p->setBrush(withOpacity(white, 0.72));
    p->drawEllipse(QPointF(0.23 * w, 0.3 * h), 0.033 * w, 0.033 * w);
    // 5-6. chevron shade and chevron
    QPainterPath chevron;
    chevron.moveTo(0.39 * w, 0.37 * h);
    chevron.lineTo(0.49 * w, 0.49 * h);
    chevron.lineTo(0.39 * w, 0.61 * h);
    QPen stroke(withOpacity(shadowColor, 0.26), 0.1 * w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setBrush(Qt::NoBrush);
    p->setPen(stroke);
    // The shade goes first and slightly down and right, so the chevron covers all but its rim; at
    // 28 units it shifts by about 0.5 and 0.6.
    p->drawPath(chevron.translated(0.018 * w, 0.022 * h));
    stroke.setColor(glyphColor);
    p->setPen(stroke);
    p->drawPath(chevron);
    // 7. underscore
    p->setPen(QPen(glyphColor, 0.075 * w, Qt::SolidLine, Qt::RoundCap));
    p->drawLine(QPointF(0.53 * w, 0.61 * h), QPointF(0.64 * w, 0.61 * h));
    // 8. bottom glint
    const QRectF glint(0.18 * w, 0.64 * h, 0.5 * w, 0.16 * h);
    QLinearGradient glintGradient(glint.topLeft(), glint.topRight());
    glintGradient.setColorAt(0, withOpacity(white, 0));
    glintGradient.setColorAt(0.5, withOpacity(white, 0.16));
    glintGradient.setColorAt(1, withOpacity(white, 0));
    p->setPen(Qt::NoPen);
    p->setBrush(glintGradient);
    p->drawRoundedRect(glint, 0.1 * w, 0.1 * w);
}

void HeaderIconPainter::paintTile(QPainter* p, const QRectF& tile, const QColor& start, const QColor& end,
                                  const QColor& glow, double dpr)
{
    // Radii, glow and glyph follow the width alone, so the tile is expected to be square.
    const double s = tile.width();
    QPainterPath square;
    square.addRoundedRect(tile, 0.36 * s, 0.36 * s);
    QPointF topLeft;
    // The factors 0.36, 0.18 and 0.52 repeat those of cornerRadius(), shadowOffset() and
    // shadowBlur() and must change with them.
    const QImage shadow = softShadowImage(square.translated(0, 0.18 * s), withOpacity(glow, 0.28), 0.52 * s, dpr, &topLeft);
    p->drawImage(topLeft, shadow);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, lerpColor(start, Qt::white, 0.14));
    fill.setColorAt(0.42, start);
    fill.setColorAt(1, end);
    p->fillPath(square, fill);
    p->save();
    // Clipped before translating, because the path is in the tile's coordinates while the glyph
    // draws from the origin.
    p->setClipPath(square);
    p->translate(tile.topLeft());
    paintGlyph(p, s, s, withOpacity(Qt::white, 0.96), withOpacity(Qt::white, 0.18), withOpacity(Qt::black, 0.16));
    // Drops the clip too, which would otherwise cut off the outer half of the edge.
    p->restore();
    p->setPen(QPen(withOpacity(Qt::white, 0.18), 0.8));
    p->setBrush(Qt::NoBrush);
    p->drawPath(square);
}

void HeaderIconPainter::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    paintTile(painter, QRectF(margin_, margin_, tileSize_, tileSize_), gradientStart_, gradientEnd_, glow_, dpr);
}

}  // namespace corvane

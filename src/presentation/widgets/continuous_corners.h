// Continuous-corner ("rounded superellipse") outlines and soft shadows for
// the painted surfaces: corners whose curvature grows smoothly out of the
// straight edges instead of jumping to a circle.
#pragma once

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>

namespace corvane {

// The outline of rect with continuous corners of the given radius. Each
// corner is a superellipse quadrant that reaches 1.52 radii along its edges,
// so it looks as round as a circular corner of that radius.
QPainterPath continuousCornerPath(const QRectF& rect, double radius);

// A path filled in colour and blurred by blurRadius (Gaussian-like), as an
// image covering path bounds grown by the blur; the offset says where its
// top-left lies relative to the path's coordinates.
QImage softShadowImage(const QPainterPath& path, const QColor& color, double blurRadius, double devicePixelRatio,
                       QPointF* topLeft);

}  // namespace corvane

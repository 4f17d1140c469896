// The colour picker's model: a colour as hue, saturation, value and alpha,
// converted to and from the palette's 32-bit ARGB values, and the mappings
// from a point of the spectrum square or the hue bar to a colour (and back,
// for the markers).
#pragma once

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

namespace corvane {

// Hue in degrees, 0 up to (not including) 360; saturation, value and alpha 0..1.
struct HsvColor {
    Q_GADGET
    QML_VALUE_TYPE(hsvColor)
    Q_PROPERTY(double hue MEMBER hue)
    Q_PROPERTY(double saturation MEMBER saturation)
    Q_PROPERTY(double value MEMBER value)
    Q_PROPERTY(double alpha MEMBER alpha)

public:
    double hue = 0;
    double saturation = 0;
    double value = 0;
    double alpha = 1;

    // Standard RGB -> HSV over the 8-bit channels. A grey (black and white
    // included) has hue 0, not QColor's -1, and black has saturation 0.
    static HsvColor fromArgb(quint32 argb);
    // Standard HSV -> RGB, each channel rounded to 8 bits.
    quint32 toArgb() const;
    Q_INVOKABLE QColor toColor() const;
    // The fully saturated, fully bright colour of this hue (the square's right edge).
    Q_INVOKABLE QColor pureHue() const;

    // The colour at a point of the spectrum square: saturation from x, value
    // from y (top is bright), each clamped to 0..1; hue and alpha kept.
    Q_INVOKABLE corvane::HsvColor atSpectrumPoint(double x, double y, double width, double height) const;
    // The colour at an x of the hue bar: the right end wraps to hue 0.
    Q_INVOKABLE corvane::HsvColor atHuePosition(double x, double width) const;
    // Where the markers stand for this colour.
    Q_INVOKABLE QPointF spectrumMarkerCenter(double width, double height) const;
    Q_INVOKABLE QPointF hueMarkerCenter(double width, double height) const;

    bool operator==(const HsvColor&) const = default;
};

}  // namespace corvane

Q_DECLARE_METATYPE(corvane::HsvColor)

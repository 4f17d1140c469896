/*
 * Converts between packed ARGB and HSV, and between HSV and positions on the picker's square and
 * hue bar. A drag turns a point into a colour through atSpectrumPoint() or atHuePosition(), which
 * copy the current colour and replace only their own components; the marker functions go the other
 * way. Points outside the area and components outside 0..1 are clamped on the way.
 */
#include "presentation/status_colors/status_color_hsv.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

double clamp01(double v)
{
    // NaN (a zero-sized area) counts as the low end.
    return v > 0 ? std::min(v, 1.0) : 0.0;
}

quint32 channel(double unit)
{
    return quint32(std::lround(clamp01(unit) * 255.0));
}

}  // namespace

HsvColor HsvColor::fromArgb(quint32 argb)
{
    const double alpha = double((argb >> 24) & 0xFF) / 255.0;
    const double r = double((argb >> 16) & 0xFF) / 255.0;
    const double g = double((argb >> 8) & 0xFF) / 255.0;
    const double b = double(argb & 0xFF) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    double hue = 0;
    if (delta > 0) {
        if (max == r) {
            hue = 60.0 * std::fmod((g - b) / delta, 6.0);
        } else if (max == g) {
            hue = 60.0 * ((b - r) / delta + 2.0);
        } else {
            hue = 60.0 * ((r - g) / delta + 4.0);
        }
        // Negative only in the red branch when blue exceeds green: 0xFFFF0080 gives about -30.1,
        // which becomes 329.9.
        if (hue < 0) hue += 360.0;
        if (hue >= 360.0) hue -= 360.0;
    }
    return HsvColor{.hue = hue, .saturation = max > 0 ? delta / max : 0.0, .value = max, .alpha = alpha};
}

quint32 HsvColor::toArgb() const
{
    // fmod keeps the sign, so adding 360 and reducing again brings -30 to 330 and 360 to 0.
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    const double s = clamp01(saturation);
    const double v = clamp01(value);
    const double chroma = v * s;
    const double sector = h / 60.0;
    // The middle channel: at hue 30 the sector is 0.5 and x is half the chroma, so an opaque,
    // fully saturated and bright colour gives 0xFFFF8000.
    const double x = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (int(sector)) {
    case 0: r = chroma; g = x; break;
    case 1: r = x; g = chroma; break;
    case 2: g = chroma; b = x; break;
    case 3: g = x; b = chroma; break;
    case 4: r = x; b = chroma; break;
    default: r = chroma; b = x; break;
    }
    const double m = v - chroma;
    return (channel(alpha) << 24) | (channel(r + m) << 16) | (channel(g + m) << 8) | channel(b + m);
}

QColor HsvColor::toColor() const
{
    return QColor::fromRgba(toArgb());
}

QColor HsvColor::pureHue() const
{
    return HsvColor{.hue = hue, .saturation = 1, .value = 1, .alpha = 1}.toColor();
}

HsvColor HsvColor::atSpectrumPoint(double x, double y, double width, double height) const
{
    HsvColor next = *this;
    // A side under 1 counts as 1, which rules out a division by zero while the area has no size.
    next.saturation = clamp01(x / std::max(width, 1.0));
    next.value = clamp01(1.0 - y / std::max(height, 1.0));
    return next;
}

HsvColor HsvColor::atHuePosition(double x, double width) const
{
    HsvColor next = *this;
    next.hue = std::fmod(clamp01(x / std::max(width, 1.0)) * 360.0, 360.0);
    return next;
}

QPointF HsvColor::spectrumMarkerCenter(double width, double height) const
{
    // Inverse of atSpectrumPoint(): saturation 0.25 and value 0.75 on a 200 by 100 area land at
    // (50, 25).
    return {saturation * width, (1.0 - value) * height};
}

QPointF HsvColor::hueMarkerCenter(double width, double height) const
{
    return {hue / 360.0 * width, height / 2.0};
}

}  // namespace corvane

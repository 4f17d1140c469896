// The seed-based colour science behind the themes' generated colour roles:
// the CAM16 appearance model, the HCT space (CAM16 hue and chroma with L*
// tone), tonal palettes and the tonal-spot colour scheme built from a seed.
#pragma once

#include <QtGui/QColor>

namespace corvane::material {

// CAM16 viewing conditions; defaultConditions() is the standard sRGB setting
// (D65 white, L* 50 background, average surround).
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    double rgbD[3];
    static const ViewingConditions& defaultConditions();
};

struct Cam16 {
    double hue = 0, chroma = 0, j = 0;
    static Cam16 fromArgb(QRgb argb, const ViewingConditions& vc = ViewingConditions::defaultConditions());
};

double lstarFromArgb(QRgb argb);
double yFromLstar(double lstar);

// A colour by hue (degrees), chroma and tone (L*). Out-of-gamut requests keep
// hue and tone and take the largest chroma sRGB can show.
class Hct {
public:
    static Hct fromArgb(QRgb argb);
    static Hct from(double hue, double chroma, double tone);
    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    double tone() const { return tone_; }
    QRgb toArgb() const { return argb_; }

private:
    double hue_ = 0, chroma_ = 0, tone_ = 0;
    QRgb argb_ = 0xFF000000;
};

// Solves hue/chroma/tone to sRGB (0xFFRRGGBB).
QRgb solveToArgb(double hue, double chroma, double tone);

class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
    QRgb tone(int t) const { return solveToArgb(hue_, chroma_, t); }
    double hue() const { return hue_; }
    double chroma() const { return chroma_; }

private:
    double hue_ = 0, chroma_ = 0;
};

// Every colour role of the generated scheme.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow;
    QColor surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary, surfaceTint;

    // The tonal-spot scheme of the seed: primary at the seed's hue with
    // chroma of at least 48, secondary 16, tertiary 60 degrees on at 24,
    // neutrals 4 and 8, error at hue 25 chroma 84.
    static ColorScheme fromSeed(QRgb seed, bool dark);
};

}  // namespace corvane::material

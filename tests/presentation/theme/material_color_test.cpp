/*
 * Checks the generation of a colour scheme from one seed colour, from the outside in. The first
 * test compares whole light and dark schemes with published values. The others test the parts
 * below: the conversion between sRGB and hue, chroma and tone, and the palette that holds hue and
 * chroma fixed while tone varies. When the scheme test fails, the lower two help to tell a
 * conversion error from a wrong choice of tone.
 */
#include "presentation/theme/material_color.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace corvane;
using namespace corvane::material;

namespace {

struct Role {
    const char* name;
    // A pointer to member, so that one table row can read its role from the light and from the
    // dark scheme with scheme.*(role.role).
    QColor ColorScheme::*role;
    QRgb light;
    QRgb dark;
};

// The widely published baseline scheme of seed 0xFF6750A4. Its error roles
// are the generated ones (hue 25, chroma 84), not the hand-tuned baseline red.
const Role kBaseline[] = {
    {"primary", &ColorScheme::primary, 0xFF6750A4, 0xFFD0BCFF},
    {"onPrimary", &ColorScheme::onPrimary, 0xFFFFFFFF, 0xFF381E72},
    {"primaryContainer", &ColorScheme::primaryContainer, 0xFFEADDFF, 0xFF4F378B},
    {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, 0xFF21005D, 0xFFEADDFF},
    {"secondary", &ColorScheme::secondary, 0xFF625B71, 0xFFCCC2DC},
    {"onSecondary", &ColorScheme::onSecondary, 0xFFFFFFFF, 0xFF332D41},
    {"secondaryContainer", &ColorScheme::secondaryContainer, 0xFFE8DEF8, 0xFF4A4458},
    {"onSecondaryContainer", &ColorScheme::onSecondaryContainer, 0xFF1D192B, 0xFFE8DEF8},
    {"tertiary", &ColorScheme::tertiary, 0xFF7D5260, 0xFFEFB8C8},
    {"onTertiary", &ColorScheme::onTertiary, 0xFFFFFFFF, 0xFF492532},
    {"tertiaryContainer", &ColorScheme::tertiaryContainer, 0xFFFFD8E4, 0xFF633B48},
    {"onTertiaryContainer", &ColorScheme::onTertiaryContainer, 0xFF31111D, 0xFFFFD8E4},
    {"error", &ColorScheme::error, 0xFFBA1A1A, 0xFFFFB4AB},
    {"onError", &ColorScheme::onError, 0xFFFFFFFF, 0xFF690005},
    {"errorContainer", &ColorScheme::errorContainer, 0xFFFFDAD6, 0xFF93000A},
    {"onErrorContainer", &ColorScheme::onErrorContainer, 0xFF410002, 0xFFFFDAD6},
    {"background", &ColorScheme::background, 0xFFFFFBFE, 0xFF1C1B1F},
    {"onBackground", &ColorScheme::onBackground, 0xFF1C1B1F, 0xFFE6E1E5},
    {"surface", &ColorScheme::surface, 0xFFFFFBFE, 0xFF1C1B1F},
    {"onSurface", &ColorScheme::onSurface, 0xFF1C1B1F, 0xFFE6E1E5},
    {"surfaceVariant", &ColorScheme::surfaceVariant, 0xFFE7E0EC, 0xFF49454F},
    {"onSurfaceVariant", &ColorScheme::onSurfaceVariant, 0xFF49454F, 0xFFCAC4D0},
    {"outline", &ColorScheme::outline, 0xFF79747E, 0xFF938F99},
    {"outlineVariant", &ColorScheme::outlineVariant, 0xFFCAC4D0, 0xFF49454F},
    {"inverseSurface", &ColorScheme::inverseSurface, 0xFF313033, 0xFFE6E1E5},
    {"onInverseSurface", &ColorScheme::onInverseSurface, 0xFFF4EFF4, 0xFF313033},
    {"inversePrimary", &ColorScheme::inversePrimary, 0xFFD0BCFF, 0xFF6750A4},
    {"shadow", &ColorScheme::shadow, 0xFF000000, 0xFF000000},
    {"scrim", &ColorScheme::scrim, 0xFF000000, 0xFF000000},
};

// Accepts a neighbouring value in red, green and blue, so an expected 0x67 admits 0x66 to 0x68,
// but alpha has to match exactly. The role name and mode go into the message because every table
// row fails at this same place.
void expectWithinOneUnit(const QColor& actual, QRgb expected, const char* role, bool dark)
{
    const QRgb a = actual.rgba();
    // qRed and its siblings return int, so a negative difference reaches std::abs intact instead
    // of wrapping around.
    const bool close = std::abs(qRed(a) - qRed(expected)) <= 1 && std::abs(qGreen(a) - qGreen(expected)) <= 1
                       && std::abs(qBlue(a) - qBlue(expected)) <= 1 && qAlpha(a) == qAlpha(expected);
    EXPECT_TRUE(close) << role << (dark ? " (dark)" : " (light)") << ": got " << qPrintable(actual.name(QColor::HexArgb))
                       << ", expected " << qPrintable(QColor::fromRgba(expected).name(QColor::HexArgb));
}

}  // namespace

TEST(MaterialColorScheme, BaselineSeedMatchesPublishedLightAndDarkRolesWithinOneUnit)
{
    for (bool dark : {false, true}) {
        const ColorScheme scheme = ColorScheme::fromSeed(0xFF6750A4, dark);
        // The checks inside are EXPECTs, so one run reports every role that has drifted and not
        // just the first.
        for (const Role& role : kBaseline) {
            expectWithinOneUnit(scheme.*(role.role), dark ? role.dark : role.light, role.name, dark);
        }
    }
}

TEST(MaterialColorScheme, HctRoundTripsSrgbColoursAndKeepsToneWhenChromaIsOutOfGamut)
{
    // White, black and the grey 808080 are the delicate inputs: they have next to no chroma, so
    // their hue carries no information, yet the way back must still hit the exact bytes.
    for (QRgb color : {0xFF6750A4u, 0xFF0B5FFFu, 0xFFFFFFFFu, 0xFF000000u, 0xFFE53935u, 0xFF56D6E3u, 0xFF808080u}) {
        const Hct hct = Hct::fromArgb(color);
        EXPECT_EQ(solveToArgb(hct.hue(), hct.chroma(), hct.tone()), color) << std::hex << color;
    }
    // Chroma 200 exists nowhere in sRGB: the colour keeps its tone.
    const Hct clipped = Hct::from(120.0, 200.0, 70.0);
    EXPECT_NEAR(clipped.tone(), 70.0, 0.5);
    EXPECT_LT(clipped.chroma(), 200.0);
    // Tone 40 is the one Material uses for a light primary, which is how this seed comes back as
    // the light primary in the table above.
    EXPECT_NEAR(Hct::fromArgb(0xFF6750A4).tone(), 40.0, 0.5);
}

TEST(MaterialColorScheme, TonalPaletteRunsFromBlackToWhiteThroughTheSeed)
{
    const Hct seed = Hct::fromArgb(0xFF0B5FFF);
    const TonalPalette palette(seed.hue(), seed.chroma());
    // The two ends are exact for any hue, since only black has tone 0 and only white has tone 100.
    EXPECT_EQ(palette.tone(0), 0xFF000000u);
    EXPECT_EQ(palette.tone(100), 0xFFFFFFFFu);
    double previous = -1;
    // Rounding to 8-bit channels keeps a tone from being hit exactly, hence the tolerance of 0.6.
    // The closest steps, 95 and 99, are 4 apart, so the order is still clear. The start value of
    // -1 lies below every possible L*, which lets the first comparison pass.
    for (int tone : {10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 99}) {
        const double lstar = lstarFromArgb(palette.tone(tone));
        EXPECT_NEAR(lstar, tone, 0.6);
        EXPECT_GT(lstar, previous);
        previous = lstar;
    }
}

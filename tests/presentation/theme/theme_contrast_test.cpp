// Every word of the shell, drawer, dialogs and pickers can be read in all nine
// themes: the contrast of each text colour a surface uses against that
// surface, from the same theme state and control palette the views bind to.
// Body text needs 4.5:1; control states (a switch's track, a pressed row's
// text) and large text need 3:1. Where the theme fixes both colours of a pair
// below that, the pair is listed below, and the list must stay exact.
// Search highlights are light in every theme: the text drawn on them (tile
// titles and previews) must read there too.
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_palette.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/theme/app_theme_tokens.h"
#include "presentation/widgets/match_highlight.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include <cmath>

using namespace corvane;

namespace {

double channel(double value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& opaque)
{
    return 0.2126 * channel(opaque.red()) + 0.7152 * channel(opaque.green()) + 0.0722 * channel(opaque.blue());
}

// A colour with alpha as it shows over an opaque one.
QColor over(const QColor& top, const QColor& below)
{
    return alphaBlend(top, below);
}

double contrast(const QColor& foreground, const QColor& opaqueBackground)
{
    const double a = luminance(over(foreground, opaqueBackground));
    const double b = luminance(opaqueBackground);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

enum class Kind { body, control };

struct Pair {
    QString name;
    QColor foreground;
    QColor background;  // opaque
    Kind kind;
};

// What the views draw, surface by surface. Translucent panels are taken over
// the scaffold colour they are drawn on.
QList<Pair> pairsOf(const AppThemeState& t)
{
    const AppControlColors controls = appControlColors(t.theme());
    const AppThemeTokens tokens = t.tokens();
    const QColor scaffold = t.scaffoldBackground();
    const QColor panel = over(t.panelSurface(t.surface()), scaffold);
    const QColor card = over(t.surfaceContainerLow(), panel);
    const QColor editingCard = over(withOpacity(t.primary(), 0.10), panel);
    const QColor drawerTop = tokens.drawerBackgroundTop;
    const QColor drawerBottom = tokens.drawerBackgroundBottom;
    auto c = [&](const char* role) { return controls.of(role); };
    // A control's own fill, over the window colour it sits on (some themes'
    // roles are translucent).
    auto fill = [&](const char* role) { return over(controls.of(role), over(controls.of("window"), panel)); };
    QList<Pair> pairs = {
        // The sidebar and the pane: titles, rows, empty-state and error texts.
        {"panel text", t.onSurface(), panel, Kind::body},
        {"panel secondary text", t.onSurfaceVariant(), panel, Kind::body},
        {"panel error text", t.error(), panel, Kind::body},
        // Task rows: selected, hovered; board columns.
        {"selected task title", t.onSurface(), over(withOpacity(t.primary(), 0.14), panel), Kind::body},
        {"selected task status", t.onSurfaceVariant(), over(withOpacity(t.primary(), 0.14), panel), Kind::body},
        {"hovered task status", t.onSurfaceVariant(), over(withOpacity(t.onSurface(), 0.05), panel), Kind::body},
        {"board column title", t.onSurfaceVariant(), over(withOpacity(t.onSurface(), 0.04), panel), Kind::body},
        // Prompt cards and the composer.
        {"card text", t.onSurface(), card, Kind::body},
        {"card status text", t.onSurfaceVariant(), card, Kind::body},
        {"editing card text", t.onSurface(), editingCard, Kind::body},
        {"composer placeholder", c("placeholderText"), card, Kind::body},
        // The loading, error and locked pages.
        {"page text", t.onSurface(), scaffold, Kind::body},
        {"page secondary text", t.onSurfaceVariant(), scaffold, Kind::body},
        {"page error sign", t.error(), scaffold, Kind::control},
        // The drawer over its gradient, its switches in both states.
        {"drawer text (top)", t.onSurface(), drawerTop, Kind::body},
        {"drawer text (bottom)", t.onSurface(), drawerBottom, Kind::body},
        {"drawer section title (top)", t.onSurfaceVariant(), drawerTop, Kind::body},
        {"drawer section title (bottom)", t.onSurfaceVariant(), drawerBottom, Kind::body},
        {"switch on: track (top)", t.primary(), drawerTop, Kind::control},
        {"switch on: track (bottom)", t.primary(), drawerBottom, Kind::control},
        {"switch on: handle", t.onPrimary(), t.primary(), Kind::control},
        {"switch off: outline and handle (top)", t.onSurfaceVariant(), drawerTop, Kind::control},
        {"switch off: outline and handle (bottom)", t.onSurfaceVariant(), drawerBottom, Kind::control},
        // Controls of every place (dialogs, drawer rows, pickers) through the palette.
        {"window text", c("windowText"), fill("window"), Kind::body},
        {"button text", c("buttonText"), fill("button"), Kind::body},
        {"pressed button text", c("buttonText"), fill("mid"), Kind::control},
        {"checked button text", c("brightText"), fill("dark"), Kind::control},
        {"focused row text", c("windowText"), fill("light"), Kind::control},
        {"pressed row text", c("windowText"), fill("midlight"), Kind::control},
        {"selected row text", c("highlightedText"), fill("highlight"), Kind::body},
        {"field text", c("text"), fill("base"), Kind::body},
        {"field placeholder", c("placeholderText"), fill("base"), Kind::body},
        {"tooltip text", c("toolTipText"), over(c("toolTipBase"), panel), Kind::body},
        // Toasts.
        {"toast text", t.snackBarForeground(), over(t.snackBarBackground(), panel), Kind::body},
    };
    // Highlighted matches in a result tile's title and preview: the ink the
    // highlight's format sets, else the text's own colour.
    const QColor low = t.surfaceContainerLow();
    const QColor tile = over(low.alphaF() > 0 ? low : t.surface(), panel);
    for (const bool active : {false, true}) {
        for (const bool modified : {false, true}) {
            const QColor background = highlightBackground(active, modified);
            const QTextCharFormat format = highlightFormat(background);
            auto ink = [&](const QColor& text) {
                return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : text;
            };
            const QString match = QString::fromLatin1(active ? "current " : "") + (modified ? "edited " : "")
                                  + QStringLiteral("match");
            pairs.append({QStringLiteral("tile title on a ") + match, ink(t.onSurface()), over(background, tile),
                          Kind::body});
            pairs.append({QStringLiteral("tile preview on a ") + match, ink(t.onSurfaceVariant()),
                          over(background, tile), Kind::body});
        }
    }
    return pairs;
}

// Pairs under their threshold whose two colours the theme definitions fix.
const QSet<QString>& fixedExceptions()
{
    // Pineaple's secondary text is its onSurfaceVariant, black-grey at 60 %
    // (0x993C3C43), on its white surface and 0xFFF2F2F7 grounds: about 3.2 to
    // 3.4:1 wherever secondary text stands (still above 3:1).
    static const QSet<QString> exceptions = [] {
        QSet<QString> set;
        for (const char* pair : {"panel secondary text", "selected task status", "hovered task status",
                                 "board column title", "card status text", "composer placeholder",
                                 "page secondary text", "drawer section title (top)",
                                 "drawer section title (bottom)", "field placeholder"}) {
            set.insert(QStringLiteral("Pineaple: ") + QString::fromLatin1(pair));
        }
        return set;
    }();
    return exceptions;
}

}  // namespace

TEST(ThemeContrast, EveryTextReadsOnItsSurfaceInEveryTheme)
{
    QSet<QString> below;
    for (const CorvaneThemeDefinition& definition : AppThemeCatalog::all()) {
        AppThemeState state;
        state.setTheme(definition.themeData);
        for (const Pair& pair : pairsOf(state)) {
            ASSERT_TRUE(pair.foreground.isValid() && pair.background.isValid()) << qPrintable(pair.name);
            const double ratio = contrast(pair.foreground, pair.background);
            const double needed = pair.kind == Kind::body ? 4.5 : 3.0;
            const QString key = definition.displayName + QStringLiteral(": ") + pair.name;
            if (ratio < needed) {
                below.insert(key);
                EXPECT_TRUE(fixedExceptions().contains(key))
                    << qPrintable(key) << " is " << ratio << ":1, needs " << needed << ":1 ("
                    << qPrintable(pair.foreground.name(QColor::HexArgb)) << " on "
                    << qPrintable(pair.background.name(QColor::HexArgb)) << ")";
            }
        }
    }
    for (const QString& listed : fixedExceptions()) {
        EXPECT_TRUE(below.contains(listed)) << qPrintable(listed) << " is listed but now reads well: drop it";
    }
}

TEST(ThemeContrast, TheRatioMatchesKnownValues)
{
    EXPECT_NEAR(contrast(QColor(Qt::black), QColor(Qt::white)), 21.0, 1e-9);
    EXPECT_NEAR(contrast(QColor(0x77, 0x77, 0x77), QColor(Qt::white)), 4.48, 0.01);
    // Half-transparent black over white is a mid grey.
    EXPECT_NEAR(contrast(QColor(0, 0, 0, 128), QColor(Qt::white)), contrast(QColor(127, 127, 127), QColor(Qt::white)), 0.02);
}

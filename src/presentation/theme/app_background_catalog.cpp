/*
 * Expands the wallpaper table into lookup structures and applies a chosen wallpaper to a theme's
 * colours. The name rows and the definition list come from the same macro that declares the ids,
 * so an id's numeric value indexes either one. Both lists are built on first use, sections() from
 * all(), and then kept. AppBackgroundTheme lets its overlay and panel opacity count only while a
 * wallpaper path is present.
 */
#include "presentation/theme/app_background_catalog.h"

#include "presentation/theme/app_theme_tokens.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

struct Row {
    AppBackgroundImageId id;
    const char* name;
};

constexpr Row kRows[] = {
#define CORVANE_WALLPAPER_ROW(id, name, category, title, description, file) {AppBackgroundImageId::id, name},
    CORVANE_WALLPAPERS(CORVANE_WALLPAPER_ROW)
#undef CORVANE_WALLPAPER_ROW
};

// Rounded to 8 bits, so an alpha below half a step (0.5 / 255) counts as 0 in
// hasOverlayGradient().
int alphaOf(const QColor& color)
{
    return std::clamp(static_cast<int>(std::lround(color.alphaF() * 255.0)), 0, 255);
}

}  // namespace

const QList<AppBackgroundImageDefinition>& AppBackgroundImageCatalog::all()
{
    // The file column is joined to the folder by literal concatenation, so a row must give it as a
    // string literal.
    static const QList<AppBackgroundImageDefinition> list = {
#define CORVANE_WALLPAPER_DEF(id, name, category, title, description, file)                                   \
    AppBackgroundImageDefinition{AppBackgroundImageId::id, AppBackgroundImageCategory::category,              \
                                 QStringLiteral(title), QStringLiteral(description),                         \
                                 QStringLiteral("assets/images/theme_backgrounds/" file)},
        CORVANE_WALLPAPERS(CORVANE_WALLPAPER_DEF)
#undef CORVANE_WALLPAPER_DEF
    };
    return list;
}

const AppBackgroundImageDefinition& AppBackgroundImageCatalog::of(AppBackgroundImageId id)
{
    return all()[static_cast<int>(id)];
}

QString AppBackgroundImageCatalog::storedName(AppBackgroundImageId id)
{
    return QString::fromLatin1(kRows[static_cast<int>(id)].name);
}

std::optional<AppBackgroundImageId> AppBackgroundImageCatalog::parse(const QString& text)
{
    // The comparison is case-sensitive: "Soft-Waves" falls through to nullopt.
    for (const Row& row : kRows) {
        if (text == QLatin1String(row.name)) {
            return row.id;
        }
    }
    return std::nullopt;
}

const QList<AppBackgroundImageSectionDefinition>& AppBackgroundImageCatalog::sections()
{
    static const QList<AppBackgroundImageSectionDefinition> list = [] {
        AppBackgroundImageSectionDefinition abstracts{AppBackgroundImageCategory::abstracts, QStringLiteral("Abstract"), {}};
        AppBackgroundImageSectionDefinition nature{AppBackgroundImageCategory::nature, QStringLiteral("Nature"), {}};
        // The default wallpaper leads, then the light one, then the rest in order.
        abstracts.images = {of(AppBackgroundImageId::coralFlow), of(AppBackgroundImageId::softWaves)};
        // The two leading images are already in the list, so the loop skips them; otherwise they
        // would appear twice.
        for (const AppBackgroundImageDefinition& image : all()) {
            if (image.category == AppBackgroundImageCategory::nature) {
                nature.images.append(image);
            } else if (image.id != AppBackgroundImageId::coralFlow && image.id != AppBackgroundImageId::softWaves) {
                abstracts.images.append(image);
            }
        }
        return QList<AppBackgroundImageSectionDefinition>{abstracts, nature};
    }();
    return list;
}

QString AppBackgroundImageCatalog::resourcePath(const QString& assetPath)
{
    return QStringLiteral(":/corvane/") + assetPath;
}

AppBackgroundTheme AppBackgroundTheme::withImageAssetPath(std::optional<QString> path) const
{
    AppBackgroundTheme copy = *this;
    copy.imageAssetPath = std::move(path);
    return copy;
}

bool AppBackgroundTheme::hasWallpaper() const
{
    return imageAssetPath && !imageAssetPath->trimmed().isEmpty();
}

bool AppBackgroundTheme::hasOverlayGradient() const
{
    return hasWallpaper() && (alphaOf(overlayTop) != 0 || alphaOf(overlayBottom) != 0);
}

QColor AppBackgroundTheme::resolvePanelSurfaceColor(const QColor& color) const
{
    if (!hasWallpaper() || panelOpacity >= 1.0) {
        return color;
    }
    QColor result = color;
    // Scales the colour's own alpha instead of replacing it: at panelOpacity 0.84 an opaque 255
    // becomes 214 and a half-transparent 128 becomes 108.
    result.setAlpha(std::clamp(static_cast<int>(std::lround(alphaOf(color) * panelOpacity)), 0, 255));
    return result;
}

AppBackgroundTheme AppBackgroundTheme::lerp(const AppBackgroundTheme& other, double t) const
{
    AppBackgroundTheme r;
    // A path has no midpoint, so it switches at t = 0.5, where the other end already wins.
    r.imageAssetPath = t < 0.5 ? imageAssetPath : other.imageAssetPath;
    // Alignments here are the nine anchor points; the nearer end wins.
    r.alignment = t < 0.5 ? alignment : other.alignment;
    r.overlayTop = lerpColor(overlayTop, other.overlayTop, t);
    r.overlayBottom = lerpColor(overlayBottom, other.overlayBottom, t);
    // t is not clamped here; going from 0.84 to 0.88 at t = 0.25 gives 0.85.
    r.panelOpacity = panelOpacity + (other.panelOpacity - panelOpacity) * t;
    return r;
}

}  // namespace corvane

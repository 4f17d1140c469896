/*
 * Pins the wallpaper catalogue and the way a theme uses a chosen image. The catalogue part ties
 * ids, titles, stored names and asset paths together, since the stored names end up in the user's
 * preferences. The theme part starts from catalogue themes, swaps the image path in copies and
 * checks what follows for the overlay, the panel opacity and the blend between two backgrounds.
 */
#include "presentation/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QtCore/QFileInfo>
#include <QtCore/QSet>

using namespace corvane;

// Matching is exact: the enum's spelling, other capitals, a leading space and empty text are all
// refused, and "none" is no image name either.
TEST(AppBackgroundImageCatalog, ParseTakesExactStoredNamesOnly)
{
    EXPECT_EQ(AppBackgroundImageCatalog::parse(QStringLiteral("blue-hour-peaks")), AppBackgroundImageId::blueHourPeaks);
    EXPECT_EQ(AppBackgroundImageCatalog::parse(QStringLiteral("jade-haze")), AppBackgroundImageId::jadeHaze);
    for (const char* text : {"blueHourPeaks", "Blue-Hour-Peaks", "none", "", " jade-haze"}) {
        EXPECT_EQ(AppBackgroundImageCatalog::parse(QString::fromLatin1(text)), std::nullopt) << text;
    }
}

// Walks the whole list, so a new wallpaper needs its id, title, stored name and path in step, and
// the counts here raised.
TEST(AppBackgroundImageCatalog, ThirtyEightWallpapersWithKebabNamesAndAssetPaths)
{
    const auto& all = AppBackgroundImageCatalog::all();
    ASSERT_EQ(all.size(), 38);
    QSet<QString> files;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const auto& image = all[i];
        // An id's number is its position in the list, so both have to be kept in the same order.
        EXPECT_EQ(static_cast<qsizetype>(image.id), i);
        EXPECT_TRUE(image.assetPath.startsWith(QStringLiteral("assets/images/theme_backgrounds/")));
        EXPECT_TRUE(image.assetPath.endsWith(QStringLiteral(".jpg")));
        // A set drops duplicates, so the final count of 38 shows that no two wallpapers share a
        // file.
        files.insert(image.assetPath);
        EXPECT_EQ(AppBackgroundImageCatalog::parse(AppBackgroundImageCatalog::storedName(image.id)), image.id);
        // The stored name is the kebab form of the title.
        EXPECT_EQ(AppBackgroundImageCatalog::storedName(image.id), image.title.toLower().replace(' ', '-'));
    }
    EXPECT_EQ(files.size(), 38);
    // The file name need not follow the title: this image is stored as "soft-waves".
    EXPECT_EQ(AppBackgroundImageCatalog::of(AppBackgroundImageId::softWaves).assetPath,
              QStringLiteral("assets/images/theme_backgrounds/vibing_light_wallpaper.jpg"));
}

// The sections hold 28 + 10 = 38 images, as many as the whole list. The order within a section is
// fixed at its ends.
TEST(AppBackgroundImageCatalog, SectionsLeadWithCoralFlowThenSoftWaves)
{
    const auto& sections = AppBackgroundImageCatalog::sections();
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].title, "Abstract");
    EXPECT_EQ(sections[1].title, "Nature");
    ASSERT_EQ(sections[0].images.size(), 28);
    ASSERT_EQ(sections[1].images.size(), 10);
    EXPECT_EQ(sections[0].images[0].id, AppBackgroundImageId::coralFlow);
    EXPECT_EQ(sections[0].images[1].id, AppBackgroundImageId::softWaves);
    EXPECT_EQ(sections[0].images[2].id, AppBackgroundImageId::blueWaves);
    EXPECT_EQ(sections[0].images.last().id, AppBackgroundImageId::harvestLines);
    EXPECT_EQ(sections[1].images.first().id, AppBackgroundImageId::mistyRiver);
    EXPECT_EQ(sections[1].images.last().id, AppBackgroundImageId::goldenDunes);
}

TEST(AppBackgroundTheme, WallpaperOverlayAndPanelColours)
{
    // A copy, so the changes below do not touch the catalogue's theme.
    AppBackgroundTheme neon = *AppThemeCatalog::of(AppThemeId::neon).themeData.background;
    EXPECT_TRUE(neon.hasWallpaper());
    EXPECT_TRUE(neon.hasOverlayGradient());
    // The panel opacity is 0.84, and 255 * 0.84 = 214.2 gives 214.
    EXPECT_EQ(neon.resolvePanelSurfaceColor(argb(0xFF171C24)).alpha(), 214);
    EXPECT_EQ(AppThemeCatalog::of(AppThemeId::vibing).themeData.background->resolvePanelSurfaceColor(argb(0xFFFFFFFF)).alpha(), 224);
    EXPECT_EQ(AppThemeCatalog::of(AppThemeId::lumen).themeData.background->resolvePanelSurfaceColor(argb(0xFFFFFFFF)).alpha(), 230);
    // The opacity scales the alpha the colour already has instead of replacing it.
    EXPECT_EQ(neon.resolvePanelSurfaceColor(argb(0x80171C24)).alpha(), 108);  // round(128 * 0.84)

    // Blank paths and no selection: no image, no overlay, panels unchanged.
    for (const std::optional<QString>& path : {std::optional<QString>(QStringLiteral("   ")), std::optional<QString>()}) {
        // Returns a changed copy. Only a path with visible characters counts as a wallpaper, so
        // three spaces act like no path at all.
        const AppBackgroundTheme none = neon.withImageAssetPath(path);
        EXPECT_FALSE(none.hasWallpaper());
        EXPECT_FALSE(none.hasOverlayGradient());
        // The panel opacity is still 0.84 but applies only over a wallpaper, so the colour comes
        // back opaque.
        EXPECT_EQ(none.resolvePanelSurfaceColor(argb(0xFF171C24)), argb(0xFF171C24));
        EXPECT_EQ(none.overlayTop, neon.overlayTop);  // kept, without effect
        EXPECT_EQ(none.panelOpacity, 0.84);
    }
    AppBackgroundTheme clear = neon;
    // Both ends have alpha 0, one black and one white: the alpha decides whether there is an
    // overlay, not the colour.
    clear.overlayTop = QColor(0, 0, 0, 0);
    clear.overlayBottom = QColor(255, 255, 255, 0);
    EXPECT_TRUE(clear.hasWallpaper());
    EXPECT_FALSE(clear.hasOverlayGradient());
}

TEST(AppBackgroundTheme, SelectionReplacesOnlyTheImageAndLerpSwitchesPathHalfway)
{
    const AppThemeData& vibing = AppThemeCatalog::of(AppThemeId::vibing).themeData;
    const QString jade = AppBackgroundImageCatalog::of(AppBackgroundImageId::jadeHaze).assetPath;
    const AppThemeData chosen = withAppBackgroundImageSelection(vibing, jade);
    EXPECT_EQ(chosen.background->imageAssetPath, jade);
    EXPECT_EQ(chosen.background->overlayTop, vibing.background->overlayTop);
    EXPECT_EQ(chosen.tokens, vibing.tokens);

    // A theme without a background gets a new one for the image, centred and with opaque panels,
    // so choosing a wallpaper works there too.
    const AppThemeData bare;
    const AppThemeData added = withAppBackgroundImageSelection(bare, jade);
    ASSERT_TRUE(added.background);
    EXPECT_EQ(added.background->imageAssetPath, jade);
    EXPECT_EQ(added.background->alignment, Qt::AlignCenter);
    EXPECT_EQ(added.background->panelOpacity, 1.0);

    const AppBackgroundTheme a = *chosen.background;
    const AppBackgroundTheme b = a.withImageAssetPath(std::nullopt);
    // A path cannot be mixed, so it changes over at 0.5: 0.49 still has the first image and 0.5
    // already has the second, here none.
    EXPECT_EQ(a.lerp(b, 0.49).imageAssetPath, jade);
    EXPECT_EQ(a.lerp(b, 0.5).imageAssetPath, std::nullopt);
    EXPECT_EQ(a.lerp(b, 0.0), a);
}

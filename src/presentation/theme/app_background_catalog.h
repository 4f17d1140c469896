// The wallpapers the application ships: ids, stored names, sections and
// asset paths, and the theme extension that carries the chosen wallpaper
// with its overlay into a theme.
#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

namespace corvane {

// Flat table: id, stored name, category, title, description, file. Each
// user defines CORVANE_WALLPAPER before including the rows through the macro.
#define CORVANE_WALLPAPERS(X)                                                                                           \
    X(softWaves, "soft-waves", abstracts, "Soft Waves", "Soft white ridges with sculpted light.", "vibing_light_wallpaper.jpg") \
    X(coralFlow, "coral-flow", abstracts, "Coral Flow", "Warm coral curves with a cool skylight glow.", "coral_flow_wallpaper.jpg") \
    X(blueWaves, "blue-waves", abstracts, "Blue Waves", "Calm horizon bands in soft aqua and midnight blue.", "blue_waves_wallpaper.jpg") \
    X(solarTide, "solar-tide", abstracts, "Solar Tide", "Luminous blue and gold forms with a sculpted glow.", "solar_tide_wallpaper.jpg") \
    X(violetNocturne, "violet-nocturne", abstracts, "Violet Nocturne", "Deep violet light ribbons over a dark matte field.", "violet_nocturne_wallpaper.jpg") \
    X(jadeHaze, "jade-haze", abstracts, "Jade Haze", "Misty jade glow with a soft atmospheric bloom.", "jade_haze_wallpaper.jpg") \
    X(emberFlux, "ember-flux", abstracts, "Ember Flux", "Molten reds and charcoal currents with vivid contrast.", "ember_flux_wallpaper.jpg") \
    X(blushGeometry, "blush-geometry", abstracts, "Blush Geometry", "Pale rose planes with clean architectural depth.", "blush_geometry_wallpaper.jpg") \
    X(cobaltMist, "cobalt-mist", abstracts, "Cobalt Mist", "Soft cobalt horizons fading into an airy white glow.", "cobalt_mist_wallpaper.jpg") \
    X(orchidVeil, "orchid-veil", abstracts, "Orchid Veil", "Powdered lilac light with a pink halo at the edges.", "orchid_veil_wallpaper.jpg") \
    X(candyNebula, "candy-nebula", abstracts, "Candy Nebula", "Velvety pink and blue glow with a soft futuristic grain.", "candy_nebula_wallpaper.jpg") \
    X(twilightPop, "twilight-pop", abstracts, "Twilight Pop", "Electric coral ribbons over a deep dusk-blue plane.", "twilight_pop_wallpaper.jpg") \
    X(midnightIris, "midnight-iris", abstracts, "Midnight Iris", "Low-light indigo and violet haze with cinematic depth.", "midnight_iris_wallpaper.jpg") \
    X(velvetStreaks, "velvet-streaks", abstracts, "Velvet Streaks", "Smoky plum folds with glossy black shadows.", "velvet_streaks_wallpaper.jpg") \
    X(roseCloud, "rose-cloud", abstracts, "Rose Cloud", "Airy peach and blush gradients with a polished softness.", "rose_cloud_wallpaper.jpg") \
    X(silverDrift, "silver-drift", abstracts, "Silver Drift", "Icy silver texture floating through a near-black field.", "silver_drift_wallpaper.jpg") \
    X(scarletFlow, "scarlet-flow", abstracts, "Scarlet Flow", "Bright scarlet arcs sweeping across a blush backdrop.", "scarlet_flow_wallpaper.jpg") \
    X(neonRipple, "neon-ripple", abstracts, "Neon Ripple", "Luminous magenta waves over an ultramarine glow.", "neon_ripple_wallpaper.jpg") \
    X(canyonGlow, "canyon-glow", abstracts, "Canyon Glow", "Toasted coral light drifting across a cocoa-brown haze.", "canyon_glow_wallpaper.jpg") \
    X(amberDepth, "amber-depth", abstracts, "Amber Depth", "Midnight blue blur with warm amber light at the edges.", "amber_depth_wallpaper.jpg") \
    X(inkedEmber, "inked-ember", abstracts, "Inked Ember", "Low-lit ember glow over a dark espresso gradient.", "inked_ember_wallpaper.jpg") \
    X(coralFoam, "coral-foam", abstracts, "Coral Foam", "Pale coral surf with airy powder-blue foam.", "coral_foam_wallpaper.jpg") \
    X(copperCurrent, "copper-current", abstracts, "Copper Current", "Copper streams weaving through inky blue-black fluid.", "copper_current_wallpaper.jpg") \
    X(goldenVeil, "golden-veil", abstracts, "Golden Veil", "Shimmering gold texture over dark mineral shadows.", "golden_veil_wallpaper.jpg") \
    X(toffeeMist, "toffee-mist", abstracts, "Toffee Mist", "Soft toffee-orange blur fading into warm cream.", "toffee_mist_wallpaper.jpg") \
    X(brushfireCanvas, "brushfire-canvas", abstracts, "Brushfire Canvas", "Painterly orange heat with bold cobalt brushwork.", "brushfire_canvas_wallpaper.jpg") \
    X(mosaicEmber, "mosaic-ember", abstracts, "Mosaic Ember", "Sunlit ochre, orange, and blue blocks with gallery texture.", "mosaic_ember_wallpaper.jpg") \
    X(harvestLines, "harvest-lines", abstracts, "Harvest Lines", "Warm ochre and brown brushstrokes with cozy depth.", "harvest_lines_wallpaper.jpg") \
    X(mistyRiver, "misty-river", nature, "Misty River", "A mist-wrapped river valley framed by deep forest.", "misty_river_wallpaper.jpg") \
    X(pastelShore, "pastel-shore", nature, "Pastel Shore", "Quiet dusk shoreline with warm reflections and soft surf.", "pastel_shore_wallpaper.jpg") \
    X(rockyCoast, "rocky-coast", nature, "Rocky Coast", "Pastel sky over a rugged coast and a calm blue sea.", "rocky_coast_wallpaper.jpg") \
    X(autumnPeaks, "autumn-peaks", nature, "Autumn Peaks", "Cloud-wrapped alpine ridges in warm stone and amber tones.", "autumn_peaks_wallpaper.jpg") \
    X(desertGradient, "desert-gradient", nature, "Desert Gradient", "Wide dunes under a clean sunset fade from gold to blue.", "desert_gradient_wallpaper.jpg") \
    X(twilightLake, "twilight-lake", nature, "Twilight Lake", "Still mountain water with a cold blue dusk reflection.", "twilight_lake_wallpaper.jpg") \
    X(meadowBloom, "meadow-bloom", nature, "Meadow Bloom", "Open meadow flowers leading into a crisp mountain ridge.", "meadow_bloom_wallpaper.jpg") \
    X(blueHourPeaks, "blue-hour-peaks", nature, "Blue Hour Peaks", "Snow peaks floating above clouds in a pale evening hush.", "blue_hour_peaks_wallpaper.jpg") \
    X(oceanHorizon, "ocean-horizon", nature, "Ocean Horizon", "Minimal lavender sea and sky with a serene twilight line.", "ocean_horizon_wallpaper.jpg") \
    X(goldenDunes, "golden-dunes", nature, "Golden Dunes", "Sunlit dunes with sculpted shadows and a dry blue distance.", "golden_dunes_wallpaper.jpg")

// Values count from 0 in row order (softWaves 0, coralFlow 1, blueWaves 2), and the catalog uses
// them as indexes into tables built from the same rows. Giving an enumerator an explicit value
// would break those lookups. Moving a row shifts the numbers but not the stored names, so only the
// name identifies a wallpaper across a reordering.
enum class AppBackgroundImageId {
#define CORVANE_WALLPAPER_ENUM(id, name, category, title, description, file) id,
    CORVANE_WALLPAPERS(CORVANE_WALLPAPER_ENUM)
#undef CORVANE_WALLPAPER_ENUM
};

// A row's third column must be one of these. sections() puts whatever is not nature under
// Abstract, so a new category needs its own branch and section there.
enum class AppBackgroundImageCategory { abstracts, nature };

inline constexpr const char* appBackgroundAssetFolder = "assets/images/theme_backgrounds/";

struct AppBackgroundImageDefinition {
    AppBackgroundImageId id;
    AppBackgroundImageCategory category;
    QString title;
    QString description;
    QString assetPath;  // "assets/images/theme_backgrounds/<file>"
};

// One titled group of wallpapers. images holds copies of the catalog's definitions in the order
// sections() arranged them, which for Abstract is not the enumeration order.
struct AppBackgroundImageSectionDefinition {
    AppBackgroundImageCategory category;
    QString title;
    QList<AppBackgroundImageDefinition> images;
};

// Static lookups over the wallpaper table. The lists behind all() and sections() are
// function-local statics, so they are built once, on first use, and the returned references stay
// valid until the process tears down its statics.
class AppBackgroundImageCatalog {
public:
    AppBackgroundImageCatalog() = delete;

    // of() indexes this list by id, so its order must stay that of the enum.
    static const QList<AppBackgroundImageDefinition>& all();  // enumeration order
    // Does no range check: id must be a declared enumerator, not a number cast from elsewhere.
    static const AppBackgroundImageDefinition& of(AppBackgroundImageId id);
    // The id whose stored name equals text exactly; none otherwise.
    static std::optional<AppBackgroundImageId> parse(const QString& text);
    // The inverse of parse(): coralFlow gives "coral-flow", which parses back to coralFlow. The
    // range rule of of() applies here too.
    static QString storedName(AppBackgroundImageId id);
    // Abstract first, then Nature. Abstract opens with coralFlow and softWaves; the other images
    // follow in enumeration order, each in one section.
    static const QList<AppBackgroundImageSectionDefinition>& sections();
    // Only prepends the resource prefix: the path must come without a leading slash, and nothing
    // checks that the resource exists.
    static QString resourcePath(const QString& assetPath);  // ":/corvane/assets/..."
};

// The wallpaper with its overlay as a theme carries it.
struct AppBackgroundTheme {
    // Unset, empty or blank means no wallpaper; the overlay and panelOpacity then have no effect
    // on hasOverlayGradient() and resolvePanelSurfaceColor().
    std::optional<QString> imageAssetPath;
    Qt::Alignment alignment = Qt::AlignCenter;  // fit is always cover
    // Either colour alone is enough for a gradient: a visible top over a transparent bottom still
    // counts.
    QColor overlayTop = QColor(0, 0, 0, 0);
    QColor overlayBottom = QColor(0, 0, 0, 0);
    // A factor on a panel's own alpha, meant to lie from 0 to 1; at 1.0 or above panels keep their
    // colour as given.
    double panelOpacity = 1.0;

    // Works on a copy, so a shared theme is left as it was. Passing nullopt removes the wallpaper
    // but keeps the overlay colours.
    AppBackgroundTheme withImageAssetPath(std::optional<QString> path) const;
    bool hasWallpaper() const;
    // Present only with a wallpaper and an overlay colour that is not fully transparent.
    bool hasOverlayGradient() const;
    // Thins a panel's colour so the wallpaper shows through. Without a wallpaper the colour comes
    // back unchanged, since there is nothing to show behind the panel.
    QColor resolvePanelSurfaceColor(const QColor& color) const;
    // Blends the overlay colours and the panel opacity gradually, but switches path and alignment
    // halfway.
    AppBackgroundTheme lerp(const AppBackgroundTheme& other, double t) const;
    // Compares every member exactly, panelOpacity included, so two themes that look alike can
    // still be unequal.
    bool operator==(const AppBackgroundTheme&) const = default;
};

}  // namespace corvane

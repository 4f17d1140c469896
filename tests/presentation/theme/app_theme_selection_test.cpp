/*
 * Checks how the chosen theme and wallpaper are restored, changed and saved. Two controllers work
 * over stores that share one preferences file, and signal spies count their notifications. Until
 * it is restored or a theme is selected, the theme controller follows the system's brightness and
 * writes nothing; afterwards it keeps to the choice. The file is read back through a separate
 * store, so the tests see what was really written.
 */
#include "presentation/theme/app_theme_selection.h"

#include "infrastructure/preferences/preferences_store.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

using namespace corvane;

namespace {

// The members are built in order: the file's path, the shared preferences, the two stores, then
// the controllers over them.
class ThemeSelectionTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("preferences.json")); }
    // What a fresh process would read back from the file once the writes ended.
    std::optional<QString> stored(const char* key)
    {
        // Pending writes are finished first, because the second store sees the file and not this
        // one's memory.
        preferences_.flush();
        return PreferencesStore(path()).getString(QLatin1String(key));
    }

    QTemporaryDir dir_;
    PreferencesStore preferences_{path()};
    SharedPreferencesAppThemePreferencesStore themeStore_{preferences_};
    SharedPreferencesAppBackgroundImagePreferencesStore imageStore_{preferences_};
    // Read through a callback at each sync, so a test changes the system's brightness by assigning
    // here.
    Brightness systemBrightness_ = Brightness::light;
    AppThemeController theme_{themeStore_, [this] { return systemBrightness_; }};
    AppBackgroundImageController image_{imageStore_};
};

}  // namespace

// With nothing stored, the theme goes to neon and stops following the system, which is one
// notification. The wallpaper already starts on coralFlow, so restoring it is no change.
TEST_F(ThemeSelectionTest, NothingStoredRestoresNeonWithOneNotificationAndKeepsCoralFlowSilently)
{
    QSignalSpy themeSpy(&theme_, &AppThemeController::changed);
    QSignalSpy imageSpy(&image_, &AppBackgroundImageController::changed);
    EXPECT_TRUE(theme_.followsSystemBrightness());
    theme_.restore();
    image_.restore();
    EXPECT_EQ(theme_.selectedThemeId(), AppThemeId::neon);
    EXPECT_FALSE(theme_.followsSystemBrightness());
    EXPECT_EQ(themeSpy.count(), 1);
    EXPECT_EQ(image_.selectedImageId(), AppBackgroundImageId::coralFlow);
    EXPECT_EQ(imageSpy.count(), 0);
    EXPECT_EQ(image_.selectedImage()->title, "Coral Flow");
    // Compares addresses: the controller hands out the catalogue's own theme data, not a copy.
    EXPECT_EQ(&theme_.materialTheme(), &AppThemeCatalog::of(AppThemeId::neon).themeData);
}

TEST_F(ThemeSelectionTest, RestoresStoredValuesAndFallsBackOnUnknownText)
{
    struct Case {
        const char* theme;
        AppThemeId expectedTheme;
        const char* image;
        std::optional<AppBackgroundImageId> expectedImage;
    };
    // Unknown text falls back to neon or coralFlow, whether it is empty, has other capitals or
    // uses the enum's spelling. "none" is a valid choice of no image, not a failure. "pineaple" is
    // the exact stored spelling; respelling it would send saved choices back to neon.
    const Case cases[] = {
        {"aurora", AppThemeId::aurora, "jade-haze", AppBackgroundImageId::jadeHaze},
        {"Aurora", AppThemeId::neon, "none", std::nullopt},
        {"", AppThemeId::neon, "jadeHaze", AppBackgroundImageId::coralFlow},
        {"pineaple", AppThemeId::pineaple, "", AppBackgroundImageId::coralFlow},
    };
    for (const Case& k : cases) {
        // All rounds share one file, but both keys are overwritten before the controllers read
        // them, so nothing carries over.
        PreferencesStore preferences(path());
        preferences.setString(QStringLiteral("app.selectedTheme"), QString::fromLatin1(k.theme));
        preferences.setString(QStringLiteral("app.selectedBackgroundImage"), QString::fromLatin1(k.image));
        SharedPreferencesAppThemePreferencesStore themeStore(preferences);
        SharedPreferencesAppBackgroundImagePreferencesStore imageStore(preferences);
        AppThemeController theme(themeStore);
        AppBackgroundImageController image(imageStore);
        theme.restore();
        image.restore();
        EXPECT_EQ(theme.selectedThemeId(), k.expectedTheme) << k.theme;
        EXPECT_EQ(image.selectedImageId(), k.expectedImage) << k.image;
        // The image pointer is null exactly when no id is selected.
        EXPECT_EQ(image.selectedImage() == nullptr, !k.expectedImage.has_value());
    }
}

// Light selects vibing and dark selects poenari while the controller follows the system; after the
// restore a sync has no effect.
TEST_F(ThemeSelectionTest, SystemBrightnessIsFollowedOnlyUntilRestore)
{
    QSignalSpy spy(&theme_, &AppThemeController::changed);
    systemBrightness_ = Brightness::light;
    theme_.syncWithSystemBrightness();
    EXPECT_EQ(theme_.selectedThemeId(), AppThemeId::vibing);
    systemBrightness_ = Brightness::dark;
    theme_.syncWithSystemBrightness();
    EXPECT_EQ(theme_.selectedThemeId(), AppThemeId::poenari);
    theme_.syncWithSystemBrightness();  // unchanged: no news
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(stored("app.selectedTheme"), std::nullopt);  // following writes nothing

    // Nothing was written while following, so this falls back to neon, which is the third
    // notification.
    theme_.restore();
    EXPECT_EQ(theme_.selectedThemeId(), AppThemeId::neon);
    systemBrightness_ = Brightness::light;
    theme_.syncWithSystemBrightness();
    EXPECT_EQ(theme_.selectedThemeId(), AppThemeId::neon);
    EXPECT_EQ(spy.count(), 3);
}

// Selecting the current theme counts as a change while the system is followed, because it ends the
// following. Once a theme is settled, selecting it again neither notifies nor writes.
TEST_F(ThemeSelectionTest, SelectingWritesOnlyRealChanges)
{
    QSignalSpy spy(&theme_, &AppThemeController::changed);
    // Still following the system: selecting the current theme is a choice.
    theme_.selectTheme(AppThemeId::neon);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(stored("app.selectedTheme"), QStringLiteral("neon"));
    EXPECT_FALSE(theme_.followsSystemBrightness());

    // The temporary store ends with this statement, before the next one loads the file without the
    // key.
    PreferencesStore(path()).remove(QStringLiteral("app.selectedTheme"));
    PreferencesStore reread(path());
    SharedPreferencesAppThemePreferencesStore store(reread);
    AppThemeController settled(store);
    // Settles on neon by fallback, with nothing in the file, so a needless write by the next
    // selection would show.
    settled.restore();
    QSignalSpy settledSpy(&settled, &AppThemeController::changed);
    settled.selectTheme(AppThemeId::neon);
    EXPECT_EQ(settledSpy.count(), 0);
    EXPECT_EQ(stored("app.selectedTheme"), std::nullopt);
    settled.selectTheme(AppThemeId::pineaple);
    EXPECT_EQ(settledSpy.count(), 1);
    // stored() flushes only the fixture's own preferences, so this separate store has to finish
    // its write itself.
    ASSERT_TRUE(reread.flush());
    EXPECT_EQ(stored("app.selectedTheme"), QStringLiteral("pineaple"));
}

// Having no wallpaper is written as "none" rather than by removing the key, since a missing key
// restores coralFlow.
TEST_F(ThemeSelectionTest, WallpaperSelectionStoresKebabNameOrNone)
{
    QSignalSpy spy(&image_, &AppBackgroundImageController::changed);
    // Already the starting image, so this neither notifies nor writes.
    image_.selectImage(AppBackgroundImageId::coralFlow);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(stored("app.selectedBackgroundImage"), std::nullopt);
    image_.selectImage(AppBackgroundImageId::blueHourPeaks);
    EXPECT_EQ(stored("app.selectedBackgroundImage"), QStringLiteral("blue-hour-peaks"));
    image_.selectImage(std::nullopt);
    EXPECT_EQ(stored("app.selectedBackgroundImage"), QStringLiteral("none"));
    EXPECT_EQ(image_.selectedImage(), nullptr);
    // One notification for blueHourPeaks and one for no image.
    EXPECT_EQ(spy.count(), 2);
}

/*
 * Loads, applies and saves the chosen theme and wallpaper. A store turns an id into a string under
 * one preference key and back, and a controller holds the current choice in memory. A pick takes
 * effect and emits changed() before its write begins, so a failed write is reported through
 * saveFailed() and the choice stays. The theme controller also tracks whether it still follows the
 * system brightness, which restore() and an explicit pick end for the rest of its life.
 */
#include "presentation/theme/app_theme_selection.h"

#include "infrastructure/preferences/preferences_store.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>

namespace corvane {

std::optional<AppThemeId> SharedPreferencesAppThemePreferencesStore::read()
{
    const std::optional<QString> value = store_.getString(QLatin1String(key));
    // A missing key and an empty parse result both come back as nullopt, which restore() turns
    // into neon.
    return value ? AppThemeCatalog::parse(*value) : std::nullopt;
}

QFuture<bool> SharedPreferencesAppThemePreferencesStore::write(AppThemeId id)
{
    return store_.setString(QLatin1String(key), appThemeIdName(id));
}

AppBackgroundImagePreference SharedPreferencesAppBackgroundImagePreferencesStore::read()
{
    const std::optional<QString> value = store_.getString(QLatin1String(key));
    if (!value) {
        return {};
    }
    // "none" is a stored choice in its own right: the flag is set without an id, so restore()
    // keeps the screen bare instead of using its default.
    if (*value == QLatin1String("none")) {
        return {true, std::nullopt};
    }
    if (const auto id = AppBackgroundImageCatalog::parse(*value)) {
        return {true, id};
    }
    // Text that does not parse counts as nothing stored, so restore() falls back to coralFlow.
    return {};
}

QFuture<bool> SharedPreferencesAppBackgroundImagePreferencesStore::write(std::optional<AppBackgroundImageId> id)
{
    // The literal must match the one read() tests for, or a choice of no wallpaper would be lost
    // on the next start.
    const QString value = id ? AppBackgroundImageCatalog::storedName(*id) : QStringLiteral("none");
    return store_.setString(QLatin1String(key), value);
}

Brightness platformBrightness()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // The style hints belong to the application object, so they are asked only once it exists. An
    // unknown scheme counts as light.
    if (qGuiApp && QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark) {
        return Brightness::dark;
    }
#endif
    return Brightness::light;
}

AppThemeController::AppThemeController(AppThemePreferencesStore& store, BrightnessReader reader, QObject* parent)
    : QObject(parent), store_(store), reader_(std::move(reader))
{
}

void AppThemeController::restore()
{
    const AppThemeId id = store_.read().value_or(AppThemeId::neon);
    // Leaving the system-following state is itself news, even for the same theme.
    const bool notify = id != selectedThemeId_ || followsSystemBrightness_;
    // With nothing stored on a first start, neon replaces neon, yet following still ends and
    // changed() still fires.
    selectedThemeId_ = id;
    followsSystemBrightness_ = false;
    if (notify) {
        emit changed();
    }
}

void AppThemeController::selectTheme(AppThemeId id)
{
    // Picking the theme already shown while following the system is not a no-op: it pins that
    // theme and saves it.
    if (id == selectedThemeId_ && !followsSystemBrightness_) {
        return;
    }
    selectedThemeId_ = id;
    followsSystemBrightness_ = false;
    emit changed();
    whenUnsaved(store_.write(id), this, [this] { emit saveFailed(PreferencesStore::unsavedSettingMessage()); });
}

void AppThemeController::syncWithSystemBrightness()
{
    if (!followsSystemBrightness_) {
        return;
    }
    // Only these two themes stand for dark and light, so the first sync replaces the initial neon.
    // The result is not written to the store.
    const AppThemeId id = reader_() == Brightness::dark ? AppThemeId::poenari : AppThemeId::vibing;
    if (id != selectedThemeId_) {
        selectedThemeId_ = id;
        emit changed();
    }
}

AppBackgroundImageController::AppBackgroundImageController(AppBackgroundImagePreferencesStore& store, QObject* parent)
    : QObject(parent), store_(store)
{
}

const AppBackgroundImageDefinition* AppBackgroundImageController::selectedImage() const
{
    return selectedImageId_ ? &AppBackgroundImageCatalog::of(*selectedImageId_) : nullptr;
}

void AppBackgroundImageController::restore()
{
    const AppBackgroundImagePreference preference = store_.read();
    // The flag decides, not the id: a stored "none" gives nullopt, while an absent value gives
    // coralFlow.
    const std::optional<AppBackgroundImageId> id =
        preference.hasStoredValue ? preference.imageId : std::optional(AppBackgroundImageId::coralFlow);
    if (id != selectedImageId_) {
        selectedImageId_ = id;
        emit changed();
    }
}

void AppBackgroundImageController::selectImage(std::optional<AppBackgroundImageId> id)
{
    if (id == selectedImageId_) {
        return;
    }
    selectedImageId_ = id;
    emit changed();
    whenUnsaved(store_.write(id), this, [this] { emit saveFailed(PreferencesStore::unsavedSettingMessage()); });
}

}  // namespace corvane

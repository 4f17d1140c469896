// The user's look: which theme is active and which wallpaper (or none) lies
// behind the screens, restored from and written to the preferences. Until the
// first restore or pick, the theme follows the system's light/dark setting.
#pragma once

#include "presentation/theme/app_background_catalog.h"
#include "presentation/theme/app_theme.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>

#include <functional>
#include <optional>

namespace corvane {

class PreferencesStore;

class AppThemePreferencesStore {
public:
    virtual ~AppThemePreferencesStore() = default;
    virtual std::optional<AppThemeId> read() = 0;
    // Completes once the id is written: false when it could not be.
    virtual QFuture<bool> write(AppThemeId id) = 0;
};

class SharedPreferencesAppThemePreferencesStore : public AppThemePreferencesStore {
public:
    static constexpr const char* key = "app.selectedTheme";
    explicit SharedPreferencesAppThemePreferencesStore(PreferencesStore& store) : store_(store) {}
    std::optional<AppThemeId> read() override;
    QFuture<bool> write(AppThemeId id) override;

private:
    PreferencesStore& store_;
};

struct AppBackgroundImagePreference {
    bool hasStoredValue = false;
    std::optional<AppBackgroundImageId> imageId;  // none: no wallpaper
};

class AppBackgroundImagePreferencesStore {
public:
    virtual ~AppBackgroundImagePreferencesStore() = default;
    virtual AppBackgroundImagePreference read() = 0;
    // Completes once the choice is written: false when it could not be.
    virtual QFuture<bool> write(std::optional<AppBackgroundImageId> id) = 0;
};

class SharedPreferencesAppBackgroundImagePreferencesStore : public AppBackgroundImagePreferencesStore {
public:
    static constexpr const char* key = "app.selectedBackgroundImage";
    explicit SharedPreferencesAppBackgroundImagePreferencesStore(PreferencesStore& store) : store_(store) {}
    AppBackgroundImagePreference read() override;
    QFuture<bool> write(std::optional<AppBackgroundImageId> id) override;

private:
    PreferencesStore& store_;
};

// The platform's light/dark appearance: Qt's colour-scheme hint where this Qt
// has one, else light.
Brightness platformBrightness();

class AppThemeController : public QObject {
    Q_OBJECT
public:
    using BrightnessReader = std::function<Brightness()>;

    // The store must outlive the controller.
    explicit AppThemeController(AppThemePreferencesStore& store, BrightnessReader reader = platformBrightness,
                                QObject* parent = nullptr);

    AppThemeId selectedThemeId() const { return selectedThemeId_; }
    bool followsSystemBrightness() const { return followsSystemBrightness_; }
    const CorvaneThemeDefinition& selectedTheme() const { return AppThemeCatalog::of(selectedThemeId_); }
    const AppThemeData& materialTheme() const { return selectedTheme().themeData; }

    void restore();
    void selectTheme(AppThemeId id);
    void syncWithSystemBrightness();

signals:
    void changed();
    // A picked theme stays in effect but could not be written; message for a toast.
    void saveFailed(const QString& message);

private:
    AppThemePreferencesStore& store_;
    BrightnessReader reader_;
    AppThemeId selectedThemeId_ = AppThemeId::neon;
    bool followsSystemBrightness_ = true;
};

class AppBackgroundImageController : public QObject {
    Q_OBJECT
public:
    explicit AppBackgroundImageController(AppBackgroundImagePreferencesStore& store, QObject* parent = nullptr);

    std::optional<AppBackgroundImageId> selectedImageId() const { return selectedImageId_; }
    const AppBackgroundImageDefinition* selectedImage() const;

    void restore();
    void selectImage(std::optional<AppBackgroundImageId> id);

signals:
    void changed();
    // A picked wallpaper stays in effect but could not be written; message for a toast.
    void saveFailed(const QString& message);

private:
    AppBackgroundImagePreferencesStore& store_;
    std::optional<AppBackgroundImageId> selectedImageId_ = AppBackgroundImageId::coralFlow;
};

}  // namespace corvane

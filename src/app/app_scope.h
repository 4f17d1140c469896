// The outermost service scope: what lives as long as the process (ids, the
// user's preferences and the settings read from them). Views below reach
// its members through the scope; each is built the first time it is asked for.
#pragma once

#include "app/scope_members.h"
#include "application/services/status_color_settings_controller.h"
#include "core/utils/clock.h"
#include "presentation/theme/app_theme_state.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class AppLifecycleEvents;
class AppLogger;
class SecureValueStore;
class IdGenerator;
class PreferencesStore;
class StatusColorPreferencesStore;
class AppThemeController;
class AppThemePreferencesStore;
class AppBackgroundImageController;
class AppBackgroundImagePreferencesStore;
class LocalLegalAcceptanceStore;
class LocalLegalAcceptanceController;

class AppScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the start-up")
    Q_PROPERTY(corvane::StatusColorSettingsController* statusColors READ statusColorSettingsController CONSTANT)
    // The active theme and wallpaper every view draws with.
    Q_PROPERTY(corvane::AppThemeState* theme READ themeState CONSTANT)

public:
    // The preferences file defaults to the user's config folder.
    explicit AppScope(QString preferencesFilePath = {}, QObject* parent = nullptr);
    ~AppScope() override;

    IdGenerator& idGenerator();
    // The application's lifecycle, fed by the QGuiApplication once built.
    AppLifecycleEvents& lifecycleEvents();
    // The key-value store every preference-backed member reads.
    PreferencesStore& preferences();
    StatusColorPreferencesStore& statusColorPreferencesStore();
    // Its restore starts when it is built.
    StatusColorSettingsController* statusColorSettingsController();
    AppThemeController& themeController();
    AppBackgroundImageController& backgroundImageController();
    // Follows both controllers; restored from the preferences when built.
    AppThemeState* themeState();
    // The user's legal agreement on this computer, shared by every library.
    LocalLegalAcceptanceController& localLegalAcceptanceController();

    // The wall clock and timers every scope below hands out (tests put fakes here
    // before anything is built).
    const Clock& clock() const { return *clock_; }
    TimerFactory& timers() const { return *timers_; }
    void setTimeSources(const Clock& clock, TimerFactory& timers)
    {
        clock_ = &clock;
        timers_ = &timers;
    }

    // The system's secret store, one per process; tests put an in-memory one
    // here before anything is built.
    SecureValueStore& secureValueStore();
    void setSecureValueStore(SecureValueStore& store) { secureValueStoreOverride_ = &store; }
    // The process logger unless a test gives its own.
    AppLogger& logger() const;
    void setLogger(AppLogger& logger) { logger_ = &logger; }

private:
    QString preferencesFilePath_;
    std::unique_ptr<IdGenerator> idGenerator_;
    std::unique_ptr<AppLifecycleEvents> lifecycleEvents_;
    std::unique_ptr<PreferencesStore> preferences_;
    std::unique_ptr<StatusColorPreferencesStore> statusColorPreferencesStore_;
    std::unique_ptr<StatusColorSettingsController> statusColorSettingsController_;
    std::unique_ptr<AppThemePreferencesStore> themePreferencesStore_;
    std::unique_ptr<AppThemeController> themeController_;
    std::unique_ptr<AppBackgroundImagePreferencesStore> backgroundImagePreferencesStore_;
    std::unique_ptr<AppBackgroundImageController> backgroundImageController_;
    std::unique_ptr<AppThemeState> themeState_;
    std::unique_ptr<LocalLegalAcceptanceStore> localLegalAcceptanceStore_;
    std::unique_ptr<LocalLegalAcceptanceController> localLegalAcceptanceController_;
    std::unique_ptr<SecureValueStore> secureValueStore_;
    SecureValueStore* secureValueStoreOverride_ = nullptr;
    AppLogger* logger_ = nullptr;
    const Clock* clock_ = &Clock::system();
    TimerFactory* timers_ = &TimerFactory::system();
    ScopeMembers members_{QStringLiteral("app")};  // last: releases the members first, newest first
};

}  // namespace corvane

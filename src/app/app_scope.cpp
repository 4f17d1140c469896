/*
 * Builds the process-wide services on demand and hands out references to them. Each getter passes
 * its slot and a factory to the shared ScopeMembers, and factories call other getters, so asking
 * for the theme state pulls in both controllers, their stores and the preferences file. Time
 * sources and overrides therefore have to be set before the first getter that uses them.
 */
#include "app/app_scope.h"

#include "application/services/app_lifecycle_events.h"
#include "application/services/local_legal_acceptance_controller.h"
#include "application/services/status_color_settings_controller.h"
#include "core/utils/app_logger.h"
#include "core/utils/id_generator.h"
#include "infrastructure/preferences/secure_value_store.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/preferences/status_color_preferences_store.h"
#include "presentation/theme/app_theme_selection.h"

namespace corvane {

// An empty path selects the default preferences file. Only the path is kept here; the store is
// created on first use.
AppScope::AppScope(QString preferencesFilePath, QObject* parent)
    : QObject(parent),
      preferencesFilePath_(preferencesFilePath.isEmpty() ? PreferencesStore::defaultFilePath()
                                                          : std::move(preferencesFilePath))
{
}

// Runs before any member's own destructor, so services are released by build order instead of by
// the order of their declarations.
AppScope::~AppScope()
{
    members_.tearDown();
}

IdGenerator& AppScope::idGenerator()
{
    return members_.get(idGenerator_, [] { return std::make_unique<IdGenerator>(); });
}

AppLifecycleEvents& AppScope::lifecycleEvents()
{
    return members_.get(lifecycleEvents_, [] {
        auto events = std::make_unique<AppLifecycleEvents>();
        events->followApplication();
        return events;
    });
}

PreferencesStore& AppScope::preferences()
{
    return members_.get(preferences_, [this] { return std::make_unique<PreferencesStore>(preferencesFilePath_); });
}

StatusColorPreferencesStore& AppScope::statusColorPreferencesStore()
{
    return members_.get(statusColorPreferencesStore_, [this]() -> std::unique_ptr<StatusColorPreferencesStore> {
        return std::make_unique<SharedPreferencesStatusColorPreferencesStore>(preferences());
    });
}

StatusColorSettingsController* AppScope::statusColorSettingsController()
{
    return &members_.get(statusColorSettingsController_, [this] {
        return std::make_unique<StatusColorSettingsController>(statusColorPreferencesStore());
    });
}

AppThemeController& AppScope::themeController()
{
    // The store gets its own step because the controller's factory dereferences the slot directly,
    // which must be filled by then.
    members_.get(themePreferencesStore_, [this]() -> std::unique_ptr<AppThemePreferencesStore> {
        return std::make_unique<SharedPreferencesAppThemePreferencesStore>(preferences());
    });
    return members_.get(themeController_, [this] {
        auto controller = std::make_unique<AppThemeController>(*themePreferencesStore_);
        // Restoring inside the factory ties it to construction, so later calls return the same
        // controller without restoring again.
        controller->restore();
        return controller;
    });
}

AppBackgroundImageController& AppScope::backgroundImageController()
{
    members_.get(backgroundImagePreferencesStore_, [this]() -> std::unique_ptr<AppBackgroundImagePreferencesStore> {
        return std::make_unique<SharedPreferencesAppBackgroundImagePreferencesStore>(preferences());
    });
    return members_.get(backgroundImageController_, [this] {
        auto controller = std::make_unique<AppBackgroundImageController>(*backgroundImagePreferencesStore_);
        controller->restore();
        return controller;
    });
}

AppThemeState* AppScope::themeState()
{
    return &members_.get(themeState_, [this] {
        auto state = std::make_unique<AppThemeState>();
        // Both controllers are built and their restore called before the state starts to follow
        // them.
        state->follow(themeController(), backgroundImageController());
        return state;
    });
}

LocalLegalAcceptanceController& AppScope::localLegalAcceptanceController()
{
    members_.get(localLegalAcceptanceStore_, [this]() -> std::unique_ptr<LocalLegalAcceptanceStore> {
        return std::make_unique<SharedPreferencesLocalLegalAcceptanceStore>(preferences());
    });
    return members_.get(localLegalAcceptanceController_, [this] {
        // Receives the clock in force at this moment; a clock set on the scope afterwards does not
        // change this argument.
        return std::make_unique<LocalLegalAcceptanceController>(*localLegalAcceptanceStore_, clock());
    });
}

SecureValueStore& AppScope::secureValueStore()
{
    // Checked on every call and never put in a slot, so the scope does not own the override, which
    // must outlive its use here.
    if (secureValueStoreOverride_) {
        return *secureValueStoreOverride_;
    }
    return members_.get(secureValueStore_, [this] { return std::make_unique<PlatformSecureValueStore>(timers()); });
}

AppLogger& AppScope::logger() const
{
    return logger_ ? *logger_ : AppLogger::instance();
}

}  // namespace corvane

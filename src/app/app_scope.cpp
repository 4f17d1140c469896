#include "app/app_scope.h"

#include "application/services/status_color_settings_controller.h"
#include "core/utils/id_generator.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/preferences/status_color_preferences_store.h"

namespace corvane {

AppScope::AppScope(QString preferencesFilePath, QObject* parent)
    : QObject(parent),
      preferencesFilePath_(preferencesFilePath.isEmpty() ? PreferencesStore::defaultFilePath()
                                                          : std::move(preferencesFilePath))
{
}

AppScope::~AppScope()
{
    members_.tearDown();
}

IdGenerator& AppScope::idGenerator()
{
    return members_.get(idGenerator_, [] { return std::make_unique<IdGenerator>(); });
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

}  // namespace corvane

// The outermost service scope: what lives as long as the process (ids, the
// user's preferences and the settings read from them). Views below reach
// its members through the scope; each is built the first time it is asked for.
#pragma once

#include "app/scope_members.h"
#include "application/services/status_color_settings_controller.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class IdGenerator;
class PreferencesStore;
class StatusColorPreferencesStore;

class AppScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the start-up")
    Q_PROPERTY(corvane::StatusColorSettingsController* statusColors READ statusColorSettingsController CONSTANT)

public:
    // The preferences file defaults to the user's config folder.
    explicit AppScope(QString preferencesFilePath = {}, QObject* parent = nullptr);
    ~AppScope() override;

    IdGenerator& idGenerator();
    // The key-value store every preference-backed member reads.
    PreferencesStore& preferences();
    StatusColorPreferencesStore& statusColorPreferencesStore();
    // Its restore starts when it is built.
    StatusColorSettingsController* statusColorSettingsController();

private:
    QString preferencesFilePath_;
    std::unique_ptr<IdGenerator> idGenerator_;
    std::unique_ptr<PreferencesStore> preferences_;
    std::unique_ptr<StatusColorPreferencesStore> statusColorPreferencesStore_;
    std::unique_ptr<StatusColorSettingsController> statusColorSettingsController_;
    ScopeMembers members_{QStringLiteral("app")};  // last: releases the members first, newest first
};

}  // namespace corvane

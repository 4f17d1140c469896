// Status colours for QML: the visual of a status and its prompt-card badge,
// over the user's palette when a settings controller is given, else over
// the default colours.
#pragma once

#include <QtQml/qqmlregistration.h>

#include "presentation/status_colors/status_color_visual.h"
#include "presentation/theme/app_theme_state.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

Q_MOC_INCLUDE("application/services/status_color_settings_controller.h")

namespace corvane {

class StatusColorSettingsController;

class StatusColorVisuals : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // The application's colour controller; the default colours while none.
    Q_PROPERTY(corvane::StatusColorSettingsController* controller READ controller WRITE setController NOTIFY changed)

public:
    explicit StatusColorVisuals(QObject* parent = nullptr);
    // Follows the controller's palette (it must outlive this or be a QObject child chain).
    void setController(StatusColorSettingsController* controller);
    StatusColorSettingsController* controller() const;

    Q_INVOKABLE corvane::StatusColorVisual visual(const QString& status) const;
    Q_INVOKABLE corvane::StatusBadgeVisual badge(const QString& status, corvane::AppThemeState* theme) const;
    // Bumped on every palette change, so bindings that read it re-evaluate.
    int revision() const { return revision_; }

signals:
    void changed();

private:
    StatusColorResolver resolver() const;

    QPointer<StatusColorSettingsController> controller_;
    int revision_ = 0;
};

}  // namespace corvane

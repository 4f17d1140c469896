// The "Change status colors" page's state: whether the page is shown, the
// status being edited (DONE each time the page opens), what the hero card,
// the chips and the inspector show, and the commands the picker and the
// buttons call on the application's colour controller. A drag previews in
// memory; the palette is written once when the interaction ends, or when
// the page closes or goes away in the middle of one.
#pragma once

#include "presentation/status_colors/status_color_hsv.h"
#include "presentation/status_colors/status_color_visual.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

Q_MOC_INCLUDE("application/services/status_color_settings_controller.h")
Q_MOC_INCLUDE("presentation/status_colors/status_color_choice_model.h")

namespace corvane {

class StatusColorChoiceModel;
class StatusColorSettingsController;

class StatusColorSettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workspace screen")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(corvane::StatusColorSettingsController* controller READ controller CONSTANT)
    Q_PROPERTY(corvane::StatusColorChoiceModel* choices READ choices CONSTANT)
    Q_PROPERTY(bool hasCustomColors READ hasCustomColors NOTIFY changed)
    Q_PROPERTY(QString selectedStatus READ selectedStatus NOTIFY changed)
    Q_PROPERTY(QString selectedLabel READ selectedLabel NOTIFY changed)
    Q_PROPERTY(QString selectedDescription READ selectedDescription NOTIFY changed)
    Q_PROPERTY(QString selectedHexCode READ selectedHexCode NOTIFY changed)
    Q_PROPERTY(bool selectedUsesDefault READ selectedUsesDefault NOTIFY changed)
    Q_PROPERTY(corvane::StatusColorVisual selectedVisual READ selectedVisual NOTIFY changed)
    Q_PROPERTY(corvane::HsvColor selectedHsv READ selectedHsv NOTIFY changed)

public:
    static constexpr double kPickerMaxWidth = 360;
    static constexpr double kSideBySideMinWidth = 760;

    // Without a controller the page shows the default colours and changes nothing.
    explicit StatusColorSettingsState(StatusColorSettingsController* controller, QObject* parent = nullptr);
    ~StatusColorSettingsState() override;

    bool shown() const { return shown_; }
    StatusColorSettingsController* controller() const;
    StatusColorChoiceModel* choices() const { return choices_.get(); }
    bool hasCustomColors() const;
    QString selectedStatus() const { return selected_; }
    QString selectedLabel() const;
    QString selectedDescription() const { return statusDescription(selected_); }
    QString selectedHexCode() const { return hexCode(selectedColor()); }
    bool selectedUsesDefault() const;
    StatusColorVisual selectedVisual() const { return StatusColorVisual::fromAccentHex(selectedColor()); }
    // Recomputed from the stored colour, so the picker shows what is stored.
    HsvColor selectedHsv() const { return HsvColor::fromArgb(selectedColor()); }

    // Shows the page with DONE selected.
    void open();
    // Hides the page; an interaction still open is ended (the palette written).
    Q_INVOKABLE void close();
    // An unknown status selects DONE.
    Q_INVOKABLE void selectStatus(const QString& status);
    // The picker's change: the selected status takes the colour in memory.
    Q_INVOKABLE void previewColor(const corvane::HsvColor& color);
    // The picker's change-end: writes the whole palette.
    Q_INVOKABLE void endInteraction();
    // "Default" of the inspector and "Reset all" of the hero card.
    Q_INVOKABLE void resetSelectedStatus();
    Q_INVOKABLE void resetAll();
    // Ends an open interaction and stops following the controller.
    void dispose();

    // The editor's layout from its available width.
    Q_INVOKABLE static double pickerWidth(double availableWidth);
    Q_INVOKABLE static bool pickerBesideInspector(double availableWidth);
    // Pure colour rules, given what they read (so QML bindings follow them):
    // the workbench border is the panel border 18 % of the way to the accent,
    // the inspector's fill the soft background 20 % of the way to the surface.
    Q_INVOKABLE static QColor workbenchBorder(const QColor& panelBorder, const QColor& accent);
    Q_INVOKABLE static QColor inspectorFill(const QColor& softBackground, const QColor& surface);
    Q_INVOKABLE static QColor withAlpha(const QColor& color, double opacity);

    static QString statusDescription(const QString& status);
    // "#RRGGBB", upper case, alpha dropped.
    static QString hexCode(quint32 argb);

signals:
    void shownChanged();
    void changed();

private:
    quint32 selectedColor() const;
    void refresh();

    QPointer<StatusColorSettingsController> controller_;
    std::unique_ptr<StatusColorChoiceModel> choices_;
    QString selected_;
    bool shown_ = false;
    bool interactionPending_ = false;
    bool disposed_ = false;
};

}  // namespace corvane

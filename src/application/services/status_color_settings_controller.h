// The application's current status colours: restored from the store when
// created, previewed live while the user picks a colour, persisted on demand.
#pragma once

#include "domain/models/status_color_palette.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace corvane {

class StatusColorPreferencesStore;

class StatusColorSettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application scope")
    Q_PROPERTY(corvane::StatusColorPalette palette READ palette NOTIFY changed)
    Q_PROPERTY(bool restored READ isRestored NOTIFY changed)

public:
    // Starts with the default palette and schedules a restore on the event
    // loop, so that listeners connected right after construction hear of it.
    // The store must outlive the controller.
    explicit StatusColorSettingsController(StatusColorPreferencesStore& store, QObject* parent = nullptr);

    const StatusColorPalette& palette() const { return palette_; }
    bool isRestored() const { return restored_; }

    // Replaces the palette with the stored one; notifies on the first
    // completed restore and whenever the palette changes.
    QCoro::Task<void> restore();
    // Changes the palette in memory only (a live preview while dragging).
    void previewStatusColor(const QString& status, qint64 color);
    // Writes the current palette, changed or not.
    QCoro::Task<void> persistPalette();
    // Each resets and writes when something changes, else does nothing.
    QCoro::Task<void> resetStatusColor(const QString& status);
    QCoro::Task<void> resetAll();

signals:
    void changed();

private:
    // True when the palette changed (and listeners were notified).
    bool setPalette(const StatusColorPalette& palette);
    void setStatusColor(const QString& status, qint64 color);

    StatusColorPreferencesStore& store_;
    StatusColorPalette palette_;
    bool restored_ = false;
};

}  // namespace corvane

// The sidebar header's sync button: whether any sync run is in flight (the
// icon turns while one is), its tooltip, and the press that starts the
// user's "Sync now" without waiting for it, also while a run is going on.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

class SyncActivityController;

class SyncNowButtonState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY syncingChanged)
    // One full turn of the icon, at constant speed.
    Q_PROPERTY(int turnDuration READ turnDuration CONSTANT)
    Q_PROPERTY(int haloFadeDuration READ haloFadeDuration CONSTANT)

public:
    static constexpr int kTurnMs = 950;
    static constexpr int kHaloFadeMs = 160;

    // The controller must outlive the state.
    SyncNowButtonState(SyncActivityController& activity, std::function<void()> syncNow, QObject* parent = nullptr);

    bool syncing() const;
    QString tooltip() const;
    int turnDuration() const { return kTurnMs; }
    int haloFadeDuration() const { return kHaloFadeMs; }

    Q_INVOKABLE void press();
    // Later presses do nothing.
    void dispose();

signals:
    void syncingChanged();

private:
    QPointer<SyncActivityController> activity_;
    std::function<void()> syncNow_;
};

}  // namespace corvane

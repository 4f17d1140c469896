// Turns presses of the guide's modifier key into the shortcut guide's
// visibility: shown on the second press of a double tap, kept while the key
// is held, hidden on release. On Linux the key is Control, because the
// desktop keeps Super (Meta) for itself.
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtGui/QKeyEvent>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace corvane {

// The key whose double tap opens the guide: Meta on macOS, Control elsewhere.
bool isShortcutGuideTriggerKey(int key);

class ControlShortcutsOverlayController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workspace's shortcut router")
    Q_PROPERTY(bool visible READ value NOTIFY valueChanged)

public:
    static constexpr qint64 doubleTapWindowMicros = 320'000;
    static constexpr qint64 maxTapDurationMicros = 220'000;

    explicit ControlShortcutsOverlayController(Clock& clock = Clock::system(), QObject* parent = nullptr);

    bool value() const { return value_; }

    // Every key event of the application, with whether the workspace route
    // is the current one.
    void handleKeyEvent(const QKeyEvent& event, bool isActive);
    void reset();

signals:
    void valueChanged();

private:
    void triggerDown(quint64 key);
    void triggerUp(quint64 key);
    void setValue(bool value);

    Clock& clock_;
    bool value_ = false;
    QSet<quint64> pressedTriggerKeys_;
    std::optional<qint64> triggerPressedAt_;
    std::optional<qint64> lastTapReleasedAt_;
    bool otherKeyPressedDuringHold_ = false;
};

}  // namespace corvane

// The photo picker: on Linux there is no photo library, so it is the window
// system's file dialog limited to image files, shown on the app's window.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QQmlEngine;
class QWindow;

namespace corvane {

class PlatformPhotoPicker {
public:
    // The dialog is created in engine and shown over window.
    PlatformPhotoPicker(QQmlEngine* engine, QWindow* window);
    // The picked image file, or none when the person cancels. Throws
    // std::runtime_error when no dialog can be shown.
    QCoro::Task<std::optional<QString>> pickPhoto() const;

private:
    // Guarded: the window may close before a pick starts.
    QPointer<QQmlEngine> engine_;
    QPointer<QWindow> window_;
};

}  // namespace corvane

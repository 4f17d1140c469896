// Shows a Qt Quick Dialogs chooser (file, folder or photo) over the
// application's window and waits for the person's answer.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

class QQmlEngine;
class QWindow;

namespace corvane {

// Throws the caller's own error with the message.
using QuickPickerFailure = void (*)(const std::string& message);

struct QuickPickerRequest {
    // QML of one QtQuick.Dialogs dialog that declares
    // `signal answered(bool chosen, url choice)` and emits it when accepted
    // and when rejected: the dialog types are private to their plugin, so
    // their answer cannot be reached from C++ any other way.
    QByteArray source{};
    // Set on the dialog before it opens (title, acceptLabel, nameFilters, ...).
    QVariantMap properties{};
    // The folder the caller would open in; the last folder a picker answered
    // with wins over it, and the home folder stands in when it does not exist
    // (never the process's working folder).
    std::optional<QString> initialFolder{};
    QString noWindowMessage{};
    QString notShownMessage{};
    QuickPickerFailure fail = nullptr;
};

// Creates the dialog in engine, parented to window (so it goes with the
// window), opens it and gives the chosen local file or folder, or none when
// the person cancels or the window goes away meanwhile. Calls request.fail
// when the engine or the window is gone, or the dialog cannot be made or
// shown (waiting would then never end).
// The folder a picker opens in for a requested one (see initialFolder).
QString quickPickerStartFolder(const std::optional<QString>& requested);

QCoro::Task<std::optional<QString>> showQuickPicker(QPointer<QQmlEngine> engine, QPointer<QWindow> window,
                                                    QuickPickerRequest request);

// The same for a dialog that may choose several files: its QML also
// declares `signal picked(url file)` and emits it for every chosen file
// before `answered`. Empty when the person cancels.
QCoro::Task<QStringList> showQuickMultiPicker(QPointer<QQmlEngine> engine, QPointer<QWindow> window,
                                              QuickPickerRequest request);

}  // namespace corvane

/*
 * Builds the function that asks the user for one file through a QML dialog. The returned chooser
 * keeps guarded pointers to the engine and window, and each call turns the wanted file types,
 * start folder and button text into a picker request. showQuickPicker then does the showing and
 * yields the answer.
 */
#include "infrastructure/backup/quick_file_chooser.h"

#include "core/utils/id_generator.h"
#include "infrastructure/pickers/quick_picker.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QWindow>
#include <QtQml/QQmlEngine>

namespace corvane {

namespace {

// Accepting and cancelling both end in the one answered signal, told apart by its first argument.
const char kDialogSource[] = R"(import QtQuick.Dialogs
FileDialog {
    objectName: "corvaneFileChooser"
    fileMode: FileDialog.OpenFile
    signal answered(bool chosen, url file)
    onAccepted: answered(true, selectedFile)
    onRejected: answered(false, "")
})";

// Not a coroutine itself: the request is filled during the call, and the task handed back is the
// one from showQuickPicker.
QCoro::Task<std::optional<QString>> chooseFile(QPointer<QQmlEngine> engine, QPointer<QWindow> window,
                                               FileTypeGroup types, std::optional<QString> initialDirectory,
                                               QString confirmButtonText)
{
    QuickPickerRequest request;
    request.source = kDialogSource;
    request.noWindowMessage = QStringLiteral("No window to show a file chooser on.");
    request.notShownMessage = QStringLiteral("The file chooser could not be shown.");
    request.fail = [](const std::string& message) { throw UnsupportedOperationError(message); };
    if (!confirmButtonText.isEmpty()) {
        request.properties.insert(QStringLiteral("acceptLabel"), confirmButtonText);
    }
    if (!types.extensions.isEmpty()) {
        QStringList patterns;
        // Extensions are expected without their dot. The label "Images" with png and jpg becomes
        // "Images (*.png *.jpg)".
        for (const QString& extension : types.extensions) {
            patterns.append(QStringLiteral("*.") + extension);
        }
        request.properties.insert(QStringLiteral("nameFilters"),
                                  QStringList{types.label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                                              QStringLiteral(")")});
    }
    // The title says what is chosen: the action and the kind of file.
    QString title = confirmButtonText.isEmpty() ? QStringLiteral("Choose a file") : confirmButtonText;
    // A button text of "Import" and a label of "Backup" give the title "Import (Backup)".
    if (!types.label.isEmpty()) {
        title += QStringLiteral(" (") + types.label + QStringLiteral(")");
    }
    request.properties.insert(QStringLiteral("title"), title);
    request.initialFolder = std::move(initialDirectory);
    return showQuickPicker(std::move(engine), std::move(window), std::move(request));
}

}  // namespace

FileChooser makeQuickFileChooser(QQmlEngine* engine, QWindow* window)
{
    // A QPointer turns null when its object is destroyed, so a chooser kept longer than the window
    // or engine never holds a dangling pointer.
    QPointer<QQmlEngine> enginePointer(engine);
    QPointer<QWindow> windowPointer(window);
    return [enginePointer, windowPointer](FileTypeGroup types, std::optional<QString> initialDirectory,
                                          QString confirmButtonText) {
        return chooseFile(enginePointer, windowPointer, std::move(types), std::move(initialDirectory),
                          std::move(confirmButtonText));
    };
}

}  // namespace corvane

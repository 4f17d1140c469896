/*
 * Builds a callable that shows a folder dialog written in QML. Each call packs the dialog's
 * source, texts and start folder into a request and returns the task of the shared quick picker,
 * which does the showing.
 */
#include "infrastructure/storage/quick_folder_chooser.h"

#include "core/utils/id_generator.h"
#include "infrastructure/pickers/quick_picker.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QWindow>
#include <QtQml/QQmlEngine>

namespace corvane {

namespace {

// Accepting and rejecting both end in the one signal answered, whose chosen argument tells them
// apart.
const char kDialogSource[] = R"(import QtQuick.Dialogs
FolderDialog {
    objectName: "corvaneFolderChooser"
    signal answered(bool chosen, url folder)
    // The folder shown is the one chosen unless a subfolder is picked, so an
    // empty folder can be accepted without going up a level.
    onCurrentFolderChanged: selectedFolder = currentFolder
    onAccepted: answered(true, selectedFolder)
    onRejected: answered(false, "")
})";

QCoro::Task<std::optional<QString>> chooseFolder(QPointer<QQmlEngine> engine, QPointer<QWindow> window,
                                                 QString confirmButtonText, std::optional<QString> initialDirectory)
{
    QuickPickerRequest request;
    request.source = kDialogSource;
    request.noWindowMessage = QStringLiteral("No window to show a folder chooser on.");
    request.notShownMessage = QStringLiteral("The folder chooser could not be shown.");
    // Failures the picker reports through this callback become exceptions of this type, carrying
    // its message.
    request.fail = [](const std::string& message) { throw UnsupportedOperationError(message); };
    // The confirm text is used twice: "Move here" labels the button and makes the title "Choose a
    // folder: Move here". When it is empty the title is "Choose a folder", without the colon.
    request.properties.insert(QStringLiteral("acceptLabel"), confirmButtonText);
    // The title says what is chosen: the folder the action goes to.
    request.properties.insert(QStringLiteral("title"),
                              confirmButtonText.isEmpty() ? QStringLiteral("Choose a folder")
                                                          : QStringLiteral("Choose a folder: ") + confirmButtonText);
    request.initialFolder = std::move(initialDirectory);
    return showQuickPicker(std::move(engine), std::move(window), std::move(request));
}

}  // namespace

FolderChooser makeQuickFolderChooser(QQmlEngine* engine, QWindow* window)
{
    // The chooser may outlive the engine or the window; a QPointer turns null when its object is
    // destroyed, where a raw pointer would dangle.
    QPointer<QQmlEngine> enginePointer(engine);
    QPointer<QWindow> windowPointer(window);
    return [enginePointer, windowPointer](QString confirmButtonText, std::optional<QString> initialDirectory) {
        return chooseFolder(enginePointer, windowPointer, std::move(confirmButtonText), std::move(initialDirectory));
    };
}

}  // namespace corvane

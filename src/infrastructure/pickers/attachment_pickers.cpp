/*
 * Lets the user choose attachments in dialogs over the host item's window and returns them as
 * names and paths. pickFiles runs an embedded QML dialog through showQuickMultiPicker, pickPhoto
 * goes through PlatformPhotoPicker, and both report failures as AttachmentPickerUnavailableError.
 */
#include "infrastructure/pickers/attachment_pickers.h"

#include "infrastructure/media/platform_photo_picker.h"
#include "infrastructure/pickers/quick_picker.h"

#include <QtCore/QFileInfo>
#include <QtGui/QWindow>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace corvane {

namespace {

// The signals must keep these names and parameters, as the picker connects to them by text. Each
// picked has to come before answered, which ends the wait.
const char kFilesDialogSource[] = R"qml(import QtQuick.Dialogs
FileDialog {
    objectName: "corvaneAttachFilesPicker"
    title: "Attach files"
    fileMode: FileDialog.OpenFiles
    signal answered(bool chosen, url file)
    signal picked(url file)
    onAccepted: {
        for (let i = 0; i < selectedFiles.length; ++i)
            picked(selectedFiles[i])
        answered(true, selectedFile)
    }
    onRejected: answered(false, "")
})qml";

// The name is the last part of the path; bytes and mimeType stay unset.
PickedAttachmentFile pickedFile(const QString& path)
{
    return PickedAttachmentFile{.name = QFileInfo(path).fileName(), .path = path};
}

}  // namespace

QCoro::Task<std::vector<PickedAttachmentFile>> QuickAttachmentPickers::pickFiles()
{
    // Without a host both pointers are null, and the picker then fails with noWindowMessage.
    QPointer<QQmlEngine> engine = host_ ? qmlEngine(host_.data()) : nullptr;
    QPointer<QWindow> window = host_ ? host_->window() : nullptr;
    QuickPickerRequest request;
    request.source = kFilesDialogSource;
    request.noWindowMessage = QStringLiteral("No window to show the file picker on.");
    request.notShownMessage = QStringLiteral("The file picker could not be shown.");
    // Gives the shared picker's failures the error type that callers of this interface expect.
    request.fail = [](const std::string& message) { throw AttachmentPickerUnavailableError(message); };
    const QStringList paths = co_await showQuickMultiPicker(engine, window, std::move(request));
    std::vector<PickedAttachmentFile> files;
    for (const QString& path : paths) {
        files.push_back(pickedFile(path));
    }
    co_return files;
}

QCoro::Task<std::optional<PickedAttachmentFile>> QuickAttachmentPickers::pickPhoto()
{
    QQmlEngine* engine = host_ ? qmlEngine(host_.data()) : nullptr;
    QWindow* window = host_ ? host_->window() : nullptr;
    const PlatformPhotoPicker picker(engine, window);
    std::optional<QString> path;
    try {
        path = co_await picker.pickPhoto();
    } catch (const std::runtime_error& error) {
        // Other exception types pass through unchanged.
        throw AttachmentPickerUnavailableError(error.what());
    }
    if (!path) {
        co_return std::nullopt;
    }
    co_return pickedFile(*path);
}

}  // namespace corvane

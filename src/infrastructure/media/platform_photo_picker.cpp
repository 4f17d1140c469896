#include "infrastructure/media/platform_photo_picker.h"

#include "infrastructure/pickers/quick_picker.h"

#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QWindow>
#include <QtQml/QQmlEngine>

#include <stdexcept>

namespace corvane {

namespace {

const char kDialogSource[] = R"qml(import QtQuick.Dialogs
FileDialog {
    objectName: "corvanePhotoPicker"
    title: "Choose a photo"
    fileMode: FileDialog.OpenFile
    nameFilters: ["Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic *.heif)"]
    signal answered(bool chosen, url file)
    onAccepted: answered(true, selectedFile)
    onRejected: answered(false, "")
})qml";

}  // namespace

PlatformPhotoPicker::PlatformPhotoPicker(QQmlEngine* engine, QWindow* window) : engine_(engine), window_(window) {}

QCoro::Task<std::optional<QString>> PlatformPhotoPicker::pickPhoto() const
{
    QuickPickerRequest request;
    request.source = kDialogSource;
    request.noWindowMessage = QStringLiteral("No window to show the photo picker on.");
    request.notShownMessage = QStringLiteral("The photo picker could not be shown.");
    request.fail = [](const std::string& message) { throw std::runtime_error(message); };
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty()) {
        request.properties.insert(QStringLiteral("currentFolder"), QUrl::fromLocalFile(pictures));
    }
    return showQuickPicker(engine_, window_, std::move(request));
}

}  // namespace corvane

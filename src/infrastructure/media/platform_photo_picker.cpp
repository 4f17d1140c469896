#include "infrastructure/media/platform_photo_picker.h"

#include <QtCore/QFuture>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QWindow>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <stdexcept>

namespace corvane {

namespace {

// The dialog's type is private to its plugin, so its answer arrives through
// a signal declared here.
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

class PhotoPickerAnswer : public QObject {
    Q_OBJECT
public:
    PhotoPickerAnswer() { promise.start(); }
    ~PhotoPickerAnswer() override { finish(); }

    QPromise<void> promise;
    std::optional<QString> file;

public slots:
    void answer(bool chosen, const QUrl& chosenFile)
    {
        if (chosen && chosenFile.isLocalFile() && !chosenFile.toLocalFile().isEmpty()) {
            file = chosenFile.toLocalFile();
        }
        finish();
    }
    void finish()
    {
        if (!promise.future().isFinished()) {
            promise.finish();
        }
    }
};

QCoro::Task<std::optional<QString>> pick(QPointer<QQmlEngine> engine, QPointer<QWindow> window)
{
    if (!engine || !window) {
        throw std::runtime_error("No window to show the photo picker on.");
    }
    QQmlComponent component(engine.data());
    component.setData(kDialogSource, QUrl());
    std::unique_ptr<QObject> created(component.create());
    if (!created) {
        throw std::runtime_error(component.errorString().toStdString());
    }
    QQmlEngine::setObjectOwnership(created.get(), QQmlEngine::CppOwnership);
    created->setProperty("parentWindow", QVariant::fromValue(window.data()));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty()) {
        created->setProperty("currentFolder", QUrl::fromLocalFile(pictures));
    }
    QPointer<QObject> dialog = created.release();
    dialog->setParent(window);
    auto answer = std::make_shared<PhotoPickerAnswer>();
    QObject::connect(dialog, SIGNAL(answered(bool, QUrl)), answer.get(), SLOT(answer(bool, QUrl)));
    QObject::connect(dialog, SIGNAL(destroyed()), answer.get(), SLOT(finish()));
    QMetaObject::invokeMethod(dialog, "open");
    if (!dialog->property("visible").toBool()) {
        delete dialog.data();
        throw std::runtime_error("The photo picker could not be shown.");
    }
    const QFuture<void> answered = answer->promise.future();
    co_await answered;
    if (dialog) {
        dialog->deleteLater();
    }
    co_return answer->file;
}

}  // namespace

PlatformPhotoPicker::PlatformPhotoPicker(QQmlEngine* engine, QWindow* window) : engine_(engine), window_(window) {}

QCoro::Task<std::optional<QString>> PlatformPhotoPicker::pickPhoto() const
{
    return pick(QPointer<QQmlEngine>(engine_), QPointer<QWindow>(window_));
}

}  // namespace corvane

#include "platform_photo_picker.moc"

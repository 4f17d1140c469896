#include "infrastructure/storage/quick_folder_chooser.h"

#include "core/utils/id_generator.h"

#include <QtCore/QFuture>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QUrl>
#include <QtGui/QWindow>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace corvane {

namespace {

// The dialog's type is private to its plugin, so its answer arrives through
// a signal declared in the QML below and this receiver.
const char kDialogSource[] = R"(import QtQuick.Dialogs
FolderDialog {
    objectName: "corvaneFolderChooser"
    signal answered(bool chosen, url folder)
    onAccepted: answered(true, selectedFolder)
    onRejected: answered(false, "")
})";

class FolderChooserAnswer : public QObject {
    Q_OBJECT
public:
    FolderChooserAnswer() { promise.start(); }
    ~FolderChooserAnswer() override { finish(); }

    QPromise<void> promise;
    std::optional<QString> folder;

public slots:
    void answer(bool chosen, const QUrl& chosenFolder)
    {
        if (chosen && chosenFolder.isLocalFile() && !chosenFolder.toLocalFile().isEmpty()) {
            folder = chosenFolder.toLocalFile();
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

QCoro::Task<std::optional<QString>> chooseFolder(QPointer<QQmlEngine> engine, QPointer<QWindow> window,
                                                 QString confirmButtonText, std::optional<QString> initialDirectory)
{
    if (!engine || !window) {
        throw UnsupportedOperationError("No window to show a folder chooser on.");
    }
    QQmlComponent component(engine.data());
    component.setData(kDialogSource, QUrl());
    std::unique_ptr<QObject> created(component.create());
    if (!created) {
        throw UnsupportedOperationError(component.errorString().toStdString());
    }
    QQmlEngine::setObjectOwnership(created.get(), QQmlEngine::CppOwnership);
    created->setProperty("parentWindow", QVariant::fromValue(window.data()));
    created->setProperty("acceptLabel", confirmButtonText);
    if (initialDirectory && !initialDirectory->trimmed().isEmpty()) {
        created->setProperty("currentFolder", QUrl::fromLocalFile(*initialDirectory));
    }

    // The dialog lives with the window: closing the window ends the wait.
    QPointer<QObject> dialog = created.release();
    dialog->setParent(window);
    auto answer = std::make_shared<FolderChooserAnswer>();
    QObject::connect(dialog, SIGNAL(answered(bool, QUrl)), answer.get(), SLOT(answer(bool, QUrl)));
    QObject::connect(dialog, SIGNAL(destroyed()), answer.get(), SLOT(finish()));
    QMetaObject::invokeMethod(dialog, "open");
    if (!dialog->property("visible").toBool()) {
        // No implementation could show it (a missing QML module): waiting
        // would never end.
        delete dialog.data();
        throw UnsupportedOperationError("The folder chooser could not be shown.");
    }

    const QFuture<void> answered = answer->promise.future();
    co_await answered;
    if (dialog) {
        dialog->deleteLater();
    }
    co_return answer->folder;
}

}  // namespace

FolderChooser makeQuickFolderChooser(QQmlEngine* engine, QWindow* window)
{
    QPointer<QQmlEngine> enginePointer(engine);
    QPointer<QWindow> windowPointer(window);
    return [enginePointer, windowPointer](QString confirmButtonText, std::optional<QString> initialDirectory) {
        return chooseFolder(enginePointer, windowPointer, std::move(confirmButtonText), std::move(initialDirectory));
    };
}

}  // namespace corvane

#include "quick_folder_chooser.moc"

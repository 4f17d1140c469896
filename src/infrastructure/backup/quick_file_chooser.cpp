#include "infrastructure/backup/quick_file_chooser.h"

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

// The dialog's type is private to its plugin: its answer comes through a
// signal declared here.
const char kDialogSource[] = R"(import QtQuick.Dialogs
FileDialog {
    objectName: "corvaneFileChooser"
    fileMode: FileDialog.OpenFile
    signal answered(bool chosen, url file)
    onAccepted: answered(true, selectedFile)
    onRejected: answered(false, "")
})";

class FileChooserAnswer : public QObject {
    Q_OBJECT
public:
    FileChooserAnswer() { promise.start(); }
    ~FileChooserAnswer() override { finish(); }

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

QCoro::Task<std::optional<QString>> chooseFile(QPointer<QQmlEngine> engine, QPointer<QWindow> window,
                                               FileTypeGroup types, std::optional<QString> initialDirectory,
                                               QString confirmButtonText)
{
    if (!engine || !window) {
        throw UnsupportedOperationError("No window to show a file chooser on.");
    }
    QQmlComponent component(engine.data());
    component.setData(kDialogSource, QUrl());
    std::unique_ptr<QObject> created(component.create());
    if (!created) {
        throw UnsupportedOperationError(component.errorString().toStdString());
    }
    QQmlEngine::setObjectOwnership(created.get(), QQmlEngine::CppOwnership);
    created->setProperty("parentWindow", QVariant::fromValue(window.data()));
    if (!confirmButtonText.isEmpty()) {
        created->setProperty("acceptLabel", confirmButtonText);
    }
    if (!types.extensions.isEmpty()) {
        QStringList patterns;
        for (const QString& extension : types.extensions) {
            patterns.append(QStringLiteral("*.") + extension);
        }
        created->setProperty("nameFilters", QStringList{types.label + QStringLiteral(" (") +
                                                        patterns.join(QLatin1Char(' ')) + QStringLiteral(")")});
    }
    if (initialDirectory && !initialDirectory->trimmed().isEmpty()) {
        created->setProperty("currentFolder", QUrl::fromLocalFile(*initialDirectory));
    }

    QPointer<QObject> dialog = created.release();
    dialog->setParent(window);
    auto answer = std::make_shared<FileChooserAnswer>();
    QObject::connect(dialog, SIGNAL(answered(bool, QUrl)), answer.get(), SLOT(answer(bool, QUrl)));
    QObject::connect(dialog, SIGNAL(destroyed()), answer.get(), SLOT(finish()));
    QMetaObject::invokeMethod(dialog, "open");
    if (!dialog->property("visible").toBool()) {
        delete dialog.data();
        throw UnsupportedOperationError("The file chooser could not be shown.");
    }
    const QFuture<void> answered = answer->promise.future();
    co_await answered;
    if (dialog) {
        dialog->deleteLater();
    }
    co_return answer->file;
}

}  // namespace

FileChooser makeQuickFileChooser(QQmlEngine* engine, QWindow* window)
{
    QPointer<QQmlEngine> enginePointer(engine);
    QPointer<QWindow> windowPointer(window);
    return [enginePointer, windowPointer](FileTypeGroup types, std::optional<QString> initialDirectory,
                                          QString confirmButtonText) {
        return chooseFile(enginePointer, windowPointer, std::move(types), std::move(initialDirectory),
                          std::move(confirmButtonText));
    };
}

}  // namespace corvane

#include "quick_file_chooser.moc"

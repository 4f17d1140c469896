/*
 * Shows a dialog written in QML and lets a coroutine wait for the user's answer. runQuickPicker
 * creates the dialog, connects its signals to a QuickPickerAnswer and awaits that object's
 * promise; the two public functions return either the single choice or the list of picked files.
 * The folder of the last answer is shared by all pickers of the process and decides where the next
 * one opens.
 */
#include "infrastructure/pickers/quick_picker.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QWindow>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <stdexcept>

namespace corvane {

namespace {

// Turns the dialog's signals into a future. The results are stored before the promise is finished,
// so the waiting coroutine finds them complete.
class QuickPickerAnswer : public QObject {
    Q_OBJECT
public:
    QuickPickerAnswer() { promise.start(); }
    // Finishing here releases a waiter even when no answer came.
    ~QuickPickerAnswer() override { finish(); }

    QPromise<void> promise;
    std::optional<QString> choice;
    QStringList picked;  // every file of a multiple choice, in order

public slots:
    void answer(bool chosen, const QUrl& chosenUrl)
    {
        // An address that is not a local file leaves choice empty, which a single picker returns
        // just like a cancelled dialog.
        if (chosen && chosenUrl.isLocalFile() && !chosenUrl.toLocalFile().isEmpty()) {
            choice = chosenUrl.toLocalFile();
        }
        if (!chosen) {
            picked.clear();
        }
        finish();
    }
    void pick(const QUrl& url)
    {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            picked.append(url.toLocalFile());
        }
    }
    // The answer, the dialog's destruction and the destructor can all lead here; the check lets
    // the first one finish the promise and makes the rest do nothing.
    void finish()
    {
        if (!promise.future().isFinished()) {
            promise.finish();
        }
    }
};

[[noreturn]] void fail(const QuickPickerRequest& request, const std::string& message)
{
    // The handler may throw an error type of its own. If there is none, or it returns, the throw
    // below still keeps the promise of not returning.
    if (request.fail != nullptr) {
        request.fail(message);
    }
    throw std::runtime_error(message);
}

// The folder of the last answer, for the next picker of this run.
QString& lastAnsweredFolder()
{
    static QString folder;
    return folder;
}

// For "/home/u/a.txt" this keeps "/home/u"; a chosen folder is kept itself.
void rememberAnswer(const QString& chosen)
{
    const QFileInfo info(chosen);
    lastAnsweredFolder() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

// The folder dialog's path bar draws an uncoloured (white) rectangle behind
// path buttons whose text takes the palette's windowText: in a dark theme
// that is pale text on white. Fill it with the palette's window colour it
// inherits (its header's), as every other part of the dialog is filled.
void fillPathBars(QQuickItem* item)
{
    if (item == nullptr) {
        return;
    }
    // Matched by class name, which needs no private Qt header; if no item has that class, nothing
    // is changed.
    if (item->inherits("QQuickFolderBreadcrumbBar")) {
        auto* background = item->property("background").value<QQuickItem*>();
        auto* palette = item->property("palette").value<QObject*>();
        if (background != nullptr && palette != nullptr) {
            background->setProperty("color", palette->property("window").value<QColor>());
        }
    }
    const auto children = item->childItems();
    for (QQuickItem* child : children) {
        fillPathBars(child);
    }
}

}  // namespace

// The last answered folder goes before the requested one. A candidate that is empty or no longer a
// folder is passed over, and the home folder is the last resort.
QString quickPickerStartFolder(const std::optional<QString>& requested)
{
    for (const QString& candidate : {lastAnsweredFolder(), requested.value_or(QString()).trimmed()}) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) {
            return QFileInfo(candidate).absoluteFilePath();
        }
    }
    return QDir::homePath();
}

namespace {

// Engine and window are guarded pointers held by value, because either may be destroyed while the
// dialog is open. A failure throws; a cancelled dialog returns an answer without a choice.
QCoro::Task<std::shared_ptr<QuickPickerAnswer>> runQuickPicker(QPointer<QQmlEngine> engine, QPointer<QWindow> window,
                                                               QuickPickerRequest request, bool multiple)
{
    if (!engine || !window) {
        fail(request, request.noWindowMessage.toStdString());
    }
    QQmlComponent component(engine.data());
    component.setData(request.source, QUrl());
    std::unique_ptr<QObject> created(component.create());
    // Faulty QML or a missing import gives no object, and the component's own error text is passed
    // on.
    if (!created) {
        fail(request, component.errorString().toStdString());
    }
    // Keeps the QML engine's garbage collector from deleting the dialog; it belongs to the
    // unique_ptr here and to the window after setParent.
    QQmlEngine::setObjectOwnership(created.get(), QQmlEngine::CppOwnership);
    created->setProperty("parentWindow", QVariant::fromValue(window.data()));
    created->setProperty("currentFolder", QUrl::fromLocalFile(quickPickerStartFolder(request.initialFolder)));
    // Applied last, so a request can override the parent window and the start folder set above.
    for (auto it = request.properties.cbegin(); it != request.properties.cend(); ++it) {
        created->setProperty(it.key().toUtf8().constData(), it.value());
    }

    // The dialog lives with the window: closing the window ends the wait.
    QPointer<QObject> dialog = created.release();
    dialog->setParent(window);
    auto answer = std::make_shared<QuickPickerAnswer>();
    // The signals are declared in QML and unknown at compile time, so they are connected by their
    // text signatures.
    QObject::connect(dialog, SIGNAL(answered(bool, QUrl)), answer.get(), SLOT(answer(bool, QUrl)));
    // The source of a single picker need not declare a picked signal.
    if (multiple) {
        QObject::connect(dialog, SIGNAL(picked(QUrl)), answer.get(), SLOT(pick(QUrl)));
    }
    QObject::connect(dialog, SIGNAL(destroyed()), answer.get(), SLOT(finish()));
    QMetaObject::invokeMethod(dialog, "open");
    // Tested right after open, since a dialog that did not appear would give no answer and the
    // wait would not end.
    if (!dialog->property("visible").toBool()) {
        // No implementation could show it (a missing QML module).
        delete dialog.data();
        fail(request, request.notShownMessage.toStdString());
    }
    if (auto* quickWindow = qobject_cast<QQuickWindow*>(window.data())) {
        fillPathBars(quickWindow->contentItem());
    }

    const QFuture<void> answered = answer->promise.future();
    // The shared answer lives in this coroutine's frame, so it can receive signals for the whole
    // wait.
    co_await answered;
    // The pointer is null if the window has already taken the dialog with it.
    if (dialog) {
        dialog->deleteLater();
    }
    // In a multiple choice this is the file sent along with answered, so its folder is remembered
    // too.
    if (answer->choice) {
        rememberAnswer(*answer->choice);
    }
    co_return answer;
}

}  // namespace

QCoro::Task<std::optional<QString>> showQuickPicker(QPointer<QQmlEngine> engine, QPointer<QWindow> window,
                                                    QuickPickerRequest request)
{
    const std::shared_ptr<QuickPickerAnswer> answer =
        co_await runQuickPicker(std::move(engine), std::move(window), std::move(request), false);
    co_return answer->choice;
}

QCoro::Task<QStringList> showQuickMultiPicker(QPointer<QQmlEngine> engine, QPointer<QWindow> window,
                                              QuickPickerRequest request)
{
    const std::shared_ptr<QuickPickerAnswer> answer =
        co_await runQuickPicker(std::move(engine), std::move(window), std::move(request), true);
    // Empty when the dialog was cancelled or none of the picked addresses was a local file.
    co_return answer->picked;
}

}  // namespace corvane

#include "quick_picker.moc"

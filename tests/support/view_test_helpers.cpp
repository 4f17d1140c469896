/*
 * Loads QML into a real QQuickView and drives it with synthetic mouse and key events. A view comes
 * from a URL, from inline text written to a temporary file, or from startApp, which puts a shell
 * behind the root view. In each case LoadedView::load sets up the engine, shows the window and
 * waits until it is exposed, so items can be looked up and clicked afterwards. Problems are
 * reported as non-fatal test failures, so callers still get control back and must cope with a null
 * item or a view without a root.
 */
#include "support/view_test_helpers.h"

#include "app/corvane_app_shell.h"
#include "app/qml_modules.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryFile>
#include <QtQuick/QQuickItem>

#include <algorithm>
#include <functional>
#include <vector>
#include <QtQml/QQmlEngine>
#include <QtTest/QTest>

namespace corvane::testing {

QUrl appViewUrl(const QString& pathUnderSrc)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Corvane/App/") + pathUnderSrc);
}

StartedApp startApp(AppScope& app, const QString& libraryFolder, const QString& supportFolder,
                    std::optional<SyncEndpointSettings> endpoints)
{
    StartedApp started;
    // The folder paths are captured by copy, so the loader can run after startApp has returned.
    started.shell = std::make_unique<CorvaneAppShell>(app, [libraryFolder, supportFolder] {
        return loadConfiguredAppStorageLayout(libraryFolder, supportFolder);
    });
    // The view receives a raw pointer to the shell. StartedApp declares the shell first, so by
    // default the view is destroyed before it.
    started.view = LoadedView::load(appViewUrl(QStringLiteral("app/CorvaneApp.qml")),
                                    {{QStringLiteral("shell"), QVariant::fromValue(started.shell.get())}});
    // Set before start(), so the shell does not start on the build's own endpoints when a test
    // peer was given.
    if (endpoints) {
        started.shell->setEndpointSettings(*endpoints);
    }
    started.shell->start();
    return started;
}

QQuickItem* findItemByObjectName(QQuickItem* root, const QString& objectName)
{
    if (root == nullptr) {
        return nullptr;
    }
    // The root is tested before its children, and hidden items match too. With duplicate names the
    // first in depth-first order wins.
    if (root->objectName() == objectName) {
        return root;
    }
    const auto children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItemByObjectName(child, objectName)) {
            return found;
        }
    }
    return nullptr;
}

std::unique_ptr<LoadedView> LoadedView::load(const QUrl& source, const QVariantMap& initialProperties, QSize size)
{
    std::unique_ptr<LoadedView> loaded(new LoadedView());
    loaded->view_ = std::make_unique<QQuickView>();
    QQuickView& view = *loaded->view_;
    addAppQmlModule(*view.engine());
    // The handler holds its own share of the list. warnings_ is destroyed before view_, so a
    // warning raised while the engine shuts down still has a list to go to.
    auto warnings = loaded->warnings_;
    QObject::connect(view.engine(), &QQmlEngine::warnings, view.engine(),
                     [warnings](const QList<QQmlError>& list) {
                         for (const QQmlError& error : list) {
                             warnings->append(error.toString());
                         }
                     });
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    // Initial properties apply when the root object is created, so they must be set before
    // setSource.
    view.setInitialProperties(initialProperties);
    view.setSource(source);
    // A failed load still returns a non-null LoadedView, but its root() is null and its window is
    // never shown.
    if (view.status() != QQuickView::Ready) {
        QStringList errors;
        for (const QQmlError& error : view.errors()) {
            errors.append(error.toString());
        }
        ADD_FAILURE() << "the view did not load: " << errors.join(QLatin1Char('\n')).toStdString();
        return loaded;
    }
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        ADD_FAILURE() << "the view's window was never exposed";
    }
    return loaded;
}

std::unique_ptr<LoadedView> LoadedView::loadInline(const QByteArray& qml, const QVariantMap& initialProperties,
                                                   QSize size)
{
    // QQuickView loads from a URL only: the text goes through a file.
    static QList<std::shared_ptr<QTemporaryFile>> files;
    auto file = std::make_shared<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("view_XXXXXX.qml")));
    // A short write counts as a failure, and the flush puts the text on disk before the engine
    // opens the file by name. Unlike load, this path returns nullptr.
    if (!file->open() || file->write(qml) != qml.size() || !file->flush()) {
        ADD_FAILURE() << "cannot write the inline view";
        return nullptr;
    }
    // QTemporaryFile deletes its file when destroyed; the static list keeps it on disk until the
    // process ends.
    files.append(file);
    return load(QUrl::fromLocalFile(file->fileName()), initialProperties, size);
}

QQuickItem* LoadedView::find(const QString& objectName) const
{
    // The search starts at the window's content item, the parent of the root object, so the root's
    // own name can match as well.
    return findItemByObjectName(view_->contentItem(), objectName);
}

QQuickItem* LoadedView::require(const QString& objectName) const
{
    QQuickItem* item = find(objectName);
    EXPECT_NE(item, nullptr) << "no item named " << objectName.toStdString();
    return item;
}

void LoadedView::click(QQuickItem* item)
{
    if (item == nullptr) {
        ADD_FAILURE() << "click on a missing item";
        return;
    }
    // An unscaled 80 by 20 item at scene position (100, 40) is clicked at (140, 50). Whatever lies
    // on top at that point gets the click, even if it is another item.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void LoadedView::type(QQuickItem* item, const QString& text)
{
    if (item == nullptr) {
        ADD_FAILURE() << "typing into a missing item";
        return;
    }
    item->forceActiveFocus();
    // QTest's keyClicks takes widgets only: send each character as a key.
    for (const QChar c : text) {
        // 'a' becomes Qt::Key_A and '7' Qt::Key_7, since those key codes equal the upper-case
        // ASCII values. A space or 'é' goes out as Key_unknown, and the field takes the character
        // from the event's text.
        const bool plain = c.unicode() < 0x80 && c.isLetterOrNumber();
        const auto key = plain ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, view_.get(), key, QString(c), Qt::NoModifier);
    }
}

QImage LoadedView::grab()
{
    return view_->grabWindow();
}

QStringList visibleTextsIn(QQuickItem* root)
{
    std::vector<std::pair<QPointF, QString>> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        // isVisible() is false under a hidden parent as well, so the whole branch can be skipped.
        if (!item->isVisible()) {
            return;
        }
        if (item->inherits("QQuickText")) {
            found.emplace_back(item->mapToScene({0, 0}), item->property("text").toString());
        }
        for (QQuickItem* child : item->childItems()) {
            walk(child);
        }
    };
    walk(root);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // Rows are compared by rounded y, so slight offsets do not break a line: 10.2 and 10.4
        // both round to 10 and x decides, while 10.4 and 10.6 count as two rows.
        return qRound(a.first.y()) != qRound(b.first.y()) ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    QStringList texts;
    for (const auto& entry : found) {
        texts << entry.second;
    }
    return texts;
}

bool confirmNewTaskDialog(LoadedView& view, const QString& title)
{
    QQuickItem* field = nullptr;
    // The field is looked up again on each pass because the dialog may not exist yet. Focus
    // matters, as Return is sent to the window and goes to the item that has it.
    const bool shown = processEventsUntil([&] {
        field = view.find(QStringLiteral("newTaskTitleField"));
        return field && field->isVisible() && field->hasActiveFocus();
    });
    if (!shown) {
        return false;
    }
    if (!title.isEmpty()) {
        view.type(field, title);
    }
    QTest::keyClick(&view.window(), Qt::Key_Return);
    // Closed means the field is gone or hidden. A dialog still open at the time limit gives false,
    // with no test failure added here.
    return processEventsUntil([&] {
        QQuickItem* open = view.find(QStringLiteral("newTaskTitleField"));
        return !open || !open->isVisible();
    });
}

}  // namespace corvane::testing

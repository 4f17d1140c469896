// Loads the application's views offscreen for tests and drives them as a user
// would: find an item by its objectName, click it, type into it.
#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include "infrastructure/network/api_endpoints.h"

#include <memory>
#include <optional>

namespace corvane {
class AppScope;
class CorvaneAppShell;
}  // namespace corvane

namespace corvane::testing {

// The resource URL of a view of the application's QML module, by its path
// under src/ ("app/CorvaneApp.qml").
QUrl appViewUrl(const QString& pathUnderSrc);

// A shown, exposed window holding one view. Errors while loading fail the
// test; the engine's warnings are collected for the test to check.
class LoadedView {
public:
    // A view by URL (appViewUrl), or from QML text for a small test harness.
    static std::unique_ptr<LoadedView> load(const QUrl& source, const QVariantMap& initialProperties = {},
                                            QSize size = QSize(1200, 800));
    static std::unique_ptr<LoadedView> loadInline(const QByteArray& qml, const QVariantMap& initialProperties = {},
                                                  QSize size = QSize(1200, 800));

    QQuickView& window() { return *view_; }
    QQuickItem* root() const { return view_->rootObject(); }
    QStringList warnings() const { return *warnings_; }

    // The first item with this objectName among the root's visual descendants
    // (childItems, so delegates of views are found); nullptr when none.
    QQuickItem* find(const QString& objectName) const;
    // The same, but fails the test when the item is missing.
    QQuickItem* require(const QString& objectName) const;

    // A left click at the centre of the item, through the window.
    void click(QQuickItem* item);
    // Gives the item active focus and types the text key by key.
    void type(QQuickItem* item, const QString& text);
    // Renders the window into an image (what a person would see).
    QImage grab();

private:
    LoadedView() = default;
    std::unique_ptr<QQuickView> view_;
    std::shared_ptr<QStringList> warnings_ = std::make_shared<QStringList>();
};

// The new-task dialog the "New task" button and its chord open: waits for
// its title field to take the focus, types the title and presses Enter.
bool confirmNewTaskDialog(LoadedView& view, const QString& title = {});

// The application as a person starts it, offscreen: a shell over a library
// folder and a support folder, its root view loaded, then the shell started.
// Reset the view before the shell.
struct StartedApp {
    std::unique_ptr<CorvaneAppShell> shell;
    std::unique_ptr<LoadedView> view;
};
// Pointed at `endpoints` (a test peer) when given, else at the build's own.
StartedApp startApp(AppScope& app, const QString& libraryFolder, const QString& supportFolder,
                    std::optional<SyncEndpointSettings> endpoints = std::nullopt);

// Walks childItems depth first; nullptr when nothing has the name.
QQuickItem* findItemByObjectName(QQuickItem* root, const QString& objectName);
// The texts a person reads under `root`: visible Text items, top to bottom, then left to right.
QStringList visibleTextsIn(QQuickItem* root);

}  // namespace corvane::testing

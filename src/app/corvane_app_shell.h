// The top of the application: loads the storage layout once, then shows the
// loading screen, the start-up error screen or the library (through the
// storage scope and the library access gate). It owns the reload through
// which the workspace rebuilds every library-bound service after an import
// or a replacement of the library.
#pragma once

#include "app/app_scope.h"
#include "app/workspace_scope.h"
#include "core/utils/heap_trim.h"
#include "core/utils/lifetime_guard.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/storage/app_storage_layout.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

Q_MOC_INCLUDE("presentation/screens/locked/locked_library_screen_state.h")

namespace corvane {

class LockedLibraryScreenState;
class StorageScope;

using StorageLayoutLoader = std::function<QCoro::Task<AppStorageLayout>()>;

class CorvaneAppShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the start-up")
    // "loading", "error", "locked" or "workspace".
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    // The reason shown under the error screen's title; empty when there is none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY pageChanged)
    Q_PROPERTY(QString bootstrapErrorTitle READ bootstrapErrorTitle CONSTANT)
    // Null unless the page is "workspace".
    Q_PROPERTY(corvane::WorkspaceScope* workspaceScope READ workspaceScope NOTIFY pageChanged)
    // Null unless the page is "locked".
    Q_PROPERTY(corvane::LockedLibraryScreenState* lockedScreen READ lockedScreen NOTIFY pageChanged)
    Q_PROPERTY(corvane::AppScope* appScope READ appScope CONSTANT)
    Q_PROPERTY(int storageScopeGeneration READ storageScopeGeneration NOTIFY generationsChanged)
    Q_PROPERTY(int postImportResetGeneration READ postImportResetGeneration NOTIFY generationsChanged)

public:
    static constexpr const char* kBootstrapErrorTitle = "Corvane could not open its local storage.";

    // The app scope must outlive the shell.
    CorvaneAppShell(AppScope& app, StorageLayoutLoader loadLayout, QObject* parent = nullptr);
    ~CorvaneAppShell() override;

    // The cloud addresses every storage scope gets (the build's own unless a
    // test points the shell at its peer); set before start().
    void setEndpointSettings(SyncEndpointSettings settings) { endpoints_ = std::move(settings); }
    // Starts loading the layout; only the first call does anything.
    void start();

    QString page() const;
    const QString& errorText() const { return errorText_; }
    static QString bootstrapErrorTitle() { return QString::fromLatin1(kBootstrapErrorTitle); }
    WorkspaceScope* workspaceScope() const { return workspaceScope_.get(); }
    LockedLibraryScreenState* lockedScreen() const { return lockedScreen_.get(); }
    StorageScope* storageScope() const { return storageScope_.get(); }
    AppScope* appScope() const { return &app_; }
    int storageScopeGeneration() const { return storageScopeGeneration_; }
    int postImportResetGeneration() const { return postImportResetGeneration_; }
    // Asked for whenever the workspace changed or went away.
    const HeapTrimScheduler& heapTrim() const { return heapTrim_; }

    // Raises both generations, which replaces the storage scope and
    // everything under it with new services on the same folder.
    Q_INVOKABLE void reloadLocalData();
    // The reload as a callback for the services below; it does nothing once
    // the shell is gone.
    std::function<void()> reloadCallback();

signals:
    void pageChanged();
    void generationsChanged();

private:
    enum class Page { loading, error, locked, workspace };

    QCoro::Task<> loadLayout();
    // Builds the storage scope for the current key, replacing an old one.
    void rebuildStorageScope();
    // Follows the library's access state.
    void followAccessState();
    void showPage(Page page, QString errorText = {});
    void dropWorkspaceScope();
    enum class LockedScreenDrop { now, afterItsAction };
    void dropLockedScreen(LockedScreenDrop when);
    void dropFinishingLockedScreens();

    AppScope& app_;
    StorageLayoutLoader loadLayout_;
    // Freed memory goes back to the system after the workspace's work (a
    // task switch, a closed board, a replaced library), not only at exit.
    HeapTrimScheduler heapTrim_;
    bool started_ = false;
    std::optional<AppStorageLayout> layout_;
    SyncEndpointSettings endpoints_ = SyncEndpointSettings::fromBuild();
    int storageScopeGeneration_ = 0;
    int postImportResetGeneration_ = 0;
    Page page_ = Page::loading;
    QString errorText_;
    std::unique_ptr<StorageScope> storageScope_;
    std::unique_ptr<WorkspaceScope> workspaceScope_;
    std::unique_ptr<LockedLibraryScreenState> lockedScreen_;
    LifetimeGuard guard_;
};

}  // namespace corvane

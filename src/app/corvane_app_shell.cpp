#include "app/corvane_app_shell.h"

#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/detached_task.h"
#include "infrastructure/preferences/sync_device_id_provider.h"
#include "presentation/screens/locked/locked_library_screen_state.h"

namespace corvane {

CorvaneAppShell::CorvaneAppShell(AppScope& app, StorageLayoutLoader loadLayout, QObject* parent)
    : QObject(parent), app_(app), loadLayout_(std::move(loadLayout)), heapTrim_(app.timers())
{
}

CorvaneAppShell::~CorvaneAppShell()
{
    // The workspace's services use the storage scope's: release them first.
    lockedScreen_.reset();
    dropFinishingLockedScreens();
    workspaceScope_.reset();
    storageScope_.reset();
}

void CorvaneAppShell::start()
{
    if (started_) {
        return;
    }
    started_ = true;
    runDetached(loadLayout(), QStringLiteral("storage layout"));
}

QCoro::Task<> CorvaneAppShell::loadLayout()
{
    const LifetimeToken alive = guard_.token();
    std::optional<AppStorageLayout> layout;
    QString error;
    try {
        // The loader is copied first: it must not live in the shell while the shell may go.
        StorageLayoutLoader loader = loadLayout_;
        layout = co_await loader();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!alive) {
        co_return;
    }
    if (!layout) {
        // Final: nothing is retried, and nothing of the library was opened.
        showPage(Page::error, error);
        co_return;
    }
    layout_ = std::move(layout);
    rebuildStorageScope();
}

QString CorvaneAppShell::page() const
{
    switch (page_) {
    case Page::loading:
        return QStringLiteral("loading");
    case Page::error:
        return QStringLiteral("error");
    case Page::locked:
        return QStringLiteral("locked");
    case Page::workspace:
        return QStringLiteral("workspace");
    }
    return QStringLiteral("loading");
}

void CorvaneAppShell::reloadLocalData()
{
    storageScopeGeneration_ += 1;
    postImportResetGeneration_ += 1;
    emit generationsChanged();
    if (layout_) {
        rebuildStorageScope();
    }
}

std::function<void()> CorvaneAppShell::reloadCallback()
{
    return [this, alive = guard_.token()] {
        if (alive) {
            reloadLocalData();
        }
    };
}

void CorvaneAppShell::rebuildStorageScope()
{
    const QString key = StorageScope::keyFor(*layout_, storageScopeGeneration_);
    if (storageScope_ && storageScope_->key() == key) {
        return;
    }
    // The views let go of the old services before those are released.
    dropWorkspaceScope();
    dropLockedScreen(LockedScreenDrop::now);
    dropFinishingLockedScreens();
    if (page_ != Page::loading) {
        showPage(Page::loading);
    }
    storageScope_.reset();
    storageScope_ = std::make_unique<StorageScope>(app_, *layout_, storageScopeGeneration_, nullptr, endpoints_);
    LibraryAccessController& access = storageScope_->libraryAccessController();
    connect(&access, &LibraryAccessController::changed, this, &CorvaneAppShell::followAccessState);
    followAccessState();
}

void CorvaneAppShell::followAccessState()
{
    if (!storageScope_) {
        return;
    }
    const LibraryAccessState& state = storageScope_->libraryAccessController().state();
    switch (state.status) {
    case LibraryAccessStatus::loading:
        // A locked screen stays while the access is read again (its own
        // actions read it), so its running action and flags carry on.
        dropWorkspaceScope();
        showPage(Page::loading);
        break;
    case LibraryAccessStatus::unavailable:
        dropWorkspaceScope();
        dropLockedScreen(LockedScreenDrop::afterItsAction);
        showPage(Page::error, state.error);
        break;
    case LibraryAccessStatus::lockedSignedOut:
        dropWorkspaceScope();
        if (!lockedScreen_) {
            StorageScope& storage = *storageScope_;
            lockedScreen_ = std::make_unique<LockedLibraryScreenState>(LockedLibraryScreenServices{
                .access = &storage.libraryAccessController(),
                .session = &storage.authSessionManager(),
                .wipe = &storage.localWholeDatabaseWipeService(),
                .binding = &storage.librarySyncBindingController(),
                .localLegal = &app_.localLegalAcceptanceController(),
                .deviceIds = &storage.syncDeviceIdProvider(),
                .runSync = storage.syncRunner(),
                .clock = &app_.clock(),
                .timers = &app_.timers(),
            });
        }
        showPage(Page::locked);
        break;
    case LibraryAccessStatus::unboundAvailable:
    case LibraryAccessStatus::boundAvailable:
    case LibraryAccessStatus::blockedAccountMismatch:
    case LibraryAccessStatus::blockedLegacyConflict:
        dropLockedScreen(LockedScreenDrop::afterItsAction);
        if (!workspaceScope_) {
            workspaceScope_ = std::make_unique<WorkspaceScope>(*storageScope_, reloadCallback());
            workspaceScope_->setPostImportResetGeneration(postImportResetGeneration_);
            connect(&workspaceScope_->conversationEditorService(), &ConversationEditorService::changed, this,
                    [this] { heapTrim_.request(); });
            heapTrim_.request();
        }
        showPage(Page::workspace);
        break;
    }
}

void CorvaneAppShell::showPage(Page page, QString errorText)
{
    if (page == page_ && errorText == errorText_) {
        return;
    }
    page_ = page;
    errorText_ = std::move(errorText);
    emit pageChanged();
}

void CorvaneAppShell::dropWorkspaceScope()
{
    if (!workspaceScope_) {
        return;
    }
    // Take the workspace view down (it reads a null scope from now on)
    // before its services go.
    std::unique_ptr<WorkspaceScope> leaving = std::move(workspaceScope_);
    if (page_ == Page::workspace) {
        page_ = Page::loading;
    }
    emit pageChanged();
    leaving.reset();
    heapTrim_.request();
}

void CorvaneAppShell::dropFinishingLockedScreens()
{
    // A screen left to finish its action uses the storage scope's services:
    // it goes before they do (its action then stops at its next step).
    const QList<LockedLibraryScreenState*> finishing =
        findChildren<LockedLibraryScreenState*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(finishing);
}

void CorvaneAppShell::dropLockedScreen(LockedScreenDrop when)
{
    if (!lockedScreen_) {
        return;
    }
    // Its view goes first.
    LockedLibraryScreenState* leaving = lockedScreen_.release();
    if (page_ == Page::locked) {
        page_ = Page::loading;
    }
    emit pageChanged();
    if (when == LockedScreenDrop::now || !leaving->busy()) {
        delete leaving;
        return;
    }
    // The action that opened the library (a discard, a sign-in) finishes
    // first, so it can still say how it went; the shell's end ends it too.
    leaving->setParent(this);
    connect(leaving, &LockedLibraryScreenState::busyChanged, leaving, [leaving] {
        if (!leaving->busy()) {
            leaving->deleteLater();
        }
    });
}

}  // namespace corvane

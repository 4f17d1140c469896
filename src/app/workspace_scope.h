// The service scope that exists while the workspace is shown: the content
// repositories and the services of the workspace screen. It is built when
// the library becomes accessible and released whenever the workspace goes.
#pragma once

#include "app/scope_members.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/app_toast_controller.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

Q_MOC_INCLUDE("presentation/screens/attachments/attachment_preview_presenter.h")

namespace corvane {

class AppScope;
class AttachmentImportActivity;
class AttachmentOpenService;
class AttachmentPreviewPresenter;
class AttachmentRepository;
class ConversationEditorService;
class WorkspaceSearchService;
class ConversationRepository;
class DialogRepository;
class DialogVersionRepository;
class ExternalUrlOpenService;
class ForegroundAutoSyncDispatcher;
class ForegroundPullLifecycleBridge;
class PostImportRestoreResetTrigger;
class ManualSyncService;
class OrchestratorManualSyncService;
class SyncConflictService;
class PendingMutationRepository;
class ProjectRepository;
class PromptClipboardService;
class SearchRepository;
class SnippetRepository;
class StorageScope;
class TagRepository;

class WorkspaceScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the library access gate")
    Q_PROPERTY(QString libraryPath READ libraryPath CONSTANT)
    // What the full-window attachment preview shows.
    Q_PROPERTY(corvane::AttachmentPreviewPresenter* attachmentPreviewPresenter READ attachmentPreviewPresenter CONSTANT)
    Q_PROPERTY(corvane::WorkspaceScreenState* screenState READ screenState CONSTANT)
    Q_PROPERTY(corvane::AppThemeState* theme READ theme CONSTANT)
    Q_PROPERTY(corvane::AppToastController* toasts READ toasts CONSTANT)

public:
    // The storage scope must outlive this one.
    // reloadLocalData rebuilds the storage scope (the shell's reload).
    explicit WorkspaceScope(StorageScope& storage, std::function<void()> reloadLocalData = {},
                            QObject* parent = nullptr);
    ~WorkspaceScope() override;

    StorageScope& storageScope() { return storage_; }
    AppScope& appScope();
    // The library folder this workspace shows.
    QString libraryPath() const;

    ProjectRepository& projectRepository();
    ConversationRepository& conversationRepository();
    DialogRepository& dialogRepository();
    DialogVersionRepository& dialogVersionRepository();
    TagRepository& tagRepository();
    AttachmentRepository& attachmentRepository();
    SearchRepository& searchRepository();
    SnippetRepository& snippetRepository();
    PendingMutationRepository& pendingMutationRepository();
    // Disabled while no sync endpoint is configured; disposed with the scope.
    ForegroundAutoSyncDispatcher& foregroundAutoSyncDispatcher();
    // The start-up and resume runs; absent without a push address. Built with
    // the screen, enabled exactly while the post-import trigger is not pending.
    ForegroundPullLifecycleBridge* foregroundPullLifecycleBridge();
    // The shell's count of reloads; a reload after an import re-seeds the
    // cloud once. Set before the screen is built.
    void setPostImportResetGeneration(int generation) { postImportResetGeneration_ = generation; }
    // Absent without a push address.
    PostImportRestoreResetTrigger* postImportRestoreResetTrigger();
    // "Sync now": one run of the storage scope's orchestrator.
    std::shared_ptr<ManualSyncService> manualSyncService();
    // Copies prompts for coding agents, through the host's clipboard channel.
    PromptClipboardService& promptClipboardService();
    ExternalUrlOpenService& externalUrlOpenService();
    AttachmentImportActivity& attachmentImportActivity();
    AttachmentPreviewPresenter* attachmentPreviewPresenter();
    AttachmentOpenService& attachmentOpenService();
    // Follows the application's lifecycle; disposed with the scope.
    ConversationEditorService& conversationEditorService();
    WorkspaceSearchService& workspaceSearchService();
    // The staged sync conflicts the "Sync alerts" page lists.
    SyncConflictService& syncConflictService();
    // The main screen's state: built last, so it is released first.
    WorkspaceScreenState* screenState();
    AppThemeState* theme();
    AppToastController* toasts();

    void tearDown() { members_.tearDown(); }
    bool isTornDown() const { return members_.isTornDown(); }

private:
    StorageScope& storage_;
    std::unique_ptr<ProjectRepository> projectRepository_;
    std::unique_ptr<ConversationRepository> conversationRepository_;
    std::unique_ptr<DialogRepository> dialogRepository_;
    std::unique_ptr<DialogVersionRepository> dialogVersionRepository_;
    std::unique_ptr<TagRepository> tagRepository_;
    std::unique_ptr<AttachmentRepository> attachmentRepository_;
    std::unique_ptr<SearchRepository> searchRepository_;
    std::unique_ptr<SnippetRepository> snippetRepository_;
    std::unique_ptr<PendingMutationRepository> pendingMutationRepository_;
    std::unique_ptr<ForegroundAutoSyncDispatcher> foregroundAutoSyncDispatcher_;
    std::unique_ptr<PostImportRestoreResetTrigger> postImportRestoreResetTrigger_;
    std::unique_ptr<ForegroundPullLifecycleBridge> foregroundPullLifecycleBridge_;
    std::unique_ptr<OrchestratorManualSyncService> manualSyncService_;
    std::unique_ptr<PromptClipboardService> promptClipboardService_;
    std::unique_ptr<ExternalUrlOpenService> externalUrlOpenService_;
    std::unique_ptr<AttachmentImportActivity> attachmentImportActivity_;
    std::unique_ptr<AttachmentPreviewPresenter> attachmentPreviewPresenter_;
    std::unique_ptr<AttachmentOpenService> attachmentOpenService_;
    std::unique_ptr<ConversationEditorService> conversationEditorService_;
    std::unique_ptr<WorkspaceSearchService> workspaceSearchService_;
    std::unique_ptr<SyncConflictService> syncConflictService_;
    std::unique_ptr<WorkspaceScreenState> screenState_;
    std::function<void()> reloadLocalData_;
    int postImportResetGeneration_ = 0;
    ScopeMembers members_{QStringLiteral("workspace")};  // last: releases the members first, newest first
};

}  // namespace corvane

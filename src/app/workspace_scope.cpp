#include "app/workspace_scope.h"

#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/services/foreground_auto_sync_dispatcher.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/dialog_version_repository.h"
#include "infrastructure/repositories/pending_mutation_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "infrastructure/repositories/tag_repository.h"

namespace corvane {

WorkspaceScope::WorkspaceScope(StorageScope& storage, QObject* parent) : QObject(parent), storage_(storage) {}

WorkspaceScope::~WorkspaceScope()
{
    members_.tearDown();
}

AppScope& WorkspaceScope::appScope()
{
    return storage_.appScope();
}

QString WorkspaceScope::libraryPath() const
{
    return storage_.layout().appRootPath();
}

ProjectRepository& WorkspaceScope::projectRepository()
{
    return members_.get(projectRepository_, [this] {
        return std::make_unique<ProjectRepository>(storage_.database(), appScope().idGenerator());
    });
}

ConversationRepository& WorkspaceScope::conversationRepository()
{
    return members_.get(conversationRepository_, [this] {
        return std::make_unique<ConversationRepository>(storage_.database(), appScope().idGenerator());
    });
}

DialogRepository& WorkspaceScope::dialogRepository()
{
    return members_.get(dialogRepository_, [this] { return std::make_unique<DialogRepository>(storage_.database()); });
}

DialogVersionRepository& WorkspaceScope::dialogVersionRepository()
{
    return members_.get(dialogVersionRepository_,
                        [this] { return std::make_unique<DialogVersionRepository>(storage_.database()); });
}

TagRepository& WorkspaceScope::tagRepository()
{
    return members_.get(tagRepository_, [this] {
        return std::make_unique<TagRepository>(storage_.database(), appScope().idGenerator());
    });
}

AttachmentRepository& WorkspaceScope::attachmentRepository()
{
    return members_.get(attachmentRepository_,
                        [this] { return std::make_unique<AttachmentRepository>(storage_.database()); });
}

SearchRepository& WorkspaceScope::searchRepository()
{
    return members_.get(searchRepository_, [this] { return std::make_unique<SearchRepository>(storage_.database()); });
}

SnippetRepository& WorkspaceScope::snippetRepository()
{
    return members_.get(snippetRepository_, [this] {
        return std::make_unique<SnippetRepository>(storage_.database(), appScope().idGenerator(),
                                                   searchRepository());
    });
}

PendingMutationRepository& WorkspaceScope::pendingMutationRepository()
{
    return members_.get(pendingMutationRepository_,
                        [this] { return std::make_unique<PendingMutationRepository>(storage_.database()); });
}

ForegroundAutoSyncDispatcher& WorkspaceScope::foregroundAutoSyncDispatcher()
{
    // No sync endpoint is configured in this build, so outbox changes wait
    // for a manual sync instead of starting one by themselves.
    return members_.get(
        foregroundAutoSyncDispatcher_,
        []() -> std::unique_ptr<ForegroundAutoSyncDispatcher> {
            return std::make_unique<DisabledForegroundAutoSyncDispatcher>();
        },
        [](ForegroundAutoSyncDispatcher& dispatcher) { dispatcher.dispose(); });
}

}  // namespace corvane

/*
 * Counts the library's active projects, conversations, dialogs and snippets, either on a
 * connection the caller holds or as a database job of its own.
 */
#include "application/sync_orchestration/local_library_sync_content_detector.h"

#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/snippet_repository.h"

namespace corvane {

// Needs no detector object, so code already inside a database job can call it directly. The
// initialisers must keep the order in which the struct declares its fields.
LocalLibrarySyncContentSummary LocalLibrarySyncContentDetector::summarize(SqlConnection& connection)
{
    return {
        .activeProjects = ProjectRepository::countActiveProjects(connection),
        .activeConversations = ConversationRepository::countActiveConversations(connection),
        .activeDialogs = DialogRepository::countDialogsOfActiveConversations(connection),
        .activeSnippets = SnippetRepository::countActiveSnippets(connection),
    };
}

QCoro::Task<LocalLibrarySyncContentSummary> LocalLibrarySyncContentDetector::summarize()
{
    // One job: the four counts read one snapshot of the library.
    return db_.execute([](SqlConnection& connection) { return summarize(connection); });
}

}  // namespace corvane

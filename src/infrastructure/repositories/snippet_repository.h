// Data access for snippets, the reusable texts of the snippet library: reads,
// saving and deleting (each recorded for sync, and the snippet's full-text
// row refreshed, in the transaction of its row write), usage counts, and the
// library and new-prompt lists.
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/entity_sync_meta_repository.h"
#include "infrastructure/repositories/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/pending_mutation_repository.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace corvane {

class IdGenerator;
class SearchRepository;

// Saving changes to a snippet that no longer exists: nothing is written.
class SnippetNotFoundError : public std::runtime_error {
public:
    explicit SnippetNotFoundError(const QString& snippetId);
};

class SnippetRepository {
public:
    SnippetRepository(AppDatabase& db, IdGenerator& ids, SearchRepository& search,
                      const Clock& clock = Clock::system());
    // The recorder refers to the member repositories.
    SnippetRepository(const SnippetRepository&) = delete;
    SnippetRepository& operator=(const SnippetRepository&) = delete;

    QCoro::Task<std::optional<Snippet>> getById(QString snippetId);
    // Creates a snippet (no id) or updates the one with that id; returns its
    // id. Throws SnippetNotFoundError when that snippet no longer exists.
    QCoro::Task<QString> saveSnippet(QString title, QString content, bool includeInNewPrompts,
                                     std::optional<qint64> includeOrder, std::optional<QString> snippetId);
    QCoro::Task<> deleteSnippet(QString snippetId);
    QCoro::Task<> incrementUsage(QString snippetId);
    // Not archived, most recently updated first.
    std::unique_ptr<WatchedQuery<std::vector<Snippet>>> watchSnippets();
    QCoro::Task<std::vector<Snippet>> listSnippetsIncludedInNewPrompts();
    std::unique_ptr<WatchedQuery<std::vector<Snippet>>> watchSnippetsIncludedInNewPrompts();

    // Inside the caller's job or transaction; the index refresh is the caller's.
    static std::optional<Snippet> getById(SqlConnection& connection, const QString& snippetId);
    QString saveSnippet(SqlConnection& connection, const QString& title, const QString& content,
                        bool includeInNewPrompts, std::optional<qint64> includeOrder,
                        const std::optional<QString>& snippetId);
    void deleteSnippet(SqlConnection& connection, const QString& snippetId);
    void incrementUsage(SqlConnection& connection, const QString& snippetId);
    static std::vector<Snippet> listSnippets(SqlConnection& connection);
    static std::vector<Snippet> listSnippetsIncludedInNewPrompts(SqlConnection& connection);

    // Include order (none as 0), creation time, title and id by UTF-16 code units.
    static bool compareNewPromptSnippets(const Snippet& a, const Snippet& b);

private:
    AppDatabase& db_;
    IdGenerator& ids_;
    SearchRepository& search_;
    const Clock& clock_;
    PendingMutationRepository outbox_;
    EntitySyncMetaRepository meta_;
    LocalSyncMutationRecorder recorder_;
};

}  // namespace corvane

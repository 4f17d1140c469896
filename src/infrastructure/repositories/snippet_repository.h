// Data access for snippets, the reusable texts of the snippet library: reads,
// saving and deleting (each recorded for sync, and the snippet's full-text
// row refreshed, in the transaction of its row write), usage counts, and the
// library and new-prompt lists.
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/write_context.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace corvane {

// Saving changes to a snippet that no longer exists: nothing is written.
class SnippetNotFoundError : public std::runtime_error {
public:
    explicit SnippetNotFoundError(const QString& snippetId);
};

// What a save writes: a new snippet (no id) or the one with that id.
struct SnippetDraft {
    QString title{};
    QString content{};
    bool includeInNewPrompts = false;
    std::optional<qint64> includeOrder{};  // kept only while included in new prompts
    std::optional<QString> snippetId{};
};

class SnippetRepository {
public:
    SnippetRepository(AppDatabase& db, IdGenerator& ids, const Clock& clock = Clock::system());

    QCoro::Task<std::optional<Snippet>> getById(QString snippetId);
    // Creates or updates the snippet, then refreshes its full-text row;
    // returns its id. Throws SnippetNotFoundError when the snippet to update
    // no longer exists.
    QCoro::Task<QString> saveSnippet(SnippetDraft draft);
    QCoro::Task<> deleteSnippet(QString snippetId);
    QCoro::Task<> incrementUsage(QString snippetId);
    // Not archived, most recently updated first.
    std::unique_ptr<WatchedQuery<std::vector<Snippet>>> watchSnippets();
    QCoro::Task<std::vector<Snippet>> listSnippetsIncludedInNewPrompts();
    std::unique_ptr<WatchedQuery<std::vector<Snippet>>> watchSnippetsIncludedInNewPrompts();

    // Inside the caller's job or transaction; the index refresh is the caller's.
    static std::optional<Snippet> getById(SqlConnection& connection, const QString& snippetId);
    static QString saveSnippet(SqlConnection& connection, const WriteContext& context, const SnippetDraft& draft);
    static void deleteSnippet(SqlConnection& connection, const WriteContext& context, const QString& snippetId);
    static void incrementUsage(SqlConnection& connection, const WriteContext& context, const QString& snippetId);
    static std::vector<Snippet> listSnippets(SqlConnection& connection);
    static std::vector<Snippet> listSnippetsIncludedInNewPrompts(SqlConnection& connection);
    // Snippets not archived; pending deletes count.
    static qint64 countActiveSnippets(SqlConnection& connection);

    // Include order (none as 0), creation time, title and id by UTF-16 code units.
    static bool compareNewPromptSnippets(const Snippet& a, const Snippet& b);

    const WriteContext& context() const { return context_; }

private:
    AppDatabase& db_;
    WriteContext context_;
};

}  // namespace corvane

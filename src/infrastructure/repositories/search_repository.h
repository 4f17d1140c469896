// The full-text index of prompts and snippets and every way of searching the
// library: by words (full text, or exact case), by a user's regular
// expression, and by tags. The index tables are written only on request; their
// writes wake no watched query.
#pragma once

#include "core/search_modes.h"
#include "core/utils/cancellation.h"
#include "core/utils/user_regex.h"
#include "domain/models/search_models.h"
#include "infrastructure/database/app_database.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvane {

class SearchRepository {
public:
    // Full-text candidates read per page by the exact-case searches.
    static constexpr int candidatePageSize = 64;

    explicit SearchRepository(AppDatabase& db) : db_(db) {}

    // Index upkeep. Each opens no transaction of its own.
    QCoro::Task<> syncDialogIndex(QString dialogId);
    QCoro::Task<> removeConversationDialogsFromIndex(QString conversationId);
    QCoro::Task<> syncSnippetIndex(QString snippetId);

    // Searches; read only. They run on the database's read-only worker, so
    // they neither wait behind writes nor hold them up; raising `cancel`
    // stops one (it then fails with OperationCancelledError). With
    // `modes.regex` the prompts' query is the user's pattern (a bad one fails
    // with InvalidUserRegexError) and snippets are not searched.
    QCoro::Task<std::vector<DialogSearchResult>> searchDialogs(QString query, SearchModes modes,
                                                               std::optional<QString> projectId,
                                                               CancellationToken cancel = {});
    QCoro::Task<std::vector<SnippetSearchResult>> searchSnippets(QString query, SearchModes modes,
                                                                 CancellationToken cancel = {});
    // The pattern runs on the worker, never on the caller's thread. Fails
    // with UserRegexTooComplexError when the pattern gives up on some prompt.
    QCoro::Task<std::vector<DialogSearchResult>> searchDialogsByRegex(UserRegex pattern,
                                                                      std::optional<QString> projectId,
                                                                      CancellationToken cancel = {});
    QCoro::Task<std::vector<DialogSearchResult>> searchDialogsByTagIds(QStringList tagIds,
                                                                       std::optional<QString> projectId,
                                                                       CancellationToken cancel = {});

    // The same inside the caller's job or transaction.
    static void syncDialogIndex(SqlConnection& connection, const QString& dialogId);
    static void removeConversationDialogsFromIndex(SqlConnection& connection, const QString& conversationId);
    static void syncSnippetIndex(SqlConnection& connection, const QString& snippetId);
    // Empties both full-text tables (for a wipe of the content).
    static void clearIndexes(SqlConnection& connection);
    static std::vector<DialogSearchResult> searchDialogs(SqlConnection& connection, const QString& query,
                                                         const SearchModes& modes,
                                                         const std::optional<QString>& projectId);
    static std::vector<SnippetSearchResult> searchSnippets(SqlConnection& connection, const QString& query,
                                                           const SearchModes& modes);
    static std::vector<DialogSearchResult> searchDialogsByRegex(SqlConnection& connection, const UserRegex& pattern,
                                                                const std::optional<QString>& projectId,
                                                                const CancellationFlag* cancel = nullptr);
    static std::vector<DialogSearchResult> searchDialogsByTagIds(SqlConnection& connection, const QStringList& tagIds,
                                                                 const std::optional<QString>& projectId);

private:
    AppDatabase& db_;
};

}  // namespace corvane

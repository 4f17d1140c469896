/*
 * Runs the searches as coroutines by handing each one to db_.readOnly as a job that calls the
 * static overload of the same name with the job's connection. The query, ids and pattern are
 * captured by value, because the caller's frame may be gone before the job runs. The regular
 * expression search also gets the raw cancel flag, so it can be stopped between prompts; the
 * others rely on the token given to readOnly.
 */
#include "infrastructure/repositories/search_repository.h"

// The synchronous operations live beside this file, one file per concern:
// index upkeep, full text and exact case, regular expressions, tags; the
// pieces they share are in search_repository_internal.h.

namespace corvane {

// ----- asynchronous forms -------------------------------------------------------------

QCoro::Task<std::vector<DialogSearchResult>> SearchRepository::searchDialogs(QString query, SearchModes modes,
                                                                             std::optional<QString> projectId,
                                                                             CancellationToken cancel)
{
    return db_.readOnly(
        [query, modes, projectId, cancel](SqlConnection& connection) {
            // Compiling inside the job makes a bad pattern a failure of the returned task, and it
            // sends the query to the regular expression search instead of the full-text one.
            if (modes.regex) {
                return searchDialogsByRegex(connection, UserRegex::compile(query, modes.caseSensitive), projectId,
                                            cancel.get());
            }
            return searchDialogs(connection, query, modes, projectId);
        },
        cancel);
}

QCoro::Task<std::vector<SnippetSearchResult>> SearchRepository::searchSnippets(QString query, SearchModes modes,
                                                                               CancellationToken cancel)
{
    return db_.readOnly([query, modes](SqlConnection& connection) { return searchSnippets(connection, query, modes); },
                        std::move(cancel));
}

QCoro::Task<std::vector<DialogSearchResult>> SearchRepository::searchDialogsByRegex(UserRegex pattern,
                                                                                    std::optional<QString> projectId,
                                                                                    CancellationToken cancel)
{
    // The token is copied here, not moved: the lambda captures it as well, and argument evaluation
    // order is unspecified, so a move could empty it before the capture.
    return db_.readOnly(
        [pattern, projectId, cancel](SqlConnection& connection) {
            return searchDialogsByRegex(connection, pattern, projectId, cancel.get());
        },
        cancel);
}

QCoro::Task<std::vector<DialogSearchResult>> SearchRepository::searchDialogsByTagIds(QStringList tagIds,
                                                                                     std::optional<QString> projectId,
                                                                                     CancellationToken cancel)
{
    return db_.readOnly(
        [tagIds, projectId](SqlConnection& connection) { return searchDialogsByTagIds(connection, tagIds, projectId); },
        std::move(cancel));
}

}  // namespace corvane

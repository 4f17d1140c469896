#include "application/sync_orchestration/local_library_sync_content_detector.h"

namespace corvane {

namespace {

qint64 countOf(SqlConnection& connection, const QString& sql)
{
    const std::optional<SqlRow> row = connection.selectFirst(sql);
    return row ? row->integerOrNull(QStringLiteral("n")).value_or(0) : 0;
}

}  // namespace

LocalLibrarySyncContentSummary LocalLibrarySyncContentDetector::summarize(SqlConnection& connection)
{
    return {
        .activeProjects = countOf(connection, QStringLiteral("SELECT COUNT(id) AS n FROM projects\n"
                                                             "WHERE archived_at IS NULL AND is_default_no_project = 0")),
        .activeConversations =
            countOf(connection, QStringLiteral("SELECT COUNT(id) AS n FROM conversations WHERE archived_at IS NULL")),
        .activeDialogs = countOf(connection, QStringLiteral("SELECT COUNT(d.id) AS n FROM dialogs d\n"
                                                            "JOIN conversations c ON c.id = d.conversation_id\n"
                                                            "WHERE c.archived_at IS NULL")),
        .activeSnippets = countOf(connection, QStringLiteral("SELECT COUNT(id) AS n FROM snippets WHERE archived_at IS NULL")),
    };
}

QCoro::Task<LocalLibrarySyncContentSummary> LocalLibrarySyncContentDetector::summarize()
{
    // One job: the four counts read one snapshot of the library.
    return db_.execute([](SqlConnection& connection) { return summarize(connection); });
}

}  // namespace corvane

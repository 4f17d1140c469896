/*
 * Tracks prompts whose full-text row is out of date: saving inserts a mark, and refreshing
 * rebuilds the row through SearchRepository and deletes the mark. The static forms work on the
 * caller's connection; the asynchronous ones wrap them in a transaction, so row and mark change
 * together.
 */
#include "infrastructure/repositories/dialog_index_refresh.h"

#include "infrastructure/repositories/search_repository.h"

namespace corvane {

void DialogIndexRefresh::markPending(SqlConnection& connection, const QString& dialogId)
{
    connection.execute(QStringLiteral("INSERT OR IGNORE INTO dialog_fts_pending (dialog_id) VALUES (?)"), {dialogId},
                       {});
}

void DialogIndexRefresh::refresh(SqlConnection& connection, const QString& dialogId)
{
    SearchRepository::syncDialogIndex(connection, dialogId);
    connection.execute(QStringLiteral("DELETE FROM dialog_fts_pending WHERE dialog_id = ?"), {dialogId}, {});
}

int DialogIndexRefresh::flushPending(SqlConnection& connection)
{
    // The marks are read into a vector before the loop, because each refresh deletes from the
    // table being listed. No marks gives 0.
    const std::vector<SqlRow> rows = connection.select(QStringLiteral("SELECT dialog_id FROM dialog_fts_pending"));
    for (const SqlRow& row : rows) {
        refresh(connection, row.text(QStringLiteral("dialog_id")));
    }
    return static_cast<int>(rows.size());
}

AppDatabaseUpkeep DialogIndexRefresh::upkeep()
{
    return [](SqlConnection& connection) { flushPending(connection); };
}

QCoro::Task<> DialogIndexRefresh::refresh(QString dialogId)
{
    return db_.transaction([dialogId](SqlConnection& connection) { refresh(connection, dialogId); });
}

QCoro::Task<> DialogIndexRefresh::flushPending()
{
    return db_.transaction([](SqlConnection& connection) { flushPending(connection); });
}

}  // namespace corvane

/*
 * Reads, counts, writes and watches the rows of dialogs, the prompts of a conversation. The SQL
 * runs in static methods on the caller's connection; the asynchronous methods hand these to the
 * database as jobs, and the watch methods pass it a read together with the tables that read
 * depends on. Some reads leave out prompts waiting for their delete, some of those also the
 * prompts of archived conversations, and others return the rows as stored, so check which kind a
 * caller needs before swapping one for another.
 */
#include "infrastructure/repositories/dialog_repository.h"

#include "core/utils/text_normalizer.h"
#include "infrastructure/database/sql_text.h"
#include "infrastructure/repositories/query_helpers.h"

namespace corvane {

namespace {

// Must stay equal to the '||' written inside GROUP_CONCAT in the list item query, since
// mapDialogListItemRow splits the joined tag names on it.
const QString kTagNameSeparator = QStringLiteral("||");

// Every visible-dialog read follows a WHERE clause over dialogs d joined
// with conversations c.
void appendVisibleDialogFilter(QString& sql)
{
    // Starts with AND, so the text before it must already hold a WHERE clause and end in a line
    // break.
    sql += QStringLiteral("AND c.archived_at IS NULL\n");
    sql += SqlLines(dialogPendingDeleteExclusions(QStringLiteral("d.conversation_id"))).text();
}

QString dialogListItemQueryBuffer()
{
    // Tags, latest text and attachment count come from subselects rather than joins, so a prompt
    // with three tags and two attachments still gives one row, not six. The inner select sorts the
    // names before they are joined: tags beta and Alpha arrive as "Alpha||beta". COALESCE turns a
    // prompt without tags or versions into empty text instead of NULL. The latest text is that of
    // the highest version_number, whatever the prompt's own current version says.
    return QStringLiteral(
        "SELECT d.*,\n"
        "COALESCE((SELECT GROUP_CONCAT(ordered_tags.name, '||') FROM (   SELECT t.name AS name   FROM dialog_tags dt"
        "   JOIN tags t ON t.id = dt.tag_id   WHERE dt.dialog_id = d.id   ORDER BY t.name COLLATE NOCASE ASC ) AS"
        " ordered_tags), '') AS tag_names,\n"
        "COALESCE((SELECT v.text FROM dialog_versions v WHERE v.dialog_id = d.id ORDER BY v.version_number DESC"
        " LIMIT 1), '') AS latest_saved_text,\n"
        "COALESCE((SELECT COUNT(*) FROM attachments a WHERE a.dialog_id = d.id), 0) AS attachment_count\n"
        "FROM dialogs d\n"
        "JOIN conversations c ON c.id = d.conversation_id\n");
}

// A select of dialogs d joined with conversations c, its WHERE clause, the
// visibility conditions and, for lists, the conversation order.
QString withVisibleDialogFilter(QString sql, const QString& where, bool inListOrder)
{
    // SQL fixes this order: WHERE, then the AND conditions, then ORDER BY. The `where` passed in
    // carries the statement's one placeholder in the text shown here, so callers bind a single id.
    // Prompts with the same sort_order follow their creation time.
    sql += where;
    appendVisibleDialogFilter(sql);
    if (inListOrder) {
        sql += QStringLiteral("ORDER BY d.sort_order ASC, d.created_at ASC\n");
    }
    return sql;
}

const QString kConversationCondition = QStringLiteral("WHERE d.conversation_id = ?\n");

const QString& dialogListItemsForConversationQuery()
{
    // Built on the first call and kept until the program ends, so the reference returned stays
    // valid.
    static const QString sql = withVisibleDialogFilter(dialogListItemQueryBuffer(), kConversationCondition, true);
    return sql;
}

const QString& dialogListItemByIdQuery()
{
    static const QString sql =
        withVisibleDialogFilter(dialogListItemQueryBuffer(), QStringLiteral("WHERE d.id = ?\n"), false);
    return sql;
}

const QString& quickSearchScopeQuery()
{
    // The text to search is the draft when it isn't empty, else the newest saved version, else
    // empty text. The test is against '' without trimming, so a draft of two spaces still wins
    // over a saved version.
    static const QString sql = withVisibleDialogFilter(
        QStringLiteral("SELECT d.id,\n"
                       "CASE\n"
                       "  WHEN d.draft_text <> '' THEN d.draft_text\n"
                       "  ELSE COALESCE((SELECT v.text FROM dialog_versions v WHERE v.dialog_id = d.id"
                       " ORDER BY v.version_number DESC LIMIT 1), '')\n"
                       "END AS source_text\n"
                       "FROM dialogs d\n"
                       "JOIN conversations c ON c.id = d.conversation_id\n"),
        kConversationCondition, true);
    return sql;
}

const QString& visibleDialogsQuery()
{
    static const QString sql = withVisibleDialogFilter(QStringLiteral("SELECT d.*\n"
                                                                      "FROM dialogs d\n"
                                                                      "JOIN conversations c ON c.id = d.conversation_id\n"),
                                                       kConversationCondition, true);
    return sql;
}

DialogListItem mapDialogListItemRow(const SqlRow& row)
{
    DialogListItem item;
    // Works on the same row as the extra columns because the query selects d.* beside them; a
    // query without d.* can't be mapped here.
    item.dialog = Dialog::map(row);
    // Splitting empty text gives one empty piece, which the check drops, so a prompt without tags
    // gets an empty list. Only the check trims: " a " is kept with its spaces.
    for (const QString& piece : row.text(QStringLiteral("tag_names")).split(kTagNameSeparator)) {
        if (!TextNormalizer::trimmed(piece).isEmpty()) {
            item.tagNames << piece;
        }
    }
    item.latestSavedText = row.text(QStringLiteral("latest_saved_text"));
    item.attachmentCount = row.integer(QStringLiteral("attachment_count"));
    return item;
}

const TableSet& listItemTables()
{
    // The tables whose changes can alter a list item, including conversations for the archived
    // check. A table added to the list item query must be added here too, or the watches won't be
    // told of its changes.
    static const TableSet tables = {QStringLiteral("dialogs"),         QStringLiteral("dialog_tags"),
                                    QStringLiteral("tags"),            QStringLiteral("dialog_versions"),
                                    QStringLiteral("attachments"),     QStringLiteral("conversations"),
                                    QStringLiteral("entity_sync_meta")};
    return tables;
}

}  // namespace

bool WatchedDialogListItem::operator==(const WatchedDialogListItem& other) const
{
    // Compares the optional items by the fields listed below, so two missing items count as equal.
    return DialogRepository::nullableDialogListItemsEqual(item, other.item);
}

bool DialogRepository::nullableDialogListItemsEqual(const std::optional<DialogListItem>& a,
                                                    const std::optional<DialogListItem>& b)
{
    // Settles the cases with a missing item first: two missing are equal, one missing is not. Past
    // this point both can be dereferenced.
    if (!a || !b) {
        return !a && !b;
    }
    const Dialog& x = a->dialog;
    const Dialog& y = b->dialog;
    // Fields are compared one by one, so a field added to Dialog or DialogListItem has to be added
    // here, or items that differ only in it pass as equal. Tag order counts: {a, b} differs from
    // {b, a}.
    return x.id == y.id && x.conversationId == y.conversationId && x.status == y.status
           && x.currentVersionNumber == y.currentVersionNumber && x.draftText == y.draftText
           && x.plainTextSearchBody == y.plainTextSearchBody && x.sortOrder == y.sortOrder
           && x.reopenedAt == y.reopenedAt && x.createdAt == y.createdAt && x.updatedAt == y.updatedAt
           && a->tagNames == b->tagNames && a->latestSavedText == b->latestSavedText
           && a->attachmentCount == b->attachmentCount;
}

std::optional<Dialog> DialogRepository::getById(SqlConnection& connection, const QString& dialogId)
{
    // Finds the row even when the prompt waits for its delete or its conversation is archived;
    // dialogListItemById returns none in both cases.
    return connection.selectFirstRow<Dialog>(QStringLiteral("SELECT * FROM dialogs WHERE id = ?"), {dialogId});
}

std::vector<Dialog> DialogRepository::listDialogsForConversation(SqlConnection& connection,
                                                                 const QString& conversationId)
{
    // No visibility filter: pending deletes and prompts of archived conversations are included, in
    // the same order as the visible lists.
    return connection.selectRows<Dialog>(
        QStringLiteral("SELECT * FROM dialogs WHERE conversation_id = ? ORDER BY sort_order ASC, created_at ASC"),
        {conversationId});
}

std::vector<Dialog> DialogRepository::listVisibleDialogsForConversation(SqlConnection& connection,
                                                                        const QString& conversationId)
{
    return connection.selectRows<Dialog>(visibleDialogsQuery(), {conversationId});
}

// Picks the open prompt updated last; of two updated at the same time, the one created later. It
// doesn't check whether the conversation is archived.
std::optional<Dialog> DialogRepository::latestOpenDialog(SqlConnection& connection, const QString& conversationId)
{
    // A prompt waiting for its delete is gone for the user: never reopened.
    static const QString sql =
        (SqlLines{QStringLiteral("SELECT d.* FROM dialogs d"),
                  QStringLiteral("WHERE d.conversation_id = ? AND d.status = 'OPEN'")}
         << pendingDeleteExclusion(QStringLiteral("dm"), QStringLiteral("dialog"), QStringLiteral("d.id"))
         << QStringLiteral("ORDER BY d.updated_at DESC, d.created_at DESC LIMIT 1"))
            .text();
    return connection.selectFirstRow<Dialog>(sql, {conversationId});
}

qint64 DialogRepository::nextSortOrder(SqlConnection& connection, const QString& conversationId)
{
    // MAX over no rows is NULL, which COALESCE makes 0, so the first prompt gets 1. Stored orders
    // 1, 2 and 5 give 6: gaps are not filled. An aggregate without GROUP BY returns exactly one
    // row, which is why the result is used without a check. Prompts waiting for their delete still
    // count.
    const std::optional<SqlRow> row =
        connection.selectFirst(QStringLiteral("SELECT COALESCE(MAX(sort_order), 0) AS max_sort_order\n"
                                              "FROM dialogs\n"
                                              "WHERE conversation_id = ?"),
                               {conversationId});
    return row->integer(QStringLiteral("max_sort_order")) + 1;
}

void DialogRepository::upsert(SqlConnection& connection, const DialogsCompanion& changeSet)
{
    connection.insertOnConflictUpdate(changeSet);
}

qint64 DialogRepository::updateById(SqlConnection& connection, const QString& dialogId,
                                    const DialogsCompanion& changeSet)
{
    // An id that matches no row changes nothing, and the count returned is then 0.
    return connection.update(changeSet, QStringLiteral("id = ?"), {dialogId});
}

qint64 DialogRepository::deleteById(SqlConnection& connection, const QString& dialogId)
{
    return connection.deleteWhere(Dialog::schema(), QStringLiteral("id = ?"), {dialogId});
}

void DialogRepository::deleteByIds(SqlConnection& connection, const QStringList& dialogIds)
{
    // With nothing to delete, no statement runs and no change to dialogs is reported.
    if (dialogIds.isEmpty()) {
        return;
    }
    // The whole list is bound as one value, so the SQL text is the same for one id or a thousand.
    // The statement is plain text, so the table it changes is named beside it.
    connection.execute(QStringLiteral("DELETE FROM dialogs WHERE id ") + inBoundList(), {boundList(dialogIds)},
                       {QStringLiteral("dialogs")}, true);
}

QStringList DialogRepository::dialogIdsForConversation(SqlConnection& connection, const QString& conversationId)
{
    QStringList ids;
    // Ids come in no set order and include prompts waiting for their delete.
    for (const SqlRow& row :
         connection.select(QStringLiteral("SELECT id FROM dialogs WHERE conversation_id = ?"), {conversationId})) {
        ids << row.text(QStringLiteral("id"));
    }
    return ids;
}

qint64 DialogRepository::countDialogsOfActiveConversations(SqlConnection& connection)
{
    // COUNT gives one row even when there are no prompts, so the result is read directly. Pending
    // deletes are counted; only archived conversations are left out.
    return connection
        .selectFirst(QStringLiteral("SELECT COUNT(d.id) AS n FROM dialogs d\n"
                                    "JOIN conversations c ON c.id = d.conversation_id\n"
                                    "WHERE c.archived_at IS NULL"))
        ->integer(QStringLiteral("n"));
}

QStringList DialogRepository::conversationIdsForDialogs(SqlConnection& connection, const QStringList& dialogIds)
{
    QStringList ids;
    if (dialogIds.isEmpty()) {
        return ids;
    }
    // DISTINCT names each conversation once: three prompts from two conversations give two ids.
    // Prompt ids without a row add nothing, and the result doesn't follow the order asked.
    for (const SqlRow& row : connection.select(
             QStringLiteral("SELECT DISTINCT conversation_id FROM dialogs WHERE id ") + inBoundList(),
             {boundList(dialogIds)})) {
        ids << row.text(QStringLiteral("conversation_id"));
    }
    return ids;
}

QSet<QString> DialogRepository::existingIds(SqlConnection& connection, const QStringList& dialogIds)
{
    QSet<QString> ids;
    if (dialogIds.isEmpty()) {
        return ids;
    }
    // An id asked for but absent from the set has no row. A prompt waiting for its delete still
    // has one, so it is in the set.
    for (const SqlRow& row :
         connection.select(QStringLiteral("SELECT id FROM dialogs WHERE id ") + inBoundList(), {boundList(dialogIds)})) {
        ids.insert(row.text(QStringLiteral("id")));
    }
    return ids;
}

namespace {

QString visibleDialogSummarySql()
{
    // Trims spaces only, not tabs or line breaks: two spaces, "a", a line break and a space become
    // "a" and the line break. There is no join with conversations, so prompts of an archived
    // conversation are returned too.
    QString sql = QStringLiteral(
        "SELECT d.id AS id, d.status AS status, rtrim(ltrim(d.draft_text, ' '), ' ') AS trimmed_text\n"
        "FROM dialogs d\n"
        "WHERE d.conversation_id = ?\n");
    query_helpers::appendPendingDeleteExclusion(sql, QStringLiteral("dm"), QStringLiteral("dialog"),
                                                QStringLiteral("d.id"));
    // Last updated first. The rowid settles equal times, so the same rows always come back in the
    // same order.
    sql += QStringLiteral("ORDER BY d.updated_at DESC, d.created_at DESC, d.rowid DESC");
    return sql;
}

}  // namespace

std::vector<DialogSummaryRow> DialogRepository::visibleDialogSummaryRows(SqlConnection& connection,
                                                                         const QString& conversationId)
{
    static const QString select = visibleDialogSummarySql();
    std::vector<DialogSummaryRow> rows;
    for (const SqlRow& row : connection.select(select, {conversationId})) {
        rows.push_back({row.text(QStringLiteral("id")), row.text(QStringLiteral("status")),
                        row.text(QStringLiteral("trimmed_text"))});
    }
    return rows;
}

std::vector<DialogListItem> DialogRepository::dialogListItemsForConversation(SqlConnection& connection,
                                                                             const QString& conversationId)
{
    std::vector<DialogListItem> items;
    for (const SqlRow& row : connection.select(dialogListItemsForConversationQuery(), {conversationId})) {
        items.push_back(mapDialogListItemRow(row));
    }
    return items;
}

std::optional<DialogListItem> DialogRepository::dialogListItemById(SqlConnection& connection,
                                                                   const QString& dialogId)
{
    const std::optional<SqlRow> row = connection.selectFirst(dialogListItemByIdQuery(), {dialogId});
    // None covers three cases the caller can't tell apart: no such prompt, a pending delete, or an
    // archived conversation.
    if (!row) {
        return std::nullopt;
    }
    return mapDialogListItemRow(*row);
}

std::vector<DialogQuickSearchScopeItem> DialogRepository::dialogQuickSearchScope(SqlConnection& connection,
                                                                                  const QString& conversationId)
{
    std::vector<DialogQuickSearchScopeItem> items;
    for (const SqlRow& row : connection.select(quickSearchScopeQuery(), {conversationId})) {
        items.push_back({row.text(QStringLiteral("id")), row.text(QStringLiteral("source_text"))});
    }
    return items;
}

QCoro::Task<std::optional<Dialog>> DialogRepository::getById(QString dialogId)
{
    // This method is no coroutine: it returns the task straight away, and its parameters are gone
    // once it does. The job therefore captures the id by value, here and in the methods below. It
    // doesn't capture `this`, so the call inside can only mean the static overload.
    return db_.execute([dialogId](SqlConnection& connection) { return getById(connection, dialogId); });
}

std::unique_ptr<WatchedQuery<std::optional<Dialog>>> DialogRepository::watchById(const QString& dialogId)
{
    // The read touches dialogs alone, so no other table is watched. An archived conversation or a
    // pending delete doesn't turn the result into none.
    return db_.watch<std::optional<Dialog>>(
        {QStringLiteral("dialogs")}, [dialogId](SqlConnection& connection) { return getById(connection, dialogId); },
        false);
}

QCoro::Task<std::vector<Dialog>> DialogRepository::listDialogsForConversation(QString conversationId)
{
    return db_.execute(
        [conversationId](SqlConnection& connection) { return listDialogsForConversation(connection, conversationId); });
}

QCoro::Task<std::vector<Dialog>> DialogRepository::listVisibleDialogsForConversation(QString conversationId)
{
    return db_.execute([conversationId](SqlConnection& connection) {
        return listVisibleDialogsForConversation(connection, conversationId);
    });
}

QCoro::Task<std::optional<Dialog>> DialogRepository::latestOpenDialog(QString conversationId)
{
    return db_.execute(
        [conversationId](SqlConnection& connection) { return latestOpenDialog(connection, conversationId); });
}

QCoro::Task<qint64> DialogRepository::nextSortOrder(QString conversationId)
{
    // The number is not reserved. A prompt added between this job and the caller's insert can take
    // the same one, so a caller that inserts should use the static form inside its own
    // transaction.
    return db_.execute(
        [conversationId](SqlConnection& connection) { return nextSortOrder(connection, conversationId); });
}

QCoro::Task<> DialogRepository::upsert(DialogsCompanion changeSet)
{
    return db_.execute([changeSet](SqlConnection& connection) { upsert(connection, changeSet); });
}

QCoro::Task<qint64> DialogRepository::updateById(QString dialogId, DialogsCompanion changeSet)
{
    return db_.execute(
        [dialogId, changeSet](SqlConnection& connection) { return updateById(connection, dialogId, changeSet); });
}

QCoro::Task<qint64> DialogRepository::deleteById(QString dialogId)
{
    return db_.execute([dialogId](SqlConnection& connection) { return deleteById(connection, dialogId); });
}

std::unique_ptr<WatchedQuery<std::vector<DialogListItem>>> DialogRepository::watchDialogsForConversation(
    const QString& conversationId)
{
    // Watches all the tables behind a list item, since renaming a tag or adding an attachment
    // changes what is shown without touching dialogs.
    return db_.watch<std::vector<DialogListItem>>(
        listItemTables(),
        [conversationId](SqlConnection& connection) {
            return dialogListItemsForConversation(connection, conversationId);
        },
        false);
}

std::unique_ptr<WatchedQuery<WatchedDialogListItem>> DialogRepository::watchDialogListItemById(
    const QString& dialogId)
{
    return db_.watch<WatchedDialogListItem>(
        listItemTables(),
        [dialogId](SqlConnection& connection) { return WatchedDialogListItem{dialogListItemById(connection, dialogId)}; },
        true);
}

std::unique_ptr<WatchedQuery<std::vector<DialogQuickSearchScopeItem>>> DialogRepository::watchDialogQuickSearchScope(
    const QString& conversationId)
{
    // Tags and attachments are left out because the scope query doesn't read them. dialog_versions
    // is needed: a prompt with an empty draft is searched by its newest saved version.
    return db_.watch<std::vector<DialogQuickSearchScopeItem>>(
        {QStringLiteral("dialogs"), QStringLiteral("dialog_versions"), QStringLiteral("conversations"),
         QStringLiteral("entity_sync_meta")},
        [conversationId](SqlConnection& connection) { return dialogQuickSearchScope(connection, conversationId); },
        true);
}

}  // namespace corvane

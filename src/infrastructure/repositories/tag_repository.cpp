/*
 * Reads and writes tags and their links to dialogs. replaceDialogTags swaps the links of a dialog
 * and gets the tag ids from ensureTag, which creates what is missing. Tags that lose their last
 * link stay until pruneOrphanedTags removes them, and tagIdsForDialogIds can collect the
 * candidates for that beforehand. The task-returning forms run the static ones as jobs on db_, and
 * watchActiveTags does the same for activeTags as a watched query.
 */
#include "infrastructure/repositories/tag_repository.h"

#include "core/utils/text_normalizer.h"
#include "infrastructure/repositories/query_helpers.h"

namespace corvane {

// NOCASE folds ASCII letters only, so names that start with other letters sort by their code.
std::vector<Tag> TagRepository::dialogTagsForDialog(SqlConnection& connection, const QString& dialogId)
{
    return connection.selectRows<Tag>(QStringLiteral("SELECT t.*\n"
                                                     "FROM dialog_tags dt\n"
                                                     "JOIN tags t ON t.id = dt.tag_id\n"
                                                     "WHERE dt.dialog_id = ?\n"
                                                     "ORDER BY t.name COLLATE NOCASE ASC"),
                                      {dialogId});
}

// Works in two passes: the names are cleaned and made distinct first, then the links are replaced.
// Two names are the same when their normalizeTagName keys match, and the first spelling given
// wins. If "Work" and "work" share a key, the list "Work", "work" gives one link, for "Work".
void TagRepository::replaceDialogTags(SqlConnection& connection, const WriteContext& context,
                                      const QString& dialogId, const QStringList& tagNames)
{
    QStringList names;
    QSet<QString> keys;
    for (const QString& given : tagNames) {
        const QString name = TextNormalizer::normalizeComparableText(given);
        if (name.isEmpty()) {
            continue;
        }
        const QString key = TextNormalizer::normalizeTagName(name);
        if (!keys.contains(key)) {
            keys.insert(key);
            names << name;
        }
    }
    // The old links go before the test for an empty list, so a list without usable names clears
    // the dialog's tags. The tag rows themselves remain.
    connection.deleteWhere(DialogTag::schema(), QStringLiteral("dialog_id = ?"), {dialogId});
    if (names.isEmpty()) {
        return;
    }
    const qint64 now = context.now();
    for (const QString& name : names) {
        const QString tagId = ensureTag(connection, context, name);
        connection.insertOnConflictUpdate(DialogTagsCompanion::insert(dialogId, tagId, now));
    }
}

// Finds a tag by its key, so an existing tag keeps its stored name and the spelling passed in is
// dropped. Otherwise a new tag is made with one time for both created_at and updated_at. The name
// is normalised here as well, so callers need not do it first.
QString TagRepository::ensureTag(SqlConnection& connection, const WriteContext& context, const QString& name)
{
    const QString key = TextNormalizer::normalizeTagName(name);
    const std::optional<SqlRow> existing =
        connection.selectFirst(QStringLiteral("SELECT id FROM tags WHERE normalized_name = ? LIMIT 1"), {key});
    if (existing) {
        return existing->text(QStringLiteral("id"));
    }
    const QString id = context.newId();
    const qint64 now = context.now();
    connection.insert(TagsCompanion::insert(id, TextNormalizer::normalizeComparableText(name), key, now, now));
    return id;
}

// None and an empty list mean different things: none considers every tag, while a list with no ids
// left after cleaning removes nothing. Even a listed tag is deleted only if no dialog links to it.
void TagRepository::pruneOrphanedTags(SqlConnection& connection, const std::optional<QStringList>& candidateTagIds)
{
    QStringList candidates;
    if (candidateTagIds) {
        candidates = query_helpers::distinctTrimmedIds(*candidateTagIds);
        if (candidates.isEmpty()) {
            return;
        }
    }
    QString sql = QStringLiteral(
        "DELETE FROM tags\n"
        "WHERE NOT EXISTS (\n"
        "  SELECT 1\n"
        "  FROM dialog_tags dt\n"
        "  WHERE dt.tag_id = tags.id\n"
        ")\n");
    if (candidateTagIds) {
        sql += QStringLiteral("AND id ") + inBoundList() + QLatin1Char('\n');
    }
    // The whole candidate list is bound as one argument, however many ids it holds, to match the
    // single condition added above.
    connection.execute(sql, candidateTagIds ? SqlArgs{boundList(candidates)} : SqlArgs{}, {QStringLiteral("tags")});
}

// Ask before the links are removed. Afterwards the old tag ids can no longer be found through
// dialog_tags and would not reach pruneOrphanedTags as candidates.
QSet<QString> TagRepository::tagIdsForDialogIds(SqlConnection& connection, const QStringList& dialogIds)
{
    const QStringList ids = query_helpers::distinctTrimmedIds(dialogIds);
    QSet<QString> tagIds;
    if (ids.isEmpty()) {
        return tagIds;
    }
    const QString sql = QStringLiteral("SELECT DISTINCT tag_id\n"
                                       "FROM dialog_tags\n"
                                       "WHERE dialog_id ")
                        + inBoundList();
    for (const SqlRow& row : connection.select(sql, {boundList(ids)})) {
        tagIds.insert(row.text(QStringLiteral("tag_id")));
    }
    return tagIds;
}

// Lists tags used by at least one dialog whose conversation is not archived and which the
// pending-delete conditions do not exclude. EXISTS yields a tag once, where a plain join would
// repeat it for each of its dialogs. The filter is normalised like the stored key, so the two can
// be compared.
std::vector<Tag> TagRepository::activeTags(SqlConnection& connection, const std::optional<QString>& projectId,
                                           const QString& filter)
{
    const QString normalizedFilter = TextNormalizer::normalizeTagName(filter);
    QString sql = QStringLiteral(
        "SELECT t.id,\n"
        "       t.name,\n"
        "       t.normalized_name,\n"
        "       t.color,\n"
        "       t.created_at,\n"
        "       t.updated_at\n"
        "FROM tags t\n"
        "WHERE EXISTS (\n"
        "  SELECT 1\n"
        "  FROM dialog_tags dt\n"
        "  JOIN dialogs d ON d.id = dt.dialog_id\n"
        "  JOIN conversations c ON c.id = d.conversation_id\n"
        "  WHERE dt.tag_id = t.id\n"
        "  AND c.archived_at IS NULL\n");
    // This must be added before the closing parenthesis below, because the alias c is known only
    // inside the subquery.
    sql += SqlLines(indented(dialogPendingDeleteExclusions(QStringLiteral("c.id")), QStringLiteral("  "))).text();
    SqlArgs args;
    if (projectId) {
        sql += QStringLiteral("  AND c.project_id = ?\n");
        // Arguments are bound by position, so the project has to be added before the filter, as in
        // the SQL text.
        args.emplace_back(*projectId);
    }
    sql += QStringLiteral(")\n");
    // instr matches anywhere in the key and takes % and _ literally, unlike LIKE. The filter "or"
    // finds "work" at position 2, which is above 0. An empty filter adds no condition.
    if (!normalizedFilter.isEmpty()) {
        sql += QStringLiteral("AND instr(t.normalized_name, ?) > 0\n");
        args.emplace_back(normalizedFilter);
    }
    sql += QStringLiteral("ORDER BY t.name COLLATE NOCASE ASC\n");
    return connection.selectRows<Tag>(sql, args);
}

QCoro::Task<std::vector<Tag>> TagRepository::dialogTagsForDialog(QString dialogId)
{
    return db_.execute(
        [dialogId](SqlConnection& connection) { return dialogTagsForDialog(connection, dialogId); });
}

QCoro::Task<> TagRepository::replaceDialogTags(QString dialogId, QStringList tagNames)
{
    // The job owns its context, id and names, because it may run after this call has returned.
    return db_.execute([context = context_, dialogId = std::move(dialogId),
                        tagNames = std::move(tagNames)](SqlConnection& connection) {
        replaceDialogTags(connection, context, dialogId, tagNames);
    });
}

QCoro::Task<> TagRepository::pruneOrphanedTags(std::optional<QStringList> candidateTagIds)
{
    return db_.execute(
        [candidateTagIds](SqlConnection& connection) { pruneOrphanedTags(connection, candidateTagIds); });
}

QCoro::Task<QSet<QString>> TagRepository::tagIdsForDialogIds(QStringList dialogIds)
{
    return db_.execute(
        [dialogIds](SqlConnection& connection) { return tagIdsForDialogIds(connection, dialogIds); });
}

std::unique_ptr<WatchedQuery<std::vector<Tag>>> TagRepository::watchActiveTags(const std::optional<QString>& projectId,
                                                                                const QString& filter)
{
    // The list has to name the tables that activeTags depends on, or the watched result would go
    // stale when an unlisted one changes. entity_sync_meta belongs here for the pending-delete
    // conditions.
    return db_.watch<std::vector<Tag>>(
        {QStringLiteral("tags"), QStringLiteral("dialog_tags"), QStringLiteral("dialogs"),
         QStringLiteral("conversations"), QStringLiteral("entity_sync_meta")},
        [projectId, filter](SqlConnection& connection) { return activeTags(connection, projectId, filter); }, false);
}

}  // namespace corvane

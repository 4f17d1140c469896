/*
 * Stores snippets in the database, queues their changes for sync and keeps the search index in
 * step. The work sits in overloads that take an open connection and do not use the repository
 * object; the coroutine overloads wrap them in a database job, and the watch methods rerun the
 * list queries. A save or delete writes the row, then records a mutation, then refreshes the index
 * entry, all in one transaction when started through the coroutine overloads. Usage counting takes
 * a shorter path that writes the row but neither records a mutation nor touches the index.
 */
#include "infrastructure/repositories/snippet_repository.h"

#include "core/utils/text_normalizer.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"

#include <algorithm>

namespace corvane {

namespace {

// A missing order goes into the sync fields as 0, the same value compareNewPromptSnippets gives it
// when sorting.
qint64 includeOrderField(const std::optional<qint64>& order)
{
    return order.value_or(0);
}

void recordSnippetMutation(SqlConnection& connection, const WriteContext& context, const QString& id,
                           PendingMutationOperation operation, OrderedJson fields)
{
    // pendingDelete is derived from the operation, so the two can't disagree.
    LocalSyncMutationRecorder::recordMutation(connection, context,
                                              {.entityType = SyncEntityType::snippet,
                                               .entityId = id,
                                               .operation = operation,
                                               .changedFields = std::move(fields),
                                               .pendingDelete = operation == PendingMutationOperation::deleteEntity});
}

}  // namespace

SnippetNotFoundError::SnippetNotFoundError(const QString& snippetId)
    : std::runtime_error(("No snippet with id " + snippetId).toStdString())
{
}

// context_ holds the addresses of ids and clock, and jobs take copies of it, so both objects must
// outlive the repository and any job still running.
SnippetRepository::SnippetRepository(AppDatabase& db, IdGenerator& ids, const Clock& clock)
    : db_(db), context_{&ids, &clock}
{
}

// Archived snippets are returned too, unlike in the list queries, so they can still be saved by
// id.
std::optional<Snippet> SnippetRepository::getById(SqlConnection& connection, const QString& snippetId)
{
    return connection.selectFirstRow<Snippet>(QStringLiteral("SELECT * FROM snippets WHERE id = ?"), {snippetId});
}

// A draft without an id creates a snippet; a draft with an id must match an existing row, or
// SnippetNotFoundError is thrown. Call it inside a transaction, so that the row and its mutation
// are kept or dropped together. The search index is not refreshed here: a caller using this
// overload directly must call syncSnippetIndex itself.
QString SnippetRepository::saveSnippet(SqlConnection& connection, const WriteContext& context,
                                       const SnippetDraft& draft)
{
    const QString& title = draft.title;
    const QString& content = draft.content;
    const bool includeInNewPrompts = draft.includeInNewPrompts;
    const std::optional<qint64>& includeOrder = draft.includeOrder;
    const std::optional<QString>& snippetId = draft.snippetId;
    const qint64 now = context.now();
    const QString id = snippetId ? *snippetId : context.newId();
    // Only the title is trimmed; content is stored exactly as given.
    const QString storedTitle = TextNormalizer::trimmed(title);
    // An order means something only while the snippet is included, so switching inclusion off
    // clears it. With includeInNewPrompts false and includeOrder 3, the row gets null and the sync
    // field gets 0.
    const std::optional<qint64> storedOrder = includeInNewPrompts ? includeOrder : std::nullopt;

    if (!snippetId) {
        SnippetsCompanion row = SnippetsCompanion::insert(id, storedTitle, content, now, now);
        row.includeInNewPrompts = includeInNewPrompts;
        row.includeOrder = storedOrder;
        connection.insert(row);
        OrderedJson fields = OrderedJson::object();
        fields["title"] = toJsonString(storedTitle);
        fields["content"] = toJsonString(content);
        fields["includeInNewPrompts"] = includeInNewPrompts;
        fields["includeOrder"] = includeOrderField(storedOrder);
        // Other devices need the timestamps to store the snippet.
        fields["createdAt"] = now;
        fields["updatedAt"] = now;
        recordSnippetMutation(connection, context, id, PendingMutationOperation::create, std::move(fields));
        return id;
    }

    // Read inside the transaction, so the changed fields are judged against
    // the row this save replaces.
    const std::optional<Snippet> before = getById(connection, id);
    if (!before) {
        throw SnippetNotFoundError(id);
    }
    SnippetsCompanion changes;
    changes.title = storedTitle;
    changes.content = content;
    changes.includeInNewPrompts = includeInNewPrompts;
    changes.includeOrder = storedOrder;
    changes.updatedAt = now;
    if (connection.update(changes, QStringLiteral("id = ?"), {id}) == 0) {
        throw SnippetNotFoundError(id);
    }
    // Only fields that differ from the old row are recorded. The comparison uses the stored forms,
    // so saving " Plan " over "Plan" is no title change.
    OrderedJson fields = OrderedJson::object();
    if (storedTitle != before->title) {
        fields["title"] = toJsonString(storedTitle);
    }
    if (content != before->content) {
        fields["content"] = toJsonString(content);
    }
    if (includeInNewPrompts != before->includeInNewPrompts) {
        fields["includeInNewPrompts"] = includeInNewPrompts;
    }
    if (storedOrder != before->includeOrder) {
        fields["includeOrder"] = includeOrderField(storedOrder);
    }
    // A save that changes nothing still moves updatedAt in the row, but queues no mutation.
    if (!fields.empty()) {
        recordSnippetMutation(connection, context, id, PendingMutationOperation::update, std::move(fields));
    }
    return id;
}

void SnippetRepository::deleteSnippet(SqlConnection& connection, const WriteContext& context,
                                      const QString& snippetId)
{
    const qint64 now = context.now();
    // Deleting an id that has no row ends here, so a repeated delete records no second mutation.
    if (connection.deleteWhere(Snippet::schema(), QStringLiteral("id = ?"), {snippetId}) == 0) {
        return;
    }
    OrderedJson fields = OrderedJson::object();
    fields["deletedAt"] = now;
    recordSnippetMutation(connection, context, snippetId, PendingMutationOperation::deleteEntity, std::move(fields));
}

// Raising updated_at also moves the snippet up in listSnippets, which sorts by it, newest first.
// An unknown id matches no row and raises no error here.
void SnippetRepository::incrementUsage(SqlConnection& connection, const WriteContext& context,
                                       const QString& snippetId)
{
    // One statement, so that two uses never count once.
    const qint64 lastUsedAt = context.now();
    const qint64 updatedAt = context.now();
    connection.execute(QStringLiteral("UPDATE snippets SET usage_count = usage_count + 1, last_used_at = ?,"
                                      " updated_at = ? WHERE id = ?"),
                       {lastUsedAt, updatedAt, snippetId}, {QStringLiteral("snippets")});
}

std::vector<Snippet> SnippetRepository::listSnippets(SqlConnection& connection)
{
    return connection.selectRows<Snippet>(
        QStringLiteral("SELECT * FROM snippets WHERE archived_at IS NULL ORDER BY updated_at DESC, title ASC"));
}

std::vector<Snippet> SnippetRepository::listSnippetsIncludedInNewPrompts(SqlConnection& connection)
{
    std::vector<Snippet> rows = connection.selectRows<Snippet>(
        QStringLiteral("SELECT * FROM snippets WHERE archived_at IS NULL AND include_in_new_prompts = 1"));
    // Sorted here and not in SQL, so that the order follows the comparator exactly, including its
    // treatment of a missing order as 0.
    std::sort(rows.begin(), rows.end(), compareNewPromptSnippets);
    return rows;
}

qint64 SnippetRepository::countActiveSnippets(SqlConnection& connection)
{
    // COUNT without GROUP BY yields one row even for an empty table, so the result can be
    // dereferenced unchecked.
    return connection.selectFirst(QStringLiteral("SELECT COUNT(id) AS n FROM snippets WHERE archived_at IS NULL"))
        ->integer(QStringLiteral("n"));
}

// Orders by includeOrder, then age, title and id. A missing order ties with an explicit 0 and
// comes before 1; negative orders come before both. The final id comparison keeps the result the
// same on every run, since std::sort does not preserve the order of equal elements.
bool SnippetRepository::compareNewPromptSnippets(const Snippet& a, const Snippet& b)
{
    const qint64 orderA = a.includeOrder.value_or(0);
    const qint64 orderB = b.includeOrder.value_or(0);
    if (orderA != orderB) {
        return orderA < orderB;
    }
    if (a.createdAt != b.createdAt) {
        return a.createdAt < b.createdAt;
    }
    // QString::compare orders by UTF-16 code units, upper case before lower.
    if (const int byTitle = a.title.compare(b.title); byTitle != 0) {
        return byTitle < 0;
    }
    return a.id.compare(b.id) < 0;
}

QCoro::Task<std::optional<Snippet>> SnippetRepository::getById(QString snippetId)
{
    return db_.execute([snippetId](SqlConnection& connection) { return getById(connection, snippetId); });
}

QCoro::Task<QString> SnippetRepository::saveSnippet(SnippetDraft draft)
{
    // The index row is refreshed in the save's own transaction: a crash, or a
    // close right after the save, never leaves a saved snippet search misses.
    auto job = db_.transaction([context = context_, draft = std::move(draft)](SqlConnection& connection) {
        // The save must come first: a new snippet gets its id there, and the index refresh needs
        // that id.
        const QString id = saveSnippet(connection, context, draft);
        SearchRepository::syncSnippetIndex(connection, id);
        return id;
    });
    co_return co_await std::move(job);
}

QCoro::Task<> SnippetRepository::deleteSnippet(QString snippetId)
{
    // The job captures copies of the context and id, not the repository, so it doesn't depend on
    // this object while it runs.
    auto job = db_.transaction([context = context_, snippetId](SqlConnection& connection) {
        deleteSnippet(connection, context, snippetId);
        // Runs after the row is gone, and also when no row matched the id.
        SearchRepository::syncSnippetIndex(connection, snippetId);
    });
    co_await std::move(job);
}

QCoro::Task<> SnippetRepository::incrementUsage(QString snippetId)
{
    return db_.execute([context = context_, snippetId = std::move(snippetId)](SqlConnection& connection) {
        incrementUsage(connection, context, snippetId);
    });
}

std::unique_ptr<WatchedQuery<std::vector<Snippet>>> SnippetRepository::watchSnippets()
{
    // The watched table name matches the one incrementUsage passes along with its raw UPDATE.
    return db_.watch<std::vector<Snippet>>({QStringLiteral("snippets")},
                                           [](SqlConnection& connection) { return listSnippets(connection); }, false);
}

QCoro::Task<std::vector<Snippet>> SnippetRepository::listSnippetsIncludedInNewPrompts()
{
    return db_.execute(
        [](SqlConnection& connection) { return listSnippetsIncludedInNewPrompts(connection); });
}

std::unique_ptr<WatchedQuery<std::vector<Snippet>>> SnippetRepository::watchSnippetsIncludedInNewPrompts()
{
    return db_.watch<std::vector<Snippet>>(
        {QStringLiteral("snippets")},
        [](SqlConnection& connection) { return listSnippetsIncludedInNewPrompts(connection); }, false);
}

}  // namespace corvane

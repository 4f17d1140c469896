#include "infrastructure/repositories/snippet_repository.h"

#include "core/utils/id_generator.h"
#include "core/utils/time_utils.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/repositories/search_repository.h"

#include <algorithm>

namespace corvane {

namespace {

qint64 includeOrderField(const std::optional<qint64>& order)
{
    return order.value_or(0);
}

}  // namespace

SnippetNotFoundError::SnippetNotFoundError(const QString& snippetId)
    : std::runtime_error(("No snippet with id " + snippetId).toStdString())
{
}

SnippetRepository::SnippetRepository(AppDatabase& db, IdGenerator& ids, SearchRepository& search,
                                     const Clock& clock)
    : db_(db), ids_(ids), search_(search), clock_(clock), outbox_(db, clock), meta_(db, clock),
      recorder_(ids, outbox_, meta_)
{
}

std::optional<Snippet> SnippetRepository::getById(SqlConnection& connection, const QString& snippetId)
{
    return connection.selectFirstRow<Snippet>(QStringLiteral("SELECT * FROM snippets WHERE id = ?"), {snippetId});
}

QString SnippetRepository::saveSnippet(SqlConnection& connection, const QString& title, const QString& content,
                                       bool includeInNewPrompts, std::optional<qint64> includeOrder,
                                       const std::optional<QString>& snippetId)
{
    const qint64 now = nowMs(clock_);
    const QString id = snippetId ? *snippetId : ids_.newId();
    const QString storedTitle = TextNormalizer::trimmed(title);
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
        recorder_.recordMutation(connection, fields, id, SyncEntityType::snippet, PendingMutationOperation::create);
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
    if (!fields.empty()) {
        recorder_.recordMutation(connection, fields, id, SyncEntityType::snippet, PendingMutationOperation::update);
    }
    return id;
}

void SnippetRepository::deleteSnippet(SqlConnection& connection, const QString& snippetId)
{
    const qint64 now = nowMs(clock_);
    if (connection.deleteWhere(Snippet::schema(), QStringLiteral("id = ?"), {snippetId}) == 0) {
        return;
    }
    OrderedJson fields = OrderedJson::object();
    fields["deletedAt"] = now;
    RecordMutationOptions options;
    options.pendingDelete = true;
    recorder_.recordMutation(connection, fields, snippetId, SyncEntityType::snippet,
                             PendingMutationOperation::deleteEntity, options);
}

void SnippetRepository::incrementUsage(SqlConnection& connection, const QString& snippetId)
{
    // One statement, so that two uses never count once.
    const qint64 lastUsedAt = nowMs(clock_);
    const qint64 updatedAt = nowMs(clock_);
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
    std::sort(rows.begin(), rows.end(), compareNewPromptSnippets);
    return rows;
}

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

QCoro::Task<QString> SnippetRepository::saveSnippet(QString title, QString content, bool includeInNewPrompts,
                                                    std::optional<qint64> includeOrder,
                                                    std::optional<QString> snippetId)
{
    // The index row is refreshed in the save's own transaction: a crash, or a
    // close right after the save, never leaves a saved snippet search misses.
    auto job = db_.transaction([=, this](SqlConnection& connection) {
        const QString id = saveSnippet(connection, title, content, includeInNewPrompts, includeOrder, snippetId);
        SearchRepository::syncSnippetIndex(connection, id);
        return id;
    });
    co_return co_await std::move(job);
}

QCoro::Task<> SnippetRepository::deleteSnippet(QString snippetId)
{
    auto job = db_.transaction([this, snippetId](SqlConnection& connection) {
        deleteSnippet(connection, snippetId);
        SearchRepository::syncSnippetIndex(connection, snippetId);
    });
    co_await std::move(job);
}

QCoro::Task<> SnippetRepository::incrementUsage(QString snippetId)
{
    return db_.execute([this, snippetId](SqlConnection& connection) { incrementUsage(connection, snippetId); });
}

std::unique_ptr<WatchedQuery<std::vector<Snippet>>> SnippetRepository::watchSnippets()
{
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

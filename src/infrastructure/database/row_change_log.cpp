// The pre-update hook is compiled into Debian's SQLite; its declaration is
// only visible with this switch.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1

#include "infrastructure/database/row_change_log.h"

#include <sqlite3.h>

#include <cstring>

namespace corvane {

namespace {

std::vector<QByteArray> utf8Names(const QStringList& tables)
{
    std::vector<QByteArray> names;
    names.reserve(static_cast<size_t>(tables.size()));
    for (const QString& table : tables) {
        names.push_back(table.toUtf8());
    }
    return names;
}

// Static, because RowChanges::of returns a reference and needs an object that outlives the call
// when the table is not tracked.
const std::unordered_set<qint64>& emptyRows()
{
    static const std::unordered_set<qint64> empty;
    return empty;
}

const std::unordered_set<std::string>& emptyKeys()
{
    static const std::unordered_set<std::string> empty;
    return empty;
}

// Gives one name per table at the table's own index. A table without a key column gets an empty
// name, which attach turns into the column index -1.
std::vector<QByteArray> keyColumnNames(const QStringList& tables, const QHash<QString, QString>& keyColumns)
{
    std::vector<QByteArray> names;
    for (const QString& table : tables) {
        names.push_back(keyColumns.value(table).toUtf8());
    }
    return names;
}

// The index of a column in the table as it is in the file.
int columnIndex(sqlite3* db, const QByteArray& table, const QByteArray& column)
{
    // The index stays -1 when the statement cannot be prepared or the table has no such column,
    // and onPreUpdate then records no old keys for that table. Finalizing a null statement does
    // nothing, so both paths may reach the call below.
    sqlite3_stmt* statement = nullptr;
    const QByteArray sql = "SELECT cid FROM pragma_table_info(?) WHERE name = ?";
    int index = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, table.constData(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, column.constData(), static_cast<int>(column.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            index = sqlite3_column_int(statement, 0);
        }
    }
    sqlite3_finalize(statement);
    return index;
}

}  // namespace

// The three members are parallel: position i in rows_ and oldKeys_ belongs to tables_[i].
// RowChangeLog fills them by that index, so the table list must not be reordered.
RowChanges::RowChanges(const QStringList& tables)
    : tables_(tables), rows_(static_cast<size_t>(tables.size())), oldKeys_(static_cast<size_t>(tables.size()))
{
}

// An untracked table gives the same empty set as a tracked table without changes, so a misspelt
// name raises no error here.
const std::unordered_set<qint64>& RowChanges::of(const QString& table) const
{
    const qsizetype at = tables_.indexOf(table);
    return at < 0 ? emptyRows() : rows_[static_cast<size_t>(at)];
}

const std::unordered_set<std::string>& RowChanges::oldKeysOf(const QString& table) const
{
    const qsizetype at = tables_.indexOf(table);
    return at < 0 ? emptyKeys() : oldKeys_[static_cast<size_t>(at)];
}

// Looking at the row ids is enough, because onPreUpdate records an old key only together with the
// row id it belongs to.
bool RowChanges::isEmpty() const
{
    for (const auto& rows : rows_) {
        if (!rows.empty()) {
            return false;
        }
    }
    return true;
}

// The initializers read tables_ and tableNames_, so those two must stay declared before the
// members sized or filled from them.
RowChangeLog::RowChangeLog(QStringList tables, const QHash<QString, QString>& keyColumns)
    : tables_(std::move(tables)),
      tableNames_(utf8Names(tables_)),
      keyColumnNames_(keyColumnNames(tables_, keyColumns)),
      keyColumns_(tableNames_.size(), -1),
      pending_(tableNames_.size()),
      pendingOldKeys_(tableNames_.size())
{
}

// Column indexes are looked up only here, before the hooks can fire. The tracked tables must
// therefore already have their columns; one that is missing now keeps the index -1 until the next
// attach.
void RowChangeLog::attach(sqlite3* db)
{
    for (size_t i = 0; i < tableNames_.size(); ++i) {
        keyColumns_[i] = keyColumnNames_[i].isEmpty() ? -1 : columnIndex(db, tableNames_[i], keyColumnNames_[i]);
    }
    // The pre-update hook, unlike the update hook, also reports the rows that
    // INSERT OR REPLACE removes, and it turns off the truncating shortcut of
    // an unqualified DELETE, so every deleted row is reported.
    sqlite3_preupdate_hook(
        db,
        [](void* context, sqlite3* handle, int op, const char* database, const char* table, sqlite3_int64 oldRowId,
           sqlite3_int64 newRowId) { onPreUpdate(context, handle, op, database, table, oldRowId, newRowId); },
        this);
    sqlite3_commit_hook(db, &RowChangeLog::onCommit, this);
    sqlite3_rollback_hook(db, &RowChangeLog::onRollback, this);
}

void RowChangeLog::detach(sqlite3* db)
{
    sqlite3_preupdate_hook(db, nullptr, nullptr);
    sqlite3_commit_hook(db, nullptr, nullptr);
    sqlite3_rollback_hook(db, nullptr, nullptr);
}

// Runs before each row change and adds its row ids to the open transaction's pending lists;
// onCommit or onRollback empties them.
void RowChangeLog::onPreUpdate(void* context, sqlite3* db, int op, const char* database, const char* table,
                               qint64 oldRowId, qint64 newRowId)
{
    auto* self = static_cast<RowChangeLog*>(context);
    // A temporary or attached database may hold a table of the same name, and its rows must not be
    // mixed with the library's.
    if (std::strcmp(database, "main") != 0) {
        return;
    }
    for (size_t i = 0; i < self->tableNames_.size(); ++i) {
        if (std::strcmp(table, self->tableNames_[i].constData()) != 0) {
            continue;
        }
        std::vector<qint64>& rows = self->pending_[i];
        // Past the limit the commit is only marked as too large.
        if (self->pendingCount_ <= kMaxRowIds) {
            if (op != SQLITE_INSERT) {
                rows.push_back(oldRowId);
                ++self->pendingCount_;
                sqlite3_value* old = nullptr;
                if (self->keyColumns_[i] >= 0 && sqlite3_preupdate_old(db, self->keyColumns_[i], &old) == SQLITE_OK
                    && old != nullptr) {
                    // The text is fetched before its byte length, since the conversion to UTF-8
                    // can change the length. It is copied because the value lives only as long as
                    // this callback. An SQL NULL gives a null pointer and records no key.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(old));
                    if (text != nullptr) {
                        self->pendingOldKeys_[i].emplace_back(text,
                                                              static_cast<size_t>(sqlite3_value_bytes(old)));
                    }
                }
            }
            // An update that moves a row from id 5 to 9 records both 5 and 9; one that keeps id 5
            // records it once, through the branch above.
            if (op != SQLITE_DELETE && (op == SQLITE_INSERT || newRowId != oldRowId)) {
                rows.push_back(newRowId);
                ++self->pendingCount_;
            }
        } else {
            ++self->pendingCount_;
        }
        return;
    }
}

// SQLite calls this just before the commit completes, so the recorded position may run ahead of
// what a new snapshot shows; markFinished closes that gap.
int RowChangeLog::onCommit(void* context)
{
    auto* self = static_cast<RowChangeLog*>(context);
    // A transaction that touched no tracked table takes no position and pushes no older commit
    // out.
    if (self->pendingCount_ == 0) {
        return 0;
    }
    Commit commit;
    commit.overflow = self->pendingCount_ > kMaxRowIds;
    commit.rows.resize(self->tableNames_.size());
    commit.oldKeys.resize(self->tableNames_.size());
    size_t count = 0;
    for (size_t i = 0; i < self->pending_.size(); ++i) {
        // Counted before the move, from the ids really stored, because the eviction below
        // subtracts exactly these sizes again.
        count += self->pending_[i].size();
        commit.rows[i] = std::move(self->pending_[i]);
        self->pending_[i].clear();
        commit.oldKeys[i] = std::move(self->pendingOldKeys_[i]);
        self->pendingOldKeys_[i].clear();
    }
    self->pendingCount_ = 0;
    const std::lock_guard lock(self->mutex_);
    commit.position = ++self->recorded_;
    self->keptRowIds_ += count;
    self->commits_.push_back(std::move(commit));
    // Drops the oldest commits until both limits hold: with 4097 small commits, position 1 goes
    // and firstKept_ becomes 2. A commit of more than 200000 ids empties the queue, itself
    // included, so a reader behind it gets nullopt.
    while (!self->commits_.empty()
           && (self->commits_.size() > kMaxCommits || self->keptRowIds_ > kMaxRowIds)) {
        for (const auto& rows : self->commits_.front().rows) {
            self->keptRowIds_ -= rows.size();
        }
        self->firstKept_ = self->commits_.front().position + 1;
        self->commits_.pop_front();
    }
    return 0;  // never turns the commit into a rollback
}

// The rolled back rows never take a position, and without this reset they would be reported with
// the next commit.
void RowChangeLog::onRollback(void* context)
{
    auto* self = static_cast<RowChangeLog*>(context);
    for (auto& rows : self->pending_) {
        rows.clear();
    }
    for (auto& keys : self->pendingOldKeys_) {
        keys.clear();
    }
    self->pendingCount_ = 0;
}

void RowChangeLog::markFinished()
{
    const std::lock_guard lock(mutex_);
    finished_ = recorded_;
}

qint64 RowChangeLog::finishedPosition() const
{
    const std::lock_guard lock(mutex_);
    return finished_;
}

std::optional<RowChanges> RowChangeLog::changesSince(qint64 position) const
{
    RowChanges changes(tables_);
    const std::lock_guard lock(mutex_);
    // A reader at position 5 needs commits from 6 on. With firstKept_ at 6 all of them are still
    // here; with 7, commit 6 is lost and the reader cannot catch up row by row.
    if (position + 1 < firstKept_) {
        return std::nullopt;
    }
    for (const Commit& commit : commits_) {
        if (commit.position <= position) {
            continue;
        }
        if (commit.overflow) {
            return std::nullopt;
        }
        // The sets merge repeats, so a row changed in ten commits is reported once.
        for (size_t i = 0; i < commit.rows.size(); ++i) {
            changes.rows_[i].insert(commit.rows[i].begin(), commit.rows[i].end());
            changes.oldKeys_[i].insert(commit.oldKeys[i].begin(), commit.oldKeys[i].end());
        }
    }
    return changes;
}

}  // namespace corvane

// Which rows of a few tables the writer's commits changed, so that what the
// read-only connection keeps (ReadCache) can re-read those rows instead of
// being rebuilt after every autosave. Only the writer connection writes the
// open library (the one-writer rule); its commits are the whole history.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

struct sqlite3;

namespace corvane {

// The row ids touched in one or more commits, per tracked table: inserted,
// updated or deleted (the caller re-reads them to learn which).
class RowChanges {
public:
    explicit RowChanges(const QStringList& tables);

    const std::unordered_set<qint64>& of(const QString& table) const;
    // The key column's values of the rows deleted or updated (as they were),
    // for a table tracked with a key column: what a deleted row can no
    // longer tell when it is read again.
    const std::unordered_set<std::string>& oldKeysOf(const QString& table) const;
    bool touches(const QString& table) const { return !of(table).empty(); }
    bool isEmpty() const;

private:
    friend class RowChangeLog;
    QStringList tables_;
    std::vector<std::unordered_set<qint64>> rows_;
    std::vector<std::unordered_set<std::string>> oldKeys_;
};

class RowChangeLog {
public:
    // Commits and row ids kept for readers that fell behind; past either a
    // reader rebuilds instead.
    static constexpr size_t kMaxCommits = 4096;
    static constexpr size_t kMaxRowIds = 200000;

    // `keyColumns` names, for some of the tables, a column whose old value
    // is recorded for each deleted or updated row.
    explicit RowChangeLog(QStringList tables, const QHash<QString, QString>& keyColumns = {});
    RowChangeLog(const RowChangeLog&) = delete;
    RowChangeLog& operator=(const RowChangeLog&) = delete;

    // Starts recording the writes of `db` (on the writer's thread, with no
    // transaction open). The hooks run on that thread only.
    void attach(sqlite3* db);
    void detach(sqlite3* db);

    // The writer calls this when a job ended: every commit recorded so far
    // has completed, so a snapshot begun afterwards holds them all.
    void markFinished();

    // The position up to which commits have completed.
    qint64 finishedPosition() const;
    // The rows changed by the commits recorded after `position` (also those
    // still completing: re-reading a row from a snapshot is always right).
    // nullopt when some of those commits are no longer kept.
    std::optional<RowChanges> changesSince(qint64 position) const;

private:
    struct Commit {
        qint64 position = 0;
        std::vector<std::vector<qint64>> rows;  // per table
        std::vector<std::vector<std::string>> oldKeys;
        bool overflow = false;
    };

    static void onPreUpdate(void* context, sqlite3* db, int op, const char* database, const char* table,
                            qint64 oldRowId, qint64 newRowId);
    static int onCommit(void* context);
    static void onRollback(void* context);

    const QStringList tables_;
    const std::vector<QByteArray> tableNames_;
    const std::vector<QByteArray> keyColumnNames_;  // empty: none

    // Writer thread only: the column index of each key column, found when
    // attached, and the rows of the transaction in progress.
    std::vector<int> keyColumns_;
    std::vector<std::vector<qint64>> pending_;
    std::vector<std::vector<std::string>> pendingOldKeys_;
    size_t pendingCount_ = 0;

    mutable std::mutex mutex_;
    std::deque<Commit> commits_;
    size_t keptRowIds_ = 0;
    qint64 recorded_ = 0;      // position of the last commit recorded
    qint64 finished_ = 0;      // position up to which commits completed
    qint64 firstKept_ = 1;     // positions below this are forgotten
};

}  // namespace corvane

// What the read-only connection keeps between its jobs, like SQLite's own
// page cache: one entry per type. Before a job whose snapshot holds commits
// of the writer (PRAGMA data_version), each entry re-reads the rows those
// commits changed (RowChangeLog), or is dropped when it cannot, so an entry
// always describes exactly the data the job reads. Used on the reader's
// thread only.
#pragma once

#include "infrastructure/database/row_change_log.h"
#include "infrastructure/database/sql_connection.h"

#include <QtCore/QStringList>

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace corvane {

class ReadCacheEntry {
public:
    virtual ~ReadCacheEntry() = default;
    // Brings the entry to the job's snapshot, given the rows changed since
    // the snapshot it describes; false drops it. Throwing drops the cache.
    virtual bool refresh(SqlConnection& connection, const RowChanges& changes) = 0;
};

// The tables whose changed rows the writer records for the entries, and
// for some of them the column whose old value a deleted row reports.
QStringList readCacheTrackedTables();
QHash<QString, QString> readCacheKeyColumns();

class ReadCache {
public:
    template<class T>
    std::shared_ptr<const T> find() const
    {
        const auto it = entries_.find(std::type_index(typeid(T)));
        return it == entries_.end() ? nullptr : std::static_pointer_cast<const T>(it->second);
    }
    template<class T>
    void put(std::shared_ptr<T> entry)
    {
        entries_[std::type_index(typeid(T))] = std::move(entry);
    }
    void clear() { entries_.clear(); }
    // Refreshes every entry in place; an entry still held by someone else
    // cannot change under them and is dropped instead.
    void refresh(SqlConnection& connection, const RowChanges& changes);

private:
    std::unordered_map<std::type_index, std::shared_ptr<ReadCacheEntry>> entries_;
};

// The cache of the read-only connection when `connection` is the one running
// the current read job on this thread; nullptr anywhere else (a writer's own
// commits never show in its data_version, so it keeps nothing).
ReadCache* readCacheFor(const SqlConnection& connection);

}  // namespace corvane

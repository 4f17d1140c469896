// What the read-only connection keeps between its jobs, like SQLite's own
// page cache: one entry per type, all dropped before a job whose snapshot
// holds a commit of another connection (PRAGMA data_version), so an entry is
// never older than the data the job reads. Used on the reader's thread only.
#pragma once

#include "infrastructure/database/sql_connection.h"

#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace corvane {

class ReadCache {
public:
    template<class T>
    std::shared_ptr<const T> find() const
    {
        const auto it = entries_.find(std::type_index(typeid(T)));
        return it == entries_.end() ? nullptr : std::static_pointer_cast<const T>(it->second);
    }
    template<class T>
    void put(std::shared_ptr<const T> entry)
    {
        entries_[std::type_index(typeid(T))] = std::move(entry);
    }
    void clear() { entries_.clear(); }

private:
    std::unordered_map<std::type_index, std::shared_ptr<const void>> entries_;
};

// The cache of the read-only connection when `connection` is the one running
// the current read job on this thread; nullptr anywhere else (a writer's own
// commits never show in its data_version, so it keeps nothing).
ReadCache* readCacheFor(const SqlConnection& connection);

}  // namespace corvane

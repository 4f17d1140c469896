// Lowers SQLite's limit on bound parameters on every connection opened while
// it lives (through an auto extension, so the library's own connections get
// it too): a small library then meets the limit a large one meets, as one
// statement may bind 32,766 parameters by default.
#pragma once

#include <sqlite3.h>

namespace corvane::testing {

class BoundParameterLimit {
public:
    explicit BoundParameterLimit(int limit)
    {
        limit_ = limit;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&apply));
    }
    ~BoundParameterLimit() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&apply)); }
    BoundParameterLimit(const BoundParameterLimit&) = delete;
    BoundParameterLimit& operator=(const BoundParameterLimit&) = delete;

private:
    static int apply(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, limit_);
        return SQLITE_OK;
    }
    static inline int limit_ = 0;
};

}  // namespace corvane::testing

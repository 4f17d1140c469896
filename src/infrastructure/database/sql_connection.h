// The open SQLite connection, used only on the database worker (inside the
// jobs that AppDatabase runs). Every argument is bound as a parameter.
#pragma once

#include "infrastructure/database/sql_value.h"
#include "infrastructure/database/table_schema.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane {

// Column name -> bound value, in column order: what a change set writes.
using SqlColumnValues = std::vector<std::pair<QString, SqlValue>>;

// A change set refused before any SQL ran: the failing columns by field name.
struct ValidationFailure {
    QString fieldName;
    QString reason;  // "missing" or "null"
};

class SqlConnection {
public:
    explicit SqlConnection(sqlite3* handle) : db_(handle) {}
    // Finalizes the kept statements; the owner closes the handle afterwards.
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // A raw statement. `changes` names the tables it writes (none for the
    // full-text tables); with `isDelete` the tables that cascade from them
    // count as changed too. Returns the number of rows changed.
    qint64 execute(const QString& sql, const SqlArgs& args = {}, const TableSet& changes = {},
                   bool isDelete = false);
    // Several parameterless statements separated by ';' (schema work).
    void executeScript(const QString& sql);
    std::vector<SqlRow> select(const QString& sql, const SqlArgs& args = {}) const;
    std::optional<SqlRow> selectFirst(const QString& sql, const SqlArgs& args = {}) const;
    // Hands each result row to fn as it is read, keeping none: for results
    // too large to hold at once.
    void forEachRow(const QString& sql, const SqlArgs& args, const std::function<void(const SqlRow&)>& fn) const;

    // Typed writes of change sets. Each validates first and throws SqlError
    // naming the failing fields and the change set's text form; no SQL runs.
    template<typename C>
    void insert(const C& changeSet)
    {
        insertColumns(C::schema(), checked(changeSet, true), InsertMode::plain, nullptr, {});
    }
    template<typename C>
    void insertOrReplace(const C& changeSet)
    {
        insertColumns(C::schema(), checked(changeSet, true), InsertMode::orReplace, nullptr, {});
    }
    // INSERT ... ON CONFLICT (target, default the primary key) DO UPDATE.
    // Without `onConflict` the update sets each column the insert writes to
    // the proposed row's value: "col" = excluded."col". With `onConflict` it
    // writes that change set's present members instead (DO NOTHING when it
    // has none).
    template<typename C>
    void insertOnConflictUpdate(const C& changeSet, const std::optional<C>& onConflict = std::nullopt,
                                const QStringList& target = {})
    {
        const SqlColumnValues values = checked(changeSet, true);
        if (onConflict) {
            const SqlColumnValues updates = checked(*onConflict, false);
            insertColumns(C::schema(), values, InsertMode::onConflictUpdate, &updates, target);
        } else {
            insertColumns(C::schema(), values, InsertMode::onConflictUpdate, nullptr, target);
        }
    }
    // UPDATE ... SET <present columns> WHERE <where>. A change set with no
    // present member runs nothing and returns 0.
    template<typename C>
    qint64 update(const C& changeSet, const QString& where, const SqlArgs& whereArgs = {})
    {
        return updateColumns(C::schema(), checked(changeSet, false), where, whereArgs);
    }
    qint64 deleteWhere(const TableSchema& table, const QString& where, const SqlArgs& args = {});

    template<typename Row>
    std::vector<Row> selectRows(const QString& sql, const SqlArgs& args = {}, const QString& tablePrefix = {}) const
    {
        std::vector<Row> rows;
        for (const SqlRow& row : select(sql, args)) {
            rows.push_back(Row::map(row, tablePrefix));
        }
        return rows;
    }

    // The first result row mapped to a row object; nullopt when there is none.
    template<typename Row>
    std::optional<Row> selectFirstRow(const QString& sql, const SqlArgs& args = {},
                                      const QString& tablePrefix = {}) const
    {
        if (std::optional<SqlRow> row = selectFirst(sql, args)) {
            return Row::map(*row, tablePrefix);
        }
        return std::nullopt;
    }

    // Records tables as changed by the running job (for watched queries).
    void markChanged(const TableSet& tables, bool isDelete = false);
    // The tables changed since the last call; AppDatabase takes them after a
    // commit (and drops them after a rollback).
    TableSet takeChangedTables();

private:
    // The raw handle stays inside the statement and the transaction guard.
    friend class SqlStatement;
    friend class SqlTransaction;

    enum class InsertMode { plain, orReplace, onConflictUpdate };

    template<typename C>
    static SqlColumnValues checked(const C& changeSet, bool isInserting)
    {
        const std::vector<ValidationFailure> failures = changeSet.validateIntegrity(isInserting);
        if (!failures.empty()) {
            throwInvalidWrite(failures, changeSet.toString());
        }
        return changeSet.toColumns();
    }
    [[noreturn]] static void throwInvalidWrite(const std::vector<ValidationFailure>& failures,
                                               const QString& changeSetText);
    void insertColumns(const TableSchema& table, const SqlColumnValues& values, InsertMode mode,
                       const SqlColumnValues* updates, const QStringList& target);
    qint64 updateColumns(const TableSchema& table, const SqlColumnValues& values, const QString& where,
                         const SqlArgs& whereArgs);

    // Prepared statements kept for reuse by their SQL text, so that the
    // statements a job runs again and again are compiled once. A statement
    // in use is out of the cache until its SqlStatement releases it.
    static constexpr qsizetype kKeptStatements = 64;
    struct KeptStatement {
        sqlite3_stmt* statement = nullptr;
        quint64 lastUse = 0;
    };
    sqlite3_stmt* takeKeptStatement(const QByteArray& sql) const;
    // Resets the statement and keeps it (or finalizes it).
    void keepStatement(const QByteArray& sql, sqlite3_stmt* statement) const;

    sqlite3* db_;
    TableSet changed_;
    mutable QHash<QByteArray, KeptStatement> kept_;
    mutable quint64 uses_ = 0;
};

}  // namespace corvane

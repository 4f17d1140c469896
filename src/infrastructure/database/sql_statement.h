// A prepared statement the caller steps through itself, and the transaction
// guard. Both run on the database worker, inside a job. A statement reads
// its columns by index (fast, for scans over many rows) or by name (looked
// up in a map built once per statement).
#pragma once

#include "infrastructure/database/sql_value.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace corvane {

class SqlConnection;

class SqlStatement {
public:
    // Prepares exactly one statement and binds every argument: no statement,
    // a second statement or a wrong number of arguments throws SqlError.
    SqlStatement(const SqlConnection& connection, const QString& sql, const SqlArgs& args = {});
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    // Runs to the next row: true while one is available. Throws SqlError.
    bool step();

    int columnCount() const;
    QString columnName(int index) const;
    // The index of a result column; throws SqlError when there is none.
    int columnIndex(const QString& name) const;

    // The stored type of a column of the current row.
    enum class Type { integer, real, text, blob, null };
    Type type(int index) const;
    bool isNull(int index) const;
    SqlValue value(int index) const;
    // Text as stored (a leading U+FEFF kept); NULL reads as empty.
    QString text(int index) const;
    std::optional<QString> textOrNull(int index) const;
    // The stored UTF-8 bytes, valid until the next step: for scans that
    // decode only what they keep.
    QByteArrayView textBytes(int index) const;
    qint64 integer(int index) const;
    std::optional<qint64> integerOrNull(int index) const;
    double real(int index) const;

    QString text(const QString& name) const { return text(columnIndex(name)); }
    std::optional<QString> textOrNull(const QString& name) const { return textOrNull(columnIndex(name)); }
    qint64 integer(const QString& name) const { return integer(columnIndex(name)); }
    std::optional<qint64> integerOrNull(const QString& name) const { return integerOrNull(columnIndex(name)); }

    // The current row with its column names (shared by every row of the result).
    SqlRow row() const;

private:
    void prepare(const QString& sql, const SqlArgs& args);
    void bind(int index, const SqlValue& value);
    [[noreturn]] void fail() const;

    const SqlConnection& connection_;
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QByteArray sql_;
    mutable std::shared_ptr<const QStringList> names_;
    mutable std::optional<QHash<QString, int>> indexByName_;
};

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless commit()
// ran. Nests in nothing: a job already inside a transaction must not open one.
class SqlTransaction {
public:
    explicit SqlTransaction(SqlConnection& connection);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    void commit();

private:
    SqlConnection& connection_;
    // The tables changed before BEGIN: a job that commits several
    // transactions keeps the earlier ones' changes when a later one rolls back.
    TableSet changedBefore_;
    bool open_ = true;
};

}  // namespace corvane

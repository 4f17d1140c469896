/*
 * Wraps one compiled SQLite statement from binding to reading columns, and guards a transaction by
 * scope. Construction takes a kept statement from the connection or compiles a new one, then binds
 * all arguments; step() must return true before column values are read. Destruction hands the
 * statement back to the connection, which resets it for reuse. The transaction guard begins on
 * construction and, unless committed, rolls back and restores the connection's set of changed
 * tables as it was before.
 */
#include "infrastructure/database/sql_statement.h"

#include "core/utils/utf8.h"
#include "infrastructure/database/sql_connection.h"

#include <sqlite3.h>

namespace corvane {

SqlStatement::SqlStatement(const SqlConnection& connection, const QString& sql, const SqlArgs& args)
    : connection_(connection), db_(connection.db_)
{
    try {
        prepare(sql, args);
    } catch (...) {
        // Covers a failed bind or argument check too: a statement already taken from the cache is
        // owned here and would otherwise leak. Finalizing null does nothing.
        sqlite3_finalize(stmt_);  // a throwing constructor runs no destructor
        throw;
    }
}

SqlStatement::~SqlStatement()
{
    if (stmt_ != nullptr) {
        connection_.keepStatement(sql_, stmt_);
    }
}

// Reads the connection's latest error, so it must run before another SQLite call on the same
// handle replaces it.
void SqlStatement::fail() const
{
    throw SqlError(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

void SqlStatement::prepare(const QString& sql, const SqlArgs& args)
{
    sql_ = sql.toUtf8();
    // A kept statement was checked when it was first prepared.
    stmt_ = connection_.takeKeptStatement(sql_);
    if (stmt_ == nullptr) {
        const char* tail = nullptr;
        // The persistent flag tells SQLite that the statement will be held for long, which suits
        // one that returns to the cache.
        if (sqlite3_prepare_v3(db_, sql_.constData(), static_cast<int>(sql_.size()), SQLITE_PREPARE_PERSISTENT,
                               &stmt_, &tail)
            != SQLITE_OK) {
            fail();
        }
        // SQLite reports success with a null statement when the text is empty or holds only
        // comments.
        if (stmt_ == nullptr) {
            throw SqlError("No SQL statement in: " + sql.toStdString(), SQLITE_MISUSE);
        }
        // The tail is what follows the first statement. "SELECT 1; " leaves only a space and
        // passes; "SELECT 1; SELECT 2" is refused, and so is a comment after the semicolon.
        if (tail != nullptr && QByteArray(tail).trimmed().size() > 0) {
            throw SqlError("More than one SQL statement in: " + sql.toStdString(), SQLITE_MISUSE);
        }
    }
    const int expected = sqlite3_bind_parameter_count(stmt_);
    if (expected != static_cast<int>(args.size())) {
        throw SqlError("The statement takes " + std::to_string(expected) + " arguments but "
                           + std::to_string(args.size()) + " were given: " + sql.toStdString(),
                       SQLITE_RANGE);
    }
    // SQLite numbers parameters from 1, so args[0] goes to parameter 1.
    for (int i = 0; i < expected; ++i) {
        bind(i + 1, args[static_cast<size_t>(i)]);
    }
}

// The type held by the value picks the bind call; a value holding none of the four types tested is
// bound as NULL.
void SqlStatement::bind(int index, const SqlValue& value)
{
    int rc = SQLITE_OK;
    if (const auto* integer = std::get_if<qint64>(&value)) {
        rc = sqlite3_bind_int64(stmt_, index, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt_, index, *real);
    } else if (const auto* text = std::get_if<QString>(&value)) {
        const QByteArray utf8 = text->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; utf8 is gone when this branch
        // ends, long before the statement is stepped.
        rc = sqlite3_bind_text64(stmt_, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* bytes = std::get_if<QByteArray>(&value)) {
        rc = sqlite3_bind_blob64(stmt_, index, bytes->constData(), static_cast<sqlite3_uint64>(bytes->size()),
                                 SQLITE_TRANSIENT);
    } else {
        rc = sqlite3_bind_null(stmt_, index);
    }
    if (rc != SQLITE_OK) {
        fail();
    }
}

bool SqlStatement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    // Callers stop at the first false, because stepping again after the end would start the
    // statement over.
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail();
}

int SqlStatement::columnCount() const
{
    return sqlite3_column_count(stmt_);
}

QString SqlStatement::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt_, index));
}

int SqlStatement::columnIndex(const QString& name) const
{
    // Built on the first lookup by name and used for all later rows, as the result columns stay
    // the same. Reading by index never pays for it.
    if (!indexByName_) {
        QHash<QString, int> map;
        const int count = columnCount();
        for (int i = 0; i < count; ++i) {
            map.insert(columnName(i), i);  // a repeated name: the later column wins
        }
        indexByName_ = std::move(map);
    }
    const auto found = indexByName_->constFind(name);
    if (found == indexByName_->constEnd()) {
        throw SqlError("No result column named " + name.toStdString());
    }
    return *found;
}

SqlStatement::Type SqlStatement::type(int index) const
{
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
        return Type::integer;
    case SQLITE_FLOAT:
        return Type::real;
    case SQLITE_TEXT:
        return Type::text;
    case SQLITE_BLOB:
        return Type::blob;
    default:
        return Type::null;
    }
}

bool SqlStatement::isNull(int index) const
{
    return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

// Copies the column into a value of its stored type, so the result outlives the next step. The
// type is read first, because a conversion by a column read can make SQLite's type answer
// undefined.
SqlValue SqlStatement::value(int index) const
{
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
        return SqlValue(static_cast<qint64>(sqlite3_column_int64(stmt_, index)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT:
        return SqlValue(text(index));
    case SQLITE_BLOB: {
        // A zero-length blob comes back as a null pointer with size 0, which still gives an empty
        // byte array and not a NULL value.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
        return SqlValue(QByteArray(data, sqlite3_column_bytes(stmt_, index)));
    }
    default:
        return SqlValue();
    }
}

QByteArrayView SqlStatement::textBytes(int index) const
{
    // The text must be fetched before its size: the call may convert the column, and the size then
    // counts the converted bytes. An integer 42 reads as two bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return QByteArrayView(text, sqlite3_column_bytes(stmt_, index));
}

QString SqlStatement::text(int index) const
{
    return decodeUtf8(textBytes(index));
}

std::optional<QString> SqlStatement::textOrNull(int index) const
{
    // NULL must be tested apart, since text() alone cannot tell it from an empty string.
    if (isNull(index)) {
        return std::nullopt;
    }
    return text(index);
}

// SQLite converts other types: NULL reads as 0 and the text "12abc" as 12. Use integerOrNull()
// where NULL and 0 differ.
qint64 SqlStatement::integer(int index) const
{
    return sqlite3_column_int64(stmt_, index);
}

std::optional<qint64> SqlStatement::integerOrNull(int index) const
{
    if (isNull(index)) {
        return std::nullopt;
    }
    return integer(index);
}

double SqlStatement::real(int index) const
{
    return sqlite3_column_double(stmt_, index);
}

SqlRow SqlStatement::row() const
{
    // The names are read once per statement; later rows reuse the list and copy only their values.
    if (!names_) {
        auto names = std::make_shared<QStringList>();
        const int count = columnCount();
        for (int i = 0; i < count; ++i) {
            names->append(columnName(i));
        }
        names_ = std::move(names);
    }
    std::vector<SqlValue> values;
    values.reserve(static_cast<size_t>(names_->size()));
    for (int i = 0; i < names_->size(); ++i) {
        values.push_back(value(i));
    }
    return SqlRow(names_, std::move(values));
}

// IMMEDIATE takes the write lock now, so a lock conflict shows here and not at the first write. If
// BEGIN throws, no destructor runs and the changed set is left as it was.
SqlTransaction::SqlTransaction(SqlConnection& connection)
    : connection_(connection), changedBefore_(connection.changed_)
{
    connection_.executeScript(QStringLiteral("BEGIN IMMEDIATE;"));
}

SqlTransaction::~SqlTransaction()
{
    if (open_) {
        // Only a transaction still open can be undone (SQLite may already
        // have rolled back after some errors); a rollback notifies nobody.
        if (sqlite3_get_autocommit(connection_.db_) == 0) {
            // Called directly because executeScript() throws on failure, and an exception leaving
            // a destructor ends the program.
            sqlite3_exec(connection_.db_, "ROLLBACK;", nullptr, nullptr, nullptr);
        }
        // With table a changed before BEGIN and b inside, the set goes back to a alone.
        connection_.changed_ = std::move(changedBefore_);
    }
}

void SqlTransaction::commit()
{
    // When COMMIT throws, open_ stays true and the destructor still rolls back.
    connection_.executeScript(QStringLiteral("COMMIT;"));
    open_ = false;
}

}  // namespace corvane

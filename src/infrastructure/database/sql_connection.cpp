#include "infrastructure/database/sql_connection.h"

#include "core/utils/utf8.h"

#include <sqlite3.h>

namespace corvane {

namespace {

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

[[noreturn]] void throwSqliteError(sqlite3* db)
{
    throw SqlError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

// One prepared statement with its arguments bound; finalised on every path.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql, const SqlArgs& args) : db_(db)
    {
        try {
            prepare(sql, args);
        } catch (...) {
            sqlite3_finalize(stmt_);  // a throwing constructor runs no destructor
            throw;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        throwSqliteError(db_);
    }

    std::shared_ptr<const QStringList> columnNames() const
    {
        auto names = std::make_shared<QStringList>();
        const int count = sqlite3_column_count(stmt_);
        for (int i = 0; i < count; ++i) {
            names->append(QString::fromUtf8(sqlite3_column_name(stmt_, i)));
        }
        return names;
    }

    SqlRow row(const std::shared_ptr<const QStringList>& names) const
    {
        std::vector<SqlValue> values;
        values.reserve(static_cast<size_t>(names->size()));
        for (int i = 0; i < names->size(); ++i) {
            values.push_back(column(i));
        }
        return SqlRow(names, std::move(values));
    }

private:
    void prepare(const QString& sql, const SqlArgs& args)
    {
        const QByteArray utf8 = sql.toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &stmt_, &tail) != SQLITE_OK) {
            throwSqliteError(db_);
        }
        if (stmt_ == nullptr) {
            throw SqlError("No SQL statement in: " + sql.toStdString(), SQLITE_MISUSE);
        }
        if (tail != nullptr && QByteArray(tail).trimmed().size() > 0) {
            throw SqlError("More than one SQL statement in: " + sql.toStdString(), SQLITE_MISUSE);
        }
        const int expected = sqlite3_bind_parameter_count(stmt_);
        if (expected != static_cast<int>(args.size())) {
            throw SqlError("The statement takes " + std::to_string(expected) + " arguments but "
                               + std::to_string(args.size()) + " were given: " + sql.toStdString(),
                           SQLITE_RANGE);
        }
        for (int i = 0; i < expected; ++i) {
            bind(i + 1, args[static_cast<size_t>(i)]);
        }
    }

    void bind(int index, const SqlValue& value)
    {
        int rc = SQLITE_OK;
        if (const auto* integer = std::get_if<qint64>(&value)) {
            rc = sqlite3_bind_int64(stmt_, index, *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(stmt_, index, *real);
        } else if (const auto* text = std::get_if<QString>(&value)) {
            const QByteArray utf8 = text->toUtf8();
            rc = sqlite3_bind_text64(stmt_, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto* bytes = std::get_if<QByteArray>(&value)) {
            rc = sqlite3_bind_blob64(stmt_, index, bytes->constData(), static_cast<sqlite3_uint64>(bytes->size()),
                                     SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(stmt_, index);
        }
        if (rc != SQLITE_OK) {
            throwSqliteError(db_);
        }
    }

    SqlValue column(int index) const
    {
        switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER:
            return SqlValue(static_cast<qint64>(sqlite3_column_int64(stmt_, index)));
        case SQLITE_FLOAT:
            return SqlValue(sqlite3_column_double(stmt_, index));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
            return SqlValue(decodeUtf8(QByteArrayView(text, sqlite3_column_bytes(stmt_, index))));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
            return SqlValue(QByteArray(data, sqlite3_column_bytes(stmt_, index)));
        }
        default:
            return SqlValue();
        }
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

QString joinedColumns(const SqlColumnValues& values, const QString& separator, const QString& suffix)
{
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(values.size()));
    for (const auto& [name, value] : values) {
        parts << quoted(name) + suffix;
    }
    return parts.join(separator);
}

SqlArgs valuesOf(const SqlColumnValues& values)
{
    SqlArgs args;
    args.reserve(values.size());
    for (const auto& entry : values) {
        args.push_back(entry.second);
    }
    return args;
}

}  // namespace

qint64 SqlConnection::execute(const QString& sql, const SqlArgs& args, const TableSet& changes, bool isDelete)
{
    Statement statement(db_, sql, args);
    while (statement.step()) {
    }
    markChanged(changes, isDelete);
    return sqlite3_changes64(db_);
}

void SqlConnection::executeScript(const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw SqlError(text, sqlite3_extended_errcode(db_));
    }
}

std::vector<SqlRow> SqlConnection::select(const QString& sql, const SqlArgs& args) const
{
    Statement statement(db_, sql, args);
    const std::shared_ptr<const QStringList> names = statement.columnNames();
    std::vector<SqlRow> rows;
    while (statement.step()) {
        rows.push_back(statement.row(names));
    }
    return rows;
}

void SqlConnection::forEachRow(const QString& sql, const SqlArgs& args,
                               const std::function<void(const SqlRow&)>& fn) const
{
    Statement statement(db_, sql, args);
    const std::shared_ptr<const QStringList> names = statement.columnNames();
    while (statement.step()) {
        fn(statement.row(names));
    }
}

std::optional<SqlRow> SqlConnection::selectFirst(const QString& sql, const SqlArgs& args) const
{
    Statement statement(db_, sql, args);
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.row(statement.columnNames());
}

qint64 SqlConnection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(db_);
}

qint64 SqlConnection::deleteWhere(const TableSchema& table, const QString& where, const SqlArgs& args)
{
    QString sql = QStringLiteral("DELETE FROM ") + quoted(table.name);
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where;
    }
    return execute(sql, args, {table.name}, true);
}

void SqlConnection::markChanged(const TableSet& tables, bool isDelete)
{
    for (const QString& table : tables) {
        changed_.insert(table);
        if (isDelete) {
            for (const QString& target : cascadeDeleteTargets(table)) {
                changed_.insert(target);
            }
        }
    }
}

TableSet SqlConnection::takeChangedTables()
{
    return std::exchange(changed_, {});
}

void SqlConnection::throwInvalidWrite(const std::vector<ValidationFailure>& failures, const QString& changeSetText)
{
    QStringList problems;
    for (const ValidationFailure& failure : failures) {
        problems << failure.fieldName + QStringLiteral(": ")
                        + (failure.reason == QLatin1String("missing") ? QStringLiteral("required on insert but absent")
                           : failure.reason == QLatin1String("null")  ? QStringLiteral("must not be null")
                                                                      : failure.reason);
    }
    throw SqlError(QStringLiteral("Refused an invalid write (%1) of %2")
                       .arg(problems.join(QStringLiteral("; ")), changeSetText)
                       .toStdString());
}

void SqlConnection::insertColumns(const TableSchema& table, const SqlColumnValues& values, InsertMode mode,
                                  const SqlColumnValues* updates, const QStringList& target)
{
    QString sql = mode == InsertMode::orReplace ? QStringLiteral("INSERT OR REPLACE INTO ")
                                                : QStringLiteral("INSERT INTO ");
    sql += quoted(table.name);
    if (values.empty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList placeholders;
        for (size_t i = 0; i < values.size(); ++i) {
            placeholders << QStringLiteral("?");
        }
        sql += QStringLiteral(" (") + joinedColumns(values, QStringLiteral(", "), {}) + QStringLiteral(") VALUES (")
               + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    SqlArgs args = valuesOf(values);
    if (mode == InsertMode::onConflictUpdate) {
        QStringList conflictTarget;
        for (const QString& column : target.isEmpty() ? table.primaryKey : target) {
            conflictTarget << quoted(column);
        }
        sql += QStringLiteral(" ON CONFLICT (") + conflictTarget.join(QStringLiteral(", ")) + QLatin1Char(')');
        // Without a separate change set the update takes the proposed row, named "excluded".
        const SqlColumnValues& set = updates != nullptr ? *updates : values;
        if (set.empty()) {
            sql += QStringLiteral(" DO NOTHING");
        } else {
            QStringList assignments;
            for (const auto& [name, value] : set) {
                assignments << quoted(name) + QStringLiteral(" = ")
                                   + (updates != nullptr ? QStringLiteral("?") : QStringLiteral("excluded.") + quoted(name));
            }
            sql += QStringLiteral(" DO UPDATE SET ") + assignments.join(QStringLiteral(", "));
            if (updates != nullptr) {
                const SqlArgs updateArgs = valuesOf(*updates);
                args.insert(args.end(), updateArgs.begin(), updateArgs.end());
            }
        }
    }
    // A replace deletes the conflicting row, which cascades like any delete.
    execute(sql, args, {table.name}, mode == InsertMode::orReplace);
}

qint64 SqlConnection::updateColumns(const TableSchema& table, const SqlColumnValues& values, const QString& where,
                                    const SqlArgs& whereArgs)
{
    if (values.empty()) {
        return 0;
    }
    QString sql = QStringLiteral("UPDATE ") + quoted(table.name) + QStringLiteral(" SET ")
                  + joinedColumns(values, QStringLiteral(", "), QStringLiteral(" = ?"));
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where;
    }
    SqlArgs args = valuesOf(values);
    args.insert(args.end(), whereArgs.begin(), whereArgs.end());
    return execute(sql, args, {table.name});
}

}  // namespace corvane

// A bare SQLite file for the table tests: runs creation statements, writes a
// change set's column map and reads rows back as SqlRow, with nothing of the
// application's SQL layer in between.
#pragma once

#include "infrastructure/database/sql_connection.h"
#include "infrastructure/database/sql_value.h"
#include "infrastructure/database/table_schema.h"

#include <QtCore/QDir>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace corvane::testing {

// The value of a result column by name (throws when there is none).
inline const SqlValue& columnOf(const SqlRow& row, const QString& name)
{
    for (int index = 0; index < row.size(); ++index) {
        if (row.columnName(index) == name) {
            return row.at(index);
        }
    }
    throw std::out_of_range("no result column " + name.toStdString());
}

class TablesTestDatabase {
public:
    // All seventeen tables, created in order; foreign keys off unless asked,
    // so that rows can be written without their parents.
    explicit TablesTestDatabase(bool foreignKeys = false)
    {
        if (!dir_.isValid()) {
            throw std::runtime_error("no temporary folder");
        }
        const QByteArray path = QDir(dir_.path()).filePath(QStringLiteral("tables.sqlite")).toUtf8();
        if (sqlite3_open(path.constData(), &db_) != SQLITE_OK) {
            throw std::runtime_error("cannot open the test database");
        }
        execute(foreignKeys ? QStringLiteral("PRAGMA foreign_keys = ON;") : QStringLiteral("PRAGMA foreign_keys = OFF;"));
        for (const TableSchema* table : allTableSchemas()) {
            execute(table->createStatement());
        }
    }
    ~TablesTestDatabase() { sqlite3_close(db_); }
    TablesTestDatabase(const TablesTestDatabase&) = delete;
    TablesTestDatabase& operator=(const TablesTestDatabase&) = delete;

    // Throws SqlError with SQLite's message.
    void execute(const QString& sql, const SqlArgs& args = {}) { run(sql, args); }

    void insert(const TableSchema& table, const SqlColumnValues& columns)
    {
        QStringList names;
        QStringList marks;
        SqlArgs args;
        for (const auto& [name, value] : columns) {
            names << QLatin1Char('"') + name + QLatin1Char('"');
            marks << QStringLiteral("?");
            args.push_back(value);
        }
        execute(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3);")
                    .arg(table.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                args);
    }

    std::vector<SqlRow> select(const QString& sql, const SqlArgs& args = {}) { return run(sql, args); }

private:
    std::vector<SqlRow> run(const QString& sql, const SqlArgs& args)
    {
        sqlite3_stmt* statement = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), -1, &statement, nullptr) != SQLITE_OK) {
            throw SqlError(sqlite3_errmsg(db_), sqlite3_errcode(db_));
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(statement, sqlite3_finalize);
        for (int index = 0; index < static_cast<int>(args.size()); ++index) {
            bind(statement, index + 1, args[static_cast<size_t>(index)]);
        }
        auto columns = std::make_shared<QStringList>();
        for (int index = 0; index < sqlite3_column_count(statement); ++index) {
            *columns << QString::fromUtf8(sqlite3_column_name(statement, index));
        }
        std::vector<SqlRow> rows;
        int code = SQLITE_ROW;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<SqlValue> values;
            for (int index = 0; index < columns->size(); ++index) {
                values.push_back(columnValue(statement, index));
            }
            rows.emplace_back(columns, std::move(values));
        }
        if (code != SQLITE_DONE) {
            throw SqlError(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
        }
        return rows;
    }

    static void bind(sqlite3_stmt* statement, int position, const SqlValue& value)
    {
        if (const auto* number = std::get_if<qint64>(&value)) {
            sqlite3_bind_int64(statement, position, *number);
        } else if (const auto* real = std::get_if<double>(&value)) {
            sqlite3_bind_double(statement, position, *real);
        } else if (const auto* text = std::get_if<QString>(&value)) {
            const QByteArray utf8 = text->toUtf8();
            sqlite3_bind_text(statement, position, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        } else if (const auto* bytes = std::get_if<QByteArray>(&value)) {
            sqlite3_bind_blob(statement, position, bytes->constData(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(statement, position);
        }
    }

    static SqlValue columnValue(sqlite3_stmt* statement, int index)
    {
        switch (sqlite3_column_type(statement, index)) {
        case SQLITE_INTEGER:
            return SqlValue(static_cast<qint64>(sqlite3_column_int64(statement, index)));
        case SQLITE_FLOAT:
            return SqlValue(sqlite3_column_double(statement, index));
        case SQLITE_TEXT:
            return SqlValue(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, index)),
                                              sqlite3_column_bytes(statement, index)));
        case SQLITE_BLOB:
            return SqlValue(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, index)),
                                       sqlite3_column_bytes(statement, index)));
        default:
            return SqlValue();
        }
    }

    QTemporaryDir dir_;
    sqlite3* db_ = nullptr;
};

}  // namespace corvane::testing

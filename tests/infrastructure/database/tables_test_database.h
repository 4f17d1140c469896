// A library file in a temporary folder with all seventeen tables, reached
// through a plain SqlConnection (no worker): enough for the table tests.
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

namespace corvane::testing {

class TablesTestDatabase {
public:
    // Foreign keys stay off unless asked, so rows can be written without parents.
    explicit TablesTestDatabase(bool foreignKeys = false)
    {
        if (!dir_.isValid()) {
            throw std::runtime_error("no temporary folder");
        }
        const QByteArray path = QDir(dir_.path()).filePath(QStringLiteral("tables.sqlite")).toUtf8();
        if (sqlite3_open(path.constData(), &db_) != SQLITE_OK) {
            throw std::runtime_error("cannot open the test database");
        }
        connection_ = std::make_unique<SqlConnection>(db_);
        connection_->execute(foreignKeys ? QStringLiteral("PRAGMA foreign_keys = ON;")
                                         : QStringLiteral("PRAGMA foreign_keys = OFF;"));
        for (const TableSchema* table : allTableSchemas()) {
            connection_->execute(table->createStatement());
        }
    }
    ~TablesTestDatabase()
    {
        connection_.reset();
        sqlite3_close(db_);
    }
    TablesTestDatabase(const TablesTestDatabase&) = delete;
    TablesTestDatabase& operator=(const TablesTestDatabase&) = delete;

    SqlConnection& connection() { return *connection_; }
    void execute(const QString& sql, const SqlArgs& args = {}) { connection_->execute(sql, args); }
    std::vector<SqlRow> select(const QString& sql, const SqlArgs& args = {}) { return connection_->select(sql, args); }
    SqlRow only(const TableSchema& table)
    {
        auto rows = select(QStringLiteral("SELECT * FROM \"%1\";").arg(table.name));
        if (rows.size() != 1) {
            throw std::runtime_error("expected one row in " + table.name.toStdString());
        }
        return rows.front();
    }

    // A row written column by column, for tables without a change set and
    // for values no change set can hold.
    void insertColumns(const TableSchema& table, const SqlColumnValues& columns)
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

private:
    QTemporaryDir dir_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<SqlConnection> connection_;
};

}  // namespace corvane::testing

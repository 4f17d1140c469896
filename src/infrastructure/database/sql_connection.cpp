/*
 * Runs SQL on an open SQLite handle and records which tables were written. Reads and
 * single-statement writes go through a short-lived SqlStatement, which takes a compiled statement
 * from the cache kept here by SQL text and gives it back when destroyed. Typed writes build their
 * text and argument list in the same column order and end in execute(), which steps the statement
 * to its end and then adds the tables to the changed set. takeChangedTables() hands that set over
 * and empties it. Scripts bypass both the cache and the changed set.
 */
#include "infrastructure/database/sql_connection.h"

#include "infrastructure/database/sql_statement.h"
#include "infrastructure/database/sql_text.h"

#include <sqlite3.h>

namespace corvane {

namespace {

// The suffix follows each quoted name: columns title and pin with suffix " = ?" and separator ", "
// give "title" = ?, "pin" = ?.
QString joinedColumns(const SqlColumnValues& values, const QString& separator, const QString& suffix)
{
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(values.size()));
    for (const auto& [name, value] : values) {
        parts << quoted(name) + suffix;
    }
    return parts.join(separator);
}

// Walks the pairs in the same order as joinedColumns(), so the nth value meets the nth
// placeholder.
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

SqlConnection::~SqlConnection()
{
    // Statements in use are not in the cache and so are not finalized here; each SqlStatement must
    // be gone before its connection is.
    for (const KeptStatement& kept : std::as_const(kept_)) {
        sqlite3_finalize(kept.statement);
    }
}

// Removing the entry gives the caller sole ownership. Two running statements with the same text
// therefore never share a cursor: the second finds nothing here and compiles its own.
sqlite3_stmt* SqlConnection::takeKeptStatement(const QByteArray& sql) const
{
    const auto it = kept_.find(sql);
    if (it == kept_.end()) {
        return nullptr;
    }
    sqlite3_stmt* statement = it->statement;
    kept_.erase(it);
    return statement;
}

// Takes ownership back. The result of sqlite3_reset is ignored because it only repeats the error
// of a failed step, which step() has already thrown.
void SqlConnection::keepStatement(const QByteArray& sql, sqlite3_stmt* statement) const
{
    // Releases the statement's read of the snapshot and its bound values.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // Happens when a forEachRow() callback runs the same text as the outer query: the inner
    // statement comes back first and is kept, the outer one finds its place taken.
    if (kept_.contains(sql)) {
        sqlite3_finalize(statement);  // the same text ran twice at once
        return;
    }
    // At 64 entries the one returned longest ago makes room before the insert, so the cache never
    // exceeds the limit. With lastUse values 5, 9 and 7, the entry with 5 goes.
    if (kept_.size() >= kKeptStatements) {
        auto oldest = kept_.begin();
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->lastUse < oldest->lastUse) {
                oldest = it;
            }
        }
        sqlite3_finalize(oldest->statement);
        kept_.erase(oldest);
    }
    kept_.insert(sql, KeptStatement{statement, ++uses_});
}

// The count is that of the statement itself: SQLite leaves out rows removed by foreign key
// cascades, so deleting one parent with five children returns 1.
qint64 SqlConnection::execute(const QString& sql, const SqlArgs& args, const TableSet& changes, bool isDelete)
{
    SqlStatement statement(*this, sql, args);
    while (statement.step()) {
    }
    // Reached only when every step succeeded; a throwing statement records no change.
    markChanged(changes, isDelete);
    return sqlite3_changes64(db_);
}

void SqlConnection::executeScript(const QString& sql)
{
    char* message = nullptr;
    // sqlite3_exec stops at the first failing statement. The effects of earlier ones stay unless a
    // surrounding transaction is rolled back.
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied into a std::string first, since the message buffer is freed before the throw.
        const std::string text = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw SqlError(text, sqlite3_extended_errcode(db_));
    }
}

std::vector<SqlRow> SqlConnection::select(const QString& sql, const SqlArgs& args) const
{
    SqlStatement statement(*this, sql, args);
    std::vector<SqlRow> rows;
    while (statement.step()) {
        rows.push_back(statement.row());
    }
    return rows;
}

void SqlConnection::forEachRow(const QString& sql, const SqlArgs& args,
                               const std::function<void(const SqlRow&)>& fn) const
{
    SqlStatement statement(*this, sql, args);
    // The statement stays open in the middle of its result while fn runs. An exception from fn
    // ends the scan, and the destructor still releases the statement.
    while (statement.step()) {
        fn(statement.row());
    }
}

std::optional<SqlRow> SqlConnection::selectFirst(const QString& sql, const SqlArgs& args) const
{
    SqlStatement statement(*this, sql, args);
    // Steps once and leaves any further rows unread; the destructor's reset abandons them.
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.row();
}

qint64 SqlConnection::deleteWhere(const TableSchema& table, const QString& where, const SqlArgs& args)
{
    QString sql = QStringLiteral("DELETE FROM ") + quoted(table.name);
    // An empty condition deletes every row of the table. Otherwise the text goes in as it stands,
    // with its placeholders filled from args.
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where;
    }
    return execute(sql, args, {table.name}, true);
}

void SqlConnection::markChanged(const TableSet& tables, bool isDelete)
{
    for (const QString& table : tables) {
        changed_.insert(table);
        // Cascaded deletes run inside SQLite without a statement of their own, so the tables they
        // reach must be added here.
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
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the change
    // set's text stays as it is.
    throw SqlError(QStringLiteral("Refused an invalid write (%1) of %2")
                       .arg(problems.join(QStringLiteral("; ")), changeSetText)
                       .toStdString());
}

// Builds one INSERT for all three modes. Arguments must follow the order of the placeholders in
// the text: inserted values first, then those of a separate update.
void SqlConnection::insertColumns(const TableSchema& table, const SqlColumnValues& values, InsertMode mode,
                                  const SqlColumnValues* updates, const QStringList& target)
{
    QString sql = mode == InsertMode::orReplace ? QStringLiteral("INSERT OR REPLACE INTO ")
                                                : QStringLiteral("INSERT INTO ");
    sql += quoted(table.name);
    // SQLite accepts no empty column list, so a row made only of defaults needs its own form.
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
        // DO UPDATE SET needs at least one assignment.
        if (set.empty()) {
            sql += QStringLiteral(" DO NOTHING");
        } else {
            QStringList assignments;
            // Inserting id and title with a separate update of title gives "title" = ? and three
            // arguments in all. Without one it gives "id" = excluded."id", "title" =
            // excluded."title" and still two arguments.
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

// SET placeholders come before those of the condition, so the values are bound first: two columns
// and "id = ?" take three arguments. The condition must use plain "?", as a numbered ?1 would mean
// the first SET value.
qint64 SqlConnection::updateColumns(const TableSchema& table, const SqlColumnValues& values, const QString& where,
                                    const SqlArgs& whereArgs)
{
    if (values.empty()) {
        return 0;
    }
    QString sql = QStringLiteral("UPDATE ") + quoted(table.name) + QStringLiteral(" SET ")
                  + joinedColumns(values, QStringLiteral(", "), QStringLiteral(" = ?"));
    // An empty condition updates every row.
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where;
    }
    SqlArgs args = valuesOf(values);
    args.insert(args.end(), whereArgs.begin(), whereArgs.end());
    return execute(sql, args, {table.name});
}

}  // namespace corvane

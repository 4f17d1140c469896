/*
 * Decides whether a database file from a backup can become the library, and prepares and counts
 * one that can. checkImportedDatabaseFile compares the file with a catalogue read from the current
 * schema and reports SQLite failures as ImportedDatabaseRejected, while the other functions let
 * SqlError through. Every function that takes a path opens its own connection and closes it on
 * return, so they share only the file. The check and the counting open it read-only; dropping
 * triggers and emptying sync tables write to it. The counts rely on core tables and columns that
 * the check has established.
 */
#include "infrastructure/database/imported_database.h"

#include "infrastructure/database/full_text_lookup_index.h"
#include "infrastructure/database/schema_steps.h"
#include "infrastructure/database/sql_connection.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <sqlite3.h>

namespace corvane {

namespace {

// Triggers that older versions of the schema created; opening drops them.
const QStringList kLegacyTriggerNames = {
    QStringLiteral("dialogs_sync_conversation_status_after_insert"),
    QStringLiteral("dialogs_sync_conversation_status_after_update"),
    QStringLiteral("dialogs_sync_conversation_status_after_delete"),
};

// Tables made at every open rather than by the schema steps.
const QStringList kRuntimeTableNames = {
    QStringLiteral("dialog_fts_pending"),
};

// Columns the three core tables have had since the first schema version;
// later ones are added by the upgrade.
const std::pair<const char*, QStringList> kCoreColumns[] = {
    {"projects",
     {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("normalized_name"),
      QStringLiteral("is_default_no_project"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
      QStringLiteral("archived_at")}},
    {"conversations",
     {QStringLiteral("id"), QStringLiteral("project_id"), QStringLiteral("title"), QStringLiteral("pinned"),
      QStringLiteral("created_at"), QStringLiteral("updated_at"), QStringLiteral("last_activity_at"),
      QStringLiteral("archived_at")}},
    {"dialogs",
     {QStringLiteral("id"), QStringLiteral("conversation_id"), QStringLiteral("status"),
      QStringLiteral("draft_text"), QStringLiteral("sort_order"), QStringLiteral("created_at"),
      QStringLiteral("updated_at")}},
};

// What must agree, besides the name used as the hash key, for an object in the imported file to
// count as known. For a table, the table field repeats its own name; for an index it is the table
// the index belongs to.
struct CatalogueObject {
    QString type;
    QString table;
    QString module;  // of a virtual table, lower case; empty for any other object
};

// Takes the module from the stored CREATE statement: "CREATE VIRTUAL TABLE t USING FTS5(a)" gives
// "fts5". The dot also matches line breaks, so a statement spread over several lines is still
// recognised. An ordinary table, an index or an empty text gives an empty string.
QString virtualTableModule(const QString& sql)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*CREATE\\s+VIRTUAL\\s+TABLE\\b.*?\\bUSING\\s+([A-Za-z0-9_]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(sql);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

// Every table and index of the current schema, which holds every one an
// older version had (upgrades only add), read from a fresh in-memory copy.
const QHash<QString, CatalogueObject>& schemaCatalogue()
{
    // Built at the first call and kept for the life of the process. If building throws, the static
    // stays uninitialised and the next call tries again.
    static const QHash<QString, CatalogueObject> catalogue = [] {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and that handle must be
            // closed too; closing a null one does nothing.
            sqlite3_close_v2(db);
            throw SqlError("Cannot open an in-memory database.");
        }
        QHash<QString, CatalogueObject> objects;
        {
            // This inner scope ends the SqlConnection before the raw handle it works on is closed.
            SqlConnection connection(db);
            createSchema(connection);
            // Without this step a library that already has the lookup indexes would be refused,
            // because their names would be missing from the catalogue.
            ensureFullTextLookupIndexes(connection);
            for (const QString& table : kRuntimeTableNames) {
                objects.insert(table, {QStringLiteral("table"), table, QString()});
            }
            // The shadow tables of a virtual table are listed in sqlite_master as ordinary tables,
            // so they enter the catalogue by the same query.
            for (const SqlRow& row : connection.select(QStringLiteral(
                     "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN ('table', 'index');"))) {
                // The sql column is null for automatic indexes, hence the fallback to an empty
                // text.
                objects.insert(row.text(QStringLiteral("name")),
                               {row.text(QStringLiteral("type")), row.text(QStringLiteral("tbl_name")),
                                virtualTableModule(row.textOrNull(QStringLiteral("sql")).value_or(QString()))});
            }
        }
        sqlite3_close_v2(db);
        return objects;
    }();
    return catalogue;
}

// One connection to the imported file, closed with the object.
class DefensiveConnection {
public:
    DefensiveConnection(const QString& path, bool writable)
    {
        // Without the CREATE flag a missing file is an error instead of a new empty database.
        // NOFOLLOW makes SQLite refuse a path that is a symbolic link.
        const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW;
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            // The message is copied before the close, because the text from sqlite3_errmsg belongs
            // to the handle. The close has to happen here: the destructor does not run for an
            // object whose constructor throws.
            const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw SqlError(message, rc);
        }
        // Nothing stored in the file may run: no schema-defined functions,
        // no writes to the schema itself, no triggers, no views.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        // Comes last, so that no statement can go through the connection before the settings above
        // are in place.
        connection_.emplace(db_);
    }
    ~DefensiveConnection()
    {
        connection_.reset();  // its kept statements first
        sqlite3_close_v2(db_);
    }
    DefensiveConnection(const DefensiveConnection&) = delete;
    DefensiveConnection& operator=(const DefensiveConnection&) = delete;

    SqlConnection& sql() { return *connection_; }
    // The handle stays owned by this object; callers may use it but must not close it.
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::optional<SqlConnection> connection_;
};

bool hasTable(SqlConnection& sql, const QString& name)
{
    return sql.selectFirst(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?;"), {name})
        .has_value();
}

// Converts by the type SQLite returned: an integer as it is, a real cut toward zero (2.9 gives 2),
// a text parsed after trimming, first as an integer and then as a real (" 12 " gives 12, "3.7"
// gives 3). Other text throws SqlError, and null or any remaining type counts as 0.
qint64 toCount(const SqlValue& value)
{
    if (const auto* integer = std::get_if<qint64>(&value)) {
        return *integer;
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return static_cast<qint64>(*real);
    }
    if (const auto* text = std::get_if<QString>(&value)) {
        bool ok = false;
        const qint64 parsed = text->trimmed().toLongLong(&ok);
        if (ok) {
            return parsed;
        }
        const double real = text->trimmed().toDouble(&ok);
        if (ok) {
            return static_cast<qint64>(real);
        }
        throw SqlError("Invalid count value: " + text->toStdString());
    }
    return 0;
}

qint64 countOf(SqlConnection& sql, const QString& query)
{
    const std::optional<SqlRow> row = sql.selectFirst(query);
    return row && row->size() > 0 ? toCount(row->at(0)) : 0;
}

void rollbackIfOpen(sqlite3* db)
{
    // Autocommit is off only inside a transaction. SQLite ends the transaction itself on some
    // errors, and a ROLLBACK would then fail. The result of the ROLLBACK is ignored so that the
    // caller's first error is the one passed on.
    if (sqlite3_get_autocommit(db) == 0) {
        sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    }
}

}  // namespace

const QStringList& syncTableNames()
{
    static const QStringList names = {
        QStringLiteral("pending_mutations"),      QStringLiteral("sync_state"),
        QStringLiteral("entity_sync_meta"),       QStringLiteral("library_sync_binding"),
        QStringLiteral("attachment_local_cache"), QStringLiteral("attachment_transfer_jobs"),
        QStringLiteral("conflict_staging"),       QStringLiteral("conflict_fork_jobs"),
        QStringLiteral("sync_local_counters"),
    };
    return names;
}

void checkImportedDatabaseFile(const QString& path)
{
    // Needs its own test because SQLite opens a zero-byte file as a valid empty database.
    // QFileInfo also reports size 0 for a missing file, which therefore ends here with the same
    // message.
    if (QFileInfo(path).size() == 0) {
        throw ImportedDatabaseRejected(QStringLiteral("The selected backup ZIP contains an empty data.sqlite file."));
    }
    // Optional, so that opening can have its own try block and message while the connection lives
    // on for the checks below.
    std::optional<DefensiveConnection> connection;
    try {
        connection.emplace(path, false);
    } catch (const SqlError& error) {
        throw ImportedDatabaseRejected(
            QStringLiteral("The selected backup ZIP contains a data.sqlite file that cannot be opened: ")
            + QString::fromUtf8(error.what()));
    }
    SqlConnection& sql = connection->sql();
    // ImportedDatabaseRejected is not an SqlError, so the specific refusals thrown in this block
    // pass the handler at its end unchanged.
    try {
        // The full check: the quick one does not compare an index with its
        // table, so an index whose keys were rewritten passes it.
        const std::optional<SqlRow> check = sql.selectFirst(QStringLiteral("PRAGMA integrity_check;"));
        // A sound file yields the single row "ok" and a damaged one yields descriptions of
        // problems, so the first row is enough. The pointer refers into check, which must outlive
        // it.
        const QString* verdict = check && check->size() > 0 ? std::get_if<QString>(&check->at(0)) : nullptr;
        if (verdict == nullptr || *verdict != QStringLiteral("ok")) {
            throw ImportedDatabaseRejected(QStringLiteral(
                "The selected backup ZIP contains a data.sqlite file that failed SQLite integrity checks."));
        }
        const std::vector<SqlRow> tables = sql.select(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' "
            "AND name IN ('conversations', 'dialogs', 'projects');"));
        // Table names are unique within a database, so three rows mean that each of the three
        // tables is there.
        if (tables.size() != 3) {
            throw ImportedDatabaseRejected(QStringLiteral("The selected backup ZIP does not look like a Corvane backup."));
        }
        // After the import this file is the library, opened at every start
        // without these protections: code of its own must not come with it.
        for (const SqlRow& object :
             sql.select(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view');"))) {
            // Both type and name must fit: a view that bears a legacy trigger's name is still
            // refused. The triggers let through here are the ones removeLegacyTriggers drops.
            const bool legacyTrigger = object.text(QStringLiteral("type")) == QStringLiteral("trigger")
                                       && kLegacyTriggerNames.contains(object.text(QStringLiteral("name")));
            if (!legacyTrigger) {
                throw ImportedDatabaseRejected(QStringLiteral(
                    "The selected backup ZIP contains a data.sqlite file with triggers or views that Corvane does "
                    "not create, so it cannot be imported safely."));
            }
        }
        // Three tables of these names are not yet a library: the upgrade and
        // the counts read these columns.
        for (const auto& [table, columns] : kCoreColumns) {
            QStringList present;
            for (const SqlRow& column :
                 sql.select(QStringLiteral("PRAGMA table_info(") + QLatin1String(table) + QStringLiteral(");"))) {
                present << column.text(QStringLiteral("name"));
            }
            // Only a missing column refuses the file. Extra ones pass, since a file from a later
            // schema version has more than this list.
            for (const QString& column : columns) {
                if (!present.contains(column)) {
                    throw ImportedDatabaseRejected(
                        QStringLiteral("The selected backup ZIP does not look like a Corvane backup."));
                }
            }
        }
        // Whatever is imported travels in every later backup: only tables and
        // indexes some version of the schema has may come along.
        const QHash<QString, CatalogueObject>& catalogue = schemaCatalogue();
        for (const SqlRow& object : sql.select(QStringLiteral(
                 "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN ('table', 'index');"))) {
            const QString name = object.text(QStringLiteral("name"));
            if (name.startsWith(QLatin1String("sqlite_"))) {
                continue;  // SQLite's own: automatic indexes, sequences, statistics
            }
            const auto known = catalogue.constFind(name);
            // Name, type, owning table and module must all agree. An ordinary table that bears a
            // virtual table's name has an empty module and is refused, and so is a known index
            // name placed on another table.
            if (known == catalogue.constEnd() || known->type != object.text(QStringLiteral("type"))
                || known->table != object.text(QStringLiteral("tbl_name"))
                || known->module
                       != virtualTableModule(object.textOrNull(QStringLiteral("sql")).value_or(QString()))) {
                throw ImportedDatabaseRejected(
                    QStringLiteral("The selected backup ZIP contains a data.sqlite file with tables or indexes that "
                                   "Corvane does not create (%1), so it cannot be imported safely.")
                        .arg(name));
            }
        }
    } catch (const SqlError& error) {
        // A file that is no database at all usually ends here and not at the opening, because
        // SQLite reads the header only when the first statement needs it.
        throw ImportedDatabaseRejected(
            QStringLiteral("The selected backup ZIP contains a data.sqlite file that cannot be validated: ")
            + QString::fromUtf8(error.what()));
    }
}

void removeLegacyTriggers(const QString& path)
{
    DefensiveConnection connection(path, true);
    for (const QString& name : kLegacyTriggerNames) {
        // Defensive mode still permits ordinary DROP statements, and IF EXISTS lets files without
        // these triggers pass. There is no surrounding transaction, so each drop takes effect by
        // itself.
        connection.sql().executeScript(QStringLiteral("DROP TRIGGER IF EXISTS \"%1\";").arg(name));
    }
}

void clearImportedSyncTables(const QString& path)
{
    DefensiveConnection connection(path, true);
    SqlConnection& sql = connection.sql();
    // IMMEDIATE takes the write lock now, so a competing writer makes this fail before any row is
    // deleted. It stands outside the try block because a failed BEGIN leaves nothing to roll back.
    sql.executeScript(QStringLiteral("BEGIN IMMEDIATE;"));
    try {
        for (const QString& table : syncTableNames()) {
            // Files from older schema versions may lack some of these tables, and a DELETE on a
            // missing one would abort the whole run.
            if (hasTable(sql, table)) {
                // A table name cannot be bound as a parameter; it is joined into the text here
                // because it comes from the fixed list above.
                sql.executeScript(QStringLiteral("DELETE FROM ") + table + QLatin1Char(';'));
            }
        }
        // Inside the try block because a COMMIT that fails, for example on a busy file, can leave
        // the transaction open for the handler to roll back.
        sql.executeScript(QStringLiteral("COMMIT;"));
    } catch (...) {
        rollbackIfOpen(connection.handle());
        throw;
    }
}

ImportedDatabaseCounts readImportedDatabaseCounts(const QString& path)
{
    DefensiveConnection connection(path, false);
    SqlConnection& sql = connection.sql();
    ImportedDatabaseCounts counts;
    counts.emplace_back(QStringLiteral("projects"),
                        countOf(sql, QStringLiteral("SELECT COUNT(*) FROM projects WHERE archived_at IS NULL "
                                                    "AND is_default_no_project = 0;")));
    counts.emplace_back(QStringLiteral("conversations"),
                        countOf(sql, QStringLiteral("SELECT COUNT(*) FROM conversations WHERE archived_at IS NULL;")));
    // The inner join leaves out dialogs whose conversation row is missing as well as those of
    // archived conversations.
    counts.emplace_back(QStringLiteral("dialogs"),
                        countOf(sql, QStringLiteral("SELECT COUNT(*) FROM dialogs d JOIN conversations c "
                                                    "ON c.id = d.conversation_id WHERE c.archived_at IS NULL;")));
    // Snippets are not among the core tables the check demands, so the table may be absent and is
    // looked up first.
    counts.emplace_back(QStringLiteral("snippets"),
                        hasTable(sql, QStringLiteral("snippets"))
                            ? countOf(sql, QStringLiteral("SELECT COUNT(*) FROM snippets WHERE archived_at IS NULL;"))
                            : 0);
    return counts;
}

}  // namespace corvane

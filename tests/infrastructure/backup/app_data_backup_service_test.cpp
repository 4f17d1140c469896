// Backup and import on real files: a library written to a ZIP, changed,
// imported back; archives built to break the import; the safety backup.
#include "backup_test_library.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "support/fake_time.h"
#include "zip_test_archive.h"

#include <gtest/gtest.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDirIterator>
#include <QtCore/QLockFile>
#include <QtCore/QRegularExpression>

#include <algorithm>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <functional>

namespace corvane {
namespace {

using testing::await;

// Names come in the order the archive stores them, which a caller relies on when it asks for the
// last one. A file that cannot be opened as a ZIP gives an empty list. zip_discard closes the
// archive without writing anything back.
QStringList archiveNames(const QString& path)
{
    QStringList names;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    for (zip_int64_t i = 0; zip != nullptr && i < zip_get_num_entries(zip, 0); ++i) {
        names << QString::fromUtf8(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
    }
    if (zip != nullptr) {
        zip_discard(zip);
    }
    return names;
}

// Each test gets its own library under support/Corvane, opened as the live database, and a clock
// that stands still until it is moved. Tests look at the parent folder too, because an import
// moves whole directories and must leave nothing behind beside the library.
class AppDataBackupServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A level of its own above the library, apart from the dest folder, so that its listing
        // shows just what an import leaves there.
        parent = dir.filePath(QStringLiteral("support"));
        root = parent + QStringLiteral("/Corvane");
        QDir().mkpath(root + QStringLiteral("/attachments"));
        QDir().mkpath(dir.filePath(QStringLiteral("dest")));
        openLive();
        // Local time 09:05:02.041 on 7 March 2026, which gives backups the name part
        // 2026-03-07_09-05-02_041. The milliseconds are padded to three digits, which 41 puts to
        // the test.
        clock.setMs(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2, 41)).toMSecsSinceEpoch());
    }
    // The database is null when SetUp stops at its first check.
    void TearDown() override
    {
        if (db) {
            db->close();
        }
    }

    // Waits until the database is ready, so a test never starts on a half-opened one. The round
    // trip calls this again after the import has closed the old database, to open the imported
    // file.
    void openLive()
    {
        db = std::make_unique<AppDatabase>(root + QStringLiteral("/data.sqlite"));
        await(db->ready());
    }

    // Builds a new service on the current database for each call. Used as await(service().…), the
    // temporary lives until the await has returned, because both stand in one full expression.
    AppDataBackupService service(AppDataBackupOptions options = {})
    {
        return AppDataBackupService(*db, AppStorageLayout(root), AppStorageManager(), clock, std::move(options));
    }

    // The label ends up in the content, for example in attachments/ab/a-old_notes.txt, so a test
    // can tell which filling it sees. The clock stands still, so a second call in one test would
    // meet the name of the first archive and be refused, unless the clock is moved.
    QString backupOf(const QString& label)
    {
        testing::fillLibrary(*db, root, label);
        return await(service().createBackupInDirectory(dir.filePath(QStringLiteral("dest")))).archivePath;
    }

    // Turns the outcome into one string, so a single comparison covers both ways: the message of
    // the refusal, or "imported". Exceptions of unrelated types are not caught and fail the test.
    QString importError(const QString& archive, AppDataBackupOptions options = {})
    {
        try {
            await(service(std::move(options)).importBackupArchive(archive));
        } catch (const AppStorageException& error) {
            return error.message();
        }
        return QStringLiteral("imported");
    }

    QTemporaryDir dir;
    QString parent;
    QString root;
    testing::ManualClock clock;
    // Declared last and so destroyed first, while the clock and the temporary folder it works with
    // still exist.
    std::unique_ptr<AppDatabase> db;
};

TEST_F(AppDataBackupServiceTest, RoundTripRestoresTheBackedUpLibraryAndWritesTheMarker)
{
    const QString archive = [&] {
        testing::fillLibrary(*db, root, QStringLiteral("kept"));
        QDir().mkpath(root + QStringLiteral("/attachments/data.sqlite-dir"));
        // 3145728 bytes of content. The database and the other files come on top, so the total of
        // the archiving stage has to be larger than this number, which the check on the reports
        // uses.
        testing::writeTestFile(root + QStringLiteral("/attachments/big.bin"), QByteArray(3 * 1024 * 1024, 'z'));
        std::vector<std::pair<qint64, qint64>> reports;
        AppDataBackupOptions options;
        options.progress = [&](qint64 done, qint64 total) { reports.emplace_back(done, total); };
        // The spaces around the destination must be trimmed; otherwise the folder would not be
        // found.
        const AppDataBackupResult result =
            await(service(options).createBackupInDirectory(QStringLiteral("  ") + dir.filePath("dest") + "  "));
        EXPECT_EQ(result.fileName, QStringLiteral("corvane_backup_2026-03-07_09-05-02_041.zip"));
        // Archiving counts the content bytes, then copying counts the archive's.
        EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const auto& report) {
            return report.first > 3 * 1024 * 1024 && report.first == report.second;
        }));
        // The last report has to be a finished one, so a progress display does not stop short of
        // its end.
        EXPECT_TRUE(!reports.empty() && reports.back().first == reports.back().second);
        return result.archivePath;
    }();
    // The pattern is anchored at the end, so it would also catch a second copy of the database in
    // another folder; just the one under Corvane/ may be there.
    EXPECT_EQ(archiveNames(archive).filter(QRegularExpression(QStringLiteral("data\\.sqlite$"))),
              (QStringList{"Corvane/data.sqlite"}));
    // archiveNames keeps the stored order, so this fixes the database as the last entry of the
    // archive.
    EXPECT_EQ(archiveNames(archive).last(), QStringLiteral("Corvane/data.sqlite"));
    // Taken before the changes below, because these two values are what the import is measured
    // against.
    const QStringList backedUpRows = testing::contentRowsOf(root + QStringLiteral("/data.sqlite"));
    const QMap<QString, QString> backedUpAttachments = testing::treeOf(root + QStringLiteral("/attachments"));
    ASSERT_FALSE(backedUpRows.isEmpty());

    // Changes after the backup: all of them must go.
    testing::fillLibrary(*db, root, QStringLiteral("later"));
    // This attachment is in the backup as well, so removing the added files is not enough: the
    // import has to bring back the old content of a file that still exists.
    testing::writeTestFile(root + QStringLiteral("/attachments/ab/a-kept_notes.txt"), "edited");

    std::vector<std::pair<qint64, qint64>> importReports;
    AppDataBackupOptions options;
    options.progress = [&](qint64 done, qint64 total) { importReports.emplace_back(done, total); };
    const AppDataImportResult result = await(service(options).importBackupArchive(archive));
    EXPECT_EQ(result.fileName, QStringLiteral("corvane_backup_2026-03-07_09-05-02_041.zip"));
    // The import closes the live database itself, so the object cannot be used any more and
    // openLive has to make a new one.
    EXPECT_TRUE(db->isClosed());
    ASSERT_FALSE(importReports.empty());
    EXPECT_EQ(importReports.back().first, importReports.back().second);

    const QString database = root + QStringLiteral("/data.sqlite");
    EXPECT_EQ(testing::contentRowsOf(database), backedUpRows);
    EXPECT_EQ(testing::treeOf(root + QStringLiteral("/attachments")), backedUpAttachments);
    // The log is replaced too: the import brings back the whole app folder, not just the database
    // and the attachments.
    EXPECT_EQ(testing::readTestFile(root + QStringLiteral("/logs/corvane.log")), QByteArray("log of kept\n"));
    // Equal content rows do not cover the sync state, so these two tables are checked on their own
    // and have to be empty after an import.
    EXPECT_EQ(testing::countRows(database, QStringLiteral("pending_mutations")), 0);
    EXPECT_EQ(testing::countRows(database, QStringLiteral("library_sync_binding")), 0);
    // Hidden entries are listed as well, so a work folder with a leading dot would show up here.
    EXPECT_EQ(QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Corvane"});

    const std::optional<RestoreResetMarker> marker = LocalRestoreResetMarkerStore(root).read();
    ASSERT_TRUE(marker.has_value());
    EXPECT_TRUE(marker->restoreResetRequired);
    EXPECT_EQ(marker->phase, QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED"));
    EXPECT_EQ(marker->clientRestoreId.size(), 36);
    // A vector of pairs and not a map, so the order of the counts is part of the comparison.
    const std::vector<std::pair<QString, qint64>> counts = {
        {"projects", 1}, {"conversations", 1}, {"dialogs", 2}, {"snippets", 1}};
    EXPECT_EQ(marker->expectedCounts, counts);
    // The hash runs over the bytes of the ZIP file itself, not over its contents; the archive must
    // therefore still be there, unchanged, after the import.
    EXPECT_EQ(marker->backupFingerprint,
              QStringLiteral("sha256:")
                  + QCryptographicHash::hash(testing::readTestFile(archive), QCryptographicHash::Sha256).toHex());
    // Comes from the modification time of the archive file, in UTC, and not from its name or the
    // test clock, which stands at 2026-03-07.
    EXPECT_EQ(marker->backupCreatedAt,
              QFileInfo(archive).lastModified().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));

    // The imported library opens as the live one.
    openLive();
    EXPECT_EQ(testing::contentRowsOf(database), backedUpRows);
}

TEST_F(AppDataBackupServiceTest, ArchiveOfAnOlderSchemaIsUpgradedAndImported)
{
    // An older library: no sync_state table yet, and a trigger opening drops.
    QTemporaryDir oldDir;
    // The folder is not called Corvane: the import accepts another name for the one top folder and
    // puts its contents under the live root.
    const QString oldRoot = oldDir.filePath(QStringLiteral("Old Library"));
    {
        AppDatabase old(oldRoot + QStringLiteral("/data.sqlite"));
        await(old.ready());
        testing::fillLibrary(old, oldRoot, QStringLiteral("old"));
        // Moves what is still in the WAL into data.sqlite, since that one file is all that goes
        // into the archive.
        await(old.checkpoint());
        old.close();
    }
    sqlite3* raw = nullptr;
    sqlite3_open((oldRoot + QStringLiteral("/data.sqlite")).toUtf8().constData(), &raw);
    // Winding user_version back to 12 makes the file count as older, so the dropped table has to
    // come back through the upgrade. If the trigger were still there when a dialog is inserted, it
    // would overwrite the conversation titles and the row comparison would show it. Leaving WAL
    // mode at the end keeps the database in a single file.
    ASSERT_EQ(sqlite3_exec(raw,
                           "DROP TABLE sync_state; PRAGMA user_version = 12;"
                           "CREATE TABLE IF NOT EXISTS dialog_fts_pending (dialog_id TEXT NOT NULL PRIMARY KEY);"
                           "CREATE TRIGGER dialogs_sync_conversation_status_after_insert AFTER INSERT ON dialogs "
                           "BEGIN UPDATE conversations SET title = 'changed by trigger'; END;"
                           "PRAGMA journal_mode = DELETE;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    // Read after the edits above, so the comparison is with the older file as it goes into the
    // archive.
    const QStringList oldRows = testing::contentRowsOf(oldRoot + QStringLiteral("/data.sqlite"));
    const QString archive = dir.filePath(QStringLiteral("old.zip"));
    {
        testing::ZipTestArchive zip(archive);
        zip.folder(QStringLiteral("Old Library/"));
        zip.file(QStringLiteral("Old Library/attachments/ab/a-old_notes.txt"), "old");
        zip.file(QStringLiteral("Old Library/data.sqlite"), testing::readTestFile(oldRoot + "/data.sqlite"));
        zip.close();
    }

    EXPECT_EQ(importError(archive), QStringLiteral("imported"));
    const QString database = root + QStringLiteral("/data.sqlite");
    EXPECT_EQ(testing::contentRowsOf(database), oldRows);
    EXPECT_EQ(testing::countRows(database, QStringLiteral("sync_state")), 0);  // created by the upgrade
    EXPECT_EQ(testing::countRows(database, QStringLiteral("sqlite_master WHERE type = 'trigger'")), 0);
    // The archive holds no such folder, so the import has to make it.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/thumbnails")).isDir());
    EXPECT_EQ(testing::readTestFile(root + QStringLiteral("/attachments/ab/a-old_notes.txt")), QByteArray("old"));
}

// A valid library file of the current schema, as bytes.
QByteArray libraryFileBytes(const QString& folder)
{
    // The file stays in the folder under this name. alteredLibraryBytes copies it from there, so
    // this function has to run first, with the same folder.
    const QString path = folder + QStringLiteral("/library.sqlite");
    AppDatabase db(path);
    await(db.ready());
    await(db.checkpoint());
    db.close();
    sqlite3* raw = nullptr;
    sqlite3_open(path.toUtf8().constData(), &raw);
    // The journal mode is stored in the database file. Switching away from WAL here means the
    // bytes read next are complete without side files.
    sqlite3_exec(raw, "PRAGMA journal_mode = DELETE;", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    return testing::readTestFile(path);
}

// Builds an unrelated database from nothing but the given SQL. Removing the old file first
// matters, because a table left from an earlier case would make CREATE TABLE fail or end up in
// this one.
QByteArray sqliteFileBytes(const QString& folder, const char* sql)
{
    const QString path = folder + QStringLiteral("/other.sqlite");
    QFile::remove(path);
    sqlite3* raw = nullptr;
    sqlite3_open(path.toUtf8().constData(), &raw);
    sqlite3_exec(raw, sql, nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    return testing::readTestFile(path);
}

// A library file changed with plain SQLite (no defensive mode, so the
// schema itself can be rewritten), then left without a WAL.
QByteArray alteredLibraryBytes(const QString& folder, const char* sql)
{
    const QString path = folder + QStringLiteral("/altered.sqlite");
    // QFile::copy does not overwrite an existing file, so without this the changes of the previous
    // case would stay in place.
    QFile::remove(path);
    QFile::copy(folder + QStringLiteral("/library.sqlite"), path);
    sqlite3* raw = nullptr;
    sqlite3_open(path.toUtf8().constData(), &raw);
    char* error = nullptr;
    // A statement that fails would leave a library that is not altered as the case intends, and
    // the import would then answer something else. Reporting the SQL here shows where that began.
    if (sqlite3_exec(raw, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << (error ? error : "") << " in " << sql;
    }
    sqlite3_free(error);
    sqlite3_exec(raw, "PRAGMA journal_mode = DELETE;", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    return testing::readTestFile(path);
}

// Writes the bytes to a file of its own and opens it read-only, so the probe changes nothing. Just
// the first column of the first row is returned: "ok" for a clean check, otherwise the first
// problem found. Without a row the string stays null.
QString firstPragmaValue(const QByteArray& file, const QString& scratch, const char* pragma)
{
    const QString path = scratch + QStringLiteral("/probe.sqlite");
    QFile::remove(path);
    testing::writeTestFile(path, file);
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw, pragma, -1, &statement, nullptr);
    QString value;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(raw);
    return value;
}

// One row of the corpus. write receives the target path, the bytes of a valid library and a
// scratch folder, and message is the complete text expected from the import; name just labels a
// failure.
struct CraftedArchive {
    const char* name;
    std::function<void(const QString& path, const QByteArray& library, const QString& scratch)> write;
    QString message;
};

// Closes the archive after filling it, so the file is finished before the import reads it.
void zipOf(const QString& path, const std::function<void(testing::ZipTestArchive&)>& fill)
{
    testing::ZipTestArchive zip(path);
    fill(zip);
    zip.close();
}

// The object's name in the text shows that the import stopped at the intended object and not at
// another one.
QString foreignObject(const QString& name)
{
    return QStringLiteral("The selected backup ZIP contains a data.sqlite file with tables or indexes that Corvane "
                          "does not create (%1), so it cannot be imported safely.")
        .arg(name);
}

// An index whose definition now names another column than its keys hold:
// the quick check passes it, the full one does not.
QByteArray corruptIndex(const QString& scratch)
{
    // The index was built with last_activity_at, so its keys hold 3 and 9. The rewritten
    // definition claims updated_at, where the rows hold 2 and 5. The two columns must differ in
    // the rows, or the old keys would still match the new definition.
    const QByteArray bytes = alteredLibraryBytes(
        scratch,
        "INSERT INTO projects (id, name, normalized_name, created_at, updated_at) VALUES ('p', 'P', 'p', 1, 1);"
        "INSERT INTO conversations (id, project_id, created_at, updated_at, last_activity_at) "
        "VALUES ('c1', 'p', 1, 2, 3), ('c2', 'p', 1, 5, 9);"
        "PRAGMA writable_schema = ON;"
        "UPDATE sqlite_master SET sql = replace(sql, 'last_activity_at', 'updated_at') "
        "WHERE name = 'conversations_project_id_last_activity_idx';"
        "PRAGMA writable_schema = OFF;");
    // Makes sure the file is broken in just the way the case needs: if the quick check noticed it
    // too, the case would not show that the import runs the full one.
    EXPECT_EQ(firstPragmaValue(bytes, scratch, "PRAGMA quick_check;"), QStringLiteral("ok"));
    EXPECT_NE(firstPragmaValue(bytes, scratch, "PRAGMA integrity_check;"), QStringLiteral("ok"));
    return bytes;
}

TEST_F(AppDataBackupServiceTest, CraftedArchivesAreRefusedAndLeaveTheLibraryUntouched)
{
    testing::fillLibrary(*db, root, QStringLiteral("live"));
    // The tree recorded further down includes the database files, so what is pending in the WAL is
    // moved into the main file first.
    await(db->checkpoint());
    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    QDir().mkpath(scratch);
    const QByteArray library = libraryFileBytes(scratch);
    const QString invalid = QStringLiteral("The selected backup ZIP has an invalid file layout.");
    // Puts a valid library in first and then one extra entry, so the refusal is due to that entry.
    // The filling function is captured by copy because the corpus runs it long after this call has
    // returned.
    const auto withLibrary = [](std::function<void(testing::ZipTestArchive&)> more) {
        return [more](const QString& path, const QByteArray& library, const QString&) {
            zipOf(path, [&](testing::ZipTestArchive& zip) {
                zip.file(QStringLiteral("R/data.sqlite"), library);
                more(zip);
            });
        };
    };
    // The bytes are made when the case is written, not when the corpus is built, so cases can
    // share the same scratch file names without overwriting each other's input.
    const auto databaseOnly = [](std::function<QByteArray(const QString& scratch)> bytes) {
        return [bytes](const QString& path, const QByteArray&, const QString& scratch) {
            zipOf(path, [&](testing::ZipTestArchive& zip) { zip.file(QStringLiteral("R/data.sqlite"), bytes(scratch)); });
        };
    };
    // The exact message also shows which check answers. The cases run one after another against
    // the same live library, so a refusal that changed it would make the later ones fail as well.
    const std::vector<CraftedArchive> corpus = {
        {"empty",
         [](const QString& path, const QByteArray&, const QString&) {
             // Four signature bytes and 18 zero bytes make 22, the size of a ZIP end record
             // without a comment: a well-formed archive with no entries.
             testing::writeTestFile(path, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
         },
         QStringLiteral("The selected backup ZIP is empty.")},
        {"zip-slip", withLibrary([](auto& zip) { zip.file(QStringLiteral("R/../../evil.txt"), "x"); }), invalid},
        {"climbing", withLibrary([](auto& zip) { zip.file(QStringLiteral("../evil.txt"), "x"); }), invalid},
        {"absolute", withLibrary([](auto& zip) { zip.file(QStringLiteral("/tmp/evil.txt"), "x"); }), invalid},
        {"drive", withLibrary([](auto& zip) { zip.file(QStringLiteral("C:/evil.txt"), "x"); }), invalid},
        {"backslash", withLibrary([](auto& zip) { zip.file(QStringLiteral("..\\evil.txt"), "x"); }), invalid},
        {"duplicate", withLibrary([](auto& zip) { zip.file(QStringLiteral("R\\data.sqlite"), "x"); }), invalid},
        {"symlink", withLibrary([](auto& zip) { zip.symlink(QStringLiteral("R/link"), "/etc/passwd"); }),
         QStringLiteral("The selected backup ZIP contains unsupported symbolic links.")},
        {"two top-level folders", withLibrary([](auto& zip) { zip.file(QStringLiteral("S/readme.txt"), "x"); }),
         QStringLiteral("The selected backup ZIP must contain one Corvane app directory.")},
        {"only R/",
         [](const QString& path, const QByteArray&, const QString&) {
             // The one top folder is there, so the check on folders passes and the missing
             // database is what gets reported.
             zipOf(path, [](auto& zip) { zip.folder(QStringLiteral("R/")); });
         },
         QStringLiteral("The selected backup ZIP is missing data.sqlite.")},
        {"no database",
         [](const QString& path, const QByteArray&, const QString&) {
             zipOf(path, [](auto& zip) { zip.file(QStringLiteral("R/attachments/a.txt"), "x"); });
         },
         QStringLiteral("The selected backup ZIP is missing data.sqlite.")},
        {"live WAL files", withLibrary([](auto& zip) { zip.file(QStringLiteral("R/data.sqlite-shm"), "x"); }),
         QStringLiteral("The selected backup ZIP contains live SQLite WAL files and cannot be imported safely.")},
        {"0-byte database", databaseOnly([](const QString&) { return QByteArray(); }),
         QStringLiteral("The selected backup ZIP contains an empty data.sqlite file.")},
        {"random bytes", databaseOnly([](const QString&) { return QByteArray(8192, '\x5a'); }),
         QStringLiteral("The selected backup ZIP contains a data.sqlite file that cannot be validated: "
                        "file is not a database")},
        {"without the three tables",
         databaseOnly([](const QString& scratch) { return sqliteFileBytes(scratch, "CREATE TABLE notes (a);"); }),
         QStringLiteral("The selected backup ZIP does not look like a Corvane backup.")},
        {"own triggers and views",
         databaseOnly([](const QString& scratch) {
             // The tables have just an id column, less than those of the impostor case below, yet
             // the answer is about triggers and views. That check therefore comes before the one
             // on the shape of the tables.
             return sqliteFileBytes(scratch,
                                    "CREATE TABLE projects (id); CREATE TABLE conversations (id); "
                                    "CREATE TABLE dialogs (id); CREATE VIEW v AS SELECT * FROM projects; "
                                    "CREATE TRIGGER t AFTER INSERT ON projects BEGIN DELETE FROM dialogs; END;");
         }),
         QStringLiteral("The selected backup ZIP contains a data.sqlite file with triggers or views that Corvane "
                        "does not create, so it cannot be imported safely.")},
        {"text file named .zip",
         [](const QString& path, const QByteArray&, const QString&) { testing::writeTestFile(path, "not a zip\n"); },
         QStringLiteral("The selected file is not a valid Corvane backup ZIP: Not a zip archive")},
        {"bomb", withLibrary([](auto& zip) { zip.file(QStringLiteral("R/zeros.bin"), QByteArray(8 << 20, '\0')); }),
         QStringLiteral("The selected backup ZIP needs 9 MB of free disk space to import; only 2 MB are free.")},
        {"index keys rewritten", databaseOnly([](const QString& scratch) { return corruptIndex(scratch); }),
         QStringLiteral("The selected backup ZIP contains a data.sqlite file that failed SQLite integrity checks.")},
        {"virtual table of an unknown module",
         databaseOnly([](const QString& scratch) {
             // SQLite would refuse a CREATE VIRTUAL TABLE for a module it does not have, so the
             // row is written straight into the schema. Its rootpage is 0 because a virtual table
             // has no pages of its own.
             return alteredLibraryBytes(scratch,
                                        "PRAGMA writable_schema = ON; INSERT INTO sqlite_master (type, name, tbl_name, "
                                        "rootpage, sql) VALUES ('table', 'remote', 'remote', 0, "
                                        "'CREATE VIRTUAL TABLE remote USING nowhere(a)'); PRAGMA writable_schema = OFF;");
         }),
         foreignObject(QStringLiteral("remote"))},
        {"extra full-text table",
         databaseOnly([](const QString& scratch) {
             // Here the module is a real one and the table works; its name alone makes it foreign.
             return alteredLibraryBytes(scratch, "CREATE VIRTUAL TABLE notes_fts USING fts5(body);");
         }),
         foreignObject(QStringLiteral("notes_fts"))},
        {"known full-text table of another module",
         databaseOnly([](const QString& scratch) {
             // The reverse case: the name is one the app uses, but the module is not. Comparing
             // names would let it through, so the definition has to be looked at.
             return alteredLibraryBytes(scratch, "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = "
                                                 "'CREATE VIRTUAL TABLE snippet_fts USING nowhere(body)' "
                                                 "WHERE name = 'snippet_fts'; PRAGMA writable_schema = OFF;");
         }),
         foreignObject(QStringLiteral("snippet_fts"))},
        {"extra expression index",
         databaseOnly([](const QString& scratch) {
             // The index sits on one of the app's own tables, so checking the tables is not
             // enough.
             return alteredLibraryBytes(scratch, "CREATE INDEX dialogs_lower_idx ON dialogs (lower(draft_text));");
         }),
         foreignObject(QStringLiteral("dialogs_lower_idx"))},
        {"impostor with the three table names",
         databaseOnly([](const QString& scratch) {
             return sqliteFileBytes(scratch, "CREATE TABLE projects (id TEXT, name TEXT); "
                                             "CREATE TABLE conversations (id TEXT, title TEXT); "
                                             "CREATE TABLE dialogs (id TEXT, conversation_id TEXT);");
         }),
         QStringLiteral("The selected backup ZIP does not look like a Corvane backup.")},
        {"duplicate through an implied folder",
         withLibrary([](auto& zip) {
             // No two entries share a name, but this one implies that ab is a folder and the next
             // one makes ab a file, so they cannot both be extracted.
             zip.file(QStringLiteral("R/attachments/ab/x.txt"), "x");
             zip.file(QStringLiteral("R/attachments/ab"), "y");
         }),
         invalid},
        {"hot rollback journal", withLibrary([](auto& zip) { zip.file(QStringLiteral("R/data.sqlite-journal"), "j"); }),
         QStringLiteral("The selected backup ZIP contains a data.sqlite file that cannot be validated: it comes with "
                        "the rollback journal of an unfinished write (data.sqlite-journal).")},
        {"dot as the one top folder",
         [](const QString& path, const QByteArray& library, const QString&) {
             // The library inside is valid and there is a single top folder; the name "." alone is
             // the reason for the refusal.
             zipOf(path, [&](testing::ZipTestArchive& zip) {
                 zip.folder(QStringLiteral("./"));
                 zip.file(QStringLiteral("./data.sqlite"), library);
             });
         },
         invalid},
    };

    // Leaves 2097152 bytes, shown as 2 MB. The 8388608 zero bytes of the bomb do not fit, though
    // they pack into a small archive. The limit holds for all cases, so those that are to fail at
    // a later check must stay below it.
    AppDataBackupOptions tightDisk;
    tightDisk.availableBytes = [](const QString&) -> std::optional<qint64> { return 2 << 20; };
    const QMap<QString, QString> before = testing::treeOf(dir.filePath(QStringLiteral("support")));
    for (const CraftedArchive& crafted : corpus) {
        const QString path = dir.filePath(QStringLiteral("crafted.zip"));
        // All cases use the same path, so the archive of the previous one has to go first.
        QFile::remove(path);
        crafted.write(path, library, scratch);
        EXPECT_EQ(importError(path, tightDisk), crafted.message) << crafted.name;
        // A refusal has to come before the live database is closed; the next case also needs it
        // open.
        EXPECT_FALSE(db->isClosed()) << crafted.name;
        EXPECT_EQ(testing::treeOf(dir.filePath(QStringLiteral("support"))), before) << crafted.name;
    }
    // The comparison above covers the support folder. This looks one level higher, where an entry
    // name that climbs out could have ended up.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("evil.txt"))));
}

TEST_F(AppDataBackupServiceTest, ControlFilesOfAnotherMachineDoNotComeAlong)
{
    // The control files are put into the live library before the backup, so they reach the archive
    // the way a real one would carry them.
    const QString archive = [&] {
        testing::writeTestFile(root + QStringLiteral("/.corvane_start_as_new_install"), "");
        testing::writeTestFile(root + QStringLiteral("/.corvane_legacy_import/library/data.sqlite"), "x");
        testing::writeTestFile(root + QStringLiteral("/app_storage_selection.json"), R"({"selectedRootPath":"/"})");
        return backupOf(QStringLiteral("x"));
    }();
    // Shows that the backup does include the file. Its absence after the import is therefore the
    // import's doing.
    EXPECT_TRUE(archiveNames(archive).contains(QStringLiteral("Corvane/.corvane_start_as_new_install")));
    await(service().importBackupArchive(archive));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/.corvane_start_as_new_install")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/.corvane_legacy_import")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/app_storage_selection.json")));
    // An ordinary attachment still arrives, so the import drops the control files and not simply
    // everything.
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/attachments/ab/a-x_notes.txt")));
}

TEST_F(AppDataBackupServiceTest, FailureWhileSwappingPutsTheLibraryBackAndClearsTheMarker)
{
    const QString archive = backupOf(QStringLiteral("old"));
    await(db->checkpoint());
    // The WAL and its shared-memory file are left out because closing the database during the
    // import may change or remove them without any loss of content.
    const QMap<QString, QString> before = testing::treeOf(root, {"data.sqlite-wal", "data.sqlite-shm"});
    AppDataBackupOptions options;
    // The observer throws at the point where the live directory has been moved away and the
    // imported one is not yet in its place, so going back means moving the old one in again.
    options.importStepObserver = [](BackupImportStep step) {
        if (step == BackupImportStep::liveDirectoryMoved) {
            throw FileSystemException(QStringLiteral("Cannot rename: disk went away"), QString());
        }
    };
    try {
        await(service(options).importBackupArchive(archive));
        FAIL() << "the import went through";
    } catch (const AppDataImportException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Cannot rename: disk went away"));
        // The old files are back, but the database object was closed on the way. The caller learns
        // from this flag that it has to open the library again.
        EXPECT_TRUE(error.currentDatabaseWasClosed());
    }
    EXPECT_EQ(testing::treeOf(root, {"data.sqlite-wal", "data.sqlite-shm"}), before);
    // The old library is in place again, so no marker may be left to ask for a reset.
    EXPECT_FALSE(LocalRestoreResetMarkerStore(root).read().has_value());
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Corvane"});
}

TEST_F(AppDataBackupServiceTest, FailureAfterTheSwapKeepsTheImportedLibraryAndItsMarker)
{
    const QString archive = backupOf(QStringLiteral("imported"));
    testing::fillLibrary(*db, root, QStringLiteral("replaced"));
    AppDataBackupOptions options;
    // One step later than in the test before: the imported directory is already in place, and from
    // here on the import does not go back. The error is a plain std::runtime_error, yet it has to
    // reach the caller as an AppDataImportException with the same text.
    options.importStepObserver = [](BackupImportStep step) {
        if (step == BackupImportStep::importedDirectoryMoved) {
            throw std::runtime_error("late failure");
        }
    };
    try {
        await(service(options).importBackupArchive(archive));
        FAIL() << "the import went through";
    } catch (const AppDataImportException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("late failure"));
    }
    // The marker stays at its early phase and has not reached
    // LOCAL_REPLACED_BACKEND_RESET_REQUIRED, which a completed import writes.
    EXPECT_EQ(LocalRestoreResetMarkerStore(root).read()->phase, QStringLiteral("IMPORT_STARTED"));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/attachments/ab/a-replaced_notes.txt")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/attachments/ab/a-imported_notes.txt")));
    // The replaced library must not be left beside the new one, even though the import ended with
    // an error.
    EXPECT_EQ(QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Corvane"});
}

TEST_F(AppDataBackupServiceTest, BackupRefusals)
{
    // Like importError, but for backups: the message of the refusal, or "written".
    const auto backupError = [&](const QString& destination) {
        try {
            await(service().createBackupInDirectory(destination));
        } catch (const AppStorageException& error) {
            return error.message();
        }
        return QStringLiteral("written");
    };
    EXPECT_EQ(backupError(QStringLiteral("   ")), QStringLiteral("Choose a destination folder for the backup archive."));
    EXPECT_EQ(backupError(dir.filePath(QStringLiteral("missing"))),
              QStringLiteral("The selected backup destination is no longer available."));
    // This backup has to succeed, because its file is what the next attempt runs into.
    EXPECT_EQ(backupError(dir.filePath(QStringLiteral("dest"))), QStringLiteral("written"));
    // The clock has not moved: the same name again.
    EXPECT_EQ(backupError(dir.filePath(QStringLiteral("dest"))),
              QStringLiteral("A backup archive named corvane_backup_2026-03-07_09-05-02_041.zip already exists in the "
                             "selected folder."));
    // Hidden files are listed too, so the refused attempt may leave neither a second archive nor a
    // partly written one.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("dest"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{"corvane_backup_2026-03-07_09-05-02_041.zip"});
}

// Uses lstat, so a symbolic link would be judged by itself and not by its target. The mask keeps
// the permission bits together with setuid, setgid and sticky. A path that cannot be read gives 0,
// which matches none of the expected modes.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(AppDataBackupServiceTest, BackupLeavesTheChosenFolderAloneAndImportMakesEverythingPrivate)
{
    const QString destination = dir.filePath(QStringLiteral("dest"));
    // Set explicitly, so the starting mode does not depend on the umask of the test run.
    ASSERT_EQ(::chmod(QFile::encodeName(destination).constData(), 0755), 0);
    const QString archive = backupOf(QStringLiteral("modes"));
    EXPECT_EQ(modeOf(destination), 0755u);
    EXPECT_EQ(modeOf(archive), 0600u);

    await(service().importBackupArchive(archive));
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(LocalRestoreResetMarkerStore(root).markerFilePath()), 0600u);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Collects what the loop visits, so the checks after it can show that it reached nested files
    // and folders; a loop over nothing would pass unnoticed.
    QStringList seen;
    while (it.hasNext()) {
        const QString path = it.next();
        seen << QDir(root).relativeFilePath(path);
        // Folders need the execute bit to be entered, hence 0700 for them and 0600 for files; the
        // group and others get nothing in either case.
        EXPECT_EQ(modeOf(path), it.fileInfo().isDir() ? 0700u : 0600u) << path.toStdString();
    }
    EXPECT_TRUE(seen.contains(QStringLiteral("logs/corvane.log")));
    EXPECT_TRUE(seen.contains(QStringLiteral("attachments/ab")));
}

// A backup killed midway leaves its work folder (the whole-database
// snapshot) in the temporary folder; the next backup removes it, and leaves
// a running backup's folder alone.
TEST_F(AppDataBackupServiceTest, TheNextBackupRemovesTheWorkFolderOfAKilledOne)
{
    const QString killed = QDir::tempPath() + QStringLiteral("/corvane_backup_K1lled");
    const QString running = QDir::tempPath() + QStringLiteral("/corvane_backup_Runn1n");
    // The names are fixed and lie in the shared temporary folder, so leftovers of an earlier run
    // are cleared first.
    QDir(killed).removeRecursively();
    QDir(running).removeRecursively();
    testing::writeTestFile(killed + QStringLiteral("/data.sqlite"), "the whole library");
    // A child that exits at once provides a process id that really belonged to a process which has
    // ended. _exit keeps the child from running the exit handlers it inherited from the test
    // program.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) {
        ::_exit(0);
    }
    // Until it is waited for, an ended child still occupies its process id and would look alive to
    // a check of the lock's owner.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // The lock the killed backup held, naming its process.
    testing::writeTestFile(killed + QStringLiteral("/.corvane_backup.lock"),
                           QByteArray::number(gone) + "\ncorvane\n\n");
    testing::writeTestFile(running + QStringLiteral("/data.sqlite"), "in use");
    // Held by the test process itself, which is alive. That is what sets this folder apart from
    // the other one, whose lock names an ended process.
    QLockFile held(running + QStringLiteral("/.corvane_backup.lock"));
    ASSERT_TRUE(held.tryLock(0));

    backupOf(QStringLiteral("after"));
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(running + QStringLiteral("/data.sqlite")));
    // The lock is released before its folder is removed. This folder lies outside the fixture's
    // temporary directory, so nothing else would clean it up.
    held.unlock();
    QDir(running).removeRecursively();
}

TEST_F(AppDataBackupServiceTest, SecondSafetyBackupHoldsTheFirstAndRootNameIgnoresATrailingSeparator)
{
    // The part after the last slash of ".../Corvane/" is empty, so taking it as it stands would
    // leave the archive without a name for its top folder.
    AppDataSafetyBackupService safety(*db, AppStorageLayout(root + QStringLiteral("/")), root, clock);
    const QString first = await(safety.createSafetyBackup()).archivePath;
    EXPECT_EQ(QFileInfo(first).path(), root + QStringLiteral("/Corvane Safety Backups"));
    // One millisecond is enough for a different name when names are built from the clock down to
    // the millisecond.
    clock.advanceMs(1);
    const QString second = await(safety.createSafetyBackup()).archivePath;
    // Safety backups are kept inside the library folder, so the second one takes in the archive of
    // the first. The entry's prefix also shows that the top folder is still called Corvane.
    EXPECT_TRUE(archiveNames(second).contains(QStringLiteral("Corvane/Corvane Safety Backups/")
                                              + QFileInfo(first).fileName()));
}

}  // namespace
}  // namespace corvane

// The set-up step that turns a legacy encrypted library file into plain
// SQLite, with fixtures encrypted by the sqlcipher command-line tool.
#include "infrastructure/database/app_database_connection_native.h"
#include "legacy_fixtures.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace corvane {
namespace {

using testing::kTestHexKey;
using testing::plainQuery;
using testing::runSqlcipher;

// Fixture and conversion share one temporary folder, so a test can check both the bytes of the
// database and whatever else was left beside it.
class LegacyConversionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path() const { return dir_.filePath(QStringLiteral("data.sqlite")); }

    static QByteArray contentOf(const QString& file)
    {
        QFile f(file);
        // EXPECT, because gtest's ASSERT macros only work in functions that return void.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    }

    // Everything in the folder, so that leftovers of a conversion show up.
    QStringList folderEntries() const
    {
        // Hidden entries count too, and sorting by name makes two listings comparable.
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The same message is expected whatever the reason for refusal. FAIL() returns from this
    // helper, so the comparisons below run only after a refusal.
    void expectRefusedAndUntouched(const QString& key)
    {
        const QByteArray before = contentOf(path());
        const QStringList entriesBefore = folderEntries();
        try {
            preparePlaintextDatabaseFile(path(), key);
            FAIL() << "the file was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "The local database could not be opened as plaintext or decrypted with the "
                                       "legacy compatibility keys.");
        }
        EXPECT_EQ(contentOf(path()), before);
        EXPECT_EQ(folderEntries(), entriesBefore);
    }

    QTemporaryDir dir_;
};

TEST_F(LegacyConversionTest, ConvertsAnOlderEncryptedFileAndKeepsItsSchemaVersion)
{
    // SQLite keeps user_version in the file header, not in a table, so copying the tables alone
    // would lose the 9.
    runSqlcipher(path(), QStringLiteral("PRAGMA hexkey = '%1'; CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT);"
                                        "INSERT INTO notes VALUES ('n1', 'kept'), ('n2', 'also kept');"
                                        "PRAGMA user_version = 9;")
                                 .arg(kTestHexKey));
    // Starts from owner-only rights, so the check further down can tell whether the converted file
    // became readable by group or others.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    // Makes sure the fixture really is encrypted; a plain file would be left alone and the test
    // would prove nothing.
    ASSERT_FALSE(canOpenPlaintext(path()));

    preparePlaintextDatabaseFile(path(), kTestHexKey);

    EXPECT_TRUE(canOpenPlaintext(path()));
    EXPECT_EQ(plainQuery(path(), "PRAGMA user_version;"), QStringList{"9"});
    EXPECT_EQ(plainQuery(path(), "SELECT id || '=' || body FROM notes ORDER BY id;"),
              (QStringList{"n1=kept", "n2=also kept"}));
    // A single entry means no temporary copy, backup or log stayed behind.
    EXPECT_EQ(folderEntries(), QStringList{"data.sqlite"});
    EXPECT_EQ(QFile::permissions(path()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The next open finds a plain file and leaves it alone.
    const QByteArray converted = contentOf(path());
    preparePlaintextDatabaseFile(path(), kTestHexKey);
    EXPECT_EQ(contentOf(path()), converted);
}

TEST_F(LegacyConversionTest, FoldsALeftoverWriteAheadLogIntoTheConvertedFile)
{
    // A crash leaves the encrypted file with its log beside it: copy both
    // while the writer still holds them open.
    const QString live = dir_.filePath(QStringLiteral("live/data.sqlite"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(live).absolutePath()));
    testing::SqlcipherSession writer(live);
    // With automatic checkpoints off, the row and version 13 stay in the log, so a conversion that
    // read only the main file would miss them.
    writer.run(QStringLiteral("PRAGMA hexkey = '%1'; PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                              "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('in the log');"
                              "PRAGMA user_version = 13;")
                   .arg(kTestHexKey));
    ASSERT_TRUE(QFile::exists(live + "-wal"));
    ASSERT_TRUE(QFile::copy(live, path()));
    // The -shm file is not copied: SQLite can rebuild that index from the log.
    ASSERT_TRUE(QFile::copy(live + "-wal", path() + "-wal"));
    writer.kill();

    preparePlaintextDatabaseFile(path(), kTestHexKey);

    // Checked before plainQuery, which opens the file itself and could remove a leftover log when
    // it closes.
    EXPECT_FALSE(QFile::exists(path() + "-wal"));
    EXPECT_FALSE(QFile::exists(path() + "-shm"));
    EXPECT_EQ(plainQuery(path(), "SELECT body FROM notes;"), QStringList{"in the log"});
    EXPECT_EQ(plainQuery(path(), "PRAGMA user_version;"), QStringList{"13"});
    // The result no longer uses write-ahead logging, so it is complete as a single file.
    EXPECT_EQ(plainQuery(path(), "PRAGMA journal_mode;"), QStringList{"delete"});
}

TEST_F(LegacyConversionTest, RefusesFilesItCannotReadAndLeavesThemAsTheyWere)
{
    struct Case {
        const char* name;
        QString fileKey;  // empty: not a database at all
        QString givenKey;
    };
    // Swapping one hex digit for another keeps the length and format, so this key is refused for
    // being wrong, not malformed. It differs only as long as the test key contains an 'a'.
    const QString otherKey = QString(kTestHexKey).replace(QLatin1Char('a'), QLatin1Char('b'));
    const std::vector<Case> cases = {
        {"another key", otherKey, kTestHexKey},
        {"no key configured", kTestHexKey, QString()},
        {"a key that is not 64 hex digits", kTestHexKey, QStringLiteral("'; DROP TABLE notes; --")},
        {"not a database", QString(), kTestHexKey},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case needs a fresh file; sqlcipher could not open the previous one with a different
        // key.
        QFile::remove(path());
        if (testCase.fileKey.isEmpty()) {
            QFile garbage(path());
            ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
            // Not empty on purpose, since an empty file is accepted and left alone. The QFile
            // closes at the end of this block, so the bytes are on disk before the check reads
            // them.
            garbage.write(QByteArray(4096, 'x'));
        } else {
            runSqlcipher(path(), QStringLiteral("PRAGMA hexkey = '%1'; CREATE TABLE t (a); PRAGMA user_version = 13;")
                                     .arg(testCase.fileKey));
        }
        expectRefusedAndUntouched(testCase.givenKey);
    }
}

TEST_F(LegacyConversionTest, LeavesMissingEmptyAndPlainFilesAlone)
{
    // Opening a missing path with SQLite's default flags would create a file, so the step must
    // leave the path absent.
    preparePlaintextDatabaseFile(path(), kTestHexKey);
    EXPECT_FALSE(QFile::exists(path()));

    QFile empty(path());
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    preparePlaintextDatabaseFile(path(), kTestHexKey);
    EXPECT_EQ(QFileInfo(path()).size(), 0);

    QFile::remove(path());
    // Version 4 must survive as well: this step leaves a plain file byte for byte the same, even
    // when a key is given.
    plainQuery(path(), "CREATE TABLE t (a); PRAGMA user_version = 4;");
    const QByteArray before = contentOf(path());
    preparePlaintextDatabaseFile(path(), kTestHexKey);
    EXPECT_EQ(contentOf(path()), before);
}

}  // namespace
}  // namespace corvane

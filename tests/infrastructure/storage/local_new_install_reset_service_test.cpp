/*
 * These tests check what a reset to a new installation deletes and, just as much, what it spares.
 * A marker file in the support folder requests the reset; the service then clears stored secrets,
 * preferences and library files, including a library elsewhere that the selection file names. Each
 * test builds its folders, writes the marker last and inspects the disk, the preferences and the
 * recorded secret deletions. An in-memory secret store lets the tests tell a missing keyring,
 * which the reset survives, from a failing one, which stops it before the library is touched.
 */
#include "infrastructure/storage/local_new_install_reset_service.h"

#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/preferences/secure_value_store.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

namespace corvane {
namespace {

using testing::await;

// An in-memory secret store that records deletions and can play an
// unavailable keyring or a failing one.
class RecordingSecureStore final : public SecureValueStore {
public:
    enum class Mode { working, unavailable, failing };
    // The reset only deletes.
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString) override { co_return; }
    // Each mode other than working throws its own exception type, because the reset must carry on
    // after one and stop at the other.
    QCoro::Task<> deleteValue(QString key) override
    {
        // The key is recorded before any throw, so the list counts attempts rather than successes.
        // With an unavailable keyring it still reaches two entries, which shows that the reset
        // goes on to the second key after the first one throws.
        deleted.append(key);
        if (mode == Mode::unavailable) {
            throw SecureStorageUnavailableError("The name org.freedesktop.secrets was not provided");
        }
        if (mode == Mode::failing) {
            throw SecureStorageError("Could not delete the entry");
        }
        co_return;
    }
    Mode mode = Mode::working;
    QStringList deleted;
};

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

bool exists(const QString& path)
{
    // QFileInfo::exists() follows links and is false for a dangling one; the second test keeps
    // such a link from passing as deleted.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

class NewInstallResetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        share = base.path() + "/share";
        support = share + "/Corvane";
        QDir().mkpath(support);
        preferences.setString("app.selectedTheme", "dark");
    }

    // Places one of each kind of item that belongs to a library: both database names with their
    // side files, the storage description, the two content folders and a staging folder.
    void placeLibrary(const QString& root)
    {
        for (const char* name : {"data.sqlite", "data.sqlite-wal", "data.sqlite-shm", "corvane.storage.json",
                                 "corvane.sqlite", "corvane.sqlite-wal", "corvane.sqlite-shm",
                                 "attachments/ab/ab_x.png", "thumbnails/t.png", ".corvane_staging_1/x"}) {
            writeFile(root + "/" + name);
        }
    }

    // The bytes are written unparsed, so a test can also supply a selection that names a relative
    // or missing root.
    void selectRoot(const QByteArray& json) { writeFile(support + "/app_storage_selection.json", json); }

    bool runReset()
    {
        // A new service is built for each run, so nothing carries over between resets except the
        // files, the preferences and the secret store.
        LocalNewInstallResetService reset(support, preferences, secure);
        return await(reset.applyPendingResetIfPresent());
    }

    QTemporaryDir base;
    QString share;
    QString support;
    // Its path comes from base, so base has to stay declared above it: members are initialised in
    // declaration order, and destroyed in reverse, so the store goes before its folder is removed.
    PreferencesStore preferences{base.path() + "/config/preferences.json"};
    RecordingSecureStore secure;
};

TEST_F(NewInstallResetTest, WithoutTheMarkerNothingHappens)
{
    placeLibrary(support);
    EXPECT_FALSE(runReset());
    EXPECT_TRUE(exists(support + "/data.sqlite"));
    EXPECT_EQ(preferences.getString("app.selectedTheme"), "dark");
    EXPECT_TRUE(secure.deleted.isEmpty());
}

TEST_F(NewInstallResetTest, DeletesTheLibraryLeftoversAndSettingsButNothingElse)
{
    placeLibrary(support);
    writeFile(support + "/logs/corvane.log");
    writeFile(support + "/.corvane_legacy_import/library/data.sqlite");
    writeFile(support + "/.corvane_legacy_import_backup/data.sqlite");
    writeFile(support + "/Corvane Safety Backups/backup.zip");
    writeFile(support + "/notes-of-the-user.txt");
    // The restore markers and restore folders lie beside the support folder, not in it, so the
    // reset has to clean the parent by name and leave other-app there alone.
    writeFile(share + "/.corvane_restore_reset_marker.json");
    writeFile(share + "/.corvane_restore_reset_marker.json.tmp");
    writeFile(share + "/.corvane_restore_20260101T000000/data.sqlite");
    writeFile(share + "/other-app/data.sqlite");
    // The link's name matches the staging folders that get deleted, but its target is another
    // program's data. Deleting recursively through it would empty other-app.
    ASSERT_TRUE(QFile::link(share + "/other-app", support + "/.corvane_staging_link"));
    // The selected path has spaces around it and ends in "/./", yet names the support folder
    // itself. The default library is thus also the selected one.
    selectRoot(R"({"selectedRootPath": "  )" + support.toUtf8() + R"(/./  "})");
    writeFile(support + "/.corvane_start_as_new_install");

    EXPECT_TRUE(runReset());

    for (const char* gone :
         {"data.sqlite", "data.sqlite-wal", "data.sqlite-shm", "corvane.storage.json", "corvane.sqlite",
          "corvane.sqlite-wal", "corvane.sqlite-shm", "attachments", "thumbnails", ".corvane_staging_1",
          ".corvane_staging_link", "logs", ".corvane_legacy_import", ".corvane_legacy_import_backup",
          "app_storage_selection.json", ".corvane_start_as_new_install"}) {
        EXPECT_FALSE(exists(support + "/" + gone)) << gone;
    }
    EXPECT_FALSE(exists(share + "/.corvane_restore_reset_marker.json"));
    EXPECT_FALSE(exists(share + "/.corvane_restore_reset_marker.json.tmp"));
    EXPECT_FALSE(exists(share + "/.corvane_restore_20260101T000000"));
    EXPECT_TRUE(exists(support + "/Corvane Safety Backups/backup.zip"));
    EXPECT_TRUE(exists(support + "/notes-of-the-user.txt"));
    EXPECT_TRUE(exists(share + "/other-app/data.sqlite")) << "a link is removed as a link";

    EXPECT_FALSE(preferences.contains("app.selectedTheme"));
    // A second store reads the file again, which shows that the removal reached the disk and not
    // just the memory of the first store.
    EXPECT_FALSE(PreferencesStore(preferences.filePath()).contains("app.selectedTheme"));
    // Comparing the full list fixes the keys, their order and that neither is deleted twice.
    EXPECT_EQ(secure.deleted, (QStringList{"auth.refresh_token", "legal_acceptance.local_record"}));
}

TEST_F(NewInstallResetTest, ASelectedLibraryElsewhereIsCleanedWithItsParent)
{
    const QString volume = base.path() + "/volume";
    const QString other = volume + "/Library";
    placeLibrary(other);
    // These items sit in the parent of the selected library, so they go only if the reset sweeps
    // that parent as well; keep.txt shows that the sweep goes by name.
    writeFile(volume + "/.corvane_restore_reset_marker.json");
    writeFile(volume + "/.corvane_restore_x/y");
    writeFile(volume + "/keep.txt");
    selectRoot(R"({"selectedRootPath": ")" + other.toUtf8() + R"("})");
    writeFile(support + "/.corvane_start_as_new_install");

    EXPECT_TRUE(runReset());

    EXPECT_FALSE(exists(other + "/data.sqlite"));
    EXPECT_FALSE(exists(other + "/attachments"));
    EXPECT_FALSE(exists(other + "/.corvane_staging_1"));
    EXPECT_FALSE(exists(volume + "/.corvane_restore_reset_marker.json"));
    EXPECT_FALSE(exists(volume + "/.corvane_restore_x"));
    EXPECT_TRUE(exists(volume + "/keep.txt"));
}

// The selection file is outside input: a root it names is touched only when
// it verifiably holds a library.
TEST_F(NewInstallResetTest, AnUnverifiableSelectedRootIsLeftAlone)
{
    const QString foreign = base.path() + "/home";
    writeFile(foreign + "/attachments/mine.png");
    writeFile(foreign + "/thumbnails/mine.png");
    // The folder looks much like a library but lacks data.sqlite. A file called corvane.sqlite
    // beside the two content folders is not enough for the root to be accepted.
    writeFile(foreign + "/corvane.sqlite");
    // This lies in the parent of the foreign folder and matches the restore pattern, so it would
    // vanish if the root were wrongly accepted.
    writeFile(base.path() + "/.corvane_restore_keep/x");
    writeFile(base.path() + "/rel/data.sqlite");

    // The middle entry is wrapped in QByteArray because a braced list in a range-for needs
    // elements of one type. The three roots are an absolute folder without a library, a relative
    // path and a folder that does not exist.
    for (const QByteArray& selection :
         {R"({"selectedRootPath": ")" + foreign.toUtf8() + R"("})",
          QByteArray(R"({"selectedRootPath": "rel"})"),
          R"({"selectedRootPath": ")" + base.path().toUtf8() + R"(/missing"})"}) {
        selectRoot(selection);
        // The marker is written anew in each round, since the previous reset removed it and the
        // next one would otherwise do nothing.
        writeFile(support + "/.corvane_start_as_new_install");
        EXPECT_TRUE(runReset());
        EXPECT_TRUE(exists(foreign + "/attachments/mine.png")) << selection.toStdString();
        EXPECT_TRUE(exists(foreign + "/thumbnails/mine.png"));
        EXPECT_TRUE(exists(foreign + "/corvane.sqlite"));
        EXPECT_TRUE(exists(base.path() + "/.corvane_restore_keep/x"));
        EXPECT_FALSE(exists(support + "/.corvane_start_as_new_install"));
    }
}

TEST_F(NewInstallResetTest, ReadSelectedRootPath)
{
    const QString file = support + "/app_storage_selection.json";
    // Only a non-blank string inside an object counts, and it is trimmed: " /lib " gives "/lib".
    // Blank text, a number, an array at the top level and malformed JSON all give no path rather
    // than an error.
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {R"({"selectedRootPath": " /lib "})", "/lib"},
        {R"({"selectedRootPath": "   "})", std::nullopt},
        {R"({"selectedRootPath": 5})", std::nullopt},
        {R"(["/lib"])", std::nullopt},
        {"{not json", std::nullopt},
    };
    for (const auto& [content, expected] : cases) {
        QFile::remove(file);
        writeFile(file, content);
        EXPECT_EQ(LocalNewInstallResetService::readSelectedRootPath(file), expected) << content.toStdString();
    }
    EXPECT_EQ(LocalNewInstallResetService::readSelectedRootPath(support + "/none.json"), std::nullopt);
}

TEST_F(NewInstallResetTest, AnUnavailableKeyringMarksTheSessionCleared)
{
    placeLibrary(support);
    writeFile(support + "/.corvane_start_as_new_install");
    secure.mode = RecordingSecureStore::Mode::unavailable;

    EXPECT_TRUE(runReset());

    // The next start reads the file after this store has closed.
    ASSERT_TRUE(preferences.flush());
    // The flag must survive the clearing of the preferences, so it stands in the file while the
    // theme setting is gone. It records that the session ended although the secrets could not be
    // deleted.
    EXPECT_EQ(PreferencesStore(preferences.filePath()).getBool("auth.session_cleared"), true);
    EXPECT_FALSE(preferences.contains("app.selectedTheme"));
    EXPECT_EQ(secure.deleted.size(), 2);
    EXPECT_FALSE(exists(support + "/data.sqlite"));
}

TEST_F(NewInstallResetTest, AKeyringFailureStopsTheResetAndKeepsTheMarker)
{
    placeLibrary(support);
    writeFile(support + "/.corvane_start_as_new_install");
    secure.mode = RecordingSecureStore::Mode::failing;

    EXPECT_THROW(runReset(), SecureStorageError);

    // The marker is kept so that the next start tries again. The database still being there shows
    // that secrets are deleted before library files, so a failure at this point loses no library
    // data.
    EXPECT_TRUE(exists(support + "/.corvane_start_as_new_install"));
    EXPECT_TRUE(exists(support + "/data.sqlite"));
}

}  // namespace
}  // namespace corvane

#include "infrastructure/preferences/preferences_store.h"

#include "support/fake_time.h"
#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>

using namespace corvane;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

mode_t unixMode(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

QByteArray objectWithKeys(int count)
{
    QByteArray text = "{";
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + QByteArray("\"key.") + QByteArray::number(i) + "\": true";
    }
    return text + "}";
}

}  // namespace

TEST(PreferencesStore, AFileOfManyButSaneKeysStillLoads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    writeFile(path, objectWithKeys(1500));
    PreferencesStore store(path);
    EXPECT_EQ(store.getBool(QStringLiteral("key.1499")), true);
    EXPECT_TRUE(QFileInfo::exists(path));
}

// A FIFO's open would wait for a writer, blocking start-up for good.
TEST(PreferencesStore, AFifoInPlaceOfTheFileIsSetAsideAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    corvane::testing::ManualClock clock;
    clock.setMs(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime).toMSecsSinceEpoch());
    PreferencesStore store(path, clock);
    EXPECT_FALSE(store.contains(QStringLiteral("app.selectedTheme")));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("preferences.damaged-20260304-050607.json"))).exists());
    EXPECT_TRUE(store.setBool(QStringLiteral("k"), true));
    EXPECT_TRUE(QFileInfo(path).isFile());
}

TEST(PreferencesStore, KeepsStringsAndBoolsApartAcrossReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/config/preferences.json"));
    {
        PreferencesStore store(path);
        EXPECT_FALSE(store.contains(QStringLiteral("a")));
        EXPECT_TRUE(store.setString(QStringLiteral("app.selectedTheme"), QStringLiteral("true")));
        EXPECT_TRUE(store.setBool(QStringLiteral("workspace.pinSidebarHeader"), false));
        EXPECT_TRUE(store.setString(QStringLiteral("gone"), QStringLiteral("x")));
        EXPECT_TRUE(store.remove(QStringLiteral("gone")));
    }
    PreferencesStore reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("app.selectedTheme")), QStringLiteral("true"));
    EXPECT_EQ(reopened.getBool(QStringLiteral("app.selectedTheme")), std::nullopt);
    EXPECT_EQ(reopened.getBool(QStringLiteral("workspace.pinSidebarHeader")), false);
    EXPECT_EQ(reopened.getString(QStringLiteral("workspace.pinSidebarHeader")), std::nullopt);
    EXPECT_FALSE(reopened.contains(QStringLiteral("gone")));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    EXPECT_TRUE(reopened.clear());
    EXPECT_FALSE(PreferencesStore(path).contains(QStringLiteral("app.selectedTheme")));
}

// A file that cannot be used is moved aside under a dated name, never
// overwritten by the next write.
TEST(PreferencesStore, DamagedFileIsKeptAsideAndDefaultsApply)
{
    const std::vector<std::pair<const char*, QByteArray>> damaged = {
        {"torn", QByteArray("{\"app.selectedTheme\": \"dar")},
        {"empty", QByteArray()},
        {"not an object", QByteArray("[\"app.selectedTheme\"]")},
        {"nested too deep", QByteArray(100000, '[') + QByteArray(100000, ']')},
        // Parsing keeps key order by looking each key up: 100,000 keys took seconds.
        {"100,000 keys", objectWithKeys(100000)},
        {"past the size limit", "{\"view\": \"" + QByteArray(9 * 1024 * 1024, 'x') + "\"}"},
    };
    for (const auto& [name, content] : damaged) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        writeFile(path, content);
        corvane::testing::ManualClock clock;
        clock.setMs(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime).toMSecsSinceEpoch());

        PreferencesStore store(path, clock);
        EXPECT_FALSE(store.contains(QStringLiteral("app.selectedTheme")));
        EXPECT_FALSE(QFileInfo::exists(path));
        const QString keptPath = dir.filePath(QStringLiteral("preferences.damaged-20260304-050607.json"));
        EXPECT_EQ(readAll(keptPath), content);

        EXPECT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("v")));
        EXPECT_EQ(PreferencesStore(path, clock).getString(QStringLiteral("k")), QStringLiteral("v"));
        EXPECT_EQ(readAll(keptPath), content);

        // Damaged again within the same second: the first copy stays.
        writeFile(path, "{");
        PreferencesStore again(path, clock);
        EXPECT_EQ(readAll(keptPath), content);
        EXPECT_EQ(readAll(dir.filePath(QStringLiteral("preferences.damaged-20260304-050607-2.json"))), QByteArray("{"));
    }
}

// Writes fail with EFBIG past the child's file size limit, as on a full disk.
// The old file must stay whole and the failure must be reported, both for a
// value that fits Qt's write buffer and for one that does not.
TEST(PreferencesStore, WriteOnAFullDiskFailsAndKeepsTheOldFile)
{
    for (const qsizetype valueSize : {qsizetype(600), qsizetype(200000)}) {
        SCOPED_TRACE(valueSize);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        ASSERT_TRUE(PreferencesStore(path).setString(QStringLiteral("app.selectedTheme"), QStringLiteral("dark")));
        const QByteArray before = readAll(path);
        ASSERT_LT(before.size(), 256);

        const QString big(valueSize, QLatin1Char('x'));
        const std::optional<bool> reported = corvane::testing::runWithFileSizeLimit(256, [&] {
            PreferencesStore store(path);
            const bool failed = !store.setString(QStringLiteral("workspace.notes"), big);
            // The value stays set in memory.
            return failed && store.getString(QStringLiteral("workspace.notes")) == big;
        });
        EXPECT_EQ(reported, std::optional<bool>(true));
        EXPECT_EQ(readAll(path), before);
        EXPECT_EQ(PreferencesStore(path).getString(QStringLiteral("app.selectedTheme")), QStringLiteral("dark"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("preferences.json")});
    }
}

TEST(PreferencesStore, MissingFoldersAreCreatedPrivate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/c/preferences.json"));
    ASSERT_TRUE(PreferencesStore(path).setBool(QStringLiteral("k"), true));
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(unixMode(dir.filePath(QLatin1String(folder))), 0700u);
    }
    EXPECT_EQ(unixMode(path), 0600u);
}

TEST(PreferencesStore, DefaultPathIsUnderUserConfigFolder)
{
    const QString path = PreferencesStore::defaultFilePath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Corvane/preferences.json"))) << qPrintable(path);
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << qPrintable(path);
}

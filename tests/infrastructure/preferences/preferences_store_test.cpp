#include "infrastructure/preferences/preferences_store.h"

#include "support/fake_time.h"
#include "support/file_size_limit.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Counts the times the file at `path` is put in place (an atomic save renames
// or links its new copy over it), as the kernel reports them.
class FileReplacements {
public:
    explicit FileReplacements(const QString& path)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(QFile::encodeName(QFileInfo(path).fileName()))
    {
        ::inotify_add_watch(fd_, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                            IN_MOVED_TO | IN_CREATE);
    }
    ~FileReplacements() { ::close(fd_); }

    int count()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t size; (size = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                count_ += event->len > 0 && name_ == event->name;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count_;
    }

private:
    int fd_;
    QByteArray name_;
    int count_ = 0;
};

bool allWritten(const std::vector<QFuture<bool>>& futures)
{
    return std::all_of(futures.begin(), futures.end(), [](const QFuture<bool>& f) { return f.isFinished() && f.result(); });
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
    store.setBool(QStringLiteral("k"), true);
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(QFileInfo(path).isFile());
}

TEST(PreferencesStore, KeepsStringsAndBoolsApartAcrossReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/config/preferences.json"));
    {
        PreferencesStore store(path);
        EXPECT_FALSE(store.contains(QStringLiteral("a")));
        store.setString(QStringLiteral("app.selectedTheme"), QStringLiteral("true"));
        store.setBool(QStringLiteral("workspace.pinSidebarHeader"), false);
        store.setString(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
    }
    PreferencesStore reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("app.selectedTheme")), QStringLiteral("true"));
    EXPECT_EQ(reopened.getBool(QStringLiteral("app.selectedTheme")), std::nullopt);
    EXPECT_EQ(reopened.getBool(QStringLiteral("workspace.pinSidebarHeader")), false);
    EXPECT_EQ(reopened.getString(QStringLiteral("workspace.pinSidebarHeader")), std::nullopt);
    EXPECT_FALSE(reopened.contains(QStringLiteral("gone")));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    reopened.clear();
    EXPECT_TRUE(reopened.flush());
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

        store.setString(QStringLiteral("k"), QStringLiteral("v"));
        EXPECT_TRUE(store.flush());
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
        PreferencesStore(path).setString(QStringLiteral("app.selectedTheme"), QStringLiteral("dark"));
        const QByteArray before = readAll(path);
        ASSERT_LT(before.size(), 256);

        const QString big(valueSize, QLatin1Char('x'));
        const std::optional<bool> reported = corvane::testing::runWithFileSizeLimit(256, [&] {
            PreferencesStore store(path);
            const QFuture<bool> written = store.setString(QStringLiteral("workspace.notes"), big);
            const bool failed = !store.flush() && written.isFinished() && !written.result();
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
    PreferencesStore(path).setBool(QStringLiteral("k"), true);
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

// The changes of one event are written once, off the UI thread, after it.
TEST(PreferencesStore, ManyChangesBecomeOneWriteOfTheLastValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    PreferencesStore store(path);
    FileReplacements replacements(path);
    std::vector<QFuture<bool>> written;
    for (int i = 0; i < 100; ++i) {
        written.push_back(store.setString(QStringLiteral("app.selectedTheme"), QString::number(i)));
        written.push_back(store.setBool(QStringLiteral("workspace.pinSidebarHeader"), i % 2 == 0));
    }
    // In effect at once, on disk not yet.
    EXPECT_EQ(store.getString(QStringLiteral("app.selectedTheme")), QStringLiteral("99"));
    EXPECT_FALSE(QFileInfo::exists(path));

    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return allWritten(written); }));
    EXPECT_EQ(replacements.count(), 1);
    PreferencesStore reopened(path);
    EXPECT_EQ(reopened.getString(QStringLiteral("app.selectedTheme")), QStringLiteral("99"));
    EXPECT_EQ(reopened.getBool(QStringLiteral("workspace.pinSidebarHeader")), false);
}

// A change made while a write is in flight waits for it and follows it, so an
// older snapshot never lands last; the same holds when the store closes
// (the process ends) with a write in flight and a change after it.
TEST(PreferencesStore, ChangesDuringAWriteFollowItAndClosingWritesWhatIsLeft)
{
    for (const bool closeBeforeTheSecond : {false, true}) {
        SCOPED_TRACE(closeBeforeTheSecond);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        FileReplacements replacements(dir.filePath(QStringLiteral("preferences.json")));
        {
            PreferencesStore store(path);
            const QFuture<bool> first = store.setString(QStringLiteral("app.selectedTheme"), QStringLiteral("old"));
            // The write starts after the event; it may or may not have ended yet.
            QCoreApplication::processEvents();
            const QFuture<bool> second = store.setString(QStringLiteral("app.selectedTheme"), QStringLiteral("new"));
            if (!closeBeforeTheSecond) {
                ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return allWritten({first, second}); }));
            }
        }
        EXPECT_EQ(replacements.count(), 2);
        EXPECT_EQ(PreferencesStore(path).getString(QStringLiteral("app.selectedTheme")), QStringLiteral("new"));
    }
}

// A write that fails after the change (here the folder cannot be made) is
// reported through the change's future and the log; the value stays, and the
// next write carries it again.
TEST(PreferencesStore, AFailedWriteIsReportedLaterAndTheValueStays)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath(QStringLiteral("blocked/preferences.json"));
    PreferencesStore store(path);
    const QFuture<bool> written = store.setString(QStringLiteral("app.selectedTheme"), QStringLiteral("aurora"));
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return written.isFinished(); }));
    EXPECT_FALSE(written.result());
    EXPECT_EQ(store.getString(QStringLiteral("app.selectedTheme")), QStringLiteral("aurora"));

    // Once the folder can be made, closing writes what the failed write left out.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(PreferencesStore(path).getString(QStringLiteral("app.selectedTheme")), QStringLiteral("aurora"));
}

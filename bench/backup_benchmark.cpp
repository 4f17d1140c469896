// Backup and import of the large library (100,000 prompts in 25,000 tasks,
// plus a folder of attachments), each beside its floor run in the same
// program on the same files: for the backup "VACUUM INTO" plus `zip -1 -r`
// of the folder, for the import `unzip` plus "PRAGMA integrity_check" of the
// unpacked database. Prints the medians of a few rounds, the archive sizes
// and the peak resident memory of each side (the floor's tools measured as
// child processes, ours as this process's high-water mark, reset before each
// step). Not a Google Benchmark: one backup takes seconds and the interest is
// the ratio.
#include "bench_support.h"
#include "bench_library.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/database/app_database.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

extern char** environ;

using namespace corvane;

namespace {

// An odd count, so that median() picks a value that was really measured.
constexpr int kRounds = 3;
constexpr int kAttachments = 200;
// 200 files of at least 49,152 bytes come to about 9.8 MB of attachments beside the database.
constexpr int kAttachmentBytes = 48 * 1024;

// Wall time and peak resident memory of one finished command. The peak keeps the unit of
// ru_maxrss, which on Linux is KiB, as in the VmHWM values it is compared with.
struct Measure {
    double seconds = 0;
    qint64 peakKiB = 0;
};

using bench::resetPeak;
using bench::statusKiB;

// Runs a command in cwd; its wall time and peak resident size.
Measure runChild(const QStringList& command, const QString& cwd)
{
    // posix_spawnp takes mutable C strings. storage owns their bytes and argv only points into
    // them, so storage must stay alive and unchanged until the child has started.
    std::vector<QByteArray> storage;
    for (const QString& part : command) {
        storage.push_back(part.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& part : storage) {
        argv.push_back(part.data());
    }
    // The argument array ends at a null pointer; without it the spawn would read past the vector.
    argv.push_back(nullptr);
    const QString previous = QDir::currentPath();
    // The child inherits the working directory of this process, so it is switched for the whole
    // process and put back after the wait. Relative names in a command, such as floor.zip, depend
    // on it.
    QDir::setCurrent(cwd);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // Looks the program up in PATH and returns an error number instead of setting errno, so any
    // non-zero result means that no child was started.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 reaps the child and also hands back its resource usage, which waitpid would not. The
    // timer is read after it, so the time includes starting the process.
    wait4(pid, &status, 0, &usage);
    const double seconds = timer.nsecsElapsed() / 1e9;
    QDir::setCurrent(previous);
    // Death by a signal counts as failure like a non-zero exit code. The program stops there, as a
    // ratio against a floor that did not finish would mean nothing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

void writeFile(const QString& path, const QByteArray& content)
{
    // QFile does not create missing folders, so the parents come first. A short write ends the
    // program like a failed open.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// The null callback drops any result rows: statements run here for their effect or their cost, and
// only the status code decides whether the program goes on.
void execOrDie(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error ? error : "");
        std::exit(1);
    }
}

// The app directory of the measured library: its database (the benchmark
// library without the benchmark's own bookkeeping table, which an import
// would rightly refuse), attachments of prose, a log.
void prepareAppDirectory(bench::BenchLibrary& lib, const QString& root)
{
    // Creates root as well, which must exist before SQLite can write the database into it. The
    // folder stays empty but has to be there for the floor's copy step.
    QDir().mkpath(root + QStringLiteral("/thumbnails"));
    const QString database = root + QStringLiteral("/data.sqlite");
    QString quoted = database;
    // The path goes into a quoted SQL literal, where a single quote is written twice: /tmp/o'b
    // becomes /tmp/o''b. The unescaped path is kept for sqlite3_open.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    // onWorker returns only when the job is done, so the copy is complete before it is opened
    // below.
    lib.onWorker([quoted](SqlConnection& c) { c.execute(QStringLiteral("VACUUM INTO '") + quoted + "'"); });
    sqlite3* db = nullptr;
    sqlite3_open(database.toUtf8().constData(), &db);
    execOrDie(db, "DROP TABLE IF EXISTS bench_library;");
    sqlite3_close(db);
    // A fixed seed gives the same attachments on each run of a build, which keeps archive sizes
    // comparable between runs.
    std::mt19937_64 random(7);
    const QStringList words = {QStringLiteral("refactor"), QStringLiteral("the"), QStringLiteral("parser"),
                               QStringLiteral("so"), QStringLiteral("that"), QStringLiteral("errors"),
                               QStringLiteral("carry"), QStringLiteral("positions"), QStringLiteral("and"),
                               QStringLiteral("tests"), QStringLiteral("cover"), QStringLiteral("edge"),
                               QStringLiteral("cases"), QStringLiteral("module"), QStringLiteral("config")};
    for (int i = 0; i < kAttachments; ++i) {
        QByteArray text;
        // Adds a word and a number below 100,000 per pass, so a file ends a few bytes past the
        // limit. The random digits compress worse than the few repeated words; about one pass in
        // twelve ends a line.
        while (text.size() < kAttachmentBytes) {
            text += words.at(static_cast<qsizetype>(random() % words.size())).toUtf8() + ' ';
            text += QByteArray::number(static_cast<qulonglong>(random() % 100000)) + (random() % 12 == 0 ? "\n" : " ");
        }
        // Spreads the files over 50 folders of four: number 123 becomes
        // attachments/23/123_notes.txt.
        writeFile(root + QStringLiteral("/attachments/%1/%2_notes.txt").arg(i % 50, 2, 10, QLatin1Char('0')).arg(i),
                  text);
    }
    writeFile(root + QStringLiteral("/logs/corvane.log"), QByteArray(200 * 1024, 'l'));
}

// The target must not exist yet, or cp would put the source folder inside it; callers create only
// its parent. The measured time is dropped, so copying never counts towards the floor.
void copyTree(const QString& from, const QString& to)
{
    runChild({QStringLiteral("cp"), QStringLiteral("-a"), from, to}, QDir::currentPath());
}

// Takes a copy because it sorts: {2.4, 2.1, 2.9} gives 2.4. The list must not be empty; with an
// even count it returns the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

qint64 maxOf(const std::vector<qint64>& values)
{
    return *std::max_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::BenchLibrary lib;
    QTemporaryDir work;
    const QString appRoot = work.filePath(QStringLiteral("library/Corvane"));
    prepareAppDirectory(lib, appRoot);
    // The backups read this copy through its own AppDatabase, not the generated library, which
    // stays open in lib.
    AppDatabase live(appRoot + QStringLiteral("/data.sqlite"));
    QCoro::waitFor(live.ready());
    const qint64 databaseBytes = QFileInfo(appRoot + QStringLiteral("/data.sqlite")).size();
    std::fprintf(stderr, "App directory: database %.1f MB, %d attachments\n", databaseBytes / 1e6, kAttachments);

    std::vector<double> backup, backupFloor, import, importFloor;
    std::vector<qint64> backupPeak, backupFloorPeak, importPeak, importFloorPeak;
    qint64 archiveBytes = 0;
    qint64 floorArchiveBytes = 0;
    // Later peaks include what the process already holds here, so this value is printed beside
    // them for comparison.
    const qint64 baseline = statusKiB("VmRSS:");
    for (int round = 0; round < kRounds; ++round) {
        const QString roundFolder = work.filePath(QStringLiteral("round%1").arg(round));

        // Ours: the whole backup as the drawer runs it.
        const QString destination = roundFolder + QStringLiteral("/dest");
        QDir().mkpath(destination);
        // Lowers the high-water mark to the present use, not to zero. It comes right before the
        // timed step so that the peak read afterwards belongs to that step.
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        AppDataBackupService service(live, AppStorageLayout(appRoot));
        const AppDataBackupResult result = QCoro::waitFor(service.createBackupInDirectory(destination));
        backup.push_back(timer.nsecsElapsed() / 1e9);
        backupPeak.push_back(statusKiB("VmHWM:"));
        archiveBytes = QFileInfo(result.archivePath).size();

        // The floor: a snapshot of the database beside a copy of the other
        // files, then the stock zip at its fastest level.
        const QString floorRoot = roundFolder + QStringLiteral("/floor");
        QDir().mkpath(floorRoot + QStringLiteral("/Corvane"));
        // The copies are made before the timer restarts: the floor counts only the snapshot and
        // the zip run.
        copyTree(appRoot + QStringLiteral("/attachments"), floorRoot + QStringLiteral("/Corvane/attachments"));
        copyTree(appRoot + QStringLiteral("/logs"), floorRoot + QStringLiteral("/Corvane/logs"));
        copyTree(appRoot + QStringLiteral("/thumbnails"), floorRoot + QStringLiteral("/Corvane/thumbnails"));
        QString snapshot = floorRoot + QStringLiteral("/Corvane/data.sqlite");
        snapshot.replace(QLatin1Char('\''), QStringLiteral("''"));
        resetPeak();
        timer.restart();
        auto vacuum = live.execute(
            [snapshot](SqlConnection& c) { c.execute(QStringLiteral("VACUUM INTO '") + snapshot + "'"); });
        QCoro::waitFor(std::move(vacuum));
        const double vacuumSeconds = timer.nsecsElapsed() / 1e9;
        const qint64 vacuumPeak = statusKiB("VmHWM:");
        const Measure zip = runChild({QStringLiteral("zip"), QStringLiteral("-1"), QStringLiteral("-r"),
                                      QStringLiteral("-q"), QStringLiteral("floor.zip"), QStringLiteral("Corvane")},
                                     floorRoot);
        // The two steps run one after the other, so their times add up while their peaks do not:
        // 1.2 s and 2.0 s make 3.2 s, but 80,000 and 3,000 KiB stay 80,000.
        backupFloor.push_back(vacuumSeconds + zip.seconds);
        backupFloorPeak.push_back(std::max(vacuumPeak, zip.peakKiB));
        floorArchiveBytes = QFileInfo(floorRoot + QStringLiteral("/floor.zip")).size();

        // Ours: the import of that archive in place of a small live library.
        const QString target = roundFolder + QStringLiteral("/target/Corvane");
        QDir().mkpath(target);
        {
            // Opened and ready before the clock starts, so only the import is timed. The block
            // closes this database before the floor runs and the round's folder is deleted.
            AppDatabase replaced(target + QStringLiteral("/data.sqlite"));
            QCoro::waitFor(replaced.ready());
            AppDataBackupService importer(replaced, AppStorageLayout(target));
            resetPeak();
            timer.restart();
            QCoro::waitFor(importer.importBackupArchive(result.archivePath));
            import.push_back(timer.nsecsElapsed() / 1e9);
            importPeak.push_back(statusKiB("VmHWM:"));
        }

        // The floor: unpack with the stock tool, then the full integrity check.
        const QString unpacked = roundFolder + QStringLiteral("/unpacked");
        QDir().mkpath(unpacked);
        const Measure unzip = runChild({QStringLiteral("unzip"), QStringLiteral("-q"), result.archivePath,
                                        QStringLiteral("-d"), unpacked},
                                       roundFolder);
        resetPeak();
        timer.restart();
        sqlite3* db = nullptr;
        sqlite3_open_v2((unpacked + QStringLiteral("/Corvane/data.sqlite")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        execOrDie(db, "PRAGMA integrity_check;");
        sqlite3_close(db);
        // runChild has timed unzip itself; the timer adds opening, checking and closing the
        // database.
        importFloor.push_back(unzip.seconds + timer.nsecsElapsed() / 1e9);
        importFloorPeak.push_back(std::max(unzip.peakKiB, statusKiB("VmHWM:")));

        // Each round starts from fresh folders, which VACUUM INTO needs because it refuses a
        // target file that already has content. Deleting them here also keeps disk use to one
        // round.
        QDir(roundFolder).removeRecursively();
    }
    live.close();

    // Results go to stdout and progress to stderr, so a redirected report stays free of progress
    // lines. File sizes are bytes divided by 1e6, memory is KiB divided by 1024.
    std::printf("\nBackup and import of the large library (%d prompts, %d tasks; database %.1f MB, %d attachment "
                "files of %d KB), medians of %d rounds:\n",
                bench::kPrompts, bench::kTasks, databaseBytes / 1e6, kAttachments, kAttachmentBytes / 1024, kRounds);
    // The ratio divides the two medians; it is not the median of the rounds' ratios. The target is
    // only printed and does not change the exit code.
    std::printf("  backup  %7.2f s   floor (VACUUM INTO + zip -1 -r) %7.2f s   ratio %.2fx (target at most 1.5x)\n",
                median(backup), median(backupFloor), median(backup) / median(backupFloor));
    std::printf("          archive %.1f MB (floor's %.1f MB); peak RSS %.0f MB (floor %.0f MB; process before "
                "%.0f MB)\n",
                archiveBytes / 1e6, floorArchiveBytes / 1e6, maxOf(backupPeak) / 1024.0,
                maxOf(backupFloorPeak) / 1024.0, baseline / 1024.0);
    std::printf("  import  %7.2f s   floor (unzip + PRAGMA integrity_check) %7.2f s   ratio %.2fx\n",
                median(import), median(importFloor), median(import) / median(importFloor));
    std::printf("          peak RSS %.0f MB (floor %.0f MB)\n", maxOf(importPeak) / 1024.0,
                maxOf(importFloorPeak) / 1024.0);
    return 0;
}

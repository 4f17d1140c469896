// The start-up as a person meets it: a fresh process that does what the host
// program does (its window, its messenger, the application library loaded
// through its entry), timed from process start to the first frame that shows
// the library, with its resident memory once idle. Runs on an empty library
// and on one of 10,000 tasks / 100,000 prompts and prints the two side by
// side, with where the time went; each large start is followed by a start
// of a 40-task library (it draws tiles, as the large one does, where the
// empty one draws none), and their differences pair start by start. Under a virtual display (xvfb-run) set
// QT_QPA_PLATFORM=xcb to measure real window system costs.
//
// This program links only what the host links; the large library is written
// by corvane_startup_bench_library, which sits beside it.
#include "bench_process.h"
#include "app/app_entry.h"
#include "host/main_platform_window.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLibrary>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int kTasks = 10000;
constexpr int kPromptsPerTask = 10;
constexpr int kIdleMs = 1500;
// The targets: what the large library may add to the empty one's figures,
// and where the empty start should head.
constexpr double kLargeExtraMsTarget = 100;
constexpr double kLargeExtraMbTarget = 30;
constexpr double kEmptyMsTarget = 400;
// The floor: a bare Qt Quick window with a Text and a Basic Button, the
// same size as the host's, timed the same way (spawn to first frame).
constexpr double kMinimalMsRatioTarget = 1.5;
constexpr double kMinimalRssRatioTarget = 1.3;

// The marks the child reports, each in ms since the process was spawned.
enum Mark {
    kMainEntered,      // exec, dynamic linking and static initialisers of the program
    kAppCreated,       // QGuiApplication (platform plugin)
    kLibraryLoaded,    // dlopen of the application library
    kWindowCreated,    // the window and its QML engine
    kEntryReturned,    // the library's start-up: logger, types, root view compiled
    kFirstFrame,       // the loading screen on screen
    kLibraryShown,     // the first frame that shows the library
    kMarkCount
};
constexpr std::array<const char*, kMarkCount> kMarkNames = {
    "process to main()", "QGuiApplication", "library loaded", "window + QML engine",
    "entry (root view up)", "first frame", "library shown",
};

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item == nullptr || item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// The workspace is up and its task list has its rows (or says there are none).
bool showsLibrary(QQuickItem* root)
{
    QQuickItem* main = findItem(root, QStringLiteral("workspaceMainShortcutScope"));
    if (main == nullptr || !main->isVisible()) {
        return false;
    }
    // A task tile, or the list's empty state.
    QQuickItem* empty = findItem(main, QStringLiteral("workspaceSidebarConversationListEmpty"));
    if (empty != nullptr && empty->isVisible()) {
        return true;
    }
    std::vector<QQuickItem*> pending{main};
    while (!pending.empty()) {
        QQuickItem* item = pending.back();
        pending.pop_back();
        if (item->objectName().startsWith(QStringLiteral("conversationTile-")) && item->isVisible()) {
            return true;
        }
        for (QQuickItem* child : item->childItems()) {
            pending.push_back(child);
        }
    }
    return false;
}

// CORVANE_STARTUP_IDLE_DUMP=<folder>: the child writes its smaps and glibc's
// malloc_info (one entry per heap: the UI thread's and each thread arena)
// there once idle, before its RSS is read, to see where the idle memory sits.
// CORVANE_STARTUP_IDLE_TRIM=1 returns freed heap pages first, which tells
// memory in use from memory freed but kept by the allocator.
void idleDiagnostics()
{
    if (qEnvironmentVariableIntValue("CORVANE_STARTUP_IDLE_TRIM") == 1) {
        malloc_trim(0);
    }
    const QString folder = qEnvironmentVariable("CORVANE_STARTUP_IDLE_DUMP");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    QFile copy(folder + QStringLiteral("/smaps-") + pid);
    if (smaps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly)) {
        copy.write(smaps.readAll());
    }
    if (FILE* out = std::fopen(qPrintable(folder + QStringLiteral("/malloc-") + pid + QStringLiteral(".xml")), "w")) {
        malloc_info(0, out);
        std::fclose(out);
    }
}

// The child: what src/host/main.cpp does, then one line with the marks and
// the idle RSS in kB.
int runChild(int argc, char** argv, qint64 spawnedAtNs)
{
    std::array<double, kMarkCount> marks{};
    auto mark = [&](Mark which) { marks[which] = (monotonicNs() - spawnedAtNs) / 1e6; };
    mark(kMainEntered);

    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    mark(kAppCreated);

    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libcorvane_app.so"));
    if (!library.load()) {
        std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<CorvaneAppEntry>(library.resolve(corvane::kAppEntrySymbol));
    if (entry == nullptr) {
        std::fprintf(stderr, "the application library has no entry function\n");
        return 1;
    }
    mark(kLibraryLoaded);

    corvane::host::MainPlatformWindow window;
    mark(kWindowCreated);
    if (const int code = window.awake(entry); code != 0) {
        return code;
    }
    mark(kEntryReturned);

    QQuickView& view = window.view();
    bool shown = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [&] {
        if (marks[kFirstFrame] == 0) {
            mark(kFirstFrame);
        }
        if (!shown && showsLibrary(view.rootObject())) {
            shown = true;
            mark(kLibraryShown);
            QTimer::singleShot(kIdleMs, &app, [&] {
                idleDiagnostics();
                for (double value : marks) {
                    std::printf("%.3f ", value);
                }
                std::printf("%lld\n", corvane::bench::rssKiB());
                std::fflush(stdout);
                app.quit();
            });
        }
        // Keep frames coming until the library is there.
        if (!shown) {
            view.update();
        }
    });
    view.show();
    QTimer::singleShot(60000, &app, [&] { app.exit(2); });
    return app.exec();
}

// The floor's child: a minimal window, then one line with the ms to its
// first frame and the idle RSS in kB.
int runMinimalChild(int argc, char** argv, qint64 spawnedAtNs)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.resize(1200, 800);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls.Basic
        Rectangle {
            color: "white"
            Text { x: 20; y: 20; text: "A minimal window" }
            Button { x: 20; y: 50; text: "Button" }
        }
    )", QUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (root == nullptr) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view.setContent(QUrl(), &component, root);
    double firstFrameMs = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [&] {
        if (firstFrameMs != 0) {
            return;
        }
        firstFrameMs = (monotonicNs() - spawnedAtNs) / 1e6;
        QTimer::singleShot(kIdleMs, &app, [&] {
            std::printf("%.3f %lld\n", firstFrameMs, corvane::bench::rssKiB());
            std::fflush(stdout);
            app.quit();
        });
    });
    view.show();
    QTimer::singleShot(60000, &app, [&] { app.exit(2); });
    return app.exec();
}

// A private home whose library folder is empty, or holds a library of
// that many tasks.
class BenchHome {
public:
    explicit BenchHome(int tasks)
    {
        const QString dataRoot = dir_.filePath(QStringLiteral("data/Corvane"));
        QDir().mkpath(dataRoot);
        if (tasks > 0) {
            QProcess fill;
            fill.setProcessChannelMode(QProcess::ForwardedChannels);
            fill.start(QCoreApplication::applicationDirPath() + QStringLiteral("/corvane_startup_bench_library"),
                       {dataRoot + QStringLiteral("/data.sqlite"), QString::number(tasks),
                        QString::number(kPromptsPerTask)});
            ok_ = fill.waitForFinished(600000) && fill.exitStatus() == QProcess::NormalExit && fill.exitCode() == 0;
        }
    }
    bool ok() const { return ok_; }
    QString home() const { return dir_.path(); }
    // The environment of an app started in this home.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/cache"));
        return env;
    }

private:
    QTemporaryDir dir_;
    bool ok_ = true;
};

struct Figures {
    std::array<double, kMarkCount> marks{};
    double rssMb = 0;
};
std::map<QString, Figures> results;  // "empty" / "large" -> medians
Figures minimalFigures;  // marks[kLibraryShown]: the bare window's first frame
// The empty start against a bare window started right after it, run by run:
// the bare window's own time drifts between blocks of runs on a shared machine.
std::vector<double> pairedMsRatios;
std::vector<double> pairedRssRatios;
// The large library against one of 40 tasks (which, unlike the empty one,
// draws tiles) started right after it, start by start: the differences.
constexpr int kSmallTasks = 40;
std::vector<double> pairedExtraMs;
std::vector<double> pairedExtraMb;
std::vector<double> smallMs;
std::vector<double> smallMb;

// The median: a shared machine's stray slow run does not move it.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// This program again as `mode`, offscreen unless a platform is set, told
// the moment it was spawned.
void startChild(QProcess& child, QProcessEnvironment env, const QString& mode)
{
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode, QString::number(monotonicNs())});
}

// One bare window from spawn to its first frame: its ms and idle RSS in MB.
std::optional<std::pair<double, double>> runBareWindow()
{
    QProcess child;
    startChild(child, QProcessEnvironment::systemEnvironment(), QStringLiteral("--minimal-child"));
    const QList<QByteArray> fields =
        child.waitForFinished(90000) && child.exitCode() == 0 ? child.readAllStandardOutput().trimmed().split(' ')
                                                              : QList<QByteArray>();
    if (fields.size() != 2) {
        return std::nullopt;
    }
    return std::pair{fields[0].toDouble(), fields[1].toDouble() / 1024.0};
}

// One start of the app from spawn to idle: its marks and idle RSS in MB.
struct Start {
    std::array<double, kMarkCount> marks{};
    double rssMb = 0;
};

std::optional<Start> runApp(const QProcessEnvironment& env)
{
    QProcess child;
    startChild(child, env, QStringLiteral("--child"));
    if (!child.waitForFinished(90000) || child.exitCode() != 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != kMarkCount + 1) {
        return std::nullopt;
    }
    Start start;
    for (int i = 0; i < kMarkCount; ++i) {
        start.marks[i] = fields[i].toDouble();
    }
    start.rssMb = fields[kMarkCount].toDouble() / 1024.0;
    return start;
}

void startup(benchmark::State& state, bool large)
{
    BenchHome home(large ? kTasks : 0);
    std::optional<BenchHome> small;
    if (large) {
        small.emplace(kSmallTasks);
    }
    if (!home.ok() || (small && !small->ok())) {
        state.SkipWithError("the library could not be written");
        for (auto _ : state) {
        }
        return;
    }
    const QProcessEnvironment env = home.environment();
    // One untimed start first: the bare window runs in a home whose shader
    // caches (Mesa's and Qt's) are warm, while the first start in a new home
    // fills them, and on the empty library also creates it. The timed starts
    // then all open an existing library with warm caches, as later starts do.
    runApp(env);
    if (small) {
        runApp(small->environment());
    }
    std::array<std::vector<double>, kMarkCount> marks;
    std::vector<double> rssMb;
    for (auto _ : state) {
        const std::optional<Start> run = runApp(env);
        if (!run) {
            state.SkipWithError("the start-up did not reach the library");
            break;
        }
        for (int i = 0; i < kMarkCount; ++i) {
            marks[i].push_back(run->marks[i]);
        }
        rssMb.push_back(run->rssMb);
        state.SetIterationTime(run->marks[kLibraryShown] / 1000.0);
        if (small) {
            if (const std::optional<Start> other = runApp(small->environment())) {
                smallMs.push_back(other->marks[kLibraryShown]);
                smallMb.push_back(other->rssMb);
                pairedExtraMs.push_back(run->marks[kLibraryShown] - other->marks[kLibraryShown]);
                pairedExtraMb.push_back(run->rssMb - other->rssMb);
            }
        } else if (const auto bare = runBareWindow(); bare && bare->first > 0 && bare->second > 0) {
            pairedMsRatios.push_back(marks[kLibraryShown].back() / bare->first);
            pairedRssRatios.push_back(rssMb.back() / bare->second);
        }
    }
    if (!rssMb.empty()) {
        Figures middle;
        for (int i = 0; i < kMarkCount; ++i) {
            middle.marks[i] = median(marks[i]);
        }
        middle.rssMb = median(rssMb);
        state.counters["first_frame_ms"] = middle.marks[kLibraryShown];
        state.counters["idle_rss_MB"] = middle.rssMb;
        results[large ? QStringLiteral("large") : QStringLiteral("empty")] = middle;
    }
}

void bareWindow(benchmark::State& state)
{
    std::vector<double> ms;
    std::vector<double> rssMb;
    for (auto _ : state) {
        const auto bare = runBareWindow();
        if (!bare) {
            state.SkipWithError("the minimal window did not show");
            break;
        }
        ms.push_back(bare->first);
        rssMb.push_back(bare->second);
        state.SetIterationTime(ms.back() / 1000.0);
    }
    if (!ms.empty()) {
        minimalFigures.marks[kLibraryShown] = median(ms);
        minimalFigures.rssMb = median(rssMb);
        state.counters["first_frame_ms"] = minimalFigures.marks[kLibraryShown];
        state.counters["idle_rss_MB"] = minimalFigures.rssMb;
    }
}

void printAgainstBareWindow(const Figures& empty)
{
    if (minimalFigures.rssMb <= 0) {
        return;
    }
    const double msRatio = empty.marks[kLibraryShown] / minimalFigures.marks[kLibraryShown];
    const double rssRatio = empty.rssMb / minimalFigures.rssMb;
    std::printf("\n%-24s %10s %10s %10s %10s\n", "against a bare window", "empty", "minimal", "ratio", "target");
    std::printf("%-24s %10.1f %10.1f %9.2fx %10s\n", "first frame (ms)", empty.marks[kLibraryShown],
                minimalFigures.marks[kLibraryShown], msRatio, msRatio <= kMinimalMsRatioTarget ? "<= 1.5 ok" : "<= 1.5 MISSED");
    std::printf("%-24s %10.1f %10.1f %9.2fx %10s\n", "idle RSS (MB)", empty.rssMb, minimalFigures.rssMb, rssRatio,
                rssRatio <= kMinimalRssRatioTarget ? "<= 1.3 ok" : "<= 1.3 MISSED");
    if (!pairedMsRatios.empty()) {
        const double pairedMs = median(pairedMsRatios);
        const double pairedRss = median(pairedRssRatios);
        std::printf("%-24s %10s %10s %9.2fx %10s   (median of %zu runs, each beside a bare window)\n",
                    "first frame, alternated", "", "", pairedMs, pairedMs <= kMinimalMsRatioTarget ? "<= 1.5 ok" : "<= 1.5 MISSED",
                    pairedMsRatios.size());
        std::printf("%-24s %10s %10s %9.2fx %10s\n", "idle RSS, alternated", "", "", pairedRss,
                    pairedRss <= kMinimalRssRatioTarget ? "<= 1.3 ok" : "<= 1.3 MISSED");
    }
}

void printSummary()
{
    if (!results.count(QStringLiteral("empty"))) {
        return;
    }
    // Run with only the empty library (--benchmark_filter): the bare-window ratios alone.
    if (!results.count(QStringLiteral("large"))) {
        printAgainstBareWindow(results[QStringLiteral("empty")]);
        return;
    }
    const Figures& empty = results[QStringLiteral("empty")];
    const Figures& large = results[QStringLiteral("large")];
    const double extraMs = large.marks[kLibraryShown] - empty.marks[kLibraryShown];
    const double extraMb = large.rssMb - empty.rssMb;
    std::printf("\n%-24s %10s %10s %12s %10s\n", "start-up", "empty", "large", "difference", "target");
    std::printf("%-24s %10.1f %10.1f %+12.1f %10s\n", "library shown (ms)", empty.marks[kLibraryShown],
                large.marks[kLibraryShown], extraMs, extraMs < kLargeExtraMsTarget ? "< 100 ok" : "< 100 MISSED");
    std::printf("%-24s %10.1f %10.1f %+12.1f %10s\n", "idle RSS (MB)", empty.rssMb, large.rssMb, extraMb,
                extraMb < kLargeExtraMbTarget ? "< 30 ok" : "< 30 MISSED");
    if (!pairedExtraMs.empty()) {
        const double extraMsPaired = median(pairedExtraMs);
        const double extraMbPaired = median(pairedExtraMb);
        std::printf("%-24s %10.1f %10.1f %+12.1f %10s   (%d tasks; median of %zu pairs, start by start)\n",
                    "shown, against 40 (ms)", median(smallMs), large.marks[kLibraryShown], extraMsPaired,
                    extraMsPaired < kLargeExtraMsTarget ? "< 100 ok" : "< 100 MISSED", kSmallTasks,
                    pairedExtraMs.size());
        std::printf("%-24s %10.1f %10.1f %+12.1f %10s\n", "idle RSS, against 40 (MB)", median(smallMb), large.rssMb,
                    extraMbPaired, extraMbPaired < kLargeExtraMbTarget ? "< 30 ok" : "< 30 MISSED");
    }
    std::printf("%-24s %10.1f %10s %+12.1f %10s\n", "empty start vs 400 ms", empty.marks[kLibraryShown], "",
                empty.marks[kLibraryShown] - kEmptyMsTarget, "toward 400");
    printAgainstBareWindow(empty);
    std::printf("\n%-24s %10s %10s   (each step's own ms, from the medians)\n", "where the time goes", "empty", "large");
    for (int i = 0; i < kMarkCount; ++i) {
        const double before = i == 0 ? 0 : empty.marks[i - 1];
        const double beforeLarge = i == 0 ? 0 : large.marks[i - 1];
        std::printf("%-24s %10.1f %10.1f\n", kMarkNames[i], empty.marks[i] - before, large.marks[i] - beforeLarge);
    }
}

// The access gate's wait inside one process, from a new storage scope to the
// first state that is not loading, without and with a stored session; the
// helper links the application core, which this program must not.
void printGateWait()
{
    QTemporaryDir dir;
    QProcess gate;
    gate.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gate.start(QCoreApplication::applicationDirPath() + QStringLiteral("/corvane_startup_bench_library"),
               {QStringLiteral("--gate"), dir.path(), QStringLiteral("15")});
    const QList<QByteArray> fields = gate.waitForFinished(120000) && gate.exitCode() == 0
                                         ? gate.readAllStandardOutput().trimmed().split(' ')
                                         : QList<QByteArray>();
    if (fields.size() != 2) {
        std::printf("\naccess gate: the helper gave no figures\n");
        return;
    }
    const double fresh = fields[0].toDouble();
    const double stored = fields[1].toDouble();
    std::printf("\n%-24s %10s %10s %12s   (median of 15, in one process)\n", "access gate wait (ms)", "fresh",
                "session", "difference");
    std::printf("%-24s %10.2f %10.2f %+12.2f\n", "scope to first state", fresh, stored, stored - fresh);
}

}  // namespace

BENCHMARK(bareWindow)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startup, empty_library, false)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startup, large_library, true)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0) {
        const qint64 spawnedAt = QByteArray(argv[2]).toLongLong();
        return runChild(argc, argv, spawnedAt);
    }
    if (argc == 3 && qstrcmp(argv[1], "--minimal-child") == 0) {
        return runMinimalChild(argc, argv, QByteArray(argv[2]).toLongLong());
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    printGateWait();
    return 0;
}

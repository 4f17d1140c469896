// The start-up as a person meets it: a fresh process that loads the
// application library the way the host does, from process start to the first
// frame that shows the library, and its resident memory once idle. Runs on
// an empty library and on one of 10,000 tasks / 100,000 prompts and prints
// the two side by side. Under a virtual display (xvfb-run) set
// QT_QPA_PLATFORM=xcb to measure real window system costs.
#include "app/app_entry.h"
#include "infrastructure/database/app_database.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QLibrary>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <cstdio>
#include <ctime>
#include <map>

namespace {

constexpr int kTasks = 10000;
constexpr int kPromptsPerTask = 10;
constexpr int kIdleMs = 1500;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

bool showsLibrary(QQuickItem* item)
{
    if (item == nullptr) {
        return false;
    }
    if (item->objectName() == QLatin1String("workspacePlaceholder") && item->isVisible()) {
        return true;
    }
    for (QQuickItem* child : item->childItems()) {
        if (showsLibrary(child)) {
            return true;
        }
    }
    return false;
}

// The child: what the host does, then report "<first frame ms> <rss kB>".
int runChild(int argc, char** argv, qint64 spawnedAtNs)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/libcorvane_app.so"));
    if (!library.load()) {
        std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<CorvaneAppEntry>(library.resolve(corvane::kAppEntrySymbol));
    QQuickView view;
    view.resize(1200, 800);
    corvane::HostContext context;
    context.engine = view.engine();
    context.view = &view;
    if (entry == nullptr || entry(&context) != 0) {
        return 1;
    }
    qint64 firstFrameNs = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [&] {
        if (firstFrameNs == 0 && showsLibrary(view.rootObject())) {
            firstFrameNs = monotonicNs();
            QTimer::singleShot(kIdleMs, &app, [&] {
                std::printf("%.3f %lld\n", (firstFrameNs - spawnedAtNs) / 1e6, residentKb());
                std::fflush(stdout);
                app.quit();
            });
        }
        view.update();
    });
    view.show();
    QTimer::singleShot(60000, &app, [&] { app.exit(2); });
    return app.exec();
}

// A library folder in its own home: empty, or filled with the large library.
class BenchHome {
public:
    explicit BenchHome(bool large)
    {
        dataRoot_ = dir_.filePath(QStringLiteral("data/Corvane"));
        QDir().mkpath(dataRoot_);
        if (large) {
            fill(dataRoot_ + QStringLiteral("/data.sqlite"));
        }
    }
    QString home() const { return dir_.path(); }

private:
    static void fill(const QString& path)
    {
        corvane::AppDatabase db(path);
        QCoro::waitFor(db.ready());
        auto job = [](corvane::SqlConnection& c) {
            const qint64 now = 1760000000000;
            for (int t = 0; t < kTasks; ++t) {
                const QString task = QStringLiteral("task-%1").arg(t);
                c.execute(QStringLiteral("INSERT INTO conversations (id, project_id, title, created_at, updated_at, "
                                         "last_activity_at) VALUES (?, 'project_no_project', ?, ?, ?, ?);"),
                          {task, QStringLiteral("Task %1").arg(t), now + t, now + t, now + t});
                for (int p = 0; p < kPromptsPerTask; ++p) {
                    const QString text = QStringLiteral("Prompt %1 of task %2: refactor the parser module, add tests "
                                                        "for the error paths and update the changelog.")
                                             .arg(p)
                                             .arg(t);
                    c.execute(QStringLiteral("INSERT INTO dialogs (id, conversation_id, draft_text, "
                                             "plain_text_search_body, sort_order, created_at, updated_at) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?);"),
                              {QStringLiteral("%1-%2").arg(task).arg(p), task, text, text, qint64(p + 1),
                               now + t, now + t});
                }
            }
        };
        QCoro::waitFor(db.transaction(job));
        db.close();
    }

    QTemporaryDir dir_;
    QString dataRoot_;
};

std::map<QString, std::pair<double, double>> results;  // name -> (ms, MB), means

void startup(benchmark::State& state, bool large)
{
    BenchHome home(large);
    const QString name = large ? QStringLiteral("large") : QStringLiteral("empty");
    double totalMs = 0;
    double totalMb = 0;
    int runs = 0;
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.home());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.home() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.home() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.home() + QStringLiteral("/cache"));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QString::number(monotonicNs())});
        if (!child.waitForFinished(90000) || child.exitCode() != 0) {
            state.SkipWithError("the start-up did not reach the library");
            break;
        }
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        const double ms = fields.value(0).toDouble();
        const double mb = fields.value(1).toDouble() / 1024.0;
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        totalMb += mb;
        ++runs;
    }
    if (runs > 0) {
        state.counters["first_frame_ms"] = totalMs / runs;
        state.counters["idle_rss_MB"] = totalMb / runs;
        results[name] = {totalMs / runs, totalMb / runs};
    }
}

}  // namespace

BENCHMARK_CAPTURE(startup, empty_library, false)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startup, large_library, true)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0) {
        const qint64 spawnedAt = QByteArray(argv[2]).toLongLong();
        return runChild(argc, argv, spawnedAt);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (results.count(QStringLiteral("empty")) && results.count(QStringLiteral("large"))) {
        const auto& [emptyMs, emptyMb] = results[QStringLiteral("empty")];
        const auto& [largeMs, largeMb] = results[QStringLiteral("large")];
        std::printf("\n%-22s %12s %12s %12s\n", "start-up", "empty", "large", "difference");
        std::printf("%-22s %12.1f %12.1f %+12.1f\n", "first frame (ms)", emptyMs, largeMs, largeMs - emptyMs);
        std::printf("%-22s %12.1f %12.1f %+12.1f\n", "idle RSS (MB)", emptyMb, largeMb, largeMb - emptyMb);
    }
    return 0;
}

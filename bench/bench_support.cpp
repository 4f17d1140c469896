#include "bench_support.h"

#include "app/qml_modules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace corvane::bench {

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

namespace {

bool runUntil(const std::function<bool()>& done, int timeoutMs, bool rest)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (rest) {
            QThread::msleep(1);
        }
    }
    return true;
}

}  // namespace

bool waitUntil(const std::function<bool()>& done, int timeoutMs) { return runUntil(done, timeoutMs, false); }

bool idleUntil(const std::function<bool()>& done, int timeoutMs) { return runUntil(done, timeoutMs, true); }

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

namespace {

qint64 monotonicNs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}

}  // namespace

WindowFrames::WindowFrames(QQuickWindow& window) : window_(&window)
{
    QObject::connect(&window, &QQuickWindow::frameSwapped, &context_, [this] {
        ++frames_;
        lastSwap_ = monotonicNs();
        busyAtSwap_ = threadCpuNs();
        // A frame swapped on this thread was synced here with nothing run in
        // between, so what ready() says now is what the frame shows.
        if (awaited_ && !shownAt_ && QThread::currentThread() == context_.thread() && (*awaited_)()) {
            shownAt_ = {lastSwap_, busyAtSwap_};
        }
    }, Qt::DirectConnection);
}

std::optional<FrameSample> WindowFrames::measure(const std::function<void()>& act, const std::function<bool()>& ready,
                                                 int timeoutMs, bool polling)
{
    // Wakes the loop for the checks while it waits for a worker's result;
    // without polling a slow timer only bounds the wait.
    QTimer keepAwake;
    keepAwake.start(polling ? 2 : 250);
    const qint64 start = monotonicNs();
    const qint64 busyBefore = threadCpuNs();
    // An action that runs the event loop itself (a key click does) may
    // paint the frame that shows it before it returns: that frame counts.
    awaited_ = &ready;
    shownAt_.reset();
    act();
    int target = -1;
    while (!shownAt_ && (target < 0 || frames_ < target)) {
        if (target < 0 && ready()) {
            target = frames_ + 1;
            window_->update();
        }
        if (monotonicNs() - start > qint64(timeoutMs) * 1'000'000) {
            awaited_ = nullptr;
            return std::nullopt;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    awaited_ = nullptr;
    const auto [swap, busy] = shownAt_.value_or(std::pair{lastSwap_, busyAtSwap_});
    return FrameSample{double(swap - start) / 1e6, double(busy - busyBefore) / 1e6};
}

bool WindowFrames::settle(int count)
{
    for (int i = 0; i < count; ++i) {
        if (!measure([] {}, [] { return true; })) {
            return false;
        }
    }
    return true;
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

bool loadView(QQuickView& view, const QUrl& source, const QVariantMap& properties, QSize size)
{
    addAppQmlModule(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.setInitialProperties(properties);
    view.setSource(source);
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& error : view.errors()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        }
        return false;
    }
    view.show();
    return true;
}

void failWith(const char* what, const QString& error)
{
    std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(error));
    std::exit(1);
}

void wait(QCoro::Task<> task, const char* what)
{
    auto asValue = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    wait(asValue(std::move(task)), what);
}

}  // namespace corvane::bench

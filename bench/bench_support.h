// Small helpers the window benchmarks share: percentiles, waiting on the
// event loop, finding a view's item, and awaiting a task without the silent
// hang of a throwing one.
#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

class QQuickItem;
class QQuickView;
class QQuickWindow;

namespace corvane::bench {

// The nearest-rank percentile p (0..1) of the values; 0 for none.
double percentile(std::vector<double> values, double p);

// Runs the event loop until done() holds; false after timeoutMs.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000);
// The same, resting a millisecond between checks: for waits whose thread's
// CPU time is measured, or that last long.
bool idleUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// The item named `name` in the tree under item, depth first.
QQuickItem* findItem(QQuickItem* item, const QString& name);

// Loads source into the view with the app's QML module, sized to the view,
// and shows it; on a load error prints the errors and answers false.
bool loadView(QQuickView& view, const QUrl& source, const QVariantMap& properties, QSize size);

// The calling thread's CPU time in nanoseconds: the work it did, not the
// time it slept or waited for a worker.
qint64 threadCpuNs();

// The process's resident memory in KiB.
long rssKiB();
// A "Vm…:" field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 if unread.
qint64 statusKiB(const char* field);
// Lowers the peak resident size ("VmHWM:") to the current size (Linux 4.0+).
void resetPeak();

struct FrameSample {
    double toFrame = 0;  // ms from the action to the swap of the frame that shows it
    double busy = 0;     // ms of CPU the UI thread used in that time
};

// A window's frames as they are swapped, for "action to painted frame".
class WindowFrames {
public:
    explicit WindowFrames(QQuickWindow& window);

    // Runs act, then the event loop until ready() holds and a frame was
    // swapped after that; nullopt when that takes longer than the timeout.
    // A frame that act itself paints (a key click runs the event loop)
    // counts when ready() held as it was swapped.
    // The loop wakes every 2 ms to check ready(); without polling it checks
    // only after events, for a wait that ends with one (a worker's result),
    // so the UI thread's figure holds none of the benchmark's own wakeups.
    std::optional<FrameSample> measure(const std::function<void()>& act, const std::function<bool()>& ready,
                                       int timeoutMs = 30000, bool polling = true);
    // Waits for `count` more frames.
    bool settle(int count = 2);

private:
    QObject context_;  // ends the connection with this object, whatever the window does after
    QQuickWindow* window_;
    int frames_ = 0;
    qint64 lastSwap_ = 0;
    qint64 busyAtSwap_ = 0;
    const std::function<bool()>* awaited_ = nullptr;  // the ready() of the measure under way
    std::optional<std::pair<qint64, qint64>> shownAt_;  // the swap and CPU time of its first ready frame
};

// Prints "<what> failed: <error>" and ends the benchmark.
[[noreturn]] void failWith(const char* what, const QString& error);

// QCoro 0.8's waitFor never returns when the awaited task throws (its loop
// is quit only after a normal return): an error would hang the benchmark
// without a word, so these end it with the message instead.
void wait(QCoro::Task<> task, const char* what);

template<typename T>
T wait(QCoro::Task<T> task, const char* what)
{
    auto guarded = [](QCoro::Task<T> inner, QString* error) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (const std::exception& e) {
            *error = QString::fromUtf8(e.what());
        }
        co_return std::nullopt;
    };
    QString error;
    std::optional<T> result = QCoro::waitFor(guarded(std::move(task), &error));
    if (!result) {
        failWith(what, error);
    }
    return std::move(*result);
}

}  // namespace corvane::bench

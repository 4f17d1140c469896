// Small helpers the window benchmarks share: percentiles, waiting on the
// event loop, finding a view's item, keys and frames, and awaiting a task
// without the silent hang of a throwing one.
#pragma once

#include "bench_process.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QQuickItem;
class QQuickView;
class QQuickWindow;
class QWindow;

namespace corvane {
class AppScope;
class CorvaneAppShell;
class WorkspaceScope;
class WorkspaceScreenState;
}  // namespace corvane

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

// A key pressed and released in the window, delivered through the
// application at once as a person's key is (shortcuts first), without
// running the event loop: unlike QTest::keyClick, which runs it after each
// half, no frame is rendered inside, so the key's own handling is timed apart.
void sendKey(QWindow& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString());
// A letter, digit or space typed into the window's focused item.
void typeChar(QWindow& window, QChar c);

// The CPU time of the threads that render a window, summed over the frames
// they swapped. On the threaded render loop (xcb) a window renders on a
// thread of its own, a new one after the window was hidden; where the UI
// thread renders (offscreen) it stays 0, that time being the UI thread's.
class RenderThreadCpu {
public:
    RenderThreadCpu();
    // Where the window signals a swap, on the thread that swapped.
    void swapped();
    qint64 ns() const { return total_.load(); }
    // Whether any frame was rendered off the UI thread.
    bool threaded() const { return threaded_.load(); }

private:
    const pthread_t ui_;
    pthread_t thread_{};  // the render thread of the last swap; read by that thread only
    qint64 last_ = 0;     // its CPU time at that swap
    std::atomic<qint64> total_{0};
    std::atomic<bool> threaded_{false};
};

struct FrameSample {
    double toFrame = 0;  // ms from the action to the swap of the frame that shows it
    double busy = 0;     // ms of CPU the UI thread used in that time
    double act = 0;      // of it, the action's own (a key event's delivery)
    double render = 0;   // ms of CPU the render thread used for the frames swapped in that time
    // The UI thread's time after the action up to the frame (polish, sync
    // and, where it renders, the rendering; what the loop ran meanwhile).
    double frame() const { return busy - act; }
};

// Samples of one figure, by part.
struct FrameFigures {
    std::vector<double> toFrame;
    std::vector<double> busy;
    std::vector<double> act;
    std::vector<double> frame;
    std::vector<double> render;
    void add(const FrameSample& s);
    // Medians: "UI thread a ms (key event b, then to the frame c)  render
    // thread d ms"; the key's part when keyed, the render thread's when
    // frames render on one.
    QString threads(bool keyed, bool renderThreaded) const;
};

// A window's frames as they are swapped, for "action to painted frame".
// The UI thread's CPU time is read by its clock, the render thread's on
// that thread: on the threaded loop the swap is signalled on the render thread.
class WindowFrames {
public:
    explicit WindowFrames(QQuickWindow& window);

    // Runs act, then the event loop until a frame is swapped whose sync saw
    // ready() hold (the UI thread waits while a frame is synced, so that
    // frame shows what ready() saw); nullopt when that takes longer than
    // the timeout. A frame that act itself paints (QTest::keyClick runs the
    // event loop) counts when ready() held at its sync.
    // The loop wakes every 2 ms to check ready(); without polling it checks
    // only after events, for a wait that ends with one (a worker's result),
    // so the UI thread's figure holds none of the benchmark's own wakeups.
    std::optional<FrameSample> measure(const std::function<void()>& act, const std::function<bool()>& ready,
                                       int timeoutMs = 30000, bool polling = true);
    // Waits for `count` more frames.
    bool settle(int count = 2);
    // Whether frames render on a thread of their own (the threaded loop).
    bool renderThreaded() const { return render_.threaded(); }

private:
    struct Stamp {
        qint64 swap = 0;    // monotonic ns
        qint64 ui = 0;      // the UI thread's CPU ns
        qint64 render = 0;  // the render threads' CPU ns
    };
    void synchronizing();
    void swapped();

    QObject context_;  // ends the connections with this object, whatever the window does after
    QQuickWindow* window_;
    const ThreadCpuClock ui_;
    RenderThreadCpu render_;
    std::mutex mutex_;  // guards what follows: a swap may come from the render thread
    const std::function<bool()>* awaited_ = nullptr;  // the ready() of the measure under way
    bool readyAtSync_ = false;                       // it held at the last sync
    std::optional<Stamp> shownAt_;                   // the first swap after such a sync
};

// A list's per-step times: the median, the mean (stable where the steps
// split into two kinds, fast and slow) and p95.
struct Spread {
    double median = 0;
    double mean = 0;
    double p95 = 0;
    static Spread of(const std::vector<double>& values);
};

// What an item draws: its visible texts and its other items with contents
// (surfaces, rectangles, images, painted glyphs), over its whole subtree.
struct Drawn {
    int texts = 0;
    int shapes = 0;
};
Drawn countDrawn(QQuickItem* item);

// The fair floor of a list whose rows are made of parts: a ListView (QML,
// import QtQuick) whose every row, at its own extent, draws `shapes` filled
// rectangles (the first the row's surface) and `texts` texts (the first the
// row's own text, wrapped in textFont, the others short labels). Set rows
// to a list of {extent, body, texts, shapes}; textFont, lineBox (0 keeps the
// font's own line height), textTop, maxLines, inset (the rows' x and right
// margin) and spacing as the surface has them.
extern const char kPartsListQml[];

// The real workspace window as the host starts it: the app's scope, the
// shell over a library in a folder of its own, and the root view.
class WorkspaceWindow {
public:
    // The preferences, the library and its support folder under home.
    explicit WorkspaceWindow(const QString& home);
    WorkspaceWindow(const QString& preferencesFile, const QString& libraryFolder, const QString& supportFolder);
    ~WorkspaceWindow();

    // Loads the root view at this size, starts the shell and runs the event
    // loop until the workspace shows its task list; false when the view did
    // not load or the workspace did not show.
    bool start(QSize size);

    AppScope& app() { return *app_; }
    CorvaneAppShell& shell() { return *shell_; }
    QQuickView& view() { return *view_; }
    // Null until the shell has built the workspace.
    WorkspaceScreenState* state() const;
    WorkspaceScope& workspace() const;

private:
    // Destroyed view first, then the shell, then the scope.
    std::unique_ptr<AppScope> app_;
    std::unique_ptr<CorvaneAppShell> shell_;
    std::unique_ptr<QQuickView> view_;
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

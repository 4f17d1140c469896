/*
 * Drives a Qt Quick window from the UI thread and times how its frames follow an action.
 * WindowFrames listens to the window's sync and swap: the sync decides whether the frame holds the
 * awaited state, the next swap stamps the clocks, and measure turns the stamp into a FrameSample,
 * which FrameFigures collects and prints as medians. The signal handlers may run on a render
 * thread, so what they share with the UI thread is atomic or behind a mutex. WorkspaceWindow opens
 * the application's real window and waits for its task list.
 */
#include "bench_support.h"

#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/qml_modules.h"
#include "app/workspace_scope.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

#include <algorithm>

// QtGui's synchronous key delivery, which QTest's key clicks use.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString& text = QString(), bool autorepeat = false, ushort count = 1);

namespace corvane::bench {

// Takes the values by copy, since it sorts them and the callers' samples keep their order.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Rounds to the nearest index: 20 values at p 0.95 give 0.95 * 19 + 0.5 = 18.55, so index 18,
    // the second largest. The empty case comes first because size() - 1 would wrap around there.
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

namespace {

// The condition is tested before the first turn, so one that already holds returns without running
// the loop. The timeout is tested between turns only; a long event handler can overrun it.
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

namespace {

qint64 monotonicNs()
{
    // Started once, on the first call, so that stamps taken on the UI thread and on a render
    // thread count from the same moment.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}

}  // namespace

void sendKey(QWindow& window, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    qt_handleKeyEvent(&window, QEvent::KeyPress, key, modifiers, text);
    qt_handleKeyEvent(&window, QEvent::KeyRelease, key, modifiers, text);
}

void typeChar(QWindow& window, QChar c)
{
    const QChar lower = c.toLower();
    // Qt has one key code per letter whatever its case: 'C' becomes Key_A + 2, '7' becomes Key_0 +
    // 7. The sums hold for a to z and 0 to 9. The text sent along keeps the character as it was
    // given.
    const int key = lower.isLetter() ? Qt::Key_A + (lower.unicode() - u'a')
                    : c.isDigit()    ? Qt::Key_0 + (c.unicode() - u'0')
                                     : Qt::Key_Space;
    sendKey(window, key, Qt::NoModifier, QString(c));
}

// Must be built on the UI thread, as the building thread is the one swapped() leaves out.
RenderThreadCpu::RenderThreadCpu() : ui_(pthread_self()) {}

void RenderThreadCpu::swapped()
{
    const pthread_t self = pthread_self();
    // The UI thread's own clock already holds this rendering; adding it here would count it twice.
    if (pthread_equal(self, ui_)) {
        return;
    }
    // A new render thread: all its time so far was spent on this window.
    if (!threaded_.load() || !pthread_equal(self, thread_)) {
        thread_ = self;
        last_ = 0;
        threaded_ = true;
    }
    const qint64 now = threadCpuNs();
    // Adds what the thread used since its previous swap: swaps at 5 ms and 8 ms of its CPU time
    // add 5, then 3.
    total_ += now - last_;
    last_ = now;
}

WindowFrames::WindowFrames(QQuickWindow& window) : window_(&window)
{
    // Direct connections run the handlers on the signalling thread, at that moment. Queued ones
    // would test ready() after the sync was over and read the CPU clock of the wrong thread.
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &context_, [this] { synchronizing(); },
                     Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &context_, [this] { swapped(); }, Qt::DirectConnection);
}

void WindowFrames::synchronizing()
{
    // The UI thread is blocked (threaded loop) or is this thread: ready()
    // reads the state the frame takes.
    std::lock_guard lock(mutex_);
    // Once the condition held at a sync it is not asked again in this measure, so a state that
    // flips back later does not undo the frame.
    if (awaited_ && !readyAtSync_ && (*awaited_)()) {
        readyAtSync_ = true;
    }
}

void WindowFrames::swapped()
{
    // Comes before the stamp, so that the stamp includes this frame's own rendering. The stamp in
    // turn is taken before the lock, to keep a wait for the mutex out of the times.
    render_.swapped();
    const Stamp now{monotonicNs(), ui_.ns(), render_.ns()};
    std::lock_guard lock(mutex_);
    if (readyAtSync_ && !shownAt_) {
        shownAt_ = now;
    }
}

std::optional<FrameSample> WindowFrames::measure(const std::function<void()>& act, const std::function<bool()>& ready,
                                                 int timeoutMs, bool polling)
{
    // Wakes the loop for the checks while it waits for a worker's result;
    // without polling a slow timer only bounds the wait.
    QTimer keepAwake;
    keepAwake.start(polling ? 2 : 250);
    const qint64 start = monotonicNs();
    const qint64 uiBefore = ui_.ns();
    const qint64 renderBefore = render_.ns();
    {
        // Set before act runs, since act may paint the frame itself. The pointer refers to the
        // caller's function, which lives as long as this call.
        std::lock_guard lock(mutex_);
        awaited_ = &ready;
        readyAtSync_ = false;
        shownAt_.reset();
    }
    act();
    const qint64 actNs = ui_.ns() - uiBefore;
    bool asked = false;
    std::optional<Stamp> shown;
    while (!shown) {
        // Once the state is there, frames are asked for until one shows it.
        if (asked || ready()) {
            // Stays set, so frames are asked for even if ready() flips back; the sync tests
            // ready() for itself.
            asked = true;
            window_->update();
        }
        if (monotonicNs() - start > qint64(timeoutMs) * 1'000'000) {
            break;
        }
        // Sleeps until an event comes, which costs the UI thread no CPU time. Without polling the
        // timeout may therefore be noticed about 250 ms late.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        std::lock_guard lock(mutex_);
        shown = shownAt_;
    }
    {
        std::lock_guard lock(mutex_);
        // Cleared under the lock, as the caller's function may be gone after the return. The
        // second read of shownAt_ still takes a frame swapped just as the time ran out.
        awaited_ = nullptr;
        shown = shownAt_;
    }
    if (!shown) {
        return std::nullopt;
    }
    // The frame may come before act ends, hence the smaller of the two below: 3 ms to the frame
    // and 5 ms for act count as 3 ms of act and 0 ms after it.
    const double busy = double(shown->ui - uiBefore) / 1e6;
    // A frame painted inside act is the action's own.
    return FrameSample{double(shown->swap - start) / 1e6, busy, std::min(busy, double(actNs) / 1e6),
                       double(shown->render - renderBefore) / 1e6};
}

bool WindowFrames::settle(int count)
{
    for (int i = 0; i < count; ++i) {
        // An empty action with a condition that already holds: each round needs one sync and one
        // swap after its start.
        if (!measure([] {}, [] { return true; })) {
            return false;
        }
    }
    return true;
}

void FrameFigures::add(const FrameSample& s)
{
    toFrame.push_back(s.toFrame);
    busy.push_back(s.busy);
    act.push_back(s.act);
    frame.push_back(s.frame());
    render.push_back(s.render);
}

// Each median is taken on its own, so the parts in brackets need not add up to the UI thread's
// figure.
QString FrameFigures::threads(bool keyed, bool renderThreaded) const
{
    const auto median = [](const std::vector<double>& v) { return QString::number(percentile(v, 0.5), 'f', 2); };
    QString line = QStringLiteral("UI thread %1 ms").arg(median(busy));
    if (keyed) {
        line += QStringLiteral(" (key event %1, then to the frame %2)").arg(median(act), median(frame));
    }
    line += renderThreaded ? QStringLiteral("  render thread %1 ms").arg(median(render))
                           : QStringLiteral("  (rendered on the UI thread)");
    return line;
}

Spread Spread::of(const std::vector<double>& values)
{
    double sum = 0;
    for (const double v : values) {
        sum += v;
    }
    return {percentile(values, 0.5), values.empty() ? 0 : sum / double(values.size()), percentile(values, 0.95)};
}

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    // A null item is answered with null here, so callers may pass a root that did not load.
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
    // The engine must know the module, and the view the initial properties, before setSource
    // creates the root object. The status is read right after, so the source has to be one that
    // loads at once.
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

Drawn countDrawn(QQuickItem* item)
{
    Drawn drawn;
    // Ends the walk for the whole subtree, as the children of a hidden or fully transparent item
    // are not drawn either.
    if (!item->isVisible() || item->opacity() <= 0) {
        return drawn;
    }
    if (item->flags() & QQuickItem::ItemHasContents) {
        (QByteArray(item->metaObject()->className()).contains("Text") ? drawn.texts : drawn.shapes) += 1;
    }
    for (QQuickItem* child : item->childItems()) {
        const Drawn inner = countDrawn(child);
        drawn.texts += inner.texts;
        drawn.shapes += inner.shapes;
    }
    return drawn;
}

// Shapes after the first stand in lines of eight from the row's lower edge upwards: index 9 is at
// x 12, 24 px above index 1. Labels alternate between the upper and the lower edge.
const char kPartsListQml[] = R"(import QtQuick
ListView {
    id: parts
    property var rows: []
    property font textFont
    property real lineBox: 0
    property real textTop: 8
    property int maxLines: 100000
    property real inset: 0
    model: rows
    clip: true
    delegate: Item {
        id: row
        required property var modelData
        x: parts.inset
        width: parts.width - 2 * parts.inset
        height: modelData.extent
        Repeater {
            model: row.modelData.shapes
            Rectangle {
                required property int index
                x: index === 0 ? 0 : 12 + ((index - 1) % 8) * 36
                y: index === 0 ? 0 : Math.max(0, row.height - 28 - Math.floor((index - 1) / 8) * 24)
                width: index === 0 ? row.width : 30
                height: index === 0 ? row.height : 20
                radius: index === 0 ? 10 : 6
                color: index === 0 ? "#fbfbfb" : "#e8ecf2"
                border.color: "#d0d4da"
            }
        }
        Text {
            x: 12
            y: parts.textTop
            width: row.width - 24
            text: row.modelData.body
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: parts.maxLines
            elide: Text.ElideRight
            font: parts.textFont
            lineHeightMode: parts.lineBox > 0 ? Text.FixedHeight : Text.ProportionalHeight
            lineHeight: parts.lineBox > 0 ? parts.lineBox : 1
        }
        Repeater {
            model: Math.max(0, row.modelData.texts - 1)
            Text {
                required property int index
                x: 12 + (index % 6) * 56
                y: index % 2 === 0 ? 2 : Math.max(0, row.height - 18)
                text: "label " + index
                font.pixelSize: 11
            }
        }
    }
}
)";

WorkspaceWindow::WorkspaceWindow(const QString& home)
    : WorkspaceWindow(home + QStringLiteral("/preferences.json"), home + QStringLiteral("/library"),
                      home + QStringLiteral("/support"))
{
}

WorkspaceWindow::WorkspaceWindow(const QString& preferencesFile, const QString& libraryFolder,
                                 const QString& supportFolder)
    : app_(std::make_unique<AppScope>(preferencesFile)),
      shell_(std::make_unique<CorvaneAppShell>(*app_, [libraryFolder, supportFolder] {
          // The folders are copied into the function, so it does not depend on how long the
          // constructor's arguments live.
          return loadConfiguredAppStorageLayout(libraryFolder, supportFolder);
      })),
      view_(std::make_unique<QQuickView>())
{
}

// Defined here, where the members' types are complete; the header only declares them.
WorkspaceWindow::~WorkspaceWindow() = default;

bool WorkspaceWindow::start(QSize size)
{
    if (!loadView(*view_, QUrl(QString::fromLatin1(kRootViewUrl)),
                  {{QStringLiteral("shell"), QVariant::fromValue(shell_.get())}}, size)) {
        return false;
    }
    shell_->start();
    const bool shown = idleUntil([&] {
        WorkspaceScreenState* s = state();
        // The null check goes first: the state does not exist until the shell has built the
        // workspace, and the other tests reach through it.
        return s != nullptr && s->navigation()->ready() && s->sidebar()->list()->hasRecords() &&
               findItem(view_->rootObject(), QStringLiteral("workspaceMainShortcutScope")) != nullptr;
    });
    if (!shown) {
        std::fprintf(stderr, "the workspace did not show its task list\n");
    }
    return shown;
}

WorkspaceScreenState* WorkspaceWindow::state() const
{
    return shell_->workspaceScope() != nullptr ? shell_->workspaceScope()->screenState() : nullptr;
}

WorkspaceScope& WorkspaceWindow::workspace() const
{
    // Call it only once state() is no longer null, for example after start() returned true.
    return *shell_->workspaceScope();
}

void failWith(const char* what, const QString& error)
{
    std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(error));
    std::exit(1);
}

void wait(QCoro::Task<> task, const char* what)
{
    // Gives a task without a result the value true, so that the template can tell a normal end
    // from an exception. The task is passed as a parameter, not captured, because a coroutine
    // keeps its parameters in its own frame.
    auto asValue = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    wait(asValue(std::move(task)), what);
}

}  // namespace corvane::bench

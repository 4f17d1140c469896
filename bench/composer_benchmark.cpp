// The composer, offscreen. First its text field alone on a 10,000-character
// prompt: a key press to its painted frame (median and p95) beside a bare
// TextArea that holds the same text, and Tab on 1,000 selected lines (the
// new text alone, and through the field to the painted frame). Then the real
// workspace window over a library of 10,000 tasks, one of them with 500
// prompts, the composer holding a 10,000-character prompt: a key press to its
// painted frame while typing on and in the frames where the autosave's
// results arrive, a drag of the composer's size (UI-thread time per frame),
// and a drop of 20 files of 10 MB (the longest UI-thread stall until they are
// attached, the spinner in the next frame). Each figure beside its target.
// Prints figures; asserts nothing. The version history figure is
// corvane_version_history_bench's.
//
// Usage: corvane_composer_bench [presses]
#include "bench_support.h"
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/qml_modules.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "application/services/composer_text_controller.h"
#include "application/services/conversation_editor_service.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "presentation/screens/composer/composer_panel_state.h"
#include "presentation/screens/composer/composer_text_editing.h"
#include "presentation/screens/pane/workspace_pane_state.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"

#include <qcoro/qcorotask.h>

#include <QtCore/QAbstractItemModel>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

using namespace corvane;
using bench::findItem;
using bench::percentile;
using bench::wait;

namespace {

// The application's own field, fed by the controller. It has the size and font of the bare view
// below, so both lay out the same text at the same width. The object name is what findField looks
// for, and the required controller must come with the initial properties.
const char kEditor[] = R"(
import QtQuick
import QtQuick.Controls.Basic
import Corvane.App
Flickable {
    id: root
    width: 900; height: 420
    required property ComposerTextController controller
    clip: true
    TextArea.flickable: ComposerTextEditor {
        objectName: "field"
        controller: root.controller
        font: AppFonts.composer(14)
    }
}
)";

// The yardstick: a stock TextArea with the same text, font and size, and none of the composer's
// code. The ratio of the two medians shows what the composer's field adds to a key press.
const char kBare[] = R"(
import QtQuick
import QtQuick.Controls.Basic
import Corvane.App
Flickable {
    id: root
    width: 900; height: 420
    required property string initialText
    clip: true
    TextArea.flickable: TextArea {
        objectName: "field"
        text: root.initialText
        wrapMode: TextEdit.Wrap
        font: AppFonts.composer(14)
    }
}
)";

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// How long the calling thread has waited, runnable, for a processor, in ns
// (the second field of /proc/thread-self/schedstat; 0 where unreadable):
// what a loaded machine adds to a stall beside the thread's own work.
qint64 runQueueWaitNs()
{
    std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f) {
        return 0;
    }
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    // The first field is read only to get past it; both must parse for the second to count.
    const int read = std::fscanf(f, "%llu %llu", &running, &waiting);
    std::fclose(f);
    return read == 2 ? qint64(waiting) : 0;
}

// Repeats a line of 73 characters until there is enough and cuts the rest. For 10,000 characters,
// 137 copies make 10,001 and the cut takes the last line break away; for 600, nine copies are cut
// from 657.
QString promptText(int characters)
{
    QString text;
    const QString line = QStringLiteral("Refactor the parser so that every token keeps its source span and tests.\n");
    while (text.size() < characters) {
        text += line;
    }
    return text.left(characters);
}

// One small view of a QML source, with a count of the frames it has swapped. A key is sent
// straight to the window, then the event loop turns until the count moves, so the time between
// covers the key's handling and the painting. It must be used on the UI thread.
class Window {
public:
    Window(const char* source, const QVariantMap& properties)
    {
        addAppQmlModule(*view_.engine());
        // With view_ as the context object the count goes up on the UI thread, even where a render
        // thread signals the swap, so frames_ needs no lock. It also means a swap is counted only
        // when the event loop turns.
        QObject::connect(&view_, &QQuickWindow::frameSwapped, &view_, [this] { ++frames_; });
        view_.setInitialProperties(properties);
        // One folder for the windows of this class, kept until the program ends. The counter gives
        // each its own file, view1.qml and then view2.qml, so that the second source is not taken
        // for the first.
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("view%1.qml").arg(++count_));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(source);
        // Closed before the view loads it, or part of the source could still be in the file's
        // buffer.
        file.close();
        view_.setSource(QUrl::fromLocalFile(path));
        view_.resize(900, 420);
        view_.show();
        waitFrame();
        // Null when the source did not load; main checks that before it sends a key.
        field_ = findField(view_.rootObject());
        activate();
    }
    // Keys go to the focus window: the window in front, its field focused.
    void activate()
    {
        view_.requestActivate();
        QElapsedTimer guard;
        guard.start();
        // Activation arrives through later events, so the loop turns until this window has the
        // focus, for two seconds at most.
        while (QGuiApplication::focusWindow() != &view_ && guard.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (field_) {
            field_->forceActiveFocus();
        }
        // Takes the repaint that the new focus brings, such as the caret, so that it does not fall
        // into the first measured press.
        waitFrame();
    }
    static QQuickItem* findField(QQuickItem* item)
    {
        if (!item) {
            return nullptr;
        }
        if (item->objectName() == QLatin1String("field")) {
            return item;
        }
        // Walks the visual children, since the text area sits inside the content item of the
        // Flickable and not directly under the root.
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = findField(child)) {
                return found;
            }
        }
        return nullptr;
    }
    void waitFrame()
    {
        // Read before the frame is asked for, so that a swap of that frame cannot be missed. After
        // two seconds the wait ends without a word, and a press would then show as about 2,000 ms.
        const int before = frames_;
        // update() schedules a frame whatever changed.
        view_.update();
        QElapsedTimer guard;
        guard.start();
        while (frames_ == before && guard.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Key press to the frame that shows it, in ms.
    double press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        // Both clocks start before the key goes down and stop after the frame, so the release is
        // in the figures too. The loop turns without blocking while it waits, so its empty turns
        // count as CPU time.
        const qint64 cpu = bench::threadCpuNs();
        QElapsedTimer t;
        t.start();
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(&view_, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(&view_, &up);
        waitFrame();
        lastPressCpuMs_ = ms(bench::threadCpuNs() - cpu);
        return ms(t.nsecsElapsed());
    }
    double lastPressCpuMs() const { return lastPressCpuMs_; }
    QQuickItem* field() const { return field_; }
    QQuickView& view() { return view_; }

private:
    QQuickView view_;
    QQuickItem* field_ = nullptr;
    int frames_ = 0;
    double lastPressCpuMs_ = 0;
    static inline int count_ = 0;
};

void report(const char* name, const std::vector<double>& samples)
{
    std::printf("%-44s median %7.2f ms  p95 %7.2f ms  (n=%zu)\n", name, percentile(samples, 0.5),
                percentile(samples, 0.95), samples.size());
}

// An empty list prints zeros with n=0, as when no frame took an autosave's result.
void reportAgainst(const char* name, const std::vector<double>& samples, const char* target)
{
    std::printf("  %-40s median %7.2f ms  p95 %7.2f ms  max %7.2f ms  (n=%zu; target %s)\n", name,
                percentile(samples, 0.5), percentile(samples, 0.95), percentile(samples, 1.0), samples.size(), target);
}

constexpr int kWorkspaceTasks = 10000;
constexpr int kTaskPrompts = 500;
const QString kBigTask = QStringLiteral("task-big");
// Must match the id that fillLibrary builds from the task's id, "-prompt-" and the number 0;
// otherwise the workspace is asked to open a prompt that is not there.
const QString kLongPrompt = QStringLiteral("task-big-prompt-0");

// The real workspace window over its own library in a private folder.
class Workspace {
public:
    Workspace()
    {
        // Counted on the UI thread, as in the small view above: the context object belongs to that
        // thread.
        QObject::connect(&view_, &QQuickWindow::frameSwapped, &view_, [this] { ++frames_; });
    }

    bool start() { return window_.start(QSize(1200, 800)); }

    WorkspaceScreenState* state() const { return window_.state(); }
    // This and the database below go through the workspace scope, which exists only after start()
    // has succeeded.
    ConversationEditorService& editor() const { return window_.workspace().conversationEditorService(); }
    AppDatabase& db() const { return window_.workspace().storageScope().database(); }
    QQuickView& view() { return view_; }
    QQuickItem* item(const QString& name) { return findItem(view_.rootObject(), name); }
    QString folder(const QString& name) const { return home_.filePath(name); }

    // Runs the event loop until done holds; false after the timeout.
    static bool until(const std::function<bool()>& done, int timeoutMs = 120000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Rests 0.2 ms between turns, which leaves the processor to the workers whose results
            // are awaited.
            QThread::usleep(200);
        }
        return true;
    }

    // Asks for a frame and runs the event loop until one more is drawn. The
    // event loop turns without blocking, so the time its turns take is the
    // UI thread's work (less the cost of a turn with nothing to do, measured
    // once); it is added to *busy when given.
    bool nextFrame(double* busy = nullptr)
    {
        // The target is set before the update, and the loop below takes the first swap counted
        // after it.
        const int target = frames_ + 1;
        view_.update();
        QElapsedTimer guard;
        guard.start();
        QElapsedTimer turn;
        while (frames_ < target) {
            if (guard.elapsed() > 5000) {
                return false;
            }
            // Only the turn itself is timed, not the rest after it. With an idle turn of 0.01 ms,
            // a turn of 3 ms adds 2.99 ms; one shorter than the idle turn adds 0 and never takes
            // time away.
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (busy) {
                *busy += std::max(0.0, ms(turn.nsecsElapsed()) - idleTurnMs_);
            }
            // No rest once the frame is there, as it would lengthen the latency the caller is
            // timing.
            if (frames_ < target) {
                QThread::usleep(100);
            }
        }
        return true;
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            nextFrame();
        }
    }
    // Call it with the window at rest and before nextFrame is given a busy sum. Until then the
    // idle cost is 0 and nothing is taken off the turns.
    void measureIdleTurn()
    {
        until([] { return false; }, 300);  // let the window settle
        std::vector<double> turns;
        QElapsedTimer turn;
        for (int i = 0; i < 2000; ++i) {
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            turns.push_back(ms(turn.nsecsElapsed()));
        }
        // The median, so that a few turns which did have work to do among the 2,000 do not raise
        // the idle cost.
        idleTurnMs_ = percentile(turns, 0.5);
    }

    // A key sent to the window as the platform sends it, to its painted frame, in ms.
    double press(int key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const qint64 cpu = bench::threadCpuNs();
        QElapsedTimer t;
        t.start();
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(&view_, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(&view_, &up);
        // A frame that does not come within five seconds is not reported here; the press then
        // shows as a latency of about 5,000 ms.
        nextFrame();
        lastPressCpuMs_ = ms(bench::threadCpuNs() - cpu);
        return ms(t.nsecsElapsed());
    }
    // The UI thread's CPU time in the last press, to its painted frame.
    double lastPressCpuMs() const { return lastPressCpuMs_; }

private:
    double lastPressCpuMs_ = 0;
    // Declared before window_, which is built from its path. Members are destroyed in reverse, so
    // the window closes before the folder is removed.
    QTemporaryDir home_;
    bench::WorkspaceWindow window_{home_.path()};
    // Refers to the view that window_ owns and so has to come after it.
    QQuickView& view_ = window_.view();
    int frames_ = 0;
    double idleTurnMs_ = 0;
};

// 10,000 tasks over a year of activity, every status; the newest of them
// holds 500 prompts, the first of which is the 10,000-character one.
void fillLibrary(AppDatabase& db, const QString& longPrompt)
{
    // One transaction for all the rows, so the library is filled in a single commit and not in
    // more than ten thousand.
    wait(db.transaction([longPrompt](SqlConnection& c) {
             const qint64 now = QDateTime::currentMSecsSinceEpoch();
             const char* statuses[] = {"DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED"};
             for (int t = 0; t < kWorkspaceTasks; ++t) {
                 // One task each 3,150,000 ms, or 52.5 minutes: the last of 10,000 lies 31.5
                 // billion ms back, about 365 days. The first task is written with the present
                 // time instead, which makes it the newest.
                 const qint64 activity = now - qint64(t + 1) * 3'150'000;
                 // As 7 and 5 share no factor, the five statuses come equally often, 2,000 times
                 // each, in the order DRAFT, EXECUTING, REJECTED, OPEN, DONE. Only the DONE tasks
                 // get a completion time below; the others hold null there.
                 const QString status = QLatin1String(statuses[(t * 7) % 5]);
                 c.execute(QStringLiteral("INSERT INTO conversations (id, project_id, title, status, priority, pinned, "
                                          "preview_text, created_at, updated_at, last_activity_at, completed_at) "
                                          "VALUES (?, ?, ?, ?, ?, 0, ?, 1, ?, ?, ?)"),
                           {t == 0 ? kBigTask : QStringLiteral("task-%1").arg(t), QStringLiteral("project_no_project"),
                            QStringLiteral("Task %1 refactor the parser step").arg(t), status, qint64(1 + t % 5),
                            t % 3 == 0 ? QStringLiteral("Keep offsets across lines") : QStringLiteral(""),
                            t == 0 ? now : activity, t == 0 ? now : activity,
                            status == QLatin1String("DONE") ? SqlValue(activity) : SqlValue()},
                           {QStringLiteral("conversations")});
             }
             const QString ordinary = promptText(600);
             // The first prompt gets the long text, the other 499 the 600-character one.
             // Subtracting the index gives each prompt a time of its own, 1 ms older than the
             // prompt before it.
             for (int d = 0; d < kTaskPrompts; ++d) {
                 c.execute(QStringLiteral("INSERT INTO dialogs (id, conversation_id, draft_text, sort_order, created_at, "
                                          "updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                           {QStringLiteral("%1-prompt-%2").arg(kBigTask).arg(d), kBigTask,
                            d == 0 ? longPrompt : ordinary, qint64(d), now - d, now - d},
                           {QStringLiteral("dialogs")});
             }
         }),
         "filling the library");
}

// Key presses in the real workspace, the drag of the composer's size and a
// drop of 20 large files, printed beside their targets.
int workspaceFigures(int presses, double bareMedian, double bareCpuMedian, const QString& text)
{
    Workspace ws;
    if (!ws.start()) {
        std::fprintf(stderr, "the workspace did not start\n");
        return 1;
    }
    // Filled through the running window's own database, so the sidebar has to read the new rows
    // while the window is open. The wait below ends when it holds them.
    fillLibrary(ws.db(), text);
    SidebarConversationListState* list = ws.state()->sidebar()->list();
    if (!Workspace::until([&] { return list->records().size() >= size_t(kWorkspaceTasks); })) {
        std::fprintf(stderr, "the sidebar did not read the tasks (%zu)\n", list->records().size());
        return 1;
    }
    // The window comes first: an error in this task ends the whole program with the message, so
    // nothing below has to check the selection.
    wait(ws.editor().selectConversation(kBigTask, kLongPrompt), "opening the long prompt");
    ComposerTextController* composerText = ws.state()->pane()->composerController();
    ComposerPanelState* composer = ws.state()->pane()->composer();
    QQuickItem* input = nullptr;
    if (!Workspace::until([&] {
            input = ws.item(QStringLiteral("composerInput"));
            // The length is enough to tell the prompts apart, as the others have 600 characters.
            // The item is looked up again on each turn, since it may not exist until the prompt is
            // open.
            return input && composerText->text().size() == text.size();
        })) {
        std::fprintf(stderr, "the composer did not show the long prompt\n");
        return 1;
    }
    input->forceActiveFocus();
    // The keys are then appended at the end of the long text. The frames after it take the repaint
    // of focus and caret before the idle turn is measured.
    composerText->moveCaretTo(int(composerText->text().size()));
    ws.frames(3);
    ws.measureIdleTurn();
    std::printf("\nThe workspace window, 1200x800 on %s: %d tasks in the sidebar, a task of %d prompts, the "
                "composer on %lld characters\n",
                qPrintable(QGuiApplication::platformName()), int(list->records().size()), kTaskPrompts,
                qint64(composerText->text().size()));

    // What the autosave's write brings back to the UI thread: the sidebar's
    // records, the prompt's row under the composer and the task's timeline.
    int deliveries = 0;
    // One save may raise several of these signals. Only whether the number moved during a press
    // matters, not by how much.
    auto count = [&deliveries] { ++deliveries; };
    QObject::connect(list, &SidebarConversationListState::recordsChanged, list, count);
    QObject::connect(composer, &ComposerPanelState::labelsChanged, composer, count);
    // The timeline is reached as a plain property. Where it is no item model, the other two
    // signals alone mark the results.
    if (auto* timeline = qobject_cast<QAbstractItemModel*>(ws.state()->pane()->property("timeline").value<QObject*>())) {
        QObject::connect(timeline, &QAbstractItemModel::dataChanged, timeline, count);
        QObject::connect(timeline, &QAbstractItemModel::modelReset, timeline, count);
        QObject::connect(timeline, &QAbstractItemModel::layoutChanged, timeline, count);
    }

    // Typing on without a pause: no autosave runs meanwhile.
    std::vector<double> typing;
    std::vector<double> typingCpu;
    // The text grows by one character with each press, so the last presses work on a slightly
    // longer prompt than the first: 10,200 characters after 200 presses.
    for (int i = 0; i < presses; ++i) {
        typing.push_back(ws.press(Qt::Key_A, QStringLiteral("a")));
        typingCpu.push_back(ws.lastPressCpuMs());
    }
    // A pause until the autosave starts, then typing on at once while its
    // write commits and its results come back: the presses whose frame also
    // took those results.
    std::vector<double> withResults;
    std::vector<double> aroundSaves;
    std::vector<double> aroundSavesCpu;
    std::vector<double> withResultsCpu;
    int saves = 0;
    for (int round = 0; round < 20; ++round) {
        QElapsedTimer pause;
        pause.start();
        // Frames go on being drawn during the pause, so the window stays live while the autosave's
        // delay runs out. Five seconds bound a pause in which it does not start.
        while (composer->autosavePending() && pause.elapsed() < 5000) {
            ws.nextFrame();
        }
        // A round whose pause ran into the time limit is not counted as a save, though its presses
        // are still measured.
        saves += composer->autosavePending() ? 0 : 1;
        deliveries = 0;
        QElapsedTimer after;
        after.start();
        // Keys follow each other for 600 ms, to overlap the write and the return of its results.
        while (after.elapsed() < 600) {
            const int before = deliveries;
            const double latency = ws.press(Qt::Key_B, QStringLiteral("b"));
            aroundSaves.push_back(latency);
            aroundSavesCpu.push_back(ws.lastPressCpuMs());
            // A change means that a watched signal came between the key and its frame. Such a
            // press goes into both lists, as it is also one of those around the save.
            if (deliveries != before) {
                withResults.push_back(latency);
                withResultsCpu.push_back(ws.lastPressCpuMs());
            }
        }
    }
    std::vector<double> all = typing;
    // The presses that took results are already part of aroundSaves; adding withResults too would
    // count them twice.
    all.insert(all.end(), aroundSaves.begin(), aroundSaves.end());
    std::printf("A key press to its painted frame in the workspace:\n");
    std::vector<double> allCpu = typingCpu;
    allCpu.insert(allCpu.end(), aroundSavesCpu.begin(), aroundSavesCpu.end());
    reportAgainst("typing on", typing, "median < 16, p95 < 33");
    reportAgainst("  its UI-thread CPU", typingCpu, "-");
    std::printf("  (%d autosaves started after a pause)\n", saves);
    reportAgainst("after a pause, while the autosave returns", aroundSaves, "median < 16, p95 < 33");
    reportAgainst("  its UI-thread CPU", aroundSavesCpu, "-");
    reportAgainst("frames that took the autosave's results", withResults, "median < 16, p95 < 33");
    reportAgainst("  their UI-thread CPU", withResultsCpu, "-");
    reportAgainst("all presses", all, "median < 16, p95 < 33");
    reportAgainst("  their UI-thread CPU", allCpu, "-");
    // The lower bound of 0.001 ms keeps the ratios finite should a median be 0.
    std::printf("  ratio to the bare TextArea's median %.2f (target within 1.5); of UI-thread CPU medians %.2f\n",
                percentile(all, 0.5) / std::max(0.001, bareMedian),
                percentile(allCpu, 0.5) / std::max(0.001, bareCpuMedian));
    // Waits until the typed text is saved before the next part replaces it.
    wait(ws.editor().flush(), "saving the prompt");
    ws.frames(2);

    // Tab on 1,000 selected lines in the workspace's composer, and the one
    // Control+Z that takes it back.
    {
        QString lines;
        for (int i = 0; i < 1000; ++i) {
            lines += QStringLiteral("line %1 of the selected block\n").arg(i);
        }
        // Selects from 0 to the end of the text, past the last line break, so the selection also
        // touches the empty line after it.
        composerText->setValue({lines, {0, lines.size(), false}, TextRange::empty()});
        wait(ws.editor().flush(), "saving the block");
        // Apart from the edits before and after, as a person pauses: the
        // history joins edits that follow each other closely.
        const auto pause = [] { Workspace::until([] { return false; }, 700); };
        pause();
        int changes = 0;
        // Counts the changes made by the Tab key alone. It is disconnected before the undo, which
        // changes the text too, and before the counter it refers to goes out of scope.
        const QMetaObject::Connection counting =
            QObject::connect(composerText, &ComposerTextController::changed, [&changes] { ++changes; });
        const double tab = ws.press(Qt::Key_Tab, QString());
        QObject::disconnect(counting);
        // One character more for each of the 1,000 lines; the empty line after the last break is
        // expected to get none.
        const bool indented = composerText->text().size() == lines.size() + 1000;
        pause();
        ws.press(Qt::Key_Z, QString(), Qt::ControlModifier);
        // Compares the whole text and not its length, so one undo step has to bring back exactly
        // what was there.
        const bool undone = composerText->text() == lines;
        std::printf("Tab on 1,000 selected lines in the workspace: %.2f ms to its painted frame, %s, %d change%s of "
                    "the text model (target 1), %s\n",
                    tab, indented ? "every line indented" : "NOT INDENTED", changes, changes == 1 ? "" : "s",
                    undone ? "one Control+Z takes it back (one undo step)" : "ONE Control+Z DID NOT TAKE IT BACK");
        // Puts back the original 10,000 characters, without the letters typed above, with the
        // caret at the end as before.
        composerText->setValue({text, TextSelection::collapsed(text.size()), TextRange::empty()});
        wait(ws.editor().flush(), "saving the prompt");
        ws.frames(2);
    }

    // Dragging the composer's toolbar up and back down, one mouse move per frame.
    QQuickItem* handle = ws.item(QStringLiteral("composerResizeHandle"));
    if (!handle) {
        std::fprintf(stderr, "no composer toolbar to drag\n");
        return 1;
    }
    // Mouse events take window coordinates, hence the mapping to the scene. The point is fixed
    // before the drag, because the handle itself moves with it and each move is reckoned from the
    // start.
    const QPoint grip = handle->mapToScene(QPointF(handle->width() * 0.6, handle->height() / 2)).toPoint();
    std::vector<double> handling;
    std::vector<double> uiPerFrame;
    std::vector<double> toFrame;
    std::vector<double> cpuPerFrame;
    QQuickItem* body = ws.item(QStringLiteral("composerBody"));
    // The body only serves to report the heights; without it the drag still runs and 0 px is
    // printed.
    const double startHeight = body ? body->height() : 0;
    double highest = startHeight;
    bool resizing = false;
    QTest::mousePress(&ws.view(), Qt::LeftButton, {}, grip);
    ws.frames(2);
    for (int pass = 0; pass < 2; ++pass) {
        for (int step = 1; step <= 120; ++step) {
            // Up for 60 steps and down for 60, 4 px each: step 60 is 240 px above the grip, step
            // 90 is 120 px, step 120 is back on it. Two passes make 240 moves.
            const int dy = step <= 60 ? step * 4 : (120 - step) * 4;
            const qint64 cpu = bench::threadCpuNs();
            QElapsedTimer t;
            t.start();
            QTest::mouseMove(&ws.view(), grip - QPoint(0, dy));
            const double handled = ms(t.nsecsElapsed());
            // The sum starts with the move's own handling and nextFrame adds the turns of the
            // loop. The time to the frame, taken below from the same timer, also holds the rests
            // between those turns.
            double busy = handled;
            ws.nextFrame(&busy);
            // Stays true once a resize was seen. Without it the figures would belong to a mouse
            // that moved over the window without dragging anything, and the report says so.
            resizing = resizing || composer->resizing();
            highest = std::max(highest, body ? body->height() : 0);
            handling.push_back(handled);
            uiPerFrame.push_back(busy);
            toFrame.push_back(ms(t.nsecsElapsed()));
            cpuPerFrame.push_back(ms(bench::threadCpuNs() - cpu));
        }
    }
    // Released at the grip, where the last move ended, so the release brings no further change of
    // size.
    QTest::mouseRelease(&ws.view(), Qt::LeftButton, {}, grip);
    ws.frames(2);
    std::printf("Dragging the composer's size (%zu moves, %s, its body %.0f px up to %.0f px):\n",
                handling.size(), resizing ? "a resize drag" : "NO RESIZE STARTED", startHeight, highest);
    reportAgainst("UI-thread time per frame", uiPerFrame, "median < 8");
    reportAgainst("  its UI-thread CPU", cpuPerFrame, "-");
    reportAgainst("  of which the move's handling", handling, "-");
    reportAgainst("move to its painted frame", toFrame, "-");

    // Dropping 20 files of 10 MB on the composer.
    const QString drops = ws.folder(QStringLiteral("drops"));
    QDir().mkpath(drops);
    QList<QUrl> urls;
    // 1 << 20 bytes is 1 MiB; ten writes make each file 10 MiB. The file object closes at the end
    // of each turn of the loop, so the data is written out before the drop.
    const QByteArray chunk(1 << 20, 'x');
    for (int i = 0; i < 20; ++i) {
        QFile file(QStringLiteral("%1/file-%2.bin").arg(drops).arg(i));
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "could not write the files to drop\n");
            return 1;
        }
        for (int mb = 0; mb < 10; ++mb) {
            file.write(chunk);
        }
        urls << QUrl::fromLocalFile(file.fileName());
    }
    QQuickItem* panel = ws.item(QStringLiteral("composerPanelRoot"));
    // The spinner is found while it is hidden, as the search goes by name and does not ask for
    // visibility.
    QQuickItem* spinner = ws.item(QStringLiteral("composerAttachmentLoadingSpinner"));
    if (!panel || !spinner) {
        std::fprintf(stderr, "no composer panel or spinner\n");
        return 1;
    }
    const QPoint at = panel->mapToScene(QPointF(panel->width() / 2, panel->height() / 2)).toPoint();
    std::printf("Dropping 20 files of 10 MB on the composer:\n");
    for (int round = 1; round <= 3; ++round) {
        QMimeData data;
        data.setUrls(urls);
        // Qt Quick hands a drop to the item that accepted the drag when it entered, so the enter
        // event has to come first. Both events point at the same data, which lives until the end
        // of the round.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&ws.view(), &enter);
        // Paints whatever the entering drag changes, so that it is not part of the first frame
        // after the drop.
        ws.frames(2);
        // The files of earlier rounds may still be attached, so the end is reckoned from this
        // count: from 20 files the round waits for 40.
        const int before = composer->fileCount();

        // The longest gap between two turns of a 1 ms timer: how long the UI
        // thread could not answer, from the drop until every file is attached.
        QElapsedTimer clock;
        clock.start();
        // The first gap starts with the clock, before the drop is sent, so the handling of the
        // drop itself is part of it.
        qint64 lastTick = 0;
        qint64 longest = 0;
        qint64 longestEndedAt = 0;
        qint64 longestCpu = 0;  // the UI thread's CPU time within that gap
        const qint64 cpuAtDrop = bench::threadCpuNs();
        qint64 lastTickCpu = cpuAtDrop;
        qint64 longestWait = 0;  // and its time runnable but not running
        qint64 lastTickWait = runQueueWaitNs();
        qint64 copiesDoneAt = -1;  // the spinner gone
        QTimer ticker;
        ticker.setInterval(1);
        // The function refers to the locals above. The ticker is declared after them and so is
        // destroyed first, which ends the connection while they still exist.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 nowCpu = bench::threadCpuNs();
            const qint64 nowWait = runQueueWaitNs();
            // Ticks at 1, 2 and 14 ms give a longest gap of 12 ms that ended at 14. The CPU and
            // waiting times are kept for that same gap, so they explain the stall and not the
            // whole drop.
            if (now - lastTick > longest) {
                longest = now - lastTick;
                longestEndedAt = now;
                longestCpu = nowCpu - lastTickCpu;
                longestWait = nowWait - lastTickWait;
            }
            lastTickCpu = nowCpu;
            lastTickWait = nowWait;
            // Takes the first tick that finds no import running. The loop does not turn between
            // the ticker's start and the sending of the drop, so no tick sees the quiet state
            // before it and takes that for the end.
            if (copiesDoneAt < 0 && !composer->importing()) {
                copiesDoneAt = now;
            }
            lastTick = now;
        });
        ticker.start();
        QElapsedTimer t;
        t.start();
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&ws.view(), &drop);
        const double handled = ms(t.nsecsElapsed());
        ws.nextFrame();
        // Asked right after one frame, as the target is that the very next frame shows the
        // spinner.
        const bool spinnerShown = spinner->isVisible();
        const double firstFrame = ms(t.nsecsElapsed());
        // Needs both the 20 new files and the end of the import. The ticker goes on firing inside
        // this wait, whose rests of 0.2 ms are small beside the 16 ms target.
        const bool attached = Workspace::until([&] { return composer->fileCount() >= before + 20 && !composer->importing(); });
        const double total = ms(t.nsecsElapsed());
        const double dropCpu = ms(bench::threadCpuNs() - cpuAtDrop);
        // Stopped before the printing, whose time would otherwise be able to count as a stall.
        ticker.stop();
        std::printf("  round %d: drop handled %.2f ms, next frame at %.2f ms with the spinner %s (target: shown); "
                    "longest UI-thread stall %.2f ms (target < 16; in it UI-thread CPU %.2f ms, waiting for a processor %.2f ms), "
                    "ending at %.0f ms; "
                    "spinner gone at %.0f ms, %s at %.0f ms; UI-thread CPU over the drop %.1f ms\n",
                    round, handled, firstFrame, spinnerShown ? "shown" : "NOT SHOWN", double(longest) / 1e6,
                    double(longestCpu) / 1e6, double(longestWait) / 1e6, double(longestEndedAt) / 1e6, double(copiesDoneAt) / 1e6,
                    attached ? "20 files attached" : "NOT ALL ATTACHED", total, dropCpu);
        ws.frames(2);
    }
    std::printf("The version history figure: corvane_version_history_bench.\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The workspace's settings, log and library live in a private home.
    QTemporaryDir home;
    // Set before the application object and the workspace exist, so that paths worked out from
    // these variables lead into the private home.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    QGuiApplication app(argc, argv);
    const QString text = promptText(10000);
    // 200 presses by default and at least 10. An argument that is not a number reads as 0 and so
    // also gives 10.
    const int presses = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;

    // Declared before the view that is given its address, so it is destroyed after it.
    ComposerTextController controller;
    controller.setText(text);
    Window editor(kEditor, {{QStringLiteral("controller"), QVariant::fromValue(&controller)}});
    Window bare(kBare, {{QStringLiteral("initialText"), text}});
    if (!editor.field() || !bare.field()) {
        std::fprintf(stderr, "the views did not load\n");
        return 1;
    }
    std::vector<double> composerKeys;
    std::vector<double> bareKeys;
    std::vector<double> composerKeysCpu;
    std::vector<double> bareKeysCpu;
    // Both windows are open, and the one created last took the focus; each is brought to the front
    // before its series.
    editor.activate();
    for (int i = 0; i < presses; ++i) {
        composerKeys.push_back(editor.press(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        composerKeysCpu.push_back(editor.lastPressCpuMs());
    }
    bare.activate();
    for (int i = 0; i < presses; ++i) {
        bareKeys.push_back(bare.press(Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        bareKeysCpu.push_back(bare.lastPressCpuMs());
    }
    // The growth of the text shows whether each key arrived, since a key that was lost still has a
    // frame and would look fast. A difference is only reported; the figures are printed all the
    // same.
    const qsizetype typedComposer = controller.text().size() - text.size();
    const qsizetype typedBare = bare.field()->property("length").toInt() - text.size();
    if (typedComposer != presses || typedBare != presses) {
        std::fprintf(stderr, "the keys did not all reach the fields: %lld and %lld of %d typed\n",
                     qint64(typedComposer), qint64(typedBare), presses);
    }
    std::printf("A key press to its painted frame, 10,000 characters:\n");
    report("composer text editor", composerKeys);
    report("  its UI-thread CPU", composerKeysCpu);
    report("bare TextArea", bareKeys);
    report("  its UI-thread CPU", bareKeysCpu);
    std::printf("ratio of medians %.2f (target: median < 16, p95 < 33, within 1.5 of the bare TextArea)\n\n",
                percentile(composerKeys, 0.5) / percentile(bareKeys, 0.5));

    // Tab on 1,000 selected lines.
    QString lines;
    for (int i = 0; i < 1000; ++i) {
        lines += QStringLiteral("line %1 of the selected block\n").arg(i);
    }
    ComposerValue all{lines, {0, lines.size(), false}, TextRange::empty()};
    std::vector<double> pure;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        // The call returns a new value and leaves its input as it was, so the 50 runs work on the
        // same text. A result without exactly 1,000 more characters ends the benchmark with exit
        // code 1.
        const ComposerValue next = composerIndent(all);
        pure.push_back(ms(t.nsecsElapsed()));
        if (next.text.size() != lines.size() + 1000) {
            return 1;
        }
    }
    std::vector<double> painted;
    int edits = 0;
    editor.activate();
    QObject::connect(&controller, &ComposerTextController::changed, &controller, [&edits] { ++edits; });
    for (int i = 0; i < 20; ++i) {
        // The field is indented after each press, so the block and its selection are set anew. Its
        // frame is awaited before the key, to keep that painting out of the figure.
        controller.setValue(all);
        editor.waitFrame();
        // Reset after setValue, which may itself signal a change; only what the Tab key does is
        // counted.
        edits = 0;
        painted.push_back(editor.press(Qt::Key_Tab));
        if (edits != 1) {
            std::fprintf(stderr, "Tab made %d changes\n", edits);
        }
    }
    std::printf("Tab on 1,000 selected lines:\n");
    report("new text (composerIndent; target < 5)", pure);
    report("key press to painted frame", painted);
    // The number is that of the last press; earlier presses that did not make exactly one change
    // have been reported in the loop.
    std::printf("changes of the text model per Tab: %d (target 1)\n", edits);
    // The bare field's medians go along as the yardstick for the real window. The result, 1 where
    // the workspace could not be measured, becomes the exit code.
    return workspaceFigures(presses, percentile(bareKeys, 0.5), percentile(bareKeysCpu, 0.5), text);
}

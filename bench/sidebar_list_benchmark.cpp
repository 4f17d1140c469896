// The sidebar's task list on 10,000 tasks in 20 projects (every status,
// pinned tasks, conflict copies, done days over a year): composing the list
// on the UI thread (order, group, extents, totals), a collapse toggle to the
// painted frame, an autosave's refresh (UI time beside the worker's read),
// a reveal of a far row to the painted frame, scrolling frame time
// alternated with floors (the list's own rows drawn as their tiles' parts;
// plain ListViews of 10,000 fixed-height text rows), and the model's memory.
// Prints figures; asserts nothing. Run offscreen or under xvfb-run.
#include "bench_support.h"
#include "app/qml_modules.h"
#include "core/utils/id_generator.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "presentation/screens/sidebar/conversation_list_grouping.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_metrics.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/sidebar_quick_action_controller.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <qcoro/qcorotask.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace corvane;
using bench::percentile;
using bench::wait;

namespace {

constexpr int kTasks = 10000;
constexpr int kProjects = 20;

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The allocator's bytes in use, over every thread's arena and its mapped
// blocks: what is held, without the free pages a burst of work leaves behind.
double heapMB()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void fill(AppDatabase& db)
{
    auto job = db.execute([](SqlConnection& c) {
        std::mt19937_64 random(7);
        std::uniform_int_distribution<int> percent(0, 99);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const char* statuses[] = {"DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED"};
        c.executeScript(QStringLiteral("BEGIN;"));
        for (int p = 0; p < kProjects; ++p) {
            c.execute(QStringLiteral("INSERT INTO projects (id, name, normalized_name, created_at, updated_at) "
                                     "VALUES (?, ?, ?, 1, 1)"),
                      {QStringLiteral("p%1").arg(p), QStringLiteral("Project %1").arg(p), QStringLiteral("project %1").arg(p)});
        }
        for (int t = 0; t < kTasks; ++t) {
            const qint64 activity = now - qint64(t) * 3'150'000;  // a year over the tasks
            const QString status = QLatin1String(statuses[percent(random) % 5]);
            const bool copy = t % 97 == 5;
            c.execute(QStringLiteral("INSERT INTO conversations (id, project_id, title, status, priority, pinned, "
                                     "preview_text, created_at, updated_at, last_activity_at, completed_at, "
                                     "conflict_group_id, conflict_created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"),
                      {QStringLiteral("t%1").arg(t), QStringLiteral("p%1").arg(t % kProjects),
                       QStringLiteral("Task %1 refactor the parser step").arg(t), status, qint64(1 + percent(random) % 5),
                       qint64(t % 150 == 0 ? 1 : 0),
                       // The column is NOT NULL: a task without a preview has "".
                       t % 3 == 0 ? QStringLiteral("Keep offsets across lines") : QStringLiteral(""), activity, activity,
                       status == QLatin1String("DONE") ? SqlValue(activity) : SqlValue(),
                       copy ? SqlValue(QStringLiteral("t%1").arg(t - 1)) : SqlValue(),
                       copy ? SqlValue(activity) : SqlValue()});
        }
        c.executeScript(QStringLiteral("COMMIT;"));
    });
    wait(std::move(job), "filling the library");
}

// Runs the event loop until the list has taken a delivery (at most 10 s); the
// wall and CPU time of the event round that took it go to `ui` and `uiCpu`.
void awaitDelivery(const bool& delivered, std::vector<double>& ui, std::vector<double>& uiCpu)
{
    QElapsedTimer guard;
    guard.start();
    QElapsedTimer t;
    while (!delivered && guard.elapsed() < 10000) {
        t.start();
        const qint64 cpu = bench::threadCpuNs();
        QCoreApplication::processEvents();
        if (delivered) {
            ui.push_back(ms(t));
            uiCpu.push_back(double(bench::threadCpuNs() - cpu) / 1e6);
        }
    }
}

void pump(int rounds = 3)
{
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

// The wall and UI-thread CPU times of scrolled steps, in ms.
struct Steps {
    std::vector<double> wall;
    std::vector<double> cpu;
    void append(const Steps& more)
    {
        wall.insert(wall.end(), more.wall.begin(), more.wall.end());
        cpu.insert(cpu.end(), more.cpu.begin(), more.cpu.end());
    }
};

// Scrolls `flickable` down in 40 px steps to `total` (at most 24,000 px),
// each step painted and read back; the wall and UI-thread CPU time of each
// step. Kept out of line so a profiler can collect exactly the steps.
// `after`, when given, runs after each step, untimed.
[[gnu::noinline]] Steps scrollFrames(QQuickView& view, QQuickItem* flickable, double total,
                                     const std::function<void()>& after = {})
{
    Steps steps;
    QElapsedTimer t;
    for (double y = 0; y < std::min(total, 24000.0); y += 40) {
        t.start();
        const qint64 cpu = bench::threadCpuNs();
        flickable->setProperty("contentY", y);
        pump(1);
        view.grabWindow();
        steps.wall.push_back(ms(t));
        steps.cpu.push_back(double(bench::threadCpuNs() - cpu) / 1e6);
        if (after) after();
    }
    return steps;
}

// Frames of the list to compare what is drawn between builds: at the top
// and at a fractional offset, with a selected, a hovered and a highlighted
// tile, in a light and a dark theme, as PNGs in `folder`.
void saveShots(QQuickView& view, QQuickItem* flick, SidebarConversationListState& list, AppThemeState& theme,
               const QString& folder)
{
    QDir().mkpath(folder);
    const auto settle = [] {
        // Past the tiles' colour animations.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 400) QCoreApplication::processEvents();
    };
    for (const auto& [name, id] : {std::pair{"light", AppThemeId::vibing}, std::pair{"dark", AppThemeId::neon}}) {
        theme.setTheme(AppThemeCatalog::of(id).themeData);
        for (const double y : {0.0, 1234.5}) {
            flick->setProperty("contentY", y);
            settle();
            const SidebarConversationListWindowModel& window = *list.window();
            std::vector<int> tasks;
            for (size_t i = 0; i < window.shownCount(); ++i) {
                const SidebarConversationListRow& row = window.rows()[i];
                if (row.record && row.top + list.listTop() >= y && row.top + row.extent + list.listTop() < y + 700) {
                    tasks.push_back(list.entries()->indexOfKey(row.key));
                }
            }
            const QString at = QStringLiteral("%1/%2-%3").arg(folder, QLatin1String(name)).arg(int(y));
            view.grabWindow().save(at + QStringLiteral("-plain.png"));
            if (tasks.size() < 3) continue;
            const auto& rows = list.entries()->rows();
            list.entries()->setSelectedConversation(rows[size_t(tasks[0])].record->id);
            list.entries()->applyHighlights({{.index = tasks[1], .title = {{TextRange{5, 12}, true, false}}, .preview = {}},
                                             {.index = tasks[2], .title = {{TextRange{0, 4}, false, false}}, .preview = {}}});
            settle();
            const SidebarConversationListRow& hovered = rows[size_t(tasks[2])];
            const QPointF point(40, hovered.top + list.listTop() - y + 10);
            QMouseEvent move(QEvent::MouseMove, point, view.mapToGlobal(point.toPoint()), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &move);
            settle();
            view.grabWindow().save(at + QStringLiteral("-states.png"));
            list.entries()->setSelectedConversation(QString());
            list.entries()->applyHighlights({{.index = tasks[1], .title = {}, .preview = {}}, {.index = tasks[2], .title = {}, .preview = {}}});
            QMouseEvent away(QEvent::MouseMove, QPointF(-5, -5), view.mapToGlobal(QPoint(-5, -5)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &away);
            settle();
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    wait(db.ready(), "opening the library");
    fill(db);
    IdGenerator ids;
    ConversationRepository conversations(db, ids);
    WorkspaceSidebarQuickActionController quickActions;
    AppThemeState theme;
    theme.setTheme(AppThemeCatalog::of(AppThemeId::vibing).themeData);

    // The fonts the tiles measure with are loaded (as in the app, which has
    // shown text long before): their files and caches are not the list's.
    {
        const SidebarTileLayoutMetrics metrics = SidebarTileLayoutMetrics::fromTheme(theme.theme());
        for (const auto style : {SidebarTileLayoutMetrics::Style::titleBold, SidebarTileLayoutMetrics::Style::titleRegular,
                                 SidebarTileLayoutMetrics::Style::preview, SidebarTileLayoutMetrics::Style::activity,
                                 SidebarTileLayoutMetrics::Style::priorityNumber}) {
            metrics.oneLineWidth(style, QStringLiteral("Task 12 refactor the parser step 0123456789"));
        }
    }
    malloc_trim(0);
    const long before = bench::rssKiB();
    const double heapBefore = heapMB();
    SidebarConversationListState list(SidebarConversationListState::Collaborators{
        .conversations = &conversations, .quickActions = &quickActions, .theme = &theme});
    while (!list.hasRecords()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    list.setViewport(286, 760, 0);
    list.reportOffset(0);
    const long after = bench::rssKiB();
    const double heapAfter = heapMB();
    malloc_trim(0);
    const long trimmed = bench::rssKiB();
    std::printf("Sidebar list: %d tasks in %d projects, %d rows (status grouping)\n", kTasks, kProjects,
                list.entries()->rowCount());
    std::printf("  model with its extents: %.1f MB of heap held (records, rows, the window; target < 10), "
                "RSS +%.1f MB (+%.1f MB after returning free pages)\n",
                heapAfter - heapBefore, (after - before) / 1024.0, (trimmed - before) / 1024.0);

    // Composition on the UI thread: order, group, rows, extents, totals.
    std::vector<double> compose;
    QElapsedTimer t;
    std::vector<double> composeCpu;
    for (int i = 0; i < 15; ++i) {
        t.start();
        const qint64 cpu = bench::threadCpuNs();
        list.refresh();
        compose.push_back(ms(t));
        composeCpu.push_back(double(bench::threadCpuNs() - cpu) / 1e6);
    }
    std::printf("  compose (status grouping): median %.2f ms (CPU %.2f ms)  p95 %.2f ms (target median < 10)\n",
                percentile(compose, 0.5), percentile(composeCpu, 0.5), percentile(compose, 0.95));
    quickActions.setCurrentStatusGroupingEnabled(false);
    quickActions.setCurrentPriorityGroupingEnabled(true);
    compose.clear();
    for (int i = 0; i < 15; ++i) {
        t.start();
        list.refresh();
        compose.push_back(ms(t));
    }
    std::printf("  compose (priority grouping): median %.2f ms\n", percentile(compose, 0.5));
    // A switch of grouping: another order, other separators and scopes, so
    // every row is made, measured and placed anew.
    compose.clear();
    for (int i = 0; i < 10; ++i) {
        const bool status = i % 2 == 0;
        quickActions.setCurrentStatusGroupingEnabled(status);
        quickActions.setCurrentPriorityGroupingEnabled(!status);
        t.start();
        list.refresh();
        compose.push_back(ms(t));
    }
    std::printf("  compose after a grouping switch: median %.2f ms  max %.2f ms\n", percentile(compose, 0.5),
                percentile(compose, 1.0));
    quickActions.setCurrentStatusGroupingEnabled(true);
    quickActions.setCurrentPriorityGroupingEnabled(false);
    list.refresh();

    // An autosave bump: a committed write of one task's activity, then the
    // watched records' delivery and the list's refresh on the UI thread (the
    // event-loop turn that delivers them), beside the worker's read.
    std::vector<double> worker;
    std::vector<double> ui;
    // Thread CPU time beside the wall time: on a busy machine the wall time
    // also counts the time the thread waited for a core.
    std::vector<double> uiCpu;
    for (int i = 0; i < 10; ++i) {
        auto read = db.execute([](SqlConnection& c) {
            QElapsedTimer w;
            w.start();
            const auto records =
                ConversationRepository::sortConversationListRecords(ConversationRepository::conversationListOrder(c));
            return records.empty() ? -1.0 : ms(w);
        });
        worker.push_back(wait(std::move(read), "reading the list order"));
        bool delivered = false;
        const QMetaObject::Connection seen =
            QObject::connect(&list, &SidebarConversationListState::recordsChanged, [&delivered] { delivered = true; });
        const QString id = QStringLiteral("t%1").arg(200 + i * 37);
        wait(db.transaction([id](SqlConnection& c) {
                 c.execute(QStringLiteral("UPDATE conversations SET last_activity_at = ?, updated_at = ? WHERE id = ?"),
                           {QDateTime::currentMSecsSinceEpoch(), QDateTime::currentMSecsSinceEpoch(), id},
                           {QStringLiteral("conversations")});
             }),
             "saving a task");
        awaitDelivery(delivered, ui, uiCpu);
        QObject::disconnect(seen);
    }
    std::printf("  autosave refresh: UI median %.2f ms (CPU %.2f ms)  max %.2f ms (target < 5), worker read median %.2f ms\n",
                percentile(ui, 0.5), percentile(uiCpu, 0.5), percentile(ui, 1.0), percentile(worker, 0.5));

    // One task changes status (a board drop, the editor): it leaves one
    // group for another and both separators' counts change.
    ui.clear();
    uiCpu.clear();
    for (int i = 0; i < 10; ++i) {
        bool delivered = false;
        const QMetaObject::Connection seen =
            QObject::connect(&list, &SidebarConversationListState::recordsChanged, [&delivered] { delivered = true; });
        const QString id = QStringLiteral("t%1").arg(400 + i * 53);
        wait(db.transaction([id, i](SqlConnection& c) {
                 c.execute(QStringLiteral("UPDATE conversations SET status = ?, completed_at = ? WHERE id = ?"),
                           {i % 2 ? QStringLiteral("DONE") : QStringLiteral("EXECUTING"),
                            i % 2 ? SqlValue(QDateTime::currentMSecsSinceEpoch()) : SqlValue(), id},
                           {QStringLiteral("conversations")});
             }),
             "changing a status");
        awaitDelivery(delivered, ui, uiCpu);
        QObject::disconnect(seen);
    }
    std::printf("  status change refresh: UI median %.2f ms (CPU %.2f ms)  max %.2f ms\n", percentile(ui, 0.5),
                percentile(uiCpu, 0.5), percentile(ui, 1.0));

    // A sync slice: 300 changed records in one commit (bumps, renames,
    // status changes, arrivals and departures spread over the list,
    // outside the conflict packs, which are ordered anew in full).
    ui.clear();
    uiCpu.clear();
    const int buildsBefore = list.fullBuildCount();
    for (int i = 0; i < 6; ++i) {
        bool delivered = false;
        const QMetaObject::Connection seen =
            QObject::connect(&list, &SidebarConversationListState::recordsChanged, [&delivered] { delivered = true; });
        wait(db.transaction([i](SqlConnection& c) {
                 const qint64 now = QDateTime::currentMSecsSinceEpoch();
                 // Outside the conflict packs (t4 and t5, t101 and t102, ...).
                 const auto task = [](int n) {
                     n %= kTasks;
                     return QStringLiteral("t%1").arg(n % 97 == 4 || n % 97 == 5 ? n + 2 : n);
                 };
                 for (int k = 0; k < 100; ++k) {
                     const QString id = task(i * 1009 + k * 157);
                     switch (k % 4) {
                     case 0:
                         c.execute(QStringLiteral("UPDATE conversations SET last_activity_at = ? WHERE id = ?"),
                                   {now + k, id}, {QStringLiteral("conversations")});
                         break;
                     case 1:
                         c.execute(QStringLiteral("UPDATE conversations SET title = title || ' (edited)' WHERE id = ?"),
                                   {id}, {QStringLiteral("conversations")});
                         break;
                     case 2:
                         c.execute(QStringLiteral("UPDATE conversations SET status = 'DONE', completed_at = ? WHERE id = ?"),
                                   {now - k * 86'400'000LL, id}, {QStringLiteral("conversations")});
                         break;
                     default:
                         c.execute(QStringLiteral("UPDATE conversations SET status = 'OPEN', completed_at = NULL WHERE id = ?"),
                                   {id}, {QStringLiteral("conversations")});
                         break;
                     }
                 }
                 for (int k = 0; k < 100; ++k) {
                     c.execute(QStringLiteral("DELETE FROM conversations WHERE id = ?"),
                               {task(i * 2003 + k * 131 + 61)},
                               {QStringLiteral("conversations")});
                     c.execute(QStringLiteral("INSERT INTO conversations (id, project_id, title, status, priority, "
                                              "created_at, updated_at, last_activity_at) VALUES (?, 'p1', ?, 'DRAFT', 2, 1, ?, ?)"),
                               {QStringLiteral("n%1-%2").arg(i).arg(k), QStringLiteral("Arrived %1").arg(k), now - k * 60'000LL,
                                now - k * 3'600'000LL},
                               {QStringLiteral("conversations")});
                 }
             }),
             "committing a slice");
        awaitDelivery(delivered, ui, uiCpu);
        QObject::disconnect(seen);
    }
    std::printf("  slice of ~300 changes refresh: UI median %.2f ms (CPU %.2f ms)  max %.2f ms, full builds %d of 6\n",
                percentile(ui, 0.5), percentile(uiCpu, 0.5), percentile(ui, 1.0), list.fullBuildCount() - buildsBefore);

    // The view: the real list component in a window.
    QQuickView view;
    if (!bench::loadView(view, QUrl(QStringLiteral("qrc:/qt/qml/Corvane/App/presentation/screens/sidebar/WorkspaceConversationList.qml")),
                         {{QStringLiteral("listState"), QVariant::fromValue(&list)},
                          {QStringLiteral("theme"), QVariant::fromValue(&theme)}},
                         QSize(286, 760))) {
        return 1;
    }
    pump(10);
    view.grabWindow();

    // A collapse toggle to the painted frame.
    std::vector<double> toggles;
    std::vector<double> togglesCpu;
    for (int i = 0; i < 6; ++i) {
        t.start();
        const qint64 cpu = bench::threadCpuNs();
        list.toggleStatusGroup(QStringLiteral("OPEN"));
        pump();
        view.grabWindow();
        toggles.push_back(ms(t));
        togglesCpu.push_back(double(bench::threadCpuNs() - cpu) / 1e6);
    }
    std::printf("  collapse toggle painted: median %.2f ms (UI CPU %.2f ms) (target < 33)\n", percentile(toggles, 0.5),
                percentile(togglesCpu, 0.5));

    QQuickItem* flick = nullptr;
    for (QQuickItem* item : view.rootObject()->childItems()) {
        if (item->objectName() == QStringLiteral("workspaceSidebarConversationListLazy")) flick = item;
    }
    // A far row revealed, to the painted frame.
    std::vector<double> reveals;
    std::vector<double> revealsCpu;
    std::vector<double> buffers;
    std::vector<double> buffersCpu;
    const SidebarConversationListModel& rows = *list.entries();
    for (int i = 0; i < 5; ++i) {
        const auto& row = rows.rows()[size_t(rows.rowCount() - 1 - i * 50)];
        if (!row.record) continue;
        flick->setProperty("contentY", 0);
        pump();
        t.start();
        const qint64 cpu = bench::threadCpuNs();
        list.revealConversation(row.record->id, SidebarConversationListState::RevealKind::Navigation);
        list.frames().runPending();
        pump(1);
        view.grabWindow();
        reveals.push_back(ms(t));
        revealsCpu.push_back(double(bench::threadCpuNs() - cpu) / 1e6);
        // The rows of the buffer around it, a step after each frame, painted.
        while (list.window()->isNarrowed()) {
            t.start();
            const qint64 stepCpu = bench::threadCpuNs();
            list.window()->widen();
            pump(1);
            view.grabWindow();
            buffers.push_back(ms(t));
            buffersCpu.push_back(double(bench::threadCpuNs() - stepCpu) / 1e6);
        }
    }
    std::printf("  reveal of a far row painted: median %.2f ms (UI CPU %.2f ms) (target < 16)\n"
                "    then the buffer around it, a step a frame: median %.2f ms (UI CPU %.2f ms)  max %.2f ms (UI CPU %.2f ms)\n",
                percentile(reveals, 0.5), percentile(revealsCpu, 0.5), percentile(buffers, 0.5),
                percentile(buffersCpu, 0.5), percentile(buffers, 1.0), percentile(buffersCpu, 1.0));

    // Scrolling beside three floors in windows of the list's size, pass
    // after pass so a load that comes and goes on a shared machine falls on
    // all of them. The fair floor: the list's own rows at their heights,
    // each drawn as a tile's parts (as many texts and filled shapes as the
    // row's tile or separator draws, counted on the built rows during the
    // first pass). Then plain ListViews of 10,000 fixed-height text rows:
    // "Task N", and the titles the tiles show, in the list's order (the same
    // strings, one Text each).
    const auto floorWindow = [](const QByteArray& qml) {
        auto plain = std::make_unique<QQuickView>();
        plain->resize(286, 760);
        QQmlComponent component(plain->engine());
        component.setData(qml, QUrl());
        QQuickItem* listView = qobject_cast<QQuickItem*>(component.create());
        if (!listView) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        listView->setParentItem(plain->contentItem());
        listView->setSize(QSizeF(286, 760));
        plain->show();
        pump(10);
        return std::pair{std::move(plain), listView};
    };
    const auto plainList = [&](const QByteArray& delegate) {
        return floorWindow("import QtQuick\nListView { objectName: 'plain'; clip: true\ndelegate: " + delegate + " }");
    };
    auto [partsWindow, partsList] = floorWindow(bench::kPartsListQml);
    auto [taskWindow, taskList] =
        plainList("Text { required property int index; width: 286; height: 60; text: 'Task ' + index }");
    auto [titleWindow, titleList] =
        plainList("Text { required property string modelData; width: 286; height: 60; text: modelData }");
    taskList->setProperty("model", 10000);
    QStringList titles;
    for (const SidebarConversationListRow& row : list.entries()->rows()) {
        if (row.record && titles.size() < 10000) titles.append(row.record->derivedTitle);
    }
    titleList->setProperty("model", titles);
    // The rows' parts by kind: a task tile with or without its preview, or a separator.
    const auto rowKind = [](QQuickItem* row) {
        const QString kind = row->property("kind").toString();
        return kind == QStringLiteral("task") && row->property("hasPreview").toBool() ? kind + QStringLiteral("+preview")
                                                                                     : kind;
    };
    QHash<QString, std::pair<bench::Drawn, int>> partsByKind;  // sums and counts
    // The built rows (items with a row's top) under the list, each counted once per pass.
    const std::function<void(QQuickItem*)> countRows = [&](QQuickItem* item) {
        if (!item->isVisible()) return;
        if (item->property("rowTop").isValid()) {
            const bench::Drawn drawn = bench::countDrawn(item);
            auto& [sum, count] = partsByKind[rowKind(item)];
            sum.texts += drawn.texts;
            sum.shapes += drawn.shapes;
            count += 1;
            return;
        }
        for (QQuickItem* child : item->childItems()) countRows(child);
    };
    const auto fillParts = [&] {
        const SidebarConversationListModel& model = *list.entries();
        const QHash<int, QByteArray> roles = model.roleNames();
        const auto role = [&](const char* name) { return roles.key(name); };
        QVariantList rows;
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex at = model.index(i);
            QString kind = model.data(at, role("kind")).toString();
            const bool task = kind == QStringLiteral("task");
            if (task && model.data(at, role("hasPreview")).toBool()) kind += QStringLiteral("+preview");
            const auto [sum, count] = partsByKind.value(kind, {bench::Drawn{task ? 3 : 2, task ? 3 : 1}, 1});
            const double top = model.data(at, role("rowTop")).toDouble();
            const double next = i + 1 < model.rowCount() ? model.data(model.index(i + 1), role("rowTop")).toDouble()
                                                         : top + model.data(at, role("extent")).toDouble();
            rows.append(QVariantMap{{QStringLiteral("extent"), next - top},
                                    {QStringLiteral("body"), model.data(at, role(task ? "title" : "label"))},
                                    {QStringLiteral("texts"), (sum.texts + count / 2) / count},
                                    {QStringLiteral("shapes"), (sum.shapes + count / 2) / count}});
        }
        partsList->setProperty("topMargin", list.listTop());
        partsList->setProperty("maxLines", 1);
        partsList->setProperty("rows", rows);
        pump(10);
        std::printf("  the fair floor's rows as the built rows draw them, by kind (texts/shapes):");
        for (auto it = partsByKind.cbegin(); it != partsByKind.cend(); ++it) {
            const auto& [sum, count] = it.value();
            std::printf(" %s %.1f/%.1f", qPrintable(it.key()), double(sum.texts) / count, double(sum.shapes) / count);
        }
        std::printf("\n");
    };
    Steps ours;
    Steps parts;
    Steps reference;
    Steps titled;
    for (int round = 0; round < 3; ++round) {
        flick->setProperty("contentY", 0);
        pump();
        ours.append(scrollFrames(view, flick, list.contentHeight(), round == 0 ? std::function<void()>([&] { countRows(flick); }) : std::function<void()>()));
        if (round == 0) fillParts();
        parts.append(scrollFrames(*partsWindow, partsList, list.contentHeight()));
        reference.append(scrollFrames(*taskWindow, taskList, 24000));
        titled.append(scrollFrames(*titleWindow, titleList, 24000));
        for (QQuickItem* floor : {partsList, taskList, titleList}) floor->setProperty("contentY", 0);
    }
    const auto line = [&](const char* label, const Steps& steps, bool cpu) {
        const std::vector<double>& values = cpu ? steps.cpu : steps.wall;
        const bench::Spread s = bench::Spread::of(values);
        const bench::Spread o = bench::Spread::of(cpu ? ours.cpu : ours.wall);
        std::printf("    %-40s median %6.2f  mean %6.2f  p95 %6.2f ms", label, s.median, s.mean, s.p95);
        if (&steps != &ours) {
            std::printf("   list / it: median %.2fx  mean %.2fx  p95 %.2fx", o.median / std::max(0.001, s.median),
                        o.mean / std::max(0.001, s.mean), o.p95 / std::max(0.001, s.p95));
        }
        std::printf("\n");
    };
    std::printf("  scrolling frame (40 px steps, layout + render + readback), 3 rounds alternated:\n");
    line("the task list", ours, false);
    line("its rows drawn as parts (fair floor)", parts, false);
    line("plain ListView, 10,000 rows 'Task N'", reference, false);
    line(qPrintable(QStringLiteral("plain ListView, the tiles' %1 titles").arg(titles.size())), titled, false);
    std::printf("  the same steps' UI-thread CPU:\n");
    line("the task list", ours, true);
    line("its rows drawn as parts (fair floor)", parts, true);
    if (const QByteArray shots = qgetenv("CORVANE_SIDEBAR_SHOTS"); !shots.isEmpty()) saveShots(view, flick, list, theme, QString::fromLocal8Bit(shots));
    list.dispose();
    return 0;
}

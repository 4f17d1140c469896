// The board's model work on 10,000 tasks over 50 projects (every status and
// priority, a fifth DONE over a year, some pinned): the search texts
// prepared once per task list, filter plus organise per keystroke, a
// grouping or order switch, the rows of every column with their tops, and
// the window of rows a column view builds per scroll step. Then the board
// in the real workspace window over a library of the same shape: opening it
// to its first painted frame with the card items built, a keystroke in its
// search field to the next frame (the key event and the frame apart,
// alternated round by round with the same keys typed into a bare
// TextField; the keys that change which cards show apart from the rest),
// one task changed while it shows (the UI thread's work, and
// the rest of the wait: the worker's query and the hand-over), and the
// memory the open board adds. Prints figures; asserts nothing.
//
// Usage: corvane_kanban_bench [--window-only]
// CORVANE_KANBAN_CHANGE_RUNS=<n> changes n tasks instead of 10 (to profile that path);
// CORVANE_KANBAN_KEY_ROUNDS=<n> types the query n times instead of 3.
// CORVANE_KANBAN_PROFILE_KEYS=3,9 collects under callgrind only while those
// keys (by place in the query, from 1) are handled up to their frame: run as
// valgrind --tool=callgrind --collect-atstart=no corvane_kanban_bench --window-only
// CORVANE_KANBAN_SHOTS=<folder> also saves the open board over the large
// library in a light and a dark theme (run under xvfb-run for real pixels).
#include "bench_support.h"
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/qml_modules.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "core/utils/clock.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "presentation/kanban/conversation_kanban_column.h"
#include "presentation/kanban/conversation_kanban_filtering.h"
#include "presentation/kanban/conversation_kanban_organizer.h"
#include "presentation/kanban/workspace_board_state.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "presentation/theme/app_theme_selection.h"

#include <qcoro/qcorotask.h>
#include <valgrind/callgrind.h>

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace corvane;
using bench::FrameSample;
using bench::percentile;
using bench::waitUntil;

namespace {

std::vector<ConversationSummary> generate(int count, int projects)
{
    std::mt19937 random(7);
    const QStringList words{QStringLiteral("login"), QStringLiteral("parser"), QStringLiteral("release"),
                            QStringLiteral("invoice"), QStringLiteral("layout"), QStringLiteral("sync"),
                            QStringLiteral("draft"), QStringLiteral("review"), QStringLiteral("budget")};
    const QStringList statuses{QStringLiteral("DRAFT"), QStringLiteral("OPEN"), QStringLiteral("EXECUTING"),
                               QStringLiteral("REJECTED")};
    const qint64 now = Clock::system().nowMs();
    const qint64 year = 365LL * 86'400'000;
    std::vector<ConversationSummary> all;
    for (int i = 0; i < count; ++i) {
        ConversationSummary s;
        s.id = QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
        const int project = int(random() % unsigned(projects));
        s.projectId = QStringLiteral("p%1").arg(project);
        s.projectName = QStringLiteral("Project %1").arg(project);
        s.status = i % 5 == 0 ? QStringLiteral("DONE") : statuses[int(random() % 4)];
        s.priority = 1 + qint64(random() % 5);
        s.pinned = random() % 40 == 0;
        s.explicitTitle = words[int(random() % 9)] + QLatin1Char(' ') + words[int(random() % 9)] + QStringLiteral(" #")
                          + QString::number(i);
        s.derivedTitle = s.explicitTitle.value();
        s.taskNotes = i % 3 == 0 ? QStringLiteral("Notes about the ") + words[int(random() % 9)] : QString();
        s.previewText = QStringLiteral("Please ") + words[int(random() % 9)] + QStringLiteral(" the ")
                        + words[int(random() % 9)] + QStringLiteral(" and report back with the details.");
        s.createdAt = now - qint64(random() % quint64(year));
        s.updatedAt = s.createdAt + qint64(random() % 86'400'000);
        s.lastActivityAt = s.updatedAt;
        if (s.status == QLatin1String("DONE")) {
            s.completedAt = s.updatedAt;
        }
        all.push_back(std::move(s));
    }
    // In the order the library's list comes: latest activity first.
    std::stable_sort(all.begin(), all.end(), [](const ConversationSummary& a, const ConversationSummary& b) {
        return a.lastActivityAt != b.lastActivityAt ? a.lastActivityAt > b.lastActivityAt : a.updatedAt > b.updatedAt;
    });
    return all;
}

// A copy with strings of its own, as a list read again by the database
// worker arrives: equal texts, no shared storage.
QString detached(const QString& text)
{
    return text.isNull() ? QString() : QString(text.constData(), text.size());
}

std::vector<ConversationSummary> readAgain(const std::vector<ConversationSummary>& tasks)
{
    std::vector<ConversationSummary> copy = tasks;
    for (ConversationSummary& s : copy) {
        for (QString* text : {&s.id, &s.projectId, &s.status, &s.derivedTitle, &s.taskNotes, &s.previewText,
                              &s.projectName}) {
            *text = detached(*text);
        }
        if (s.explicitTitle) {
            s.explicitTitle = detached(*s.explicitTitle);
        }
    }
    return copy;
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

[[noreturn]] void failed(const char* what)
{
    std::fprintf(stderr, "%s did not finish\n", what);
    std::exit(1);
}

constexpr int kWindowTasks = 10'000;
constexpr int kWindowProjects = 50;

// The window's library in SQL: every status and priority, a fifth DONE over
// the last year, one in forty pinned, activity spread over the year.
void fillLibrary(AppDatabase& db)
{
    bench::wait(db.transaction([](SqlConnection& c) {
                    std::mt19937 random(11);
                    const qint64 now = QDateTime::currentMSecsSinceEpoch();
                    const qint64 year = 365LL * 86'400'000;
                    for (int p = 0; p < kWindowProjects; ++p) {
                        const QString name = QStringLiteral("Project %1").arg(p);
                        c.insert(ProjectsCompanion::insert(QStringLiteral("p%1").arg(p), name,
                                                           TextNormalizer::normalizeTagName(name), 1, 1));
                    }
                    const char* words[] = {"login", "parser", "release", "invoice", "layout",
                                           "sync",  "draft",  "review",  "budget"};
                    const char* statuses[] = {"DRAFT", "OPEN", "EXECUTING", "REJECTED"};
                    for (int t = 0; t < kWindowTasks; ++t) {
                        const qint64 activity = now - qint64(random() % quint64(year));
                        ConversationsCompanion row = ConversationsCompanion::insert(
                            QStringLiteral("t%1").arg(t), QStringLiteral("p%1").arg(t % kWindowProjects), activity,
                            activity, activity);
                        row.title = std::optional<QString>(QStringLiteral("%1 %2 #%3")
                                                               .arg(QLatin1String(words[random() % 9]),
                                                                    QLatin1String(words[random() % 9]))
                                                               .arg(t));
                        const bool done = t % 5 == 0;
                        row.status = QString::fromLatin1(done ? "DONE" : statuses[random() % 4]);
                        row.priority = qint64(1 + random() % 5);
                        row.pinned = random() % 40 == 0;
                        row.previewText = QStringLiteral("Please %1 the %2 and report back with the details.")
                                              .arg(QLatin1String(words[random() % 9]), QLatin1String(words[random() % 9]));
                        if (done) {
                            row.completedAt = std::optional<qint64>(activity);
                        }
                        c.insert(row);
                    }
                }),
                "filling the library");
}

// The cards showing (a parked card item is hidden, kept for reuse).
int countCards(QQuickItem* item)
{
    if (!item->isVisible()) {
        return 0;
    }
    int count = item->objectName().startsWith(QLatin1String("conversationKanbanCard-")) ? 1 : 0;
    for (QQuickItem* child : item->childItems()) {
        count += countCards(child);
    }
    return count;
}

// The tasks of the cards showing, sorted: a key that changes them is one
// that filters cards in or out (or moves them), unlike one that leaves the
// board as it was.
void collectShownCards(QQuickItem* item, QStringList& into)
{
    if (!item->isVisible()) {
        return;
    }
    if (item->objectName().startsWith(QLatin1String("conversationKanbanCard-"))) {
        into.append(item->objectName());
    }
    for (QQuickItem* child : item->childItems()) {
        collectShownCards(child, into);
    }
}

QStringList shownCards(QQuickItem* item)
{
    QStringList names;
    if (item) {
        collectShownCards(item, names);
    }
    names.sort();
    return names;
}

void printFigure(const char* label, const std::vector<double>& values, const char* target)
{
    std::printf("  %-52s median %8.2f ms  max %8.2f ms  %s\n", label, percentile(values, 0.5),
                percentile(values, 1.0), target);
}

int windowFigures(const QString& home)
{
    bench::WorkspaceWindow window(home);
    QQuickView& view = window.view();
    bench::WindowFrames frames(view);
    if (!window.start(QSize(1400, 900))) {
        failed("starting the workspace");
    }
    auto state = [&window] { return window.state(); };
    AppScope& app = window.app();
    fillLibrary(window.shell().storageScope()->database());
    if (!waitUntil([&] { return state()->sidebar()->list()->records().size() >= size_t(kWindowTasks); })) {
        failed("listing the library");
    }
    WorkspaceNavigationState* navigation = state()->navigation();
    WorkspaceBoardState* board = state()->board();
    // The board shows the workspace's project; every project here.
    bench::wait(navigation->switchProject(std::nullopt, true), "showing all projects");
    frames.settle(3);
    std::printf("\nThe board in the workspace window (%s, 1400x900): %d tasks in %d projects\n",
                qPrintable(QGuiApplication::platformName()), kWindowTasks, kWindowProjects);

    // Opening the board from the task list, to its first painted frame.
    const long rssBefore = bench::rssKiB();
    std::vector<double> opening;
    std::vector<double> openingBusy;
    std::vector<double> openingRender;
    int cards = 0;
    std::vector<double> rssOpened;  // MB above the closed board after each opening
    auto shows = [&] {
        // The cheap checks first: this runs every few milliseconds while the
        // worker reads, and its walk of the window's items is UI-thread time.
        if (board->columnCount() == 0 || board->loading()) {
            return false;
        }
        QQuickItem* root = view.rootObject();
        QQuickItem* place = bench::findItem(root, QStringLiteral("workspaceKanbanBoard"));
        return place && place->isVisible() && board->columnCount() > 0 && !board->loading() &&
               countCards(place) > 0;
    };
    const int runs = 8;  // the first builds the board's views
    for (int run = 0; run < runs; ++run) {
        const std::optional<FrameSample> s = frames.measure([&] { navigation->openKanbanBoard(); }, shows);
        if (!s) {
            QQuickItem* place = bench::findItem(view.rootObject(), QStringLiteral("workspaceKanbanBoard"));
            std::fprintf(stderr, "shown %d place %p visible %d columns %d loading %d cards %d body %s\n",
                         navigation->showKanbanBoard(), (void*)place, place ? place->isVisible() : 0,
                         board->columnCount(), board->loading(), place ? countCards(place) : -1,
                         qPrintable(board->body()));
            failed("opening the board");
        }
        opening.push_back(s->toFrame);
        openingBusy.push_back(s->busy);
        openingRender.push_back(s->render);
        cards = countCards(bench::findItem(view.rootObject(), QStringLiteral("workspaceKanbanBoard")));
        rssOpened.push_back(double(bench::rssKiB() - rssBefore) / 1024.0);
        if (run + 1 < runs) {
            if (!frames.measure([&] { navigation->closeKanbanBoard(); }, [&] { return !navigation->showKanbanBoard(); }) ||
                !frames.settle()) {
                failed("closing the board");
            }
        }
    }
    frames.settle(3);
    const long rssOpen = bench::rssKiB();
    // What the open board holds, without the script heap's garbage and the
    // allocator's free pages the openings left.
    view.engine()->collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    const long rssOpenCollected = bench::rssKiB();

    // Typing in the board's search field, one key to the next frame each,
    // round after round beside the floor: the same text typed into a bare
    // TextField in a window of its own. Each key is delivered without
    // running the event loop, so its own handling (filter, organise, rows,
    // items) is timed apart from the frame after it.
    QQuickItem* field = bench::findItem(view.rootObject(), QStringLiteral("workspaceKanbanSearchField"));
    if (!field) failed("finding the search field");
    QQuickView bare;
    bench::WindowFrames bareFrames(bare);
    QQmlComponent bareComponent(bare.engine());
    bareComponent.setData("import QtQuick\nimport QtQuick.Controls.Basic\nItem { TextField { objectName: 'field'; "
                          "x: 20; y: 20; width: 300 } }",
                          QUrl());
    std::unique_ptr<QQuickItem> bareRoot(qobject_cast<QQuickItem*>(bareComponent.create()));
    if (!bareRoot) failed("making the bare field");
    bare.resize(view.size());
    bareRoot->setParentItem(bare.contentItem());
    QQuickItem* bareField = bench::findItem(bareRoot.get(), QStringLiteral("field"));
    if (!bareField) failed("finding the bare field");
    bare.show();
    bareFrames.settle(3);
    // Keys go to the focus window: the one typed into is brought to the front.
    auto activate = [](QQuickView& on, bench::WindowFrames& onFrames, QQuickItem* into) {
        on.requestActivate();
        waitUntil([&] { return QGuiApplication::focusWindow() == &on; }, 5000);
        into->forceActiveFocus();
        onFrames.settle();
    };
    bench::FrameFigures keys;
    bench::FrameFigures bareKeys;
    // The board's keys apart: those after which other cards show, and the rest.
    bench::FrameFigures changingKeys;
    bench::FrameFigures steadyKeys;
    // Each key's UI-thread work and the card items showing after it, per
    // round: the slow keys are those that change what the columns show.
    // More rounds give a profiler enough of this path to see; the first three are printed.
    const int keyRounds = std::max(3, qEnvironmentVariableIntValue("CORVANE_KANBAN_KEY_ROUNDS"));
    std::vector<QString> perKey(static_cast<size_t>(keyRounds));
    const QString typed = QStringLiteral("release review");
    QSet<int> profiled;
    for (const QString& place : qEnvironmentVariable("CORVANE_KANBAN_PROFILE_KEYS").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        profiled.insert(place.toInt());
    }
    // Each key's UI-thread time over all rounds, by its place in the query.
    std::vector<std::vector<double>> keyBusy(static_cast<size_t>(typed.size()));
    for (int round = 0; round < keyRounds; ++round) {
        activate(view, frames, field);
        QStringList cardsBefore = shownCards(bench::findItem(view.rootObject(), QStringLiteral("workspaceKanbanBoard")));
        for (int n = 1; n <= typed.size(); ++n) {
            const QString expected = typed.left(n);
            if (profiled.contains(n)) {
                CALLGRIND_TOGGLE_COLLECT;
            }
            const std::optional<FrameSample> s = frames.measure([&] { bench::typeChar(view, typed.at(n - 1)); },
                                                                [&] { return board->query() == expected; });
            if (profiled.contains(n)) {
                CALLGRIND_TOGGLE_COLLECT;
            }
            if (!s) failed("typing in the search field");
            keys.add(*s);
            QStringList cardsAfter = shownCards(bench::findItem(view.rootObject(), QStringLiteral("workspaceKanbanBoard")));
            const bool changing = cardsAfter != cardsBefore;
            (changing ? changingKeys : steadyKeys).add(*s);
            keyBusy[size_t(n - 1)].push_back(s->busy);
            perKey[size_t(round)] += QStringLiteral(" %1:%2(%3)/%4%5")
                                         .arg(typed.at(n - 1) == QLatin1Char(' ') ? QLatin1Char('_') : typed.at(n - 1))
                                         .arg(s->busy, 0, 'f', 1)
                                         .arg(s->act, 0, 'f', 1)
                                         .arg(cardsAfter.size())
                                         .arg(changing ? QStringLiteral("*") : QString());
            cardsBefore = std::move(cardsAfter);
        }
        board->clearSearch();
        frames.settle();
        activate(bare, bareFrames, bareField);
        for (int n = 1; n <= typed.size(); ++n) {
            const QString expected = typed.left(n);
            const std::optional<FrameSample> s =
                bareFrames.measure([&] { bench::typeChar(bare, typed.at(n - 1)); },
                                   [&] { return bareField->property("text").toString() == expected; });
            if (!s) failed("typing in the bare field");
            bareKeys.add(*s);
        }
        bareField->setProperty("text", QString());
        bareFrames.settle();
    }
    bare.hide();
    activate(view, frames, field);

    // One task changed while the board shows: its status moves it between
    // columns, through the editor, the database and the summaries watch.
    ConversationEditorService& editor = window.workspace().conversationEditorService();
    std::vector<double> changeWall;
    std::vector<double> changeBusy;
    std::vector<double> changeRender;
    // More rounds give a profiler enough of this path to see.
    const int changeRuns = std::max(10, qEnvironmentVariableIntValue("CORVANE_KANBAN_CHANGE_RUNS"));
    for (int run = 0; run < changeRuns; ++run) {
        const QString id = QStringLiteral("t%1").arg(5 * (run % 1000) + 1);  // not DONE
        for (const char* status : {"DONE", "OPEN"}) {
            ConversationKanbanColumnState* column = board->column(QString::fromLatin1(status));
            const int before = column ? column->count() : 0;
            std::optional<QCoro::Task<>> write;
            const std::optional<FrameSample> s = frames.measure(
                [&] { write.emplace(editor.setConversationStatus(id, QString::fromLatin1(status))); },
                [&] {
                    ConversationKanbanColumnState* now = board->column(QString::fromLatin1(status));
                    return now && now->count() > before;
                },
                30000, false);  // the watch's delivery is an event
            if (!s) failed("changing a task");
            bench::wait(std::move(*write), "changing a task");
            changeWall.push_back(s->toFrame);
            changeBusy.push_back(s->busy);
            changeRender.push_back(s->render);
            frames.settle();
        }
    }
    std::vector<double> changeRest;
    for (size_t i = 0; i < changeWall.size(); ++i) {
        changeRest.push_back(changeWall[i] - changeBusy[i]);
    }

    std::printf("  %-52s %8.2f ms (UI-thread work %.2f ms)\n", "first opening (its views built), painted",
                opening.front(), openingBusy.front());
    opening.erase(opening.begin());
    openingBusy.erase(openingBusy.begin());
    openingRender.erase(openingRender.begin());
    printFigure("open the board again, to its first painted frame", opening, "(target < 150 ms)");
    printFigure("  ... of which UI-thread work", openingBusy, "");
    if (frames.renderThreaded()) {
        printFigure("  ... render-thread work", openingRender, "");
    }
    std::printf("  %-52s %d (of %d tasks)\n", "card items showing", cards, kWindowTasks);
    const bool threaded = frames.renderThreaded();
    printFigure("search keystroke, to the next painted frame", keys.toFrame, "(target < 16 ms)");
    std::printf("    %s\n", qPrintable(keys.threads(true, threaded)));
    printFigure("  bare TextField, the same keys", bareKeys.toFrame, "");
    std::printf("    %s\n", qPrintable(bareKeys.threads(true, threaded)));
    std::printf("    %-44s %9s %9s %9s %9s %9s\n", "medians / means / p95 (ms)", "to frame", "UI", "key", "frame",
                "render");
    for (const auto& [label, f] : {std::pair<const char*, const bench::FrameFigures*>{"board", &keys},
                                   std::pair<const char*, const bench::FrameFigures*>{"  cards change", &changingKeys},
                                   std::pair<const char*, const bench::FrameFigures*>{"  cards stay", &steadyKeys},
                                   std::pair<const char*, const bench::FrameFigures*>{"bare TextField", &bareKeys}}) {
        if (f->toFrame.empty()) {
            continue;
        }
        for (const auto& [kind, pick] : {std::pair{"median", 0}, std::pair{"mean", 1}, std::pair{"p95", 2}}) {
            const auto value = [pick = pick](const std::vector<double>& v) {
                const bench::Spread s = bench::Spread::of(v);
                return pick == 0 ? s.median : pick == 1 ? s.mean : s.p95;
            };
            std::printf("    %-14s %-29s %9.2f %9.2f %9.2f %9.2f %9.2f\n", label, kind, value(f->toFrame),
                        value(f->busy), value(f->act), value(f->frame), value(f->render));
        }
    }
    for (const auto& [kind, pick] : {std::pair{"median", 0}, std::pair{"mean", 1}, std::pair{"p95", 2}}) {
        const auto ratio = [pick = pick](const std::vector<double>& a, const std::vector<double>& b) {
            const bench::Spread x = bench::Spread::of(a);
            const bench::Spread y = bench::Spread::of(b);
            const double top = pick == 0 ? x.median : pick == 1 ? x.mean : x.p95;
            const double bottom = pick == 0 ? y.median : pick == 1 ? y.mean : y.p95;
            return top / std::max(0.001, bottom);
        };
        for (const auto& [label, f] : {std::pair<const char*, const bench::FrameFigures*>{"board / bare", &keys},
                                       std::pair<const char*, const bench::FrameFigures*>{"  cards change", &changingKeys}}) {
            if (f->toFrame.empty()) {
                continue;
            }
            std::printf("    %-14s %-29s %8.2fx %8.2fx %8.2fx %8.2fx %8.2fx\n", label, kind,
                        ratio(f->toFrame, bareKeys.toFrame), ratio(f->busy, bareKeys.busy), ratio(f->act, bareKeys.act),
                        ratio(f->frame, bareKeys.frame), ratio(f->render, bareKeys.render));
        }
    }
    std::printf("    %zu of %zu keys changed the cards showing (marked * below)\n", changingKeys.toFrame.size(),
                keys.toFrame.size());
    for (size_t round = 0; round < 3; ++round) {
        std::printf("    round %zu, key:UI ms(of it the key event)/cards(*: other cards)%s\n", round + 1, qPrintable(perKey[round]));
    }
    std::printf("    each key over %d rounds, UI ms median/max:", keyRounds);
    for (int n = 0; n < typed.size(); ++n) {
        std::printf(" %c:%.1f/%.1f", typed.at(n) == QLatin1Char(' ') ? '_' : typed.at(n).toLatin1(),
                    percentile(keyBusy[size_t(n)], 0.5), percentile(keyBusy[size_t(n)], 1.0));
    }
    std::printf("\n");
    printFigure("one task changed, UI-thread work", changeBusy, "(target < 16 ms)");
    if (threaded) {
        printFigure("  ... render-thread work", changeRender, "");
    }
    printFigure("  ... the rest of the wait (worker, hand-over)", changeRest, "");
    printFigure("  ... to the painted frame", changeWall, "");
    std::printf("  %-52s %8.1f MB  (target < 30 MB)\n", "memory the open board adds",
                double(rssOpen - rssBefore) / 1024.0);
    std::printf("  %-52s %8.1f MB\n", "  ... after a garbage collection", double(rssOpenCollected - rssBefore) / 1024.0);
    std::printf("  %-52s", "  ... after each opening (MB)");
    for (const double mb : rssOpened) {
        std::printf(" %.1f", mb);
    }
    std::printf("\n");

    const QString shots = qEnvironmentVariable("CORVANE_KANBAN_SHOTS");
    if (!shots.isEmpty()) {
        const std::pair<AppThemeId, const char*> themes[] = {{AppThemeId::vibing, "light"}, {AppThemeId::neon, "dark"}};
        for (const auto& [id, name] : themes) {
            app.themeController().selectTheme(id);
            // The theme change animates on frames.
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 2500) {
                frames.settle(1);
            }
            const QString file = QStringLiteral("%1/board-%2.png").arg(shots, QString::fromLatin1(name));
            view.grabWindow().save(file);
            std::printf("  saved %s\n", qPrintable(file));
            // And typed searches, whose keys re-bind the cards.
            field->forceActiveFocus();
            for (const char* query : {"rel", "release r", "release rev"}) {
                board->clearSearch();
                frames.settle();
                for (const char* key = query; *key; ++key) {
                    QTest::keyClick(&view, *key);
                    frames.settle();
                }
                const QString searched = QStringLiteral("%1/board-%2-%3.png")
                                             .arg(shots, QString::fromLatin1(name), QString::fromLatin1(query).replace(QLatin1Char(' '), QLatin1Char('_')));
                view.grabWindow().save(searched);
                std::printf("  saved %s\n", qPrintable(searched));
            }
            board->clearSearch();
            frames.settle();
        }
    }
    return 0;
}

}  // namespace

int modelFigures();

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (!(argc > 1 && QByteArray(argv[1]) == "--window-only")) {
        modelFigures();
    }
    QTemporaryDir home;
    return windowFigures(home.path());
}

int modelFigures()
{
    using G = ConversationKanbanGroupingMode;
    using O = ConversationKanbanOrderMode;
    auto list = std::make_shared<const std::vector<ConversationSummary>>(generate(10'000, 50));
    std::printf("Board model over %zu tasks in 50 projects\n", list->size());
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        ConversationKanbanTaskIndex index(*list);
        const double prepareIndex = ms(t);
        t.restart();
        index.prepareSearchTexts();
        const double prepareTexts = ms(t);

        // Typing "release review" one character at a time: what the board
        // does per keystroke (filter over the index, organise).
        const QString typed = QStringLiteral("release review");
        std::vector<double> keystrokes;
        for (int n = 1; n <= typed.size(); ++n) {
            t.restart();
            const auto found =
                ConversationKanbanFilterEngine::match(index, {ConversationStatusFilter::all(), std::nullopt, typed.left(n)});
            const auto board = ConversationKanbanOrganizer::layout(*list, index, &found.matched, G::status, O::recentActivity);
            keystrokes.push_back(ms(t));
        }
        t.restart();
        const auto all = ConversationKanbanFilterEngine::match(index, {});
        const auto byStatus = ConversationKanbanOrganizer::layout(*list, index, &all.matched, G::status, O::recentActivity);
        const double unfiltered = ms(t);
        std::vector<double> switches;
        for (auto [g, o] : {std::pair{G::priority, O::recentActivity}, std::pair{G::priority, O::secondaryGrouping},
                            std::pair{G::status, O::secondaryGrouping}, std::pair{G::status, O::recentActivity}}) {
            t.restart();
            const auto board = ConversationKanbanOrganizer::layout(*list, index, &all.matched, g, o);
            switches.push_back(ms(t));
        }

        // The rows of every column (what a first show costs).
        std::map<QString, std::unique_ptr<ConversationKanbanColumnState>> columns;
        t.restart();
        for (const auto& data : byStatus.columns) {
            auto& column = columns[data.id];
            column = std::make_unique<ConversationKanbanColumnState>(data.id, Clock::system());
            column->setInputs({.tasks = list, .column = data, .groupingMode = G::status, .orderMode = O::recentActivity});
            column->setViewport(0, 900);
        }
        const double rows = ms(t);
        int built = 0;
        for (const auto& [id, column] : columns) {
            built += column->window()->rowCount();
        }

        // One task changed while the board shows, as the window's changes
        // are: its status set (finished, or open again), which makes it the
        // latest activity, so it moves to the front of the list. The list
        // arrives again from the worker with the unchanged tasks' strings
        // shared with the list before and the changed one's its own (made
        // before the clock starts); the index is made from the previous one,
        // then filter, organise and every column's rows by key. Without a
        // search, and with one active (its texts carried over).
        qint64 latest = (*list)[0].lastActivityAt;
        const auto oneChange = [&](const QString& query, int taskIndex) {
            std::vector<ConversationSummary> arrived = *list;
            ConversationSummary changed = readAgain({arrived[size_t(taskIndex)]}).front();
            const bool finish = changed.status != QLatin1String("DONE");
            changed.status = finish ? QStringLiteral("DONE") : QStringLiteral("OPEN");
            changed.updatedAt = changed.lastActivityAt = latest += 1000;
            changed.completedAt = finish ? std::optional<qint64>(changed.updatedAt) : std::nullopt;
            arrived.erase(arrived.begin() + taskIndex);
            arrived.insert(arrived.begin(), std::move(changed));
            if (!query.isEmpty()) {
                index.prepareSearchTexts();
            }
            auto next = std::make_shared<const std::vector<ConversationSummary>>(std::move(arrived));
            t.restart();
            // The index points into its list: the one before stays until the next index is made.
            const auto before = std::exchange(list, std::move(next));
            index = ConversationKanbanTaskIndex(*list, std::move(index));
            const ConversationKanbanFilters filters{ConversationStatusFilter::all(), std::nullopt, query};
            if (filters.hasQuery()) {
                index.prepareSearchTexts();
            }
            const auto found = ConversationKanbanFilterEngine::match(index, filters);
            const auto board = ConversationKanbanOrganizer::layout(*list, index, &found.matched, G::status, O::recentActivity);
            for (const auto& data : board.columns) {
                auto& column = columns[data.id];
                if (!column) {
                    column = std::make_unique<ConversationKanbanColumnState>(data.id, Clock::system());
                }
                column->setInputs({.tasks = list, .column = data, .groupingMode = G::status, .orderMode = O::recentActivity});
            }
            return ms(t);
        };
        std::vector<double> changes;
        std::vector<double> changesSearching;
        // The first change after the query changed also filters anew: not timed.
        for (int k = 0; k < 11; ++k) {
            const double took = oneChange(QString(), 1234 + 97 * k);
            if (k > 0) {
                changes.push_back(took);
            }
        }
        for (int k = 0; k < 11; ++k) {
            const double took = oneChange(QStringLiteral("review"), 2345 + 89 * k);
            if (k > 0) {
                changesSearching.push_back(took);
            }
        }
        oneChange(QString(), 3456);
        const double changed = percentile(changes, 0.5);
        const double changedSearching = percentile(changesSearching, 0.5);
        const double changedMax = std::max(percentile(changes, 1.0), percentile(changesSearching, 1.0));

        // Scrolling the largest column.
        ConversationKanbanColumnState* open = columns[QStringLiteral("OPEN")].get();
        std::vector<double> steps;
        for (double offset = 0; offset < open->totalExtent(); offset += 40) {
            t.restart();
            open->setViewport(offset, 900);
            steps.push_back(ms(t));
        }
        std::printf("  run %d: index %.2f ms, search texts %.2f ms (once per list)\n"
                    "         keystroke filter+organise median %.2f ms max %.2f ms (target < 5)\n"
                    "         unfiltered filter+organise %.2f ms; grouping/order switch max %.2f ms (target < 5)\n"
                    "         rows of all columns %.2f ms (%d row items near the viewports of %zu columns)\n"
                    "         one task changed, list arrives to rows by key: median %.2f ms, %.2f ms searching, max %.2f ms\n"
                    "         window per 40 px scroll step median %.3f ms p95 %.3f ms over %zu steps\n",
                    run, prepareIndex, prepareTexts, percentile(keystrokes, 0.5), percentile(keystrokes, 1.0),
                    unfiltered, percentile(switches, 1.0), rows, built, columns.size(), changed, changedSearching,
                    changedMax, percentile(steps, 0.5), percentile(steps, 0.95), steps.size());
    }
    return 0;
}

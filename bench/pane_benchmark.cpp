// The conversation pane on a task of 500 prompts (short and 4,000-character
// texts, tags, attachments, notes). First the timeline's model alone: the 500
// exact extents measured collapsed, a width change measured again, the rows
// laid out and the window of rows the view builds per scroll step. Then the
// real window over a library of 10,000 tasks in 200 projects, driven by keys
// and the states' entry points as the view tests do: the task opened to its
// first painted frame, scrolling (UI-thread time per frame), the task menu
// and the project dropdown painted, the quick-search overlay shown on the
// task and a match far down revealed through the lazy timeline; the opening and the
// scrolling beside a plain ListView of the same texts. Prints figures;
// asserts nothing. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
// CORVANE_PANE_PROFILE_SCROLL=1 collects under callgrind only while the
// timeline scrolls: run as valgrind --tool=callgrind --collect-atstart=no.
#include "bench_support.h"
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/qml_modules.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "application/services/workspace_quick_search_service.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "presentation/screens/pane/dialog_timeline_metrics.h"
#include "presentation/screens/pane/dialog_timeline_model.h"
#include "presentation/screens/pane/workspace_pane_state.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_quick_search_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_selection.h"
#include "presentation/widgets/workspace_menu_host.h"

#include <qcoro/qcorotask.h>
#include <valgrind/callgrind.h>

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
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
using bench::FrameSample;
using bench::WindowFrames;
using bench::findItem;
using bench::percentile;
using bench::wait;
using bench::waitUntil;

namespace {

std::vector<DialogTimelineEntry> promptEntries(int count)
{
    std::vector<DialogTimelineEntry> entries;
    const QString longText = QString(QStringLiteral("Refactor the parser so that every token keeps its source span. "))
                                 .repeated(64)
                                 .left(4000);
    DialogTimelineEntry notes;
    notes.kind = DialogTimelineEntry::Kind::notes;
    notes.key = QStringLiteral("notes");
    notes.text = QStringLiteral("Read https://example.com/rfc first.\nKeep the API stable.");
    entries.push_back(notes);
    for (int i = 0; i < count; ++i) {
        DialogTimelineEntry e;
        e.kind = DialogTimelineEntry::Kind::dialog;
        e.key = QStringLiteral("d%1").arg(i);
        DialogListItem item;
        item.dialog.id = e.key;
        item.dialog.draftText = i % 3 == 0 ? longText : QStringLiteral("Write the tests for step %1").arg(i);
        item.dialog.createdAt = 1'700'000'000'000 + i;
        item.dialog.updatedAt = item.dialog.createdAt;
        item.tagNames = {QStringLiteral("parser"), QStringLiteral("tag-%1").arg(i % 7)};
        item.attachmentCount = i % 4;
        e.item = item;
        e.index = i;
        e.promptCount = count;
        entries.push_back(std::move(e));
    }
    return entries;
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The timeline's model alone: extents, layout and the window of built rows.
void modelFigures()
{
    const AppThemeData& theme = AppThemeCatalog::of(AppThemeId::vibing).themeData;
    const DialogTimelineLayoutMetrics metrics = DialogTimelineLayoutMetrics::fromTheme(theme);
    auto extents = [&metrics](const DialogTimelineEntry& e, double width) {
        switch (e.kind) {
        case DialogTimelineEntry::Kind::notes:
            return metrics.notesExtentFor(e.text, width);
        case DialogTimelineEntry::Kind::hint:
            return metrics.hintExtentFor(width);
        case DialogTimelineEntry::Kind::dialog:
            break;
        }
        return metrics.dialogExtentFor({.item = &*e.item, .effectivelyExpanded = e.effectivelyExpanded,
                                        .attachmentsExpanded = e.attachmentsExpanded, .showCreationDate = true},
                                       width);
    };
    const std::vector<DialogTimelineEntry> entries = promptEntries(500);
    // The font database is read at start-up, before any task opens: not in the first run.
    QFontDatabase::families();

    std::printf("Timeline of one task with 500 prompts and notes (%zu entries)\n", entries.size());
    for (int run = 0; run < 3; ++run) {
        DialogTimelineModel model(extents);
        QElapsedTimer t;
        t.start();
        model.setWidth(720);
        model.setEntries(entries);
        const double first = ms(t);
        t.restart();
        model.setWidth(560);
        const double rewidth = ms(t);
        t.restart();
        model.setEntries(entries);
        const double unchanged = ms(t);

        DialogTimelineWindowModel window(model);
        std::vector<double> frames;
        const double viewport = 800;
        for (double offset = 0; offset < model.totalExtent(); offset += 40) {
            t.restart();
            window.setViewport(offset, viewport);
            frames.push_back(ms(t));
        }
        std::printf("  run %d: 500 extents collapsed %7.2f ms (target < 20)  width change %7.2f ms (target < 50)\n"
                    "         unchanged rows again %6.2f ms  total %.0f px\n"
                    "         window per scroll step (40 px): median %.3f ms  p95 %.3f ms over %zu steps\n",
                    run, first, rewidth, unchanged, model.totalExtent(), percentile(frames, 0.5),
                    percentile(frames, 0.95), frames.size());
    }
}

constexpr int kLibraryTasks = 10000;
constexpr int kLibraryProjects = 200;
constexpr int kBigTaskPrompts = 500;
const QString kBigTask = QStringLiteral("big");

QString bigTaskNotes()
{
    return QStringLiteral("Read https://example.com/rfc first.\nKeep the API stable; the release notes are at "
                          "https://example.com/notes.\nAsk before touching the lexer.");
}

QString promptText(int i)
{
    static const QString longText =
        QString(QStringLiteral("Refactor the parser so that every token keeps its source span.\n")).repeated(64).left(4000);
    return i % 3 == 0 ? longText : QStringLiteral("Write the tests for step %1 of the parser").arg(i);
}

// 10,000 tasks in 200 projects, and the big task in the first project with
// its notes and 500 prompts: short and 4,000-character texts, two tags each
// and up to three attachments (files that are not on disk: their tiles show
// the extension, as a library restored without its files does).
void fillLibrary(AppDatabase& db)
{
    wait(db.transaction([](SqlConnection& c) {
             const qint64 now = QDateTime::currentMSecsSinceEpoch();
             for (int p = 0; p < kLibraryProjects; ++p) {
                 const QString name = QStringLiteral("Project %1").arg(p);
                 c.insert(ProjectsCompanion::insert(QStringLiteral("p%1").arg(p), name,
                                                    TextNormalizer::normalizeTagName(name), 1, 1));
             }
             const char* statuses[] = {"DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED"};
             for (int t = 0; t < kLibraryTasks; ++t) {
                 const qint64 activity = now - qint64(t + 1) * 3'150'000;
                 ConversationsCompanion row = ConversationsCompanion::insert(
                     QStringLiteral("t%1").arg(t), QStringLiteral("p%1").arg(t % kLibraryProjects), 1, activity, activity);
                 row.title = std::optional<QString>(QStringLiteral("Task %1 refactor the parser step").arg(t));
                 row.status = QString::fromLatin1(statuses[t % 5]);
                 c.insert(row);
             }
             ConversationsCompanion big = ConversationsCompanion::insert(kBigTask, QStringLiteral("p0"), 1, now, now);
             big.title = std::optional<QString>(QStringLiteral("The parser rewrite"));
             big.taskNotes = std::optional<QString>(bigTaskNotes());
             big.dialogCount = qint64{kBigTaskPrompts};
             big.openDialogCount = qint64{kBigTaskPrompts};
             c.insert(big);
             for (int k = 0; k < 7; ++k) {
                 const QString name = QStringLiteral("tag-%1").arg(k);
                 c.insert(TagsCompanion::insert(QStringLiteral("g%1").arg(k), name, name, 1, 1));
             }
             const char* extensions[] = {"txt", "pdf", "png"};
             for (int i = 0; i < kBigTaskPrompts; ++i) {
                 const QString id = QStringLiteral("d%1").arg(i);
                 DialogsCompanion row = DialogsCompanion::insert(id, kBigTask, 1000 + i, 1000 + i);
                 row.draftText = promptText(i);
                 row.sortOrder = qint64{i};
                 c.insert(row);
                 c.insert(DialogTagsCompanion::insert(id, QStringLiteral("g%1").arg(i % 7), 1));
                 c.insert(DialogTagsCompanion::insert(id, QStringLiteral("g%1").arg((i + 3) % 7), 1));
                 for (int a = 0; a < i % 4; ++a) {
                     const QString file = QStringLiteral("notes-%1-%2.%3").arg(i).arg(a).arg(QLatin1String(extensions[a]));
                     c.insert(AttachmentsCompanion::insert(QStringLiteral("a%1-%2").arg(i).arg(a), id, file, 2048,
                                                           QStringLiteral("attachments/") + file, 1, 1));
                 }
             }
         }),
         "filling the library");
}

struct Figures {
    std::vector<double> toFrame;
    std::vector<double> busy;
    void add(const FrameSample& s)
    {
        toFrame.push_back(s.toFrame);
        busy.push_back(s.busy);
    }
};

void failed(const char* what)
{
    std::fprintf(stderr, "%s did not finish\n", what);
    std::exit(1);
}

// Cards of the same texts in a plain ListView: the floor of the opening and
// of the scrolling. Each row shows what a prompt card shows of its text (the
// collapsed preview) in the card's text style, at the card text's width.
constexpr char kPlainList[] = R"(import QtQuick
ListView {
    property var texts: []
    property font textFont
    property real lineBox: 0
    model: texts
    spacing: 12
    clip: true
    delegate: Rectangle {
        id: row
        required property string modelData
        x: 12
        width: ListView.view.width - 24
        height: label.implicitHeight + 24
        radius: 8
        color: "#f2f2f2"
        Text {
            id: label
            x: 10; y: 12
            width: parent.width - 20
            text: row.modelData
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            // The view is attached to the delegate's root only.
            font: row.ListView.view.textFont
            lineHeightMode: Text.FixedHeight
            lineHeight: row.ListView.view.lineBox
        }
    }
}
)";
// The real window over the big library.
int windowFigures(const QString& home)
{
    AppScope app(home + QStringLiteral("/preferences.json"));
    CorvaneAppShell shell(app, [library = home + QStringLiteral("/library"), support = home + QStringLiteral("/support")] {
        return loadConfiguredAppStorageLayout(library, support);
    });
    QQuickView view;
    WindowFrames frames(view);
    if (!bench::loadView(view, QUrl(QString::fromLatin1(kRootViewUrl)),
                         {{QStringLiteral("shell"), QVariant::fromValue(&shell)}},
                         QSize(1400, 900))) {
        return 1;
    }
    shell.start();
    auto state = [&shell] { return shell.workspaceScope() ? shell.workspaceScope()->screenState() : nullptr; };
    if (!waitUntil([&] {
            return state() && state()->navigation()->ready() && state()->sidebar()->list()->hasRecords() &&
                   findItem(view.rootObject(), QStringLiteral("workspaceMainShortcutScope")) != nullptr;
        })) {
        failed("starting the workspace");
    }
    fillLibrary(shell.storageScope()->database());
    if (!waitUntil([&] { return state()->sidebar()->list()->records().size() >= size_t(kLibraryTasks + 1); })) {
        failed("listing the library");
    }
    frames.settle(3);
    WorkspaceNavigationState* navigation = state()->navigation();
    WorkspacePaneState* pane = state()->pane();
    WorkspaceMenuHost* menus = state()->menus();
    WorkspaceQuickSearchService& quick = state()->quickSearch()->service();
    std::printf("\nThe workspace window (%s, 1400x900): %d tasks in %d projects, the task with %d prompts\n",
                qPrintable(QGuiApplication::platformName()), kLibraryTasks + 1, kLibraryProjects, kBigTaskPrompts);

    // Opening the task from another one, to its first painted frame.
    const int runs = 7;
    Figures opening;
    auto open = [&](const QString& id, int rows) {
        return frames.measure([&] { navigation->selectTask(id); }, [&] {
            return pane->conversationId() == id && pane->timeline()->rowCount() >= rows &&
                   (rows == 0 || pane->timelineWindow()->rowCount() > 0);
        });
    };
    for (int run = 0; run < runs; ++run) {
        if (!open(QStringLiteral("t1"), 0) || !frames.settle()) failed("opening a small task");
        const std::optional<FrameSample> s = open(kBigTask, kBigTaskPrompts + 1);
        if (!s) failed("opening the task");
        opening.add(*s);
        frames.settle();
    }
    QQuickItem* lazy = findItem(view.rootObject(), QStringLiteral("workspaceDialogTimelineLazy"));
    if (!lazy) failed("finding the timeline");
    const QSizeF viewport(lazy->width(), lazy->height());

    // CORVANE_SCREENSHOT_DIR=<folder> keeps the pane scrolled into the task
    // in a light and a dark theme, for a person to compare looks.
    if (const QString shots = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        const AppThemeId measured = app.themeController().selectedThemeId();
        lazy->setProperty("contentY", 1480.0);
        for (const AppThemeId theme : {AppThemeId::vibing, AppThemeId::neon}) {
            app.themeController().selectTheme(theme);
            QTest::qWait(500);
            frames.settle(3);
            view.grabWindow().save(QStringLiteral("%1/pane-%2.png").arg(shots, appThemeIdName(theme)));
        }
        app.themeController().selectTheme(measured);
        QTest::qWait(500);
        lazy->setProperty("contentY", 0.0);
        frames.settle(3);
    }

    // Scrolling the lazy timeline in 40 px steps, one frame each.
    Figures scrolling;
    const double scrollRange = std::min(24000.0, lazy->property("contentHeight").toDouble() - viewport.height());
    const bool profiled = qEnvironmentVariableIntValue("CORVANE_PANE_PROFILE_SCROLL") > 0;
    if (profiled) {
        CALLGRIND_TOGGLE_COLLECT;
    }
    for (double y = 40; y <= scrollRange; y += 40) {
        const std::optional<FrameSample> s = frames.measure([&] { lazy->setProperty("contentY", y); }, [] { return true; });
        if (!s) failed("scrolling the timeline");
        scrolling.add(*s);
    }
    if (profiled) {
        CALLGRIND_TOGGLE_COLLECT;
    }
    lazy->setProperty("contentY", 0.0);
    frames.settle();

    // A width change in the window: every extent measured again and the
    // built cards laid out at the new width, to the painted frame.
    Figures rewidth;
    for (int run = 0; run < runs; ++run) {
        const int width = run % 2 == 0 ? 1100 : 1400;
        const double before = pane->timeline()->totalExtent();
        const std::optional<FrameSample> s = frames.measure([&] { view.resize(width, 900); },
                                                            [&] { return pane->timeline()->totalExtent() != before; });
        if (!s) failed("changing the window's width");
        rewidth.add(*s);
        frames.settle();
    }
    view.resize(1400, 900);
    waitUntil([&] { return lazy->width() == viewport.width(); }, 5000);
    frames.settle();

    // The task menu from its key, painted; Escape closes it.
    Figures taskMenu;
    for (int run = 0; run < runs; ++run) {
        const std::optional<FrameSample> s = frames.measure(
            [&] { QTest::keyClick(&view, Qt::Key_O, Qt::ControlModifier); }, [&] { return menus->current() != nullptr; },
            5000);
        if (!s) failed("opening the task menu");
        taskMenu.add(*s);
        if (run == 0) {
            QQuickItem* pin = findItem(view.contentItem(), QStringLiteral("conversationContextMenuItem-pin"));
            if (!pin || !pin->isVisible()) std::fprintf(stderr, "  (the task menu's rows did not show)\n");
        }
        QTest::keyClick(&view, Qt::Key_Escape);
        if (!waitUntil([&] { return menus->current() == nullptr; }, 5000)) menus->dismissCurrent();
        frames.settle();
    }

    // The project dropdown of 200 projects from its key, painted.
    Figures projectMenu;
    for (int run = 0; run < runs; ++run) {
        const std::optional<FrameSample> s = frames.measure(
            [&] { QTest::keyClick(&view, Qt::Key_P, Qt::ControlModifier); }, [&] { return menus->current() != nullptr; },
            5000);
        if (!s) failed("opening the project dropdown");
        projectMenu.add(*s);
        if (run == 0) {
            QQuickItem* menu = findItem(view.contentItem(), QStringLiteral("workspaceProjectMenu"));
            if (!menu || !menu->isVisible()) std::fprintf(stderr, "  (the project dropdown did not show)\n");
        }
        QTest::keyClick(&view, Qt::Key_Escape);
        if (!waitUntil([&] { return menus->current() == nullptr; }, 5000)) menus->dismissCurrent();
        frames.settle();
    }

    // The quick-search overlay from its key on the task, painted; the
    // timeline stays lazy under it.
    Figures overlay;
    for (int run = 0; run < 5; ++run) {
        const std::optional<FrameSample> s = frames.measure(
            [&] { QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier); }, [&] { return quick.isVisible(); });
        if (!s) failed("showing the quick-search overlay");
        overlay.add(*s);
        QTest::keyClick(&view, Qt::Key_Escape);
        if (!waitUntil([&] { return !quick.isVisible(); }, 10000)) quick.close();
        frames.settle();
    }

    // A match far from the reading position revealed: the jump from the
    // totals builds the cards around the match's card, to the painted frame.
    Figures reveal;
    size_t builtWhileRevealing = 0;
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    if (!waitUntil([&] { return quick.isVisible(); }, 10000)) failed("showing the quick-search overlay");
    // The first match after opening stays where it is.
    quick.queryController()->setText(QStringLiteral("step 1 of"));
    // The task's prompts reach quick search once their read on the worker is
    // done: the reveals start from a first match in them.
    if (!waitUntil([&] { return quick.matchCount() > 0; }, 30000)) failed("finding the first match");
    frames.settle();
    const int targets[] = {497, 101, 350, 20, 449, 251, 5};
    for (const int target : targets) {
        const QString card = QStringLiteral("dialog-card-host-d%1").arg(target);
        const std::optional<FrameSample> s = frames.measure(
            [&] { quick.queryController()->setText(QStringLiteral("step %1 of").arg(target)); },
            [&] {
                // The card built and on screen in the timeline.
                QQuickItem* host = findItem(lazy, card);
                if (!host || !host->isVisible()) return false;
                const QRectF box = host->mapRectToItem(lazy, QRectF(0, 0, host->width(), host->height()));
                return box.bottom() > 0 && box.top() < lazy->height();
            },
            10000);
        if (!s) {
            QQuickItem* host = findItem(lazy, card);
            std::fprintf(stderr, "prompt %d: %d matches, the active one %d, %d cards built, contentY %.0f, card %s\n",
                         target, quick.matchCount(), quick.activeMatchListIndexInt(),
                         pane->timelineWindow()->rowCount(), lazy->property("contentY").toDouble(),
                         host ? qPrintable(QStringLiteral("built at %1").arg(host->mapToItem(lazy, QPointF()).y()))
                              : "not built");
            failed("revealing a quick-search match");
        }
        reveal.add(*s);
        builtWhileRevealing = std::max(builtWhileRevealing, size_t(pane->timelineWindow()->rowCount()));
        frames.settle();
    }
    QTest::keyClick(&view, Qt::Key_Escape);
    if (!waitUntil([&] { return !quick.isVisible(); }, 10000)) quick.close();
    lazy->setProperty("contentY", 0.0);
    frames.settle();

    // The floor: a plain ListView of the same texts.
    QStringList texts{bigTaskNotes()};
    for (int i = 0; i < kBigTaskPrompts; ++i) {
        texts << DialogPromptTextProjection::fromSource(kCollapsedPromptLength, false, promptText(i)).displayText();
    }
    const TextStyle body = DialogTimelineLayoutMetrics::fromTheme(
                               AppThemeCatalog::of(app.themeController().selectedThemeId()).themeData)
                               .style(TimelineTextRole::promptBody);
    QQuickView plain;
    WindowFrames plainFrames(plain);
    plain.resize(view.size());
    QQmlComponent component(plain.engine());
    component.setData(kPlainList, QUrl());
    QQuickItem* list = qobject_cast<QQuickItem*>(component.create());
    if (!list) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // Where the timeline is in the workspace window, in a window of its size:
    // the renderer draws the same area.
    list->setProperty("textFont", fontForTextStyle(body));
    list->setProperty("lineBox", body.fontSize * body.height.value_or(1.0));
    list->setParentItem(plain.contentItem());
    list->setPosition(lazy->mapToScene(QPointF(0, 0)));
    list->setSize(viewport);
    plain.show();
    view.hide();
    plainFrames.settle(3);
    Figures plainOpening;
    for (int run = 0; run < runs; ++run) {
        list->setProperty("texts", QVariant::fromValue(QStringList()));
        plainFrames.settle();
        const std::optional<FrameSample> s =
            plainFrames.measure([&] { list->setProperty("texts", QVariant::fromValue(texts)); }, [] { return true; });
        if (!s) failed("opening the plain list");
        plainOpening.add(*s);
    }
    Figures plainScrolling;
    for (double y = 40; y <= scrollRange; y += 40) {
        const std::optional<FrameSample> s = plainFrames.measure([&] { list->setProperty("contentY", y); }, [] { return true; });
        if (!s) failed("scrolling the plain list");
        plainScrolling.add(*s);
    }

    auto median = [](const std::vector<double>& v) { return percentile(v, 0.5); };
    auto p95 = [](const std::vector<double>& v) { return percentile(v, 0.95); };
    std::printf("  open the task to its first painted frame: median %7.2f ms  (target < 100)  UI thread %.2f ms\n"
                "    plain ListView of the same texts:       median %7.2f ms  UI thread %.2f ms  (ratio %.2f)\n",
                median(opening.toFrame), median(opening.busy), median(plainOpening.toFrame), median(plainOpening.busy),
                median(opening.toFrame) / std::max(0.001, median(plainOpening.toFrame)));
    std::printf("  scrolling, UI-thread time per frame (40 px steps over %.0f px, %zu frames):\n"
                "    timeline:         median %6.2f ms (target < 8)  p95 %6.2f ms (target < 16)\n"
                "    plain ListView:   median %6.2f ms  p95 %6.2f ms  (ratio of medians %.2f, target within 1.5)\n"
                "    step to its frame: timeline median %.2f ms  p95 %.2f ms; ListView median %.2f ms  p95 %.2f ms\n"
                "    timeline UI-thread time by share of frames: p25 %.2f  p75 %.2f  p90 %.2f  p99 %.2f  max %.2f ms\n",
                scrollRange, scrolling.busy.size(), median(scrolling.busy), p95(scrolling.busy),
                median(plainScrolling.busy), p95(plainScrolling.busy),
                median(scrolling.busy) / std::max(0.001, median(plainScrolling.busy)), median(scrolling.toFrame),
                p95(scrolling.toFrame), median(plainScrolling.toFrame), p95(plainScrolling.toFrame),
                percentile(scrolling.busy, 0.25), percentile(scrolling.busy, 0.75), percentile(scrolling.busy, 0.9),
                percentile(scrolling.busy, 0.99), percentile(scrolling.busy, 1.0));
    std::printf("  width change (window 1400 <-> 1100 px) painted: median %6.2f ms  max %6.2f ms (target < 50)  UI thread %.2f ms\n",
                median(rewidth.toFrame), percentile(rewidth.toFrame, 1.0), median(rewidth.busy));
    std::printf("  task menu (Ctrl+O) painted:               median %6.2f ms  max %6.2f ms (target < 16)  UI thread %.2f ms\n"
                "  project dropdown (Ctrl+P, %d) painted:   median %6.2f ms  max %6.2f ms (target < 16)  UI thread %.2f ms\n"
                "  quick-search overlay (Ctrl+F) on the task, painted:\n"
                "                                            median %6.2f ms  max %6.2f ms (target < 150)  UI thread %.2f ms\n"
                "  a match far away revealed (jump from the totals, its card built), painted:\n"
                "                                            median %6.2f ms  max %6.2f ms  UI thread %.2f ms  (at most %zu of %d cards built)\n",
                median(taskMenu.toFrame), percentile(taskMenu.toFrame, 1.0), median(taskMenu.busy), kLibraryProjects,
                median(projectMenu.toFrame), percentile(projectMenu.toFrame, 1.0), median(projectMenu.busy),
                median(overlay.toFrame), percentile(overlay.toFrame, 1.0), median(overlay.busy),
                median(reveal.toFrame), percentile(reveal.toFrame, 1.0), median(reveal.busy), builtWhileRevealing,
                kBigTaskPrompts + 1);
    delete list;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The settings, the log and the library live in a private home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    modelFigures();
    std::fflush(stdout);
    return windowFigures(home.path());
}


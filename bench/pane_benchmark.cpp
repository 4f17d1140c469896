// The conversation pane on a task of 500 prompts (short and 4,000-character
// texts, tags, attachments, notes). First the timeline's model alone: the 500
// exact extents measured collapsed, a width change measured again, the rows
// laid out and the window of rows the view builds per scroll step. Then the
// real window over a library of 10,000 tasks in 200 projects, driven by keys
// and the states' entry points as the view tests do: the task opened to its
// first painted frame, scrolling (UI-thread and render-thread time per
// frame), the task menu and the project dropdown painted, the quick-search
// overlay shown on the task and a match far down revealed through the lazy
// timeline; the opening and the scrolling alternated with two floors: a
// ListView of the same entries at the timeline's heights drawing as many
// texts and shapes as each card, and one of the same texts alone. Prints
// figures; asserts nothing. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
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
#include <QtCore/QHash>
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
#include <memory>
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

using Figures = bench::FrameFigures;

void failed(const char* what)
{
    std::fprintf(stderr, "%s did not finish\n", what);
    std::exit(1);
}

// The second floor of the opening and the scrolling: one text per row,
// what a prompt card shows of its text in the card's text style, at the
// card text's width.
constexpr char kPlainList[] = R"(import QtQuick
ListView {
    property var rows: []
    property font textFont
    property real lineBox: 0
    model: rows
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

// The built entries of the timeline not counted yet, by key.
void countBuilt(QQuickItem* lazy, QHash<QString, bench::Drawn>& counted)
{
    QQuickItem* content = lazy->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* entry : content->childItems()) {
        const QString key = entry->property("key").toString();
        if (key.isEmpty() || counted.contains(key) || !entry->property("built").toBool()) {
            continue;
        }
        counted.insert(key, bench::countDrawn(entry));
    }
}

void printSpread(const char* label, const std::vector<double>& values)
{
    const bench::Spread s = bench::Spread::of(values);
    std::printf("    %-34s median %6.2f  mean %6.2f  p95 %6.2f ms\n", label, s.median, s.mean, s.p95);
}

void printRatios(const char* label, const std::vector<double>& surface, const std::vector<double>& floor)
{
    const bench::Spread a = bench::Spread::of(surface);
    const bench::Spread b = bench::Spread::of(floor);
    const auto ratio = [](double x, double y) { return x / std::max(0.001, y); };
    std::printf("    %-34s median %5.2fx  mean %5.2fx  p95 %5.2fx\n", label, ratio(a.median, b.median),
                ratio(a.mean, b.mean), ratio(a.p95, b.p95));
}

// The real window over the big library.
int windowFigures(const QString& home)
{
    bench::WorkspaceWindow window(home);
    QQuickView& view = window.view();
    WindowFrames frames(view);
    if (!window.start(QSize(1400, 900))) {
        failed("starting the workspace");
    }
    WorkspaceScreenState* state = window.state();
    fillLibrary(window.shell().storageScope()->database());
    if (!waitUntil([&] { return state->sidebar()->list()->records().size() >= size_t(kLibraryTasks + 1); })) {
        failed("listing the library");
    }
    frames.settle(3);
    WorkspaceNavigationState* navigation = state->navigation();
    WorkspacePaneState* pane = state->pane();
    WorkspaceMenuHost* menus = state->menus();
    WorkspaceQuickSearchService& quick = state->quickSearch()->service();
    std::printf("\nThe workspace window (%s, 1400x900): %d tasks in %d projects, the task with %d prompts\n",
                qPrintable(QGuiApplication::platformName()), kLibraryTasks + 1, kLibraryProjects, kBigTaskPrompts);

    // CORVANE_PANE_PHASES=1 names each phase on stderr as it starts, to place
    // the warnings Qt prints among them.
    const bool phases = qEnvironmentVariableIntValue("CORVANE_PANE_PHASES") > 0;
    auto phase = [phases](const char* name) {
        if (phases) std::fprintf(stderr, "-- %s\n", name);
    };

    // Opening the task from another one, to its first painted frame.
    const int runs = 7;
    phase("opening");
    Figures opening;
    auto open = [&](const QString& id, int rows) {
        return frames.measure([&] { navigation->selectTask(id); }, [&] {
            return pane->conversationId() == id && pane->timeline()->rowCount() >= rows &&
                   (rows == 0 || pane->timelineWindow()->rowCount() > 0);
        });
    };
    auto openBigTask = [&] {
        if (!open(QStringLiteral("t1"), 0) || !frames.settle()) failed("opening a small task");
        const std::optional<FrameSample> s = open(kBigTask, kBigTaskPrompts + 1);
        if (!s) failed("opening the task");
        opening.add(*s);
        frames.settle();
    };
    openBigTask();
    QQuickItem* lazy = findItem(view.rootObject(), QStringLiteral("workspaceDialogTimelineLazy"));
    if (!lazy) failed("finding the timeline");
    const QSizeF viewport(lazy->width(), lazy->height());

    // CORVANE_SCREENSHOT_DIR=<folder> keeps the pane scrolled into the task
    // in a light and a dark theme, for a person to compare looks.
    if (const QString shots = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        const AppThemeId measured = window.app().themeController().selectedThemeId();
        lazy->setProperty("contentY", 1480.0);
        for (const AppThemeId theme : {AppThemeId::vibing, AppThemeId::neon}) {
            window.app().themeController().selectTheme(theme);
            QTest::qWait(500);
            frames.settle(3);
            view.grabWindow().save(QStringLiteral("%1/pane-%2.png").arg(shots, appThemeIdName(theme)));
        }
        window.app().themeController().selectTheme(measured);
        QTest::qWait(500);
        lazy->setProperty("contentY", 0.0);
        frames.settle(3);
    }

    phase("width change");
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

    // A menu from its key, painted; Escape closes it. The key is delivered
    // without running the event loop, so its own handling is timed apart.
    auto menuFromKey = [&](int key, const char* shown, const char* what) {
        Figures figures;
        for (int run = 0; run < runs; ++run) {
            const std::optional<FrameSample> s = frames.measure(
                [&] { bench::sendKey(view, key, Qt::ControlModifier); }, [&] { return menus->current() != nullptr; },
                5000);
            if (!s) failed(what);
            figures.add(*s);
            if (run == 0) {
                QQuickItem* item = findItem(view.contentItem(), QString::fromLatin1(shown));
                if (!item || !item->isVisible()) std::fprintf(stderr, "  (%s: %s did not show)\n", what, shown);
            }
            bench::sendKey(view, Qt::Key_Escape);
            if (!waitUntil([&] { return menus->current() == nullptr; }, 5000)) menus->dismissCurrent();
            frames.settle();
        }
        return figures;
    };
    phase("menus");
    const Figures taskMenu = menuFromKey(Qt::Key_O, "conversationContextMenuItem-pin", "opening the task menu");
    const Figures projectMenu = menuFromKey(Qt::Key_P, "workspaceProjectMenu", "opening the project dropdown");

    phase("overlay");
    // The quick-search overlay from its key on the task, painted; the
    // timeline stays lazy under it.
    Figures overlay;
    for (int run = 0; run < 5; ++run) {
        const std::optional<FrameSample> s = frames.measure(
            [&] { bench::sendKey(view, Qt::Key_F, Qt::ControlModifier); }, [&] { return quick.isVisible(); });
        if (!s) failed("showing the quick-search overlay");
        overlay.add(*s);
        bench::sendKey(view, Qt::Key_Escape);
        if (!waitUntil([&] { return !quick.isVisible(); }, 10000)) quick.close();
        frames.settle();
    }

    phase("reveal");
    // A match far from the reading position revealed: the jump from the
    // totals builds the cards around the match's card, to the painted frame.
    Figures reveal;
    size_t builtWhileRevealing = 0;
    bench::sendKey(view, Qt::Key_F, Qt::ControlModifier);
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
    bench::sendKey(view, Qt::Key_Escape);
    if (!waitUntil([&] { return !quick.isVisible(); }, 10000)) quick.close();
    lazy->setProperty("contentY", 0.0);
    frames.settle();

    // The floors, in a second window standing where the timeline stands.
    const TextStyle body = DialogTimelineLayoutMetrics::fromTheme(
                               AppThemeCatalog::of(window.app().themeController().selectedThemeId()).themeData)
                               .style(TimelineTextRole::promptBody);
    QQuickView plain;
    WindowFrames plainFrames(plain);
    plain.resize(view.size());
    auto makeList = [&](const char* qml) {
        QQmlComponent component(plain.engine());
        component.setData(qml, QUrl());
        QQuickItem* list = qobject_cast<QQuickItem*>(component.create());
        if (!list) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            failed("making a floor");
        }
        list->setProperty("textFont", fontForTextStyle(body));
        list->setProperty("lineBox", body.fontSize * body.height.value_or(1.0));
        list->setParentItem(plain.contentItem());
        list->setPosition(lazy->mapToScene(QPointF(0, 0)));
        list->setSize(viewport);
        return std::unique_ptr<QQuickItem>(list);
    };
    // The fair floor: each entry at the timeline's own height, drawing as
    // many texts and filled shapes as its card does; the timeline's margins.
    const std::unique_ptr<QQuickItem> cardList = makeList(bench::kPartsListQml);
    cardList->setProperty("inset", 12);
    cardList->setProperty("spacing", DialogTimelineModel::kGap);
    cardList->setProperty("topMargin", 12);
    cardList->setProperty("textTop", 44);
    const std::unique_ptr<QQuickItem> textList = makeList(kPlainList);
    textList->setVisible(false);
    plain.show();
    plainFrames.settle(3);

    phase("scrolling");
    // Scrolling in 40 px steps, one frame each: the timeline, then each
    // floor, round after round, so a load that comes and goes on a shared
    // machine falls on all three. The first timeline pass counts what each
    // built card draws, for the fair floor.
    const double scrollRange = std::min(24000.0, lazy->property("contentHeight").toDouble() - viewport.height());
    const bool profiled = qEnvironmentVariableIntValue("CORVANE_PANE_PROFILE_SCROLL") > 0;
    QHash<QString, bench::Drawn> counted;
    auto scrollPass = [&](WindowFrames& on, QQuickItem* flickable, Figures& into, bool count) {
        for (double y = 40; y <= scrollRange; y += 40) {
            const std::optional<FrameSample> s =
                on.measure([&] { flickable->setProperty("contentY", y); }, [] { return true; });
            if (!s) failed("scrolling");
            into.add(*s);
            if (count) countBuilt(lazy, counted);
        }
        flickable->setProperty("contentY", 0.0);
        on.settle();
    };
    QVariantList cardRows;
    QStringList textRows;
    auto fillFloors = [&] {
        bench::Drawn mean;
        for (const bench::Drawn& d : counted) {
            mean.texts += d.texts;
            mean.shapes += d.shapes;
        }
        const int n = std::max<int>(1, int(counted.size()));
        mean = {mean.texts / n, mean.shapes / n};
        for (const DialogTimelineEntry& e : pane->timeline()->entries()) {
            const bench::Drawn drawn = counted.value(e.key, mean);
            const QString shown =
                e.item ? DialogPromptTextProjection::fromSource(kCollapsedPromptLength, false, e.item->dialog.draftText)
                             .displayText()
                       : e.text;
            cardRows.append(QVariantMap{{QStringLiteral("extent"), e.extent},
                                        {QStringLiteral("body"), shown},
                                        {QStringLiteral("texts"), drawn.texts},
                                        {QStringLiteral("shapes"), drawn.shapes}});
            textRows << shown;
        }
        std::printf("  the fair floor draws per entry as its card: %.1f texts and %.1f filled shapes on average "
                    "(%lld cards counted)\n",
                    double(mean.texts), double(mean.shapes), qlonglong(counted.size()));
    };
    auto show = [&](QQuickItem* list) {
        cardList->setVisible(list == cardList.get());
        textList->setVisible(list == textList.get());
        plainFrames.settle();
    };
    Figures scrolling;
    Figures cardScrolling;
    Figures textScrolling;
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        if (profiled) CALLGRIND_TOGGLE_COLLECT;
        scrollPass(frames, lazy, scrolling, round == 0);
        if (profiled) CALLGRIND_TOGGLE_COLLECT;
        if (round == 0) {
            fillFloors();
            cardList->setProperty("rows", cardRows);
            textList->setProperty("rows", QVariant::fromValue(textRows));
        }
        show(cardList.get());
        scrollPass(plainFrames, cardList.get(), cardScrolling, false);
        show(textList.get());
        scrollPass(plainFrames, textList.get(), textScrolling, false);
    }

    phase("opening beside the floors");
    // The opening beside the floors given their rows, alternated run by run.
    Figures cardOpening;
    Figures textOpening;
    auto openFloor = [&](QQuickItem* list, const QVariant& rows, Figures& into) {
        show(list);
        list->setProperty("rows", QVariantList());
        plainFrames.settle();
        const std::optional<FrameSample> s =
            plainFrames.measure([&] { list->setProperty("rows", rows); }, [] { return true; });
        if (!s) failed("opening a floor");
        into.add(*s);
    };
    for (int run = 1; run < runs; ++run) {
        openBigTask();
        openFloor(cardList.get(), cardRows, cardOpening);
        openFloor(textList.get(), QVariant::fromValue(textRows), textOpening);
    }

    const bool threaded = frames.renderThreaded();
    auto median = [](const std::vector<double>& v) { return percentile(v, 0.5); };
    std::printf("  open the task to its first painted frame: median %7.2f ms  (target < 100)  %s\n"
                "    floor, cards' texts and shapes:         median %7.2f ms  %s  (ratio %.2f)\n"
                "    floor, one text per row:                median %7.2f ms  %s  (ratio %.2f)\n",
                median(opening.toFrame), qPrintable(opening.threads(false, threaded)), median(cardOpening.toFrame),
                qPrintable(cardOpening.threads(false, threaded)),
                median(opening.toFrame) / std::max(0.001, median(cardOpening.toFrame)), median(textOpening.toFrame),
                qPrintable(textOpening.threads(false, threaded)),
                median(opening.toFrame) / std::max(0.001, median(textOpening.toFrame)));
    std::printf("  scrolling, 40 px steps over %.0f px, %d rounds of %zu frames each, alternated:\n"
                "   UI-thread time per frame (targets: median < 8, p95 < 16):\n",
                scrollRange, rounds, scrolling.busy.size() / rounds);
    printSpread("timeline", scrolling.busy);
    printSpread("floor, cards' texts and shapes", cardScrolling.busy);
    printSpread("floor, one text per row", textScrolling.busy);
    printRatios("timeline / cards' floor", scrolling.busy, cardScrolling.busy);
    printRatios("timeline / one-text floor", scrolling.busy, textScrolling.busy);
    if (threaded) {
        std::printf("   render-thread time per frame:\n");
        printSpread("timeline", scrolling.render);
        printSpread("floor, cards' texts and shapes", cardScrolling.render);
        printSpread("floor, one text per row", textScrolling.render);
        printRatios("timeline / cards' floor", scrolling.render, cardScrolling.render);
    }
    std::printf("   step to its frame:\n");
    printSpread("timeline", scrolling.toFrame);
    printSpread("floor, cards' texts and shapes", cardScrolling.toFrame);
    printSpread("floor, one text per row", textScrolling.toFrame);
    printRatios("timeline / cards' floor", scrolling.toFrame, cardScrolling.toFrame);
    std::printf("    timeline UI-thread time by share of frames: p25 %.2f  p75 %.2f  p90 %.2f  p99 %.2f  max %.2f ms\n",
                percentile(scrolling.busy, 0.25), percentile(scrolling.busy, 0.75), percentile(scrolling.busy, 0.9),
                percentile(scrolling.busy, 0.99), percentile(scrolling.busy, 1.0));
    std::printf("  width change (window 1400 <-> 1100 px) painted: median %6.2f ms  max %6.2f ms (target < 50)  %s\n",
                median(rewidth.toFrame), percentile(rewidth.toFrame, 1.0), qPrintable(rewidth.threads(false, threaded)));
    std::printf("  task menu (Ctrl+O) painted:               median %6.2f ms  max %6.2f ms (target < 16)\n      %s\n"
                "  project dropdown (Ctrl+P, %d) painted:   median %6.2f ms  max %6.2f ms (target < 16)\n      %s\n"
                "  quick-search overlay (Ctrl+F) on the task, painted:\n"
                "                                            median %6.2f ms  max %6.2f ms (target < 150)\n      %s\n"
                "  a match far away revealed (jump from the totals, its card built), painted:\n"
                "                                            median %6.2f ms  max %6.2f ms  (at most %zu of %d cards built)\n"
                "      %s\n",
                median(taskMenu.toFrame), percentile(taskMenu.toFrame, 1.0), qPrintable(taskMenu.threads(true, threaded)),
                kLibraryProjects, median(projectMenu.toFrame), percentile(projectMenu.toFrame, 1.0),
                qPrintable(projectMenu.threads(true, threaded)), median(overlay.toFrame),
                percentile(overlay.toFrame, 1.0), qPrintable(overlay.threads(true, threaded)), median(reveal.toFrame),
                percentile(reveal.toFrame, 1.0), builtWhileRevealing, kBigTaskPrompts + 1,
                qPrintable(reveal.threads(false, threaded)));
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


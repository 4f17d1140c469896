// The search surfaces of the real workspace window, offscreen, on a library
// of 100,000 prompts in 10,000 tasks of 200 projects (one task with 500
// prompts), filled with SQL before the window opens it:
// - a key press in the sidebar's search field to its painted frame, while a
//   search runs on its worker and while 1,000 hits are shown;
// - 1,000 hits from their delivery on the UI thread to the painted list,
//   beside a plain ListView given 1,000 two-line texts;
// - the quick-search overlay over the open 500-prompt task and the sidebar's
//   cards: a key in its field to the frame with the new counter;
// - the tag search sheet: a chip click to the painted results;
// - the project menu with 200 projects: Control+P to its painted frame.
// Frames are counted through the window's frameSwapped signal; each figure
// is from the input event to the first frame that shows its effect. Prints
// figures; asserts nothing. Run offscreen or under xvfb-run;
// CORVANE_SEARCH_UI_PARTS=field,quick,tags,menu picks the parts to run
// (shots, which saves screenshots instead, runs only when named);
// CORVANE_SEARCH_UI_DELIVERIES=n repeats the hits' delivery n times.
#include "bench_support.h"
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/qml_modules.h"
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "application/services/text_editing_controller.h"
#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_service.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "presentation/screens/search/sidebar_search_results_model.h"
#include "presentation/screens/search/sidebar_search_state.h"
#include "presentation/screens/search/tag_search_sheet.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_quick_search_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/app_surface_painter.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "presentation/widgets/workspace_menu_host.h"

#include <qcoro/qcorotask.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

using namespace corvane;
using bench::findItem;
using bench::percentile;
using bench::wait;
using bench::waitUntil;

namespace {

constexpr int kTasks = 10000;
constexpr int kPrompts = 100000;
constexpr int kLargeTaskPrompts = 500;
constexpr int kProjects = 200;
constexpr int kTags = 60;
// A word no other prompt holds, planted in exactly this many prompts.
constexpr int kPlanted = 1000;
const QString kPlantedWord = QStringLiteral("zephyr");
// A common word of the prompts, for the quick search.
const QString kCommonWord = QStringLiteral("error");

void report(const char* name, const std::vector<double>& samples, const char* target)
{
    std::printf("  %-58s median %7.2f ms  p95 %7.2f ms  (n=%zu) %s\n", name, percentile(samples, 0.5),
                percentile(samples, 0.95), samples.size(), target);
    std::fflush(stdout);
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "search ui bench: %s\n", what);
    std::exit(1);
}

// Words ranked by frequency, drawn with Zipf-like weights: common English
// and coding words first, then made-up words.
class Vocabulary {
public:
    explicit Vocabulary(std::mt19937_64& random)
    {
        words_ = QStringLiteral(
                     "the to a and of in is for that it this with be on add file function test when should not use "
                     "from error code make update new can all data change value return if we user fix need method "
                     "call class check list type name will run api build only also each set into then config path "
                     "response request model output input default handle like field without after support string "
                     "query server log message parser token range")
                     .split(QLatin1Char(' '));
        static const char* syllables[] = {"ka", "lo", "mi", "ner", "tu", "va", "sel", "pon", "ri", "dex",
                                          "qua", "bro", "fi", "gal", "hum", "jor", "kel", "mur", "nox", "pel"};
        std::uniform_int_distribution<int> syllable(0, 19);
        std::uniform_int_distribution<int> count(2, 4);
        while (words_.size() < 8000) {
            QString word;
            for (int i = count(random); i > 0; --i) {
                word += QLatin1String(syllables[syllable(random)]);
            }
            words_ << word;
        }
        double total = 0;
        for (int rank = 1; rank <= words_.size(); ++rank) {
            total += 1.0 / std::pow(rank, 1.07);
            cumulative_.push_back(total);
        }
    }
    const QString& draw(std::mt19937_64& random) const
    {
        std::uniform_real_distribution<double> uniform(0, cumulative_.back());
        const auto it = std::lower_bound(cumulative_.begin(), cumulative_.end(), uniform(random));
        return words_.at(static_cast<qsizetype>(it - cumulative_.begin()));
    }

private:
    QStringList words_;
    std::vector<double> cumulative_;
};

struct Filled {
    // The tag whose prompt count is nearest 1,000, and that count.
    QString tagId;
    int tagPrompts = 0;
};

// The library as the application's upkeep leaves it: tasks, prompts, tags
// and their links, and the full-text rows of every prompt.
Filled fill(AppDatabase& db)
{
    Filled filled;
    auto job = db.transaction([&filled](SqlConnection& c) {
        std::mt19937_64 random(30);
        const Vocabulary vocabulary(random);
        std::uniform_int_distribution<int> percent(0, 99);
        std::lognormal_distribution<double> promptWords(3.6, 0.5);  // median about 37 words
        std::vector<double> tagWeights;
        for (int i = 1; i <= kTags; ++i) {
            tagWeights.push_back(1.0 / i);
        }
        std::discrete_distribution<int> anyTag(tagWeights.begin(), tagWeights.end());
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const char* statuses[] = {"DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED"};

        std::vector<QString> projectNames;
        for (int p = 0; p < kProjects; ++p) {
            projectNames.push_back(QStringLiteral("Project %1 %2").arg(p).arg(vocabulary.draw(random)));
            c.execute(QStringLiteral("INSERT INTO projects (id, name, normalized_name, created_at, updated_at) "
                                     "VALUES (?, ?, ?, 1, 1)"),
                      {QStringLiteral("p%1").arg(p), projectNames.back(), projectNames.back().toLower()});
        }
        for (int k = 0; k < kTags; ++k) {
            c.execute(QStringLiteral("INSERT INTO tags (id, name, normalized_name, created_at, updated_at) "
                                     "VALUES (?, ?, ?, 1, 1)"),
                      {QStringLiteral("tag%1").arg(k), QStringLiteral("tag-%1").arg(k), QStringLiteral("tag-%1").arg(k)});
        }
        std::vector<QString> titles;
        for (int t = 0; t < kTasks; ++t) {
            QStringList words;
            for (int i = 2 + percent(random) % 5; i > 0; --i) {
                words << vocabulary.draw(random);
            }
            titles.push_back(t == 0 ? QStringLiteral("The long parser task") : words.join(QLatin1Char(' ')));
            const QString status = QLatin1String(statuses[t == 0 ? 1 : percent(random) % 5]);
            // The large task is the newest, at the top of the list.
            const qint64 activity = now - qint64(t) * 3'150'000;
            c.execute(QStringLiteral("INSERT INTO conversations (id, project_id, title, status, priority, "
                                     "created_at, updated_at, last_activity_at, completed_at) "
                                     "VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?)"),
                      {QStringLiteral("t%1").arg(t), QStringLiteral("p%1").arg(t % kProjects), titles.back(), status,
                       qint64(1 + percent(random) % 5), activity, activity,
                       status == QLatin1String("DONE") ? SqlValue(activity) : SqlValue()});
        }
        std::vector<int> tagCounts(kTags, 0);
        int planted = 0;
        for (int d = 0; d < kPrompts; ++d) {
            const int task = d < kLargeTaskPrompts ? 0 : 1 + (d - kLargeTaskPrompts) % (kTasks - 1);
            QString body;
            const int words = std::clamp(static_cast<int>(promptWords(random)), 5, 300);
            for (int w = 0; w < words; ++w) {
                const int roll = percent(random);
                body += vocabulary.draw(random);
                body += roll < 6 ? QStringLiteral(". ") : roll < 8 ? QStringLiteral("\n") : QStringLiteral(" ");
            }
            // Spread over the library's tasks, outside the large task.
            if (d >= kLargeTaskPrompts && d % 97 == 11 && planted < kPlanted) {
                body += QLatin1Char(' ') + kPlantedWord;
                ++planted;
            }
            body = body.trimmed();
            const QString id = QStringLiteral("d%1").arg(d);
            const qint64 time = now - qint64(kPrompts - d) * 1000;
            c.execute(QStringLiteral("INSERT INTO dialogs (id, conversation_id, draft_text, sort_order, created_at, "
                                     "updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                      {id, QStringLiteral("t%1").arg(task), body, qint64{d}, time, time});
            QStringList tagNames;
            for (int i = percent(random) < 50 ? 0 : 1 + percent(random) % 2; i > 0; --i) {
                const int tag = anyTag(random);
                if (tagNames.contains(QStringLiteral("tag-%1").arg(tag))) {
                    continue;
                }
                tagNames << QStringLiteral("tag-%1").arg(tag);
                ++tagCounts[size_t(tag)];
                c.execute(QStringLiteral("INSERT INTO dialog_tags (dialog_id, tag_id, created_at) VALUES (?, ?, 1)"),
                          {id, QStringLiteral("tag%1").arg(tag)});
            }
            c.execute(QStringLiteral("INSERT INTO dialog_fts(dialog_id, conversation_id, body, tags, "
                                     "conversation_title, project_name) VALUES (?, ?, ?, ?, ?, ?)"),
                      {id, QStringLiteral("t%1").arg(task), TextNormalizer::normalizeSearchText(body),
                       tagNames.join(QLatin1Char(' ')), titles[size_t(task)], projectNames[size_t(task % kProjects)]});
        }
        if (planted != kPlanted) {
            throw std::runtime_error("the planted word landed in too few prompts");
        }
        int best = 0;
        for (int k = 1; k < kTags; ++k) {
            if (std::abs(tagCounts[size_t(k)] - 1000) < std::abs(tagCounts[size_t(best)] - 1000)) {
                best = k;
            }
        }
        filled.tagId = QStringLiteral("tag%1").arg(best);
        filled.tagPrompts = tagCounts[size_t(best)];
    });
    wait(std::move(job), "filling the library");
    wait(db.execute([](SqlConnection& c) {
             c.executeScript(QStringLiteral("INSERT INTO dialog_fts(dialog_fts) VALUES('optimize');"));
         }),
         "optimizing the index");
    return filled;
}

QCoro::Task<AppStorageLayout> layoutOf(QString library, QString support)
{
    co_return co_await loadConfiguredAppStorageLayout(std::move(library), std::move(support));
}

// CPU times of the UI thread and of the thread that renders, in ns.
struct Cpu {
    qint64 ui = 0;
    qint64 render = 0;
};
// Per sample, the CPU time each thread spent up to the frame, in ms.
struct Costs {
    std::vector<double> ui;
    std::vector<double> render;
};

void report(const Costs& costs, bool renderThreaded)
{
    report("  the UI thread's CPU time in it", costs.ui, "");
    if (renderThreaded) {
        report("  the render thread's CPU time in it", costs.render, "");
    }
}

// The real window over the shell, with its frames stamped as they are
// swapped (on whichever thread renders).
class Window {
public:
    explicit Window(const QString& home) : workspace_(home)
    {
        clock_.start();
        QObject::connect(
            &view_, &QQuickWindow::frameSwapped, &view_,
            [this] {
                // On the threaded render loop this runs on the render
                // thread: the UI thread's time is read by its clock.
                render_.swapped();
                lastFrameCpuNs_.store(ui_.ns());
                lastFrameRenderNs_.store(render_.ns());
                lastFrameNs_.store(clock_.nsecsElapsed());
                frames_.fetch_add(1);
            },
            Qt::DirectConnection);
    }

    bool start()
    {
        return workspace_.start(QSize(1400, 900)) &&
               waitUntil([&] { return item(QStringLiteral("workspaceSidebarSearchField")) != nullptr; }) && settle() &&
               showAllProjects();
    }

    // A new library starts on the tasks without a project: the menu's "All
    // projects" shows the whole library, as a person would choose it.
    bool showAllProjects()
    {
        key(Qt::Key_P, Qt::ControlModifier);
        QQuickItem* all = nullptr;
        if (!waitUntil([&] {
                all = state()->menus()->current() ? item(QStringLiteral("workspaceProjectMenuItem-all")) : nullptr;
                return all != nullptr && all->isVisible();
            })) {
            return false;
        }
        settle(5);
        click(all);
        ConversationEditorService& editor = workspace().conversationEditorService();
        return waitUntil([&] {
            return !editor.projectFilterId() && state()->menus()->current() == nullptr &&
                   state()->sidebar()->list()->entries()->rowCount() > 0;
        }) && settle();
    }

    WorkspaceScreenState* state() const
    {
        return workspace_.state();
    }
    WorkspaceScope& workspace() const { return workspace_.workspace(); }
    QQuickView& view() { return view_; }
    QQuickItem* item(const QString& name) { return findItem(view_.contentItem(), name); }

    qint64 now() const { return clock_.nsecsElapsed(); }
    int frames() const { return frames_.load(); }
    // The UI thread's and the render thread's CPU time so far.
    Cpu cpu() const { return {ui_.ns(), render_.ns()}; }
    bool renderThreaded() const { return render_.threaded(); }

    // The time from `since` to the first frame swapped after `shown` holds,
    // checked after each frame; -1 when none came. With costs (and the CPU
    // times taken with since), the CPU time each thread used up to that
    // frame goes there: the work, whatever else the machine runs.
    double toFrameWhere(qint64 since, const std::function<bool()>& shown, int timeoutMs = 30000,
                        Costs* costs = nullptr, Cpu cpu = {})
    {
        QElapsedTimer guard;
        guard.start();
        int checked = -1;
        while (guard.elapsed() < timeoutMs) {
            const int count = frames_.load();
            if (count != checked) {
                checked = count;
                const qint64 stamp = lastFrameNs_.load();
                // Only a frame drawn after the input counts.
                if (stamp >= since && shown()) {
                    if (costs) {
                        costs->ui.push_back(double(lastFrameCpuNs_.load() - cpu.ui) / 1e6);
                        costs->render.push_back(double(lastFrameRenderNs_.load() - cpu.render) / 1e6);
                    }
                    return double(stamp - since) / 1e6;
                }
                if (stamp >= since || count == 0) {
                    view_.update();
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        return -1;
    }

    // A few frames and the events behind them.
    bool settle(int count = 3)
    {
        for (int i = 0; i < count; ++i) {
            const int target = frames_.load() + 1;
            if (!waitUntil([&] {
                    view_.update();
                    return frames_.load() >= target;
                })) {
                return false;
            }
        }
        QCoreApplication::processEvents();
        return true;
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString())
    {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(&view_, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(&view_, &up);
    }
    void typeChar(QChar c) { key(c.isLetter() ? Qt::Key_A + (c.toLower().unicode() - 'a') : Qt::Key_Space,
                                 Qt::NoModifier, QString(c)); }
    void click(QQuickItem* target)
    {
        const QPointF center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view_, Qt::LeftButton, Qt::NoModifier, center.toPoint());
    }

private:
    bench::WorkspaceWindow workspace_;
    QQuickView& view_ = workspace_.view();
    QElapsedTimer clock_;
    const bench::ThreadCpuClock ui_;
    bench::RenderThreadCpu render_;
    std::atomic<qint64> lastFrameNs_{0};
    std::atomic<qint64> lastFrameCpuNs_{0};
    std::atomic<qint64> lastFrameRenderNs_{0};
    std::atomic<int> frames_{0};
};

// The sidebar's field: key presses while a search runs, and while the
// 1,000 hits show; the hits' delivery to the painted list.
void sidebarSearch(Window& w)
{
    SidebarSearchState& search = *w.state()->sidebarSearch();
    WorkspaceSearchService& service = w.workspace().workspaceSearchService();
    QQuickItem* field = w.item(QStringLiteral("workspaceSidebarSearchField"));
    w.click(field);
    if (!waitUntil([&] { return field->hasActiveFocus(); }, 5000)) {
        field->forceActiveFocus();
    }
    if (!waitUntil([&] { return field->hasActiveFocus(); })) {
        fail("the sidebar's field took no focus");
    }
    w.settle();

    // Keys typed while the search of the text before them runs on the worker:
    // each key waits until the debounce has passed and a search is in flight.
    std::vector<double> typing;
    const QString phrase = QStringLiteral("update the parser error");
    for (int round = 0; round < 3; ++round) {
        for (const QChar c : phrase) {
            const QString before = service.queryController()->text();
            const qint64 since = w.now();
            w.typeChar(c);
            typing.push_back(w.toFrameWhere(since, [&] { return service.queryController()->text() != before; }));
            waitUntil([&] { return service.isSearching(); }, 5000);
        }
        for (qsizetype i = phrase.size(); i > 0; --i) {
            w.key(Qt::Key_Backspace);
        }
        waitUntil([&] { return !service.hasQuery() && !service.isSearching(); });
        w.settle();
    }
    report("sidebar field: key to its frame, a search running", typing, "(target median < 16)");

    // The field holds the planted word: 1,000 hits. "s" makes a query that
    // finds none, Backspace brings the hits back; each key is pressed over
    // the shown results, each delivery timed from the turn that brings it.
    for (const QChar c : kPlantedWord) {
        w.typeChar(c);
    }
    auto resultsShown = [&](bool hits) {
        return waitUntil([&] {
            return !service.isSearching() && search.hasSummaries() &&
                   search.resultsState() == (hits ? QStringLiteral("results") : QStringLiteral("empty"));
        });
    };
    if (!resultsShown(true) || service.dialogResults().size() != size_t(kPlanted)) {
        std::fprintf(stderr, "query \"%s\", %zu hits, results \"%s\"\n", qPrintable(service.queryController()->text()),
                     service.dialogResults().size(), qPrintable(search.resultsState()));
        fail("the planted word did not find its 1,000 prompts");
    }
    const QString firstTile = [&] {
        for (const SidebarSearchResultsRow& row : search.results()->rows()) {
            if (row.kind == QStringLiteral("task")) {
                return QStringLiteral("searchResultTile-") + row.key;
            }
        }
        return QString();
    }();
    w.settle();
    std::printf("  (%zu hits in %d rows of the results)\n", service.dialogResults().size(),
                search.results()->rowCount());

    std::vector<double> overHits;
    std::vector<double> deliveries;
    Costs deliveryBusy;
    // CORVANE_SEARCH_UI_DELIVERIES=n gives a profiler more of them.
    const int rounds = qEnvironmentVariableIntValue("CORVANE_SEARCH_UI_DELIVERIES") > 0
                           ? qEnvironmentVariableIntValue("CORVANE_SEARCH_UI_DELIVERIES")
                           : 15;
    for (int i = 0; i < rounds; ++i) {
        qint64 since = w.now();
        w.typeChar(QLatin1Char('s'));
        overHits.push_back(w.toFrameWhere(since, [&] { return service.queryController()->text().endsWith('s'); }));
        if (!resultsShown(false)) {
            fail("the query without hits did not finish");
        }
        w.settle();
        w.key(Qt::Key_Backspace);
        // The debounce, then the search on the worker; the turn of the event
        // loop that delivers the hits starts the clock.
        bool delivered = false;
        const QMetaObject::Connection seen = QObject::connect(&service, &WorkspaceSearchService::changed, [&] {
            if (!service.isSearching() && !service.dialogResults().empty()) {
                delivered = true;
            }
        });
        QElapsedTimer guard;
        guard.start();
        since = 0;
        Cpu cpu;
        while (!delivered && guard.elapsed() < 30000) {
            since = w.now();
            cpu = w.cpu();
            QCoreApplication::processEvents();
        }
        QObject::disconnect(seen);
        if (!delivered) {
            fail("the hits were not delivered");
        }
        deliveries.push_back(w.toFrameWhere(
            since, [&] { return search.resultsState() == QStringLiteral("results") && w.item(firstTile) != nullptr; },
            30000, &deliveryBusy, cpu));
        w.settle();
    }
    report("sidebar field: key to its frame over 1,000 shown hits", overHits, "(target median < 16)");
    report("1,000 hits: delivery to the painted list", deliveries, "(target median < 50)");
    report(deliveryBusy, w.renderThreaded());
    {
        // The window's surface textures with the hits shown, beside one
        // texture per surface (a hidden item keeps its node, and its texture).
        int shown = 0;
        int all = 0;
        qint64 allBytes = 0;
        const double dpr = w.view().effectiveDevicePixelRatio();
        const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (const auto* surface = qobject_cast<AppSurfacePainter*>(item);
                surface != nullptr && surface->width() > 0 && surface->height() > 0) {
                const QSize size = surface->textureImageSize(dpr);
                all += 1;
                shown += surface->isVisible() ? 1 : 0;
                allBytes += qint64(size.width()) * size.height() * 4;
            }
            for (QQuickItem* child : item->childItems()) {
                visit(child);
            }
        };
        visit(w.view().contentItem());
        const AppSurfacePainter::TextureStats held = AppSurfacePainter::textureStats(&w.view());
        std::printf("  surface textures with the hits shown: %d holding %.2f MB; one per surface: %d (%d shown), %.2f MB\n",
                    held.textures, double(held.bytes) / 1e6, all, shown, double(allBytes) / 1e6);
    }

    // A plain ListView given 1,000 two-line texts, in a window of the
    // workspace's size, standing where the results stand (from the first
    // tile's top to the list's bottom, as wide as a tile), each text in the
    // tiles' fonts: the title's on the first line, the preview's (its
    // markers removed, as shown) below it, at most two lines.
    const QRectF listBox = [&] {
        QQuickItem* tile = w.item(firstTile);
        QQuickItem* list = w.item(QStringLiteral("sidebarTaskList"));
        if (!tile || !list) {
            return QRectF(0, 0, 280, 760);
        }
        const QRectF first = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
        const QRectF all = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        return QRectF(first.x(), first.y(), first.width(), all.bottom() - first.y());
    }();
    const QVariantMap styles = search.tileStyles();
    const QVariantMap titleStyle = styles.value(QStringLiteral("title")).toMap();
    const QVariantMap previewStyle = styles.value(QStringLiteral("preview")).toMap();
    std::printf("  (the results' box: %.0f x %.0f at %.0f, %.0f in a %d x %d window)\n", listBox.width(),
                listBox.height(), listBox.x(), listBox.y(), w.view().width(), w.view().height());
    QQuickView plain;
    plain.resize(w.view().size());
    bench::WindowFrames plainFrames(plain);
    QQmlComponent component(plain.engine());
    // Sizes are logical pixels and may be fractional: points keep them exact, as the tiles do.
    const QByteArray delegate =
        QStringLiteral(
            "import QtQuick\n"
            "ListView { objectName: 'plain'; clip: true; spacing: 6\n"
            "  delegate: Column { required property string modelData; width: ListView.view.width\n"
            "    readonly property int cut: modelData.indexOf('\\n')\n"
            "    padding: 12; spacing: 4\n"
            "    Text { width: parent.width - 24; text: modelData.slice(0, cut); textFormat: Text.PlainText\n"
            "      font.family: 'Inter'; font.pointSize: %1; font.weight: %2; font.letterSpacing: %3\n"
            "      elide: Text.ElideRight }\n"
            "    Text { width: parent.width - 24; text: modelData.slice(cut + 1); textFormat: Text.PlainText\n"
            "      font.family: 'Inter'; font.pointSize: %4; font.weight: %5; font.letterSpacing: %6\n"
            "      lineHeightMode: Text.FixedHeight; lineHeight: %7\n"
            "      maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight } } }")
            .arg(titleStyle.value(QStringLiteral("fontSize")).toDouble() * 0.75)
            .arg(titleStyle.value(QStringLiteral("fontWeight")).toInt())
            .arg(titleStyle.value(QStringLiteral("letterSpacing")).toDouble())
            .arg(previewStyle.value(QStringLiteral("fontSize")).toDouble() * 0.75)
            .arg(previewStyle.value(QStringLiteral("fontWeight")).toInt())
            .arg(previewStyle.value(QStringLiteral("letterSpacing")).toDouble())
            .arg(previewStyle.value(QStringLiteral("fontSize")).toDouble()
                 * previewStyle.value(QStringLiteral("lineHeight")).toDouble())
            .toUtf8();
    component.setData(delegate, QUrl());
    QQuickItem* listView = qobject_cast<QQuickItem*>(component.create());
    if (!listView) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        fail("the plain ListView did not load");
    }
    listView->setParentItem(plain.contentItem());
    listView->setPosition(listBox.topLeft());
    listView->setSize(listBox.size());
    plain.show();
    QStringList texts;
    for (const DialogSearchResult& hit : service.dialogResults()) {
        QString preview = hit.preview;
        preview.remove(QStringLiteral("<mark>")).remove(QStringLiteral("</mark>"));
        texts << hit.title + QLatin1Char('\n') + preview;
    }
    bench::FrameFigures reference;
    for (int i = 0; i < 15; ++i) {
        listView->setProperty("model", QVariant());
        plainFrames.settle(1);
        const std::optional<bench::FrameSample> shown =
            plainFrames.measure([&] { listView->setProperty("model", texts); }, [] { return true; });
        if (!shown) {
            fail("the plain ListView did not paint");
        }
        reference.add(*shown);
    }
    report("plain ListView: 1,000 two-line texts to the painted list", reference.toFrame, "");
    report(Costs{reference.busy, reference.render}, plainFrames.renderThreaded());
    std::printf("  ratio of medians %.2f (target within 2x); of the UI thread's CPU time %.2f\n",
                percentile(deliveries, 0.5) / std::max(0.001, percentile(reference.toFrame, 0.5)),
                percentile(deliveryBusy.ui, 0.5) / std::max(0.001, percentile(reference.busy, 0.5)));

    // The reference window took the activation: without it back the
    // workspace has no focused item, so keys (the Backspaces below, a
    // chord that closes a menu later) would reach nothing.
    plain.hide();
    w.view().requestActivate();
    if (!waitUntil([&] { return w.view().isActive(); })) {
        fail("the workspace window did not become active again");
    }
    for (qsizetype i = kPlantedWord.size(); i > 0; --i) {
        w.key(Qt::Key_Backspace);
    }
    if (!waitUntil([&] { return !service.hasQuery() && !service.isSearching(); })) {
        fail("the query was not cleared");
    }
    w.settle();
}

// The overlay over the open 500-prompt task and the sidebar's cards: each
// key of a common word typed into its field, to the frame with the new counter.
void quickSearch(Window& w)
{
    ConversationEditorService& editor = w.workspace().conversationEditorService();
    wait(editor.selectConversation(QStringLiteral("t0")), "opening the large task");
    w.settle(5);
    WorkspaceQuickSearchService& quick = w.state()->quickSearch()->service();
    w.key(Qt::Key_F, Qt::ControlModifier);
    QQuickItem* field = nullptr;
    if (!waitUntil([&] {
            field = w.item(QStringLiteral("workspaceQuickSearchField"));
            return quick.isVisible() && field && field->hasActiveFocus();
        })) {
        fail("the quick-search overlay did not open with its field focused");
    }
    w.settle();
    QQuickItem* counter = w.item(QStringLiteral("workspaceQuickSearchCounter"));
    if (!counter) {
        fail("the overlay has no counter");
    }
    std::vector<double> keys;
    Costs keysBusy;
    std::vector<double> whole;
    int matches = 0;
    QString counterText;
    for (int round = 0; round < 10; ++round) {
        for (qsizetype i = 0; i < kCommonWord.size(); ++i) {
            // The matches are counted as the query changes: the first frame
            // after it shows the counter and the highlights.
            const QString typed = kCommonWord.left(i + 1);
            const qint64 since = w.now();
            const Cpu cpu = w.cpu();
            w.typeChar(kCommonWord[i]);
            const double took = w.toFrameWhere(
                since, [&] { return quick.queryController()->text() == typed; }, 30000, &keysBusy, cpu);
            keys.push_back(took);
            if (i == kCommonWord.size() - 1) {
                whole.push_back(took);
            }
        }
        matches = quick.matchCount();
        w.settle();
        counterText = counter->property("text").toString();
        quick.queryController()->setText(QString());
        w.settle();
    }
    std::printf("  (quick search: \"%s\" has %d matches, the counter shows \"%s\")\n", qPrintable(kCommonWord), matches,
                qPrintable(counterText));
    report("quick search: key to the new counter painted", keys, "(target median < 50)");
    report(keysBusy, w.renderThreaded());
    report("quick search: the word's last key to the counter painted", whole, "(target median < 50)");
    w.key(Qt::Key_Escape);
    waitUntil([&] { return !quick.isVisible(); });
    w.settle();
}

// The tag sheet: a click on a chip to the painted results, and off again.
void tagSearch(Window& w, const Filled& filled)
{
    w.state()->sidebarSearch()->openTagSearch();
    const QString chipName = QStringLiteral("tagSearchChip-") + filled.tagId;
    QQuickItem* chip = nullptr;
    double lastTop = -1;
    // The sheet rises from the bottom: the chip is clicked where it rests.
    if (!waitUntil([&] {
            chip = w.item(chipName);
            const double top = chip ? chip->mapToScene(QPointF(0, 0)).y() : -1;
            const bool still = top >= 0 && top == lastTop;
            lastTop = top;
            w.settle(1);
            return still;
        })) {
        fail("the tag sheet did not show the chip");
    }
    auto* sheet = static_cast<TagSearchSheetRequest*>(w.state()->dialogs()->current());
    // A chip below the sheet's fold is toggled through the sheet itself.
    auto toggle = [&] {
        QQuickItem* chip = w.item(chipName);
        if (!chip) {
            fail("the chip is gone");
        }
        const QRectF box = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
        if (QRectF(0, 0, w.view().width(), w.view().height()).contains(box.center())) {
            w.click(chip);
        } else {
            sheet->toggleTag(filled.tagId);
        }
    };
    std::vector<double> on;
    Costs onBusy;
    std::vector<double> off;
    Costs offBusy;
    for (int i = 0; i < 12; ++i) {
        qint64 since = w.now();
        Cpu cpu = w.cpu();
        toggle();
        on.push_back(w.toFrameWhere(
            since,
            [&] {
                QQuickItem* list = w.item(QStringLiteral("tagSearchResults"));
                return sheet->resultsState() == QStringLiteral("results") && list && list->isVisible() &&
                       list->property("count").toInt() > 0;
            },
            30000, &onBusy, cpu));
        w.settle();
        since = w.now();
        cpu = w.cpu();
        toggle();
        off.push_back(w.toFrameWhere(
            since, [&] { return sheet->resultsState() == QStringLiteral("hint"); }, 30000, &offBusy, cpu));
        w.settle();
    }
    std::printf("  (tag search: the chip's tag is on %d prompts)\n", filled.tagPrompts);
    report("tag search: chip on to the painted results", on, "(target median < 50)");
    report(onBusy, w.renderThreaded());
    report("tag search: chip off to the painted hint", off, "");
    report(offBusy, w.renderThreaded());
    w.key(Qt::Key_Escape);
    waitUntil([&] { return w.state()->dialogs()->current() == nullptr; });
    w.settle(5);
}

// Control+P to the frame that shows the menu of 200 projects.
void projectMenu(Window& w)
{
    std::vector<double> opens;
    Costs opensBusy;
    WorkspaceMenuHost* menus = w.state()->menus();
    for (int i = 0; i < 15; ++i) {
        const qint64 since = w.now();
        const Cpu cpu = w.cpu();
        w.key(Qt::Key_P, Qt::ControlModifier);
        opens.push_back(w.toFrameWhere(
            since,
            [&] {
                QQuickItem* menu = menus->current() ? w.item(QStringLiteral("workspaceProjectMenu")) : nullptr;
                return menu && menu->isVisible() && menu->opacity() > 0;
            },
            30000, &opensBusy, cpu));
        w.settle();
        w.key(Qt::Key_P, Qt::ControlModifier);
        if (!waitUntil([&] { return menus->current() == nullptr; })) {
            fail("the project menu did not close");
        }
        w.settle();
    }
    report("project menu (200 projects): Control+P to its painted frame", opens, "(target median < 16)");
    report(opensBusy, w.renderThreaded());
}

// CORVANE_SEARCH_UI_PARTS=shots with CORVANE_SEARCH_UI_SHOTS=/folder: the
// sidebar's results, quick search over the open task and the project menu,
// in the light theme and in a dark one, saved as PNG files for a person to
// look at; figures are not taken.
void shots(Window& w)
{
    const QString folder = qEnvironmentVariable("CORVANE_SEARCH_UI_SHOTS", QStringLiteral("."));
    QDir().mkpath(folder);
    auto save = [&](const QString& name) {
        w.settle(4);
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!w.view().grabWindow().save(path)) {
            fail("a screenshot could not be saved");
        }
        std::printf("  saved %s\n", qPrintable(path));
    };
    const CorvaneThemeDefinition* light = nullptr;
    const CorvaneThemeDefinition* dark = nullptr;
    for (const CorvaneThemeDefinition& theme : AppThemeCatalog::all()) {
        const CorvaneThemeDefinition*& slot = theme.themeData.brightness == Brightness::dark ? dark : light;
        if (!slot) {
            slot = &theme;
        }
    }
    WorkspaceSearchService& search = w.workspace().workspaceSearchService();
    WorkspaceQuickSearchService& quick = w.state()->quickSearch()->service();
    wait(w.workspace().conversationEditorService().selectConversation(QStringLiteral("t0")), "opening the large task");
    // The first hit's task pinned, so a tile shows the pin.
    search.queryController()->setText(kPlantedWord);
    if (!waitUntil([&] { return !search.isSearching() && w.state()->sidebarSearch()->resultsState() == QStringLiteral("results"); })) {
        fail("the results did not show");
    }
    for (const SidebarSearchResultsRow& row : w.state()->sidebarSearch()->results()->rows()) {
        if (row.kind == QStringLiteral("task")) {
            wait(w.workspace().conversationEditorService().togglePinnedForConversation(row.conversationId), "pinning a task");
            break;
        }
    }
    search.queryController()->setText(QString());
    waitUntil([&] { return !search.hasQuery(); });
    for (const QString& look : {QStringLiteral("light"), QStringLiteral("dark")}) {
        if (const CorvaneThemeDefinition* theme = look == QStringLiteral("dark") ? dark : light) {
            w.workspace().theme()->setTheme(theme->themeData);
        }
        search.queryController()->setText(kPlantedWord);
        if (!waitUntil([&] { return !search.isSearching() && w.state()->sidebarSearch()->resultsState() == QStringLiteral("results"); })) {
            fail("the results did not show");
        }
        save(QStringLiteral("sidebar-results-") + look);
        // The second hit under the pointer, its surface eased to the hovered look.
        int hits = 0;
        for (const SidebarSearchResultsRow& row : w.state()->sidebarSearch()->window()->rows()) {
            if ((row.kind == QStringLiteral("task") || row.kind == QStringLiteral("snippet")) && ++hits == 2) {
                if (QQuickItem* tile = w.item(QStringLiteral("searchResultTile-") + row.key)) {
                    const QPointF centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2));
                    QTest::mouseMove(&w.view(), centre.toPoint());
                    QElapsedTimer eased;
                    eased.start();
                    while (eased.elapsed() < 400) {
                        w.settle(1);
                    }
                    save(QStringLiteral("sidebar-results-hovered-") + look);
                    QTest::mouseMove(&w.view(), QPoint(w.view().width() - 2, w.view().height() - 2));
                    eased.restart();
                    while (eased.elapsed() < 400) {
                        w.settle(1);
                    }
                }
                break;
            }
        }
        search.queryController()->setText(QString());
        waitUntil([&] { return !search.hasQuery(); });

        w.key(Qt::Key_F, Qt::ControlModifier);
        waitUntil([&] { return quick.isVisible(); });
        quick.queryController()->setText(kCommonWord);
        for (int i = 0; i < 3; ++i) {
            quick.nextMatch();
        }
        save(QStringLiteral("quick-search-") + look);
        quick.queryController()->setText(QString());
        w.key(Qt::Key_Escape);
        waitUntil([&] { return !quick.isVisible(); });

        w.key(Qt::Key_P, Qt::ControlModifier);
        waitUntil([&] { return w.state()->menus()->current() != nullptr; });
        save(QStringLiteral("project-menu-") + look);
        w.key(Qt::Key_Escape);
        waitUntil([&] { return w.state()->menus()->current() == nullptr; });
    }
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

    Filled filled;
    {
        const AppStorageLayout layout = wait(layoutOf(home.path() + QStringLiteral("/library"),
                                                      home.path() + QStringLiteral("/support")),
                                             "finding the library's folder");
        QDir().mkpath(QFileInfo(layout.databaseFilePath()).absolutePath());
        QElapsedTimer timer;
        timer.start();
        AppDatabase db(layout.databaseFilePath());
        wait(db.ready(), "opening the library");
        filled = fill(db);
        db.close();
        std::fprintf(stderr, "Built %d prompts in %d tasks in %.1f s\n", kPrompts, kTasks, timer.elapsed() / 1000.0);
    }

    Window window(home.path());
    if (!window.start()) {
        fail("the workspace did not show the library");
    }
    std::printf("Search surfaces on %s: %d prompts in %d tasks of %d projects, one task with %d prompts\n",
                qPrintable(QGuiApplication::platformName()), kPrompts, kTasks, kProjects, kLargeTaskPrompts);
    // CORVANE_SEARCH_UI_PARTS=field,quick,tags,menu runs only those (for a profiler).
    const QStringList parts = qEnvironmentVariable("CORVANE_SEARCH_UI_PARTS", QStringLiteral("field,quick,tags,menu"))
                                  .split(QLatin1Char(','));
    if (parts.contains(QStringLiteral("field"))) {
        sidebarSearch(window);
    }
    if (parts.contains(QStringLiteral("quick"))) {
        quickSearch(window);
    }
    if (parts.contains(QStringLiteral("tags"))) {
        tagSearch(window, filled);
    }
    if (parts.contains(QStringLiteral("menu"))) {
        projectMenu(window);
    }
    if (parts.contains(QStringLiteral("shots"))) {
        shots(window);
    }
    return 0;
}

// A conflict copy of a large task: 500 prompts with 5,000 versions and their
// tag links, copied in one transaction on the database worker while the UI
// thread's event loop keeps turning. Prints the time of each fork and the
// longest gap between two turns of the UI thread's 1 ms timer meanwhile;
// then the sync alerts page with 1,000 unresolved alerts: the query, the
// filling of its card model, and the page opened offscreen from the call to
// the first painted frame that shows a card. Not a Google Benchmark: the
// interest is the figures of a few runs.
// Usage: corvane_sync_conflict_fork_bench [runs]
#include "bench_support.h"
#include "app/qml_modules.h"
#include "application/services/conversation_editor_service.h"
#include "application/services/foreground_auto_sync_dispatcher.h"
#include "application/services/sync_conflict_fork_service.h"
#include "application/services/sync_conflict_service.h"
#include "core/utils/clock.h"
#include "core/utils/id_generator.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/sync/conflict_staging_repository.h"
#include "core/utils/detached_task.h"
#include "presentation/screens/sync_conflicts/sync_conflict_list_model.h"
#include "presentation/screens/sync_conflicts/sync_conflicts_screen_state.h"
#include "presentation/theme/app_theme_state.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>

using namespace corvane;

namespace {

constexpr int kPrompts = 500;
// Each prompt gets versions 1 to 10, so 500 prompts make 5,000 rows. The tag links have no
// constant: main() prints kPrompts * 2, which must match the two inserts per prompt in seed().
constexpr int kVersionsPerPrompt = 10;

// Fills the library inside the caller's transaction. The ids are fixed strings, so it is meant for
// a fresh database, and the task and tags go in before the rows that name them.
void seed(SqlConnection& c, const WriteContext& context)
{
    const qint64 now = context.now();
    c.insert(ConversationsCompanion::insert(QStringLiteral("task"), QStringLiteral("project_no_project"), now, now, now));
    for (int t = 0; t < 5; ++t) {
        const QString tag = QStringLiteral("tag-%1").arg(t);
        c.insert(TagsCompanion::insert(tag, tag, tag, now, now));
    }
    // 62 characters eight times over, 496 in all. The draft and the ten versions of a prompt each
    // store it, so the task holds 5,500 copies, about 2.7 million characters.
    const QString text = QStringLiteral("Refactor the parser so that every error carries its position. ").repeated(8);
    for (int p = 0; p < kPrompts; ++p) {
        const QString dialog = QStringLiteral("prompt-%1").arg(p);
        DialogsCompanion row = DialogsCompanion::insert(dialog, QStringLiteral("task"), now, now);
        row.draftText = text;
        row.sortOrder = p;
        row.currentVersionNumber = kVersionsPerPrompt;
        c.insert(row);
        for (int v = 1; v <= kVersionsPerPrompt; ++v) {
            c.insert(DialogVersionsCompanion::insert(dialog + QStringLiteral("-v%1").arg(v), dialog, v, text,
                                                     QStringLiteral("MANUAL_SAVE_VERSION"), now));
        }
        // The two tags of a prompt always differ: prompt 3 gets tag-3 and tag-4, prompt 4 gets
        // tag-4 and tag-0. Each of the five tags ends up with 200 links.
        c.insert(DialogTagsCompanion::insert(dialog, QStringLiteral("tag-%1").arg(p % 5), now));
        c.insert(DialogTagsCompanion::insert(dialog, QStringLiteral("tag-%1").arg((p + 1) % 5), now));
    }
}

// Stages `count` conflicts in the caller's transaction. The index goes into both the entry id and
// the entity id, so the alerts are distinct although their snapshots are the same.
void stageAlerts(SqlConnection& c, const WriteContext& context, int count)
{
    for (int i = 0; i < count; ++i) {
        ConflictStagingRepository::stageConflictInCurrentTransaction(
            c, context,
            {.entryId = QStringLiteral("stale-write:snippet:s-%1").arg(i),
             .accountId = QStringLiteral("acct"),
             .conflictKind = ConflictKind::staleWrite,
             .entityType = SyncEntityType::snippet,
             .entityId = QStringLiteral("s-%1").arg(i),
             .remoteRowVersion = i,
             .remoteSnapshotJson = QStringLiteral(R"({"title":"Greeting","content":"hello there","updatedAt":5})"),
             .localSnapshotJson = QStringLiteral(R"({"clientMutationId":"m","operation":"update"})")});
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // atoi() gives 0 for text that is no number, which the lower bound turns into one run; without
    // an argument there are five.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // Declared before the database, so the folder is removed only after the database object is
    // gone.
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    QCoro::waitFor(db.ready());
    IdGenerator ids;
    // Jobs copy this context, but the copies still point to `ids`, which therefore has to outlive
    // every transaction.
    const WriteContext context{&ids, &Clock::system()};
    QCoro::waitFor(db.transaction([context](SqlConnection& c) { seed(c, context); }));
    std::printf("Fork of a task with %d prompts, %d versions and %d tag links\n", kPrompts,
                kPrompts * kVersionsPerPrompt, kPrompts * 2);

    QElapsedTimer gapClock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    // Runs on the UI thread, so it can tick only when the event loop turns. Ticks at 1, 2 and 19
    // ms leave a longest gap of 17 ms.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 at = gapClock.nsecsElapsed();
        longestGap = std::max(longestGap, at - lastTick);
        lastTick = at;
    });
    for (int run = 0; run < runs; ++run) {
        const SyncConflictForkRequest request{.accountId = QStringLiteral("acct"),
                                              .cleanupScope = SyncConflictForkCleanupScope::conversationOnly,
                                              .conflictKind = QStringLiteral("stale_row_version"),
                                              .conflictReason = QStringLiteral("stale_row_version"),
                                              .entityId = QStringLiteral("task"),
                                              .entityType = SyncEntityType::conversation,
                                              .remoteRowVersion = run + 1,
                                              .sourceDeviceId = QStringLiteral("device-bench"),
                                              .sourceDeviceName = QStringLiteral("Bench")};
        // Captures by value because the job runs on the database worker, apart from this loop's
        // locals.
        auto job = [context, request](SqlConnection& c) {
            return SyncConflictForkService::forkConflictedEntityInCurrentTransaction(c, context, request);
        };
        // The clock and both figures start afresh before the ticker does, so that the first tick
        // is measured from this run's start and not from the previous run's last tick.
        gapClock.start();
        lastTick = 0;
        longestGap = 0;
        ticker.start();
        QElapsedTimer t;
        t.start();
        // Waiting turns an event loop on this thread, which is what lets the ticker fire during
        // the fork. The time measured includes the way to the worker and back.
        const std::optional<QString> copy = QCoro::waitFor(db.transaction(std::move(job)));
        const double ms = double(t.nsecsElapsed()) / 1e6;
        ticker.stop();
        std::printf("  run %d: fork %.1f ms (goal < 200 ms), longest UI-thread gap %.1f ms%s\n", run + 1, ms,
                    double(longestGap) / 1e6, copy ? "" : " (no copy!)");
    }

    // Staged after the forks, so that these rows do not weigh on the fork times above.
    QCoro::waitFor(db.transaction([context](SqlConnection& c) { stageAlerts(c, context, 1000); }));
    SyncConflictListModel model;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        auto list = [](SqlConnection& c) { return ConflictStagingRepository::listUnresolvedConflicts(c); };
        std::vector<ConflictStagingEntry> entries = QCoro::waitFor(db.execute(std::move(list)));
        const double query = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        // Emptied first so that each round fills the model from nothing instead of replacing the
        // rows of the round before; the emptying counts towards the fill time.
        model.setEntries({});
        model.setEntries(std::move(entries));
        const double fill = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        // What the first screen of cards reads (about five cards).
        for (int row = 0; row < 5; ++row) {
            // The values are dropped, since only the cost of producing them is of interest: ten
            // reads, two for each of five rows.
            model.data(model.index(row), SyncConflictListModel::RemoteSnapshotRole);
            model.data(model.index(row), SyncConflictListModel::LocalSnapshotRole);
        }
        const double firstCards = double(t.nsecsElapsed()) / 1e6;
        std::printf("Alerts page, %d alerts: query %.1f ms, model %.1f ms, first five cards' texts %.2f ms\n",
                    model.rowCount(), query, fill, firstCards);
    }

    // The page itself, opened over the 1,000 alerts.
    DisabledForegroundAutoSyncDispatcher dispatcher;
    // Holds plain pointers to objects of main(), all declared before the editor and so destroyed
    // after it.
    ConversationEditorService::Collaborators collaborators;
    collaborators.db = &db;
    collaborators.ids = &ids;
    collaborators.clock = &Clock::system();
    collaborators.timers = &TimerFactory::system();
    collaborators.dispatcher = &dispatcher;
    ConversationEditorService editor(collaborators);
    SyncConflictService service(editor, db);
    SyncConflictsScreenState page(&service);
    AppThemeState theme;
    // Declared after the page state and the theme, so the view goes first and its QML never
    // outlives the objects it is given.
    QQuickView view;
    if (!bench::loadView(view, QUrl(QStringLiteral("qrc:/qt/qml/Corvane/App/presentation/screens/sync_conflicts/SyncConflictsScreen.qml")),
                         {{QStringLiteral("alertsPage"), QVariant::fromValue<QObject*>(&page)},
                          {QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme)}},
                         QSize(1200, 800))) {
        return 1;
    }
    for (int round = 0; round < 3; ++round) {
        bool swapped = false;
        // With the view as context object the handler runs on the UI thread even if a render
        // thread emits the signal, so a plain bool is enough.
        const QMetaObject::Connection frames =
            QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { swapped = true; });
        QElapsedTimer t;
        t.start();
        // Only starts the opening; the loop below turns the events that carry it on.
        runDetached(page.show(), QStringLiteral("alerts"));
        // Stays -1, and is printed so, when no frame follows the listing within ten seconds.
        double painted = -1;
        bool listed = false;
        while (t.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!listed && page.listed()) {
                listed = true;
                // A frame swapped before the alerts were listed may show an empty page, so it is
                // forgotten and the next one counts. With frames at 30 and 52 ms and the listing
                // seen at 40 ms, the result is 52 ms.
                swapped = false;
            } else if (listed && swapped) {
                painted = double(t.nsecsElapsed()) / 1e6;
                break;
            }
        }
        // The handler refers to this round's `swapped`, so it must be gone before the round ends.
        QObject::disconnect(frames);
        int built = 0;
        // A std::function because the lambda has to call itself. It walks the visual tree after
        // the timing has ended and counts the cards that exist as items, which may be fewer than
        // the alerts in the model.
        const std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
            built += item->objectName().startsWith(QStringLiteral("syncConflictCard-")) ? 1 : 0;
            for (QQuickItem* child : item->childItems()) {
                count(child);
            }
        };
        count(view.contentItem());
        std::printf("Alerts page, %d alerts: open to first painted frame %.1f ms (%d cards built)\n",
                    page.alerts()->rowCount(), painted, built);
        page.close();
        // Gives work queued by the close up to 20 turns of at most 5 ms each, so that it does not
        // fall into the next round's time.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Called while the database, ids and dispatcher the editor points to still exist.
    editor.dispose();
    return 0;
}

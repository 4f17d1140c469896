// The push of 10,000 queued outbox rows (creates and edits of tasks and
// prompts with realistic text) to the test cloud peer on loopback, pass after
// pass until nothing is ready, beside its floor: the same HTTP exchanges with
// the same bodies, and the same SQL statements in the same transactions, run
// directly on one connection without the database worker. Prints rows per
// second, the ratio to the floor and the peak resident memory of each side
// (this process's high-water mark, reset before each). Not a Google
// Benchmark: one run takes seconds and the interest is the ratio.
// Usage: corvane_sync_push_bench [rows]
#include "bench_support.h"
#include "sync_bench_support.h"
#include "application/services/local_delete_purge_service.h"
#include "application/services/local_sync_push_service.h"
#include "core/utils/json.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_push_client.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"
#include "support/cloud_peer/cloud_peer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <qcoro/qcorotask.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

using namespace corvane;

namespace {

// Both ways of pushing send this one device id and are kept apart by account. It must differ from
// the id seedPeer uses, so that the server's known entities look like another device's work.
const QString kDevice = QStringLiteral("device-bench");

using bench::resetPeak;
using bench::statusKiB;
using bench::paragraph;
using bench::promptCreateFields;

// A quarter task creates, a quarter prompt creates, the rest edits of tasks
// and prompts the server already knows (at row version 1 on the peer).
void fillOutbox(AppDatabase& db, const Clock& clock, int rows, const QString& accountId)
{
    // The transaction's context holds plain pointers to this local generator and to the caller's
    // clock. That is sound because waitFor blocks until the transaction has ended, so neither goes
    // out of scope while the lambda can still use them.
    IdGenerator ids;
    const WriteContext context{&ids, &clock};
    QCoro::waitFor(db.transaction([context, rows, accountId](SqlConnection& c) {
        // The fixed seed makes each call draw the same random sequence, so the two libraries are
        // filled from equal numbers.
        std::mt19937 random(7);
        for (int i = 0; i < rows; ++i) {
            // Times are made up rather than read from the clock: each row lies one millisecond
            // after the one before, the same in each run.
            const qint64 now = 1'700'000'000'000 + i;
            const QString task = QStringLiteral("task-%1").arg(i);
            const QString prompt = QStringLiteral("prompt-%1").arg(i);
            switch (i % 4) {
            case 0:
                LocalSyncMutationRecorder::recordMutation(
                    c, context,
                    {.entityType = SyncEntityType::conversation,
                     .entityId = task,
                     .operation = PendingMutationOperation::create,
                     .changedFields = {{"projectId", nullptr},
                                       {"title", toJsonString(paragraph(random, 6).trimmed())},
                                       {"taskNotes", toJsonString(paragraph(random, 40))},
                                       {"status", "OPEN"},
                                       {"pinned", false},
                                       {"priority", 3},
                                       {"createdAt", now},
                                       {"updatedAt", now},
                                       {"lastActivityAt", now},
                                       {"completedAt", nullptr}}});
                break;
            case 1:
                // The prompt names the task made one step earlier. For i = 5 that is task-4, which
                // case 0 recorded just before, so the reference never points at a task that is
                // missing from the outbox.
                LocalSyncMutationRecorder::recordMutation(
                    c, context,
                    {.entityType = SyncEntityType::dialog,
                     .entityId = prompt,
                     .operation = PendingMutationOperation::create,
                     .changedFields = promptCreateFields(QStringLiteral("task-%1").arg(i - 1), random, now)});
                break;
            default: {
                // An edit of an entity the server holds at version 1.
                const bool isTask = i % 4 == 2;
                const SyncEntityType type = isTask ? SyncEntityType::conversation : SyncEntityType::dialog;
                const QString id = isTask ? QStringLiteral("known-task-%1").arg(i) : QStringLiteral("known-prompt-%1").arg(i);
                // The metadata goes in before the mutation is recorded, so version 1 is already
                // stored for the entity when the recorder runs. Without it the library would hold
                // no trace of the server knowing this entity.
                EntitySyncMetaRepository::upsertMetadata(
                    c, context, {.entityType = type, .entityId = id, .accountId = accountId, .lastKnownServerRowVersion = 1});
                OrderedJson fields = isTask ? OrderedJson{{"title", toJsonString(paragraph(random, 6).trimmed())}}
                                            : OrderedJson{{"draftText", toJsonString(paragraph(random, 120))}};
                // Set after the branch because both kinds of edit carry it, beside the single text
                // field that differs: a title for a task, a draft for a prompt.
                fields["updatedAt"] = now;
                LocalSyncMutationRecorder::recordMutation(
                    c, context,
                    {.entityType = type, .entityId = id, .operation = PendingMutationOperation::update,
                     .changedFields = std::move(fields)});
                break;
            }
            }
        }
    }));
}

// The entities the edits change, made on the peer as another device did.
void seedPeer(testing::CloudPeer& peer, const QString& accountId, int rows)
{
    // Walks the same indexes as fillOutbox and must build the same ids: i = 6 gives known-task-6
    // and i = 7 gives known-prompt-7. Remainders 0 and 1 are skipped, since those entities are
    // created by the push itself. A change to the mix or the id patterns there has to be repeated
    // here.
    for (int i = 0; i < rows; ++i) {
        if (i % 4 < 2) {
            continue;
        }
        const bool isTask = i % 4 == 2;
        peer.sync().applyAsDevice(
            accountId,
            {.deviceId = QStringLiteral("device-other"),
             .entityType = isTask ? QStringLiteral("conversation") : QStringLiteral("dialog"),
             .entityId = isTask ? QStringLiteral("known-task-%1").arg(i) : QStringLiteral("known-prompt-%1").arg(i),
             .operation = QStringLiteral("create"),
             .changedFields = {{"title", "seed"}}});
    }
}

// Filled through a pointer by the two push coroutines, except for the time and the peak memory,
// which main measures around them. An empty error means the side ran to its end.
struct Run {
    double seconds = 0;
    qint64 peakKiB = 0;
    qint64 settled = 0;
    QString error;
};

// The strings are taken by value so the coroutine frame owns them across each co_await. The
// service and the Run stay pointers and must outlive the task, which main ensures by waiting for
// it.
QCoro::Task<> pushAll(LocalSyncPushService* service, QString accountId, Run* run)
{
    try {
        for (;;) {
            const LocalSyncPushResult result = co_await service->pushReadyMutations(accountId, kDevice, std::nullopt, true);
            if (result.isEmpty()) {
                break;
            }
            run->settled += result.successCount;
            // A pass that handled rows but settled none would leave the loop asking for the same
            // work without end, so it is reported as an error instead of being retried.
            if (result.successCount == 0) {
                run->error = QStringLiteral("a pass settled nothing");
                break;
            }
        }
    } catch (const std::exception& e) {
        run->error = QString::fromUtf8(e.what());
    }
}

// ---- the floor: one connection, the statements of the pass, plain HTTP -----------

class Sqlite {
public:
    explicit Sqlite(const QString& path)
    {
        if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK) {
            throw std::runtime_error("open failed");
        }
        exec("PRAGMA journal_mode = WAL");
        // With a write-ahead log, NORMAL does not sync the log at each commit, only around
        // checkpoints. This weighs heavily on the result, because the floor commits once for each
        // settled row.
        exec("PRAGMA synchronous = NORMAL");
        // SQLite keeps this setting per connection, so it has to be given again here whatever the
        // application's own connection did to the file.
        exec("PRAGMA foreign_keys = ON");
    }
    ~Sqlite() { sqlite3_close(db_); }
    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // The caller owns the statement and has to finalize it before this object is destroyed.
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db_));
        }
        return statement;
    }

private:
    sqlite3* db_ = nullptr;
};

void bindText(sqlite3_stmt* s, int index, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy at once. The byte array dies when this
    // function returns, while the statement is stepped later. Bind indexes start at 1, column
    // indexes at 0.
    sqlite3_bind_text(s, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* s, int index)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
    // The text is fetched before its length, so the byte count is that of the UTF-8 form. SQL NULL
    // comes back as a null pointer and becomes a null QString.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, index)) : QString();
}

// Runs a bound statement and throws its rows away, so the floor pays for the reads inside SQLite
// but not for turning columns into objects. The reset is needed before the next bind, which SQLite
// refuses on a statement that has been stepped and not reset; the bound values themselves survive
// it.
void stepAll(sqlite3_stmt* s)
{
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
}

// Each round selects up to 100 ready rows, marks them as processing in one transaction, posts them
// as one request, then settles each row in a transaction of its own. The rounds end when the
// select finds nothing, which relies on settled rows being deleted. With 10,000 ready rows that is
// 100 requests and, for each, 101 transactions.
QCoro::Task<> floorPushAll(QString path, QUrl pushUri, QString token, QString accountId, QString generation, Run* run)
{
    try {
        Sqlite db(path);
        sqlite3_stmt* ready = db.prepare(
            "SELECT * FROM pending_mutations WHERE dependency_mutation_id IS NULL AND ((status IN ('queued', "
            "'retryScheduled') AND (?1 = 1 OR retry_after_at IS NULL OR retry_after_at <= ?2)) OR (status = "
            "'processing' AND updated_at <= ?3)) ORDER BY local_enqueue_seq ASC LIMIT 100");
        sqlite3_stmt* state = db.prepare("SELECT * FROM sync_state WHERE account_id = ?");
        sqlite3_stmt* processing = db.prepare(
            "UPDATE pending_mutations SET status = 'processing', attempt_count = attempt_count + 1, retry_after_at = "
            "NULL, updated_at = ? WHERE client_mutation_id = ?");
        sqlite3_stmt* meta = db.prepare("SELECT * FROM entity_sync_meta WHERE entity_type = ? AND entity_id = ?");
        sqlite3_stmt* dependents = db.prepare(
            "SELECT * FROM pending_mutations WHERE dependency_mutation_id = ? AND status = 'blocked' ORDER BY "
            "local_enqueue_seq ASC");
        sqlite3_stmt* remove = db.prepare("DELETE FROM pending_mutations WHERE client_mutation_id = ?");
        sqlite3_stmt* remaining = db.prepare(
            "SELECT * FROM pending_mutations WHERE entity_type = ? AND entity_id = ? ORDER BY local_enqueue_seq ASC");
        // The conflict branch matters for the edits: fillOutbox already stored metadata for their
        // entities, so a plain insert would violate the key.
        sqlite3_stmt* upsert = db.prepare(
            "INSERT INTO entity_sync_meta (entity_type, entity_id, account_id, last_known_server_row_version, dirty, "
            "pending_delete, last_queued_mutation_id, last_conflict_code, updated_at) VALUES (?, ?, ?, ?, 0, 0, NULL, "
            "NULL, ?) ON CONFLICT (entity_type, entity_id) DO UPDATE SET account_id = excluded.account_id, "
            "last_known_server_row_version = excluded.last_known_server_row_version, dirty = excluded.dirty, "
            "pending_delete = excluded.pending_delete, last_queued_mutation_id = excluded.last_queued_mutation_id, "
            "last_conflict_code = excluded.last_conflict_code, updated_at = excluded.updated_at");
        // A manager of its own keeps the floor's connections apart from those of the client that
        // signed in.
        QNetworkAccessManager manager;
        for (;;) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // Binding 1 switches off the retry_after_at test, so rows waiting for a retry count as
            // ready too. The third value lets a row stuck in processing for at least 120,000 ms,
            // two minutes, be picked up again.
            sqlite3_bind_int(ready, 1, 1);
            sqlite3_bind_int64(ready, 2, now);
            sqlite3_bind_int64(ready, 3, now - 120'000);
            std::vector<PendingMutation> rows;
            while (sqlite3_step(ready) == SQLITE_ROW) {
                PendingMutation row;
                // The column numbers follow the table's column order, because the query selects
                // everything. Adding or moving a column of pending_mutations before index 8 means
                // changing them here.
                row.clientMutationId = columnText(ready, 0);
                row.entityType = enumFromName<SyncEntityType>(columnText(ready, 3));
                row.entityId = columnText(ready, 4);
                row.operation = enumFromName<PendingMutationOperation>(columnText(ready, 5));
                row.changedFieldsJson = columnText(ready, 6);
                // SQLite reads a NULL integer as 0, so the type is checked first to keep "no base
                // version" distinct from version 0.
                if (sqlite3_column_type(ready, 7) != SQLITE_NULL) {
                    row.baseRowVersion = sqlite3_column_int64(ready, 7);
                }
                row.localEnqueueSeq = sqlite3_column_int64(ready, 8);
                rows.push_back(row);
            }
            sqlite3_reset(ready);
            if (rows.empty()) {
                break;
            }
            bindText(state, 1, accountId);
            stepAll(state);
            db.exec("BEGIN IMMEDIATE");
            std::vector<SyncPushMutationRequest> batch;
            for (const PendingMutation& row : rows) {
                sqlite3_bind_int64(processing, 1, now);
                bindText(processing, 2, row.clientMutationId);
                stepAll(processing);
                batch.push_back(SyncPushMutationRequest::fromOutboxRow(row, accountId, kDevice));
            }
            // Committed before the request goes out, so no write lock is held while waiting for
            // the network.
            db.exec("COMMIT");

            const QByteArray body =
                co_await bench::postJson(&manager, pushUri, token, dumpJson(syncPushRequestBody(generation, batch)));
            const std::vector<SyncPushMutationResult> results = syncPushResultsFromJson(decodeJsonBody(body));

            for (std::size_t i = 0; i < rows.size(); ++i) {
                // Answers are matched to rows by position: results[i] belongs to rows[i], so the
                // batch must keep the order of the select.
                const PendingMutation& row = rows[i];
                db.exec("BEGIN IMMEDIATE");
                bindText(meta, 1, toName(row.entityType));
                bindText(meta, 2, row.entityId);
                stepAll(meta);
                bindText(dependents, 1, row.clientMutationId);
                stepAll(dependents);
                bindText(remove, 1, row.clientMutationId);
                stepAll(remove);
                bindText(remaining, 1, toName(row.entityType));
                bindText(remaining, 2, row.entityId);
                stepAll(remaining);
                bindText(upsert, 1, toName(row.entityType));
                bindText(upsert, 2, row.entityId);
                bindText(upsert, 3, accountId);
                sqlite3_bind_int64(upsert, 4, results[i].resolvedRowVersion.value_or(0));
                sqlite3_bind_int64(upsert, 5, now);
                stepAll(upsert);
                db.exec("COMMIT");
                ++run->settled;
            }
        }
        // Must happen while db is still open, since sqlite3_close refuses to close a connection
        // that has unfinalized statements.
        for (sqlite3_stmt* s : {ready, state, processing, meta, dependents, remove, remaining, upsert}) {
            sqlite3_finalize(s);
        }
    } catch (const std::exception& e) {
        run->error = QString::fromUtf8(e.what());
    }
}

// Builds the library through the application's own database layer, so the schema and the rows are
// the real ones. The generation stored is the peer's for this account. The database is closed
// before returning because the measured side opens the file itself.
QString makeLibrary(const QString& path, int rows, const QString& accountId, const QString& generation)
{
    AppDatabase db(path);
    QCoro::waitFor(db.ready());
    fillOutbox(db, Clock::system(), rows, accountId);
    const WriteContext context{nullptr, &Clock::system()};
    QCoro::waitFor(db.transaction([context, accountId, generation](SqlConnection& c) {
        SyncStateRepository::upsertSyncState(c, context,
                                             {.accountId = accountId,
                                              .bootstrapState = SyncBootstrapState::ready,
                                              .syncGenerationId = Value<std::optional<QString>>(generation)});
    }));
    db.close();
    return path;
}

void print(const char* name, const Run& run, int rows)
{
    // The rate divides the requested row count, not the settled one, so it is comparable only when
    // settled equals rows. A time of zero prints a rate of 0 instead of dividing by it.
    std::printf("%-22s %8.2f s  %9.0f rows/s  peak RSS %7lld KiB  settled %lld%s%s\n", name, run.seconds,
                run.seconds > 0 ? rows / run.seconds : 0.0, static_cast<long long>(run.peakKiB),
                static_cast<long long>(run.settled), run.error.isEmpty() ? "" : "  error: ",
                run.error.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10'000;
    QTemporaryDir dir;
    testing::CloudPeer peer;
    peer.start();
    QNetworkAccessManager manager;
    JsonHttpClient http(manager, TimerFactory::system());
    const QUrl pushUri = *configuredSyncPushUri(peer.endpointSettings());

    // Each side pushes to an account of its own, seeded alike.
    struct Side {
        const char* email;
        QString accountId;
        QString token;
        QString library;
    };
    // The order is relied on below: index 0 is the floor and index 1 the real push.
    Side sides[] = {{"floor@example.com", {}, {}, {}}, {"pass@example.com", {}, {}, {}}};
    for (Side& side : sides) {
        peer.addVerifiedAccount(QString::fromLatin1(side.email), bench::kPeerPassword);
        side.accountId = peer.account(QString::fromLatin1(side.email))->accountId;
        side.token = bench::signIn(http, peer.url(QStringLiteral("/api/v1/auth/login")), side.email);
        seedPeer(peer, side.accountId, rows);
        side.library = makeLibrary(dir.filePath(QString::fromLatin1(side.email) + QStringLiteral(".sqlite")), rows,
                                   side.accountId, peer.sync().generationId(side.accountId));
    }
    std::printf("sync push of %d queued rows (a quarter task creates, a quarter prompt creates, half edits)\n", rows);

    Run floor;
    // Filling the libraries and seeding the peer raised the high-water mark already, so it is
    // reset right before the timed part. What is still resident then, the peer included, counts
    // towards both sides.
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    // This time includes opening the connection and preparing the statements.
    QCoro::waitFor(floorPushAll(sides[0].library, pushUri, sides[0].token, sides[0].accountId,
                                peer.sync().generationId(sides[0].accountId), &floor));
    floor.seconds = timer.nsecsElapsed() / 1e9;
    floor.peakKiB = statusKiB("VmHWM:");

    Run pass;
    {
        AppDatabase db(sides[1].library);
        QCoro::waitFor(db.ready());
        LocalDeletePurgeService purge(db, {});
        bench::FixedTokenProvider token(sides[1].token);
        HttpSyncPushTransport transport(http, pushUri, token, 10'000);
        LocalSyncPushService service(db, purge, transport);
        // Reset and timer come after the database is ready and the service is built, so start-up
        // is left out of this side's time.
        resetPeak();
        timer.restart();
        QCoro::waitFor(pushAll(&service, sides[1].accountId, &pass));
        pass.seconds = timer.nsecsElapsed() / 1e9;
        pass.peakKiB = statusKiB("VmHWM:");
        db.close();
    }

    print("floor (SQL + HTTP)", floor, rows);
    print("push passes", pass, rows);
    if (floor.seconds > 0) {
        // Above 1 the application is slower than the floor: 3 s against 2 s prints 1.50x.
        std::printf("ratio to floor        %8.2fx\n", pass.seconds / floor.seconds);
    }
    // An error on either side gives exit code 1, so a script can tell a broken run from a slow
    // one.
    return floor.error.isEmpty() && pass.error.isEmpty() ? 0 : 1;
}

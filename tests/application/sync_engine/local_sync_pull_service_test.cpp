// The pull pass of real installations against the test peer over loopback:
// other devices' changes made on the peer, pulled page by page through the
// HTTP transport into each installation's own library.
#include "application/services/local_sync_pull_service.h"

#include "core/utils/app_logger.h"
#include "core/utils/cancellation.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/network/sync_http_exchange.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "infrastructure/network/sync_pull_client.h"
#include "infrastructure/network/sync_push_client.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/sync/conflict_staging_repository.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"
#include "infrastructure/storage/attachment_storage_service.h"
#include "support/fake_time.h"
#include "support/sync_device.h"
#include "support/test_helpers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::await;

constexpr const char* kEmail = "ada@example.com";
constexpr const char* kPassword = "analytical engine 1843";
// The default origin in remote(). It differs from the ids of the installations, so these changes
// are not taken for a device's own commits.
const QString kOther = QStringLiteral("device-other");

// One installation with its pull pass built as the app builds it.
class PullingDevice {
public:
    // Signs in first, then builds the pass from the parts of the installation's storage. The peer
    // has to be running by then, because the pull address comes from its endpoint settings and is
    // dereferenced without a check.
    PullingDevice(const QString& folder, testing::CloudPeer& peer, testing::ManualClock& clock,
                  testing::FakeTimerFactory& timers, AppLogger& logger)
        : device(folder, peer, clock, timers, logger), clock_(clock)
    {
        device.signIn(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
        StorageScope& storage = device.storage();
        transport = std::make_unique<HttpSyncPullTransport>(storage.jsonHttpClient(),
                                                            *configuredSyncPullUri(peer.endpointSettings()),
                                                            storage.syncAccessTokenProvider(), 10'000);
        AttachmentStorageService* files = &storage.attachmentStorageService();
        // The lambda holds a plain pointer by value, as a reference to a local of the constructor
        // would dangle once it returns. The path list is a by-value parameter, so it lives in the
        // coroutine frame across each co_await.
        purge = std::make_unique<LocalDeletePurgeService>(db(), [files](QStringList paths) -> QCoro::Task<> {
            for (const QString& path : paths) {
                co_await files->deleteStoredFile(path);
            }
        });
        pullService = std::make_unique<LocalSyncPullService>(db(), *purge, *transport, clock);
    }

    AppDatabase& db() { return device.storage().database(); }

    // Must run before pull() or state(): it sets the account both of them use and writes the sync
    // state row with its generation. A test that needs a pass without a generation calls it again
    // with a blank one.
    void follow(const QString& accountId, const std::optional<QString>& generation,
                SyncBootstrapState bootstrap = SyncBootstrapState::ready)
    {
        account = accountId;
        await(device.storage().syncStateRepository().upsertSyncState(
            {.accountId = accountId, .bootstrapState = bootstrap, .syncGenerationId = generation}));
    }
    // Runs a whole pass to its end, and a failure comes out as an exception. Tests that have to
    // act while a pass is under way call pullService directly and hold on to the task.
    LocalSyncPullResult pull(int pageLimit = 200)
    {
        return await(pullService->pullChanges(account, pageLimit, device.deviceId(), QStringLiteral("Laptop")));
    }
    // Dereferences the stored row, so follow() must have written one for the current account.
    SyncState state() { return *await(device.storage().syncStateRepository().getByAccountId(account)); }

    template<typename F>
    auto read(F fn)
    {
        return await(db().execute(std::move(fn)));
    }
    // The callable is turned into a std::function that returns nothing, so transaction() gets one
    // fixed type whatever lambda is passed. Everything done inside one call commits or rolls back
    // together.
    template<typename F>
    void write(F fn)
    {
        await(db().transaction(std::function<void(SqlConnection&)>(std::move(fn))));
    }
    std::optional<Conversation> task(const QString& id)
    {
        return read([id](SqlConnection& c) { return ConversationRepository::getById(c, id); });
    }
    QStringList projectNames()
    {
        // The default project is left out because each library has it without any pull. Sorting by
        // id gives two installations lists that can be compared directly, in the form "p1=Garden".
        return read([](SqlConnection& c) {
            QStringList names;
            for (const SqlRow& row : c.select(QStringLiteral("SELECT id, name FROM projects WHERE id <> ? ORDER BY id"),
                                              {ProjectRepository::defaultProjectId()})) {
                names << row.text(QStringLiteral("id")) + QLatin1Char('=') + row.text(QStringLiteral("name"));
            }
            return names;
        });
    }
    std::vector<PendingMutation> outbox()
    {
        return read([](SqlConnection& c) {
            return c.selectRows<PendingMutation>(QStringLiteral("SELECT * FROM pending_mutations ORDER BY local_enqueue_seq"));
        });
    }
    std::vector<ConflictStagingEntry> staged()
    {
        return read([](SqlConnection& c) { return ConflictStagingRepository::listUnresolvedConflicts(c); });
    }
    // What a push that the server answered with success leaves behind.
    void settlePushed(const PendingMutation& row, qint64 resolvedRowVersion)
    {
        // The queue row and the metadata change in one transaction. The known version has to rise
        // as well: otherwise the device's own commit, coming back in the next pull, would still
        // look newer than what it holds.
        write([this, row, resolvedRowVersion](SqlConnection& c) {
            const WriteContext context{&ids_, &clock_};
            PendingMutationRepository::completeMutationInCurrentTransaction(c, context, row.clientMutationId,
                                                                            resolvedRowVersion);
            c.execute(QStringLiteral("UPDATE entity_sync_meta SET last_known_server_row_version = ?, dirty = 0 "
                                     "WHERE entity_type = ? AND entity_id = ?"),
                      {resolvedRowVersion, toName(row.entityType), row.entityId}, {QStringLiteral("entity_sync_meta")});
        });
    }

    // The order of these members matters for teardown. The service is destroyed first, then the
    // purge service and the transport it was built from, and last the device whose storage they
    // all use.
    testing::SyncDevice device;
    std::unique_ptr<HttpSyncPullTransport> transport;
    std::unique_ptr<LocalDeletePurgeService> purge;
    std::unique_ptr<LocalSyncPullService> pullService;
    QString account;

private:
    testing::ManualClock& clock_;
    IdGenerator ids_;
};

class PullPassTest : public ::testing::Test {
protected:
    // Initialisation follows the order in which the members are declared further down: the timers
    // need the clock, and the peer needs both.
    PullPassTest()
        : timers(clock),
          peer(timers, clock),
          logger([] { return nullptr; }, clock, [](const QString&) {})
    {
        // The peer is started before the device, whose constructor signs in over HTTP. The account
        // is looked up on the peer after that.
        peer.start();
        laptopDevice = std::make_unique<PullingDevice>(dir.filePath(QStringLiteral("laptop")), peer, clock, timers,
                                                       logger);
        accountId = peer.account(QString::fromLatin1(kEmail))->accountId;
        generation = peer.sync().generationId(accountId);
        // Starting in the pending state makes the end of a pass visible: a complete one moves the
        // state to ready, and a failed one leaves it as it is.
        laptop().follow(accountId, generation, SyncBootstrapState::initialSyncPending);
    }

    // Each successful call adds one commit to the account's feed, so the first call of a test is
    // commit 1, the second commit 2, and so on. The positions expected in the tests follow from
    // this. The peer's answer is returned for callers that need the resolved version.
    OrderedJson remote(const QString& type, const QString& id, const QString& operation, OrderedJson fields,
                       const QString& device = kOther)
    {
        return peer.sync().applyAsDevice(accountId, {.deviceId = device,
                                                     .entityType = type,
                                                     .entityId = id,
                                                     .operation = operation,
                                                     .changedFields = std::move(fields)});
    }
    // Passing an installation's own id as the device makes the commit look like one it pushed
    // itself.
    void remoteProject(const QString& id, const QString& name, const QString& device = kOther)
    {
        remote(QStringLiteral("project"), id, QStringLiteral("create"),
               {{"name", toJsonString(name)}, {"createdAt", 1}, {"updatedAt", 1}}, device);
    }
    void remoteTask(const QString& id, const QString& projectId, const QString& title, const QString& device = kOther)
    {
        remote(QStringLiteral("conversation"), id, QStringLiteral("create"),
               {{"projectId", toJsonString(projectId)}, {"title", toJsonString(title)}, {"taskNotes", nullptr},
                {"status", "OPEN"}, {"pinned", false}, {"priority", 3}, {"createdAt", 1}, {"updatedAt", 1}},
               device);
    }
    void remotePrompt(const QString& id, const QString& taskId, const QString& text)
    {
        remote(QStringLiteral("dialog"), id, QStringLiteral("create"),
               {{"conversationId", toJsonString(taskId)}, {"draftText", toJsonString(text)}, {"status", "OPEN"},
                {"sortOrder", 0}, {"createdAt", 1}, {"updatedAt", 1}});
    }
    // The afterCommitId of every pull request so far.
    std::vector<qint64> pullPositions()
    {
        // Sign-in and push go to the same peer, so requests are picked by the pull path. The list
        // covers the whole test and not one pass, so a later pass adds to the end of it.
        const QString path = configuredSyncPullUri(peer.endpointSettings())->path();
        std::vector<qint64> positions;
        for (const testing::PeerRequest& request : peer.requests()) {
            if (request.path == path) {
                positions.push_back(parseJson(request.body)["afterCommitId"].get<qint64>());
            }
        }
        return positions;
    }

    // Later members are destroyed first, so the laptop is gone, and its library with it, before
    // the logger, the temporary folder, the peer, the timers and the clock that it was given.
    testing::ManualClock clock;
    testing::FakeTimerFactory timers;
    testing::CloudPeer peer;
    QTemporaryDir dir;
    AppLogger logger;
    std::unique_ptr<PullingDevice> laptopDevice;
    PullingDevice& laptop() { return *laptopDevice; }
    QString accountId;
    QString generation;
};

}  // namespace

// Five commits in pages of two come as 1-2, 3-4 and 5, so the requests ask after 0, 2 and 4. Order
// matters: the task needs its project and the prompt needs its task, and each of them may come in
// a different page.
TEST_F(PullPassTest, PagesApplyInCommitOrderAndTheCursorEndsAfterTheLastChange)
{
    remoteProject(QStringLiteral("p1"), QStringLiteral("Garden"));
    remoteTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Plant tulips"));
    remotePrompt(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("Which bulbs?"));
    remoteTask(QStringLiteral("t2"), QStringLiteral("p1"), QStringLiteral("Mow"));
    // Commit 5 has a type that is not applied. It is counted as skipped, yet the cursor still
    // moves past it, so the last applied commit is 5 with four changes applied. Otherwise each
    // later pass would fetch it again.
    remote(QStringLiteral("tag"), QStringLiteral("g1"), QStringLiteral("create"), {{"name", "x"}});

    const LocalSyncPullResult result = laptop().pull(2);

    EXPECT_EQ(result, (LocalSyncPullResult{.requestCount = 3,
                                           .pageCount = 3,
                                           .changeCount = 5,
                                           .appliedCount = 4,
                                           .skippedUnsupportedCount = 1,
                                           .lastAppliedCommitId = 5}));
    EXPECT_EQ(pullPositions(), (std::vector<qint64>{0, 2, 4}));
    // The preview comes from the prompt, which arrived one page after its task, so applying a
    // prompt has to refresh the task above it.
    EXPECT_EQ(laptop().task(QStringLiteral("t1"))->previewText, QStringLiteral("Which bulbs?"));
    EXPECT_EQ(laptop().task(QStringLiteral("t2"))->title, QStringLiteral("Mow"));
    const SyncState state = laptop().state();
    EXPECT_EQ(state.lastAppliedCommitId, 5);
    // The watermark exists while a pass is under way or has failed; a finished pass clears it and
    // records the time.
    EXPECT_EQ(state.currentPullWatermarkCommitId, std::nullopt);
    EXPECT_EQ(state.lastSuccessfulPullAt, clock.nowMs());
    EXPECT_EQ(state.bootstrapState, SyncBootstrapState::ready);
    // Pulled changes must not be queued for sending, or the device would push back what it has
    // just received.
    EXPECT_TRUE(laptop().outbox().empty());

    // Nothing new: one request after the position, which stays.
    EXPECT_EQ(laptop().pull().lastAppliedCommitId, 5);
    EXPECT_EQ(pullPositions().back(), 5);

    // A task deleted elsewhere goes with its prompt's attachment file, once the deletion committed.
    const QString stored = QStringLiteral("attachments/a1");
    // The attachment row is written straight into the library, since this test does not pull
    // attachments. It belongs to d1, so it is reached through the task that is deleted.
    laptop().write([stored](SqlConnection& c) {
        c.insert(AttachmentsCompanion::insert(QStringLiteral("a1"), QStringLiteral("d1"), QStringLiteral("bulbs.txt"),
                                              5, stored, 1, 1));
    });
    // The stored path "attachments/a1" and this file name must mean the same file, or the check at
    // the end would look at a file that the purge does not touch.
    const QString file = laptop().device.storage().layout().attachmentsDirectoryPath() + QStringLiteral("/a1");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write("bulbs");
    bytes.close();
    remote(QStringLiteral("conversation"), QStringLiteral("t1"), QStringLiteral("deleteEntity"), {{"deletedAt", 9}});
    EXPECT_EQ(laptop().pull().appliedCount, 1);
    EXPECT_EQ(laptop().task(QStringLiteral("t1")), std::nullopt);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(PullPassTest, ManyChangesWakeAWatchedListOncePerSliceNotOncePerChange)
{
    // Creates and then edits of many tasks, as another device's afternoon.
    constexpr int kTasks = 150;
    remoteProject(QStringLiteral("p1"), QStringLiteral("Garden"));
    for (int i = 0; i < kTasks; ++i) {
        remoteTask(QStringLiteral("t%1").arg(i), QStringLiteral("p1"), QStringLiteral("Task %1").arg(i));
    }
    // The edits come after all the creates and not next to them, so every task is written twice,
    // far apart in the feed. The final list can then be recognised by its titles.
    for (int i = 0; i < kTasks; ++i) {
        remote(QStringLiteral("conversation"), QStringLiteral("t%1").arg(i), QStringLiteral("update"),
               {{"title", toJsonString(QStringLiteral("Edited %1").arg(i))}, {"updatedAt", 2}});
    }
    // One project, 150 creates and 150 edits make 301 changes. The limit of a quarter is 75 runs
    // in whole numbers, far below one run per change.
    constexpr int kChanges = 2 * kTasks + 1;
    IdGenerator ids;
    ConversationRepository conversations(laptop().db(), ids, clock);
    // The sidebar's order, every result delivered.
    const auto unchanged = [](std::vector<ConversationListOrderRecord> records) { return records; };
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer.
    auto order = conversations.watchConversationListOrder(+unchanged);
    int runs = 0;
    QObject::connect(order.get(), &WatchedQueryBase::changed, [&runs] { ++runs; });
    // The first result must have arrived before the counter is set back to zero, or that first
    // delivery would be counted as a run caused by the pull.
    ASSERT_TRUE(testing::processEventsUntil([&] { return order->hasValue(); }));
    runs = 0;

    const LocalSyncPullResult result = laptop().pull();
    EXPECT_EQ(result.appliedCount, kChanges);
    EXPECT_EQ(laptop().state().lastAppliedCommitId, kChanges);
    // The re-runs the last slice queued, then their delivery.
    await(laptop().db().ready());
    // Waiting for the final content, 150 edited titles, and not for a number of signals keeps the
    // test independent of how the changes were cut into slices.
    const auto lastEdited = [&] {
        const auto& records = *order->value().records;
        return std::count_if(records.begin(), records.end(), [](const ConversationListOrderRecord& record) {
            return record.derivedTitle.startsWith(QStringLiteral("Edited"));
        });
    };
    ASSERT_TRUE(testing::processEventsUntil([&] { return lastEdited() == kTasks; }));
    EXPECT_EQ(order->value().records->size(), size_t(kTasks));
    // Once per change would be over 300 runs; a slice takes at least 8 ms
    // of changes, several even in a debug build on a loaded machine.
    EXPECT_LE(runs, kChanges / 4) << runs << " runs for " << kChanges << " changes";
}

TEST_F(PullPassTest, WithoutAGenerationNothingIsRequested)
{
    // A missing generation and one made of blanks must be refused alike. Reporting a failure
    // inside the try block does not throw, so the catch below cannot swallow it.
    for (const std::optional<QString>& blank : {std::optional<QString>(), std::optional<QString>(QStringLiteral("  "))}) {
        laptop().follow(accountId, blank);
        try {
            laptop().pull();
            ADD_FAILURE() << "the pass ran without a generation";
        } catch (const SyncGenerationMismatchException& error) {
            EXPECT_EQ(error.currentGenerationId(), QString());
            EXPECT_EQ(error.requiredAction(), QStringLiteral("sync_generation_required"));
        }
    }
    // The account is set directly and not through follow(), so there is no sync state row for it
    // at all. That has to end in the same exception as a blank generation.
    laptop().account = QStringLiteral("no-such-account");
    EXPECT_THROW(laptop().pull(), SyncGenerationMismatchException);
    // The check covers all three attempts: the refusal comes before any request leaves the device.
    EXPECT_TRUE(pullPositions().empty());
}

TEST_F(PullPassTest, AFailedChangeLeavesTheCursorOnThePreviousOneAndTheNextPassResumes)
{
    remoteProject(QStringLiteral("p1"), QStringLiteral("Garden"));
    remoteTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Plant tulips"));
    // A task whose snapshot this client cannot read: its status is no text.
    remote(QStringLiteral("conversation"), QStringLiteral("t-unreadable"), QStringLiteral("create"),
           {{"projectId", nullptr}, {"title", "Unreadable"}, {"taskNotes", nullptr}, {"status", 7}, {"pinned", false},
            {"priority", 3}, {"createdAt", 1}, {"updatedAt", 1}});
    // The commits are p1 as 1, t1 as 2, the unreadable task as 3 and this prompt as 4. Commit 4
    // could be applied by itself, but it must wait, because a cursor moved past 3 would lose that
    // change for good.
    remotePrompt(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("Which bulbs?"));
    IdGenerator ids;
    ConversationRepository conversations(laptop().db(), ids, clock);
    auto order = conversations.watchConversationListOrder();
    ASSERT_TRUE(testing::processEventsUntil([&] { return order->hasValue(); }));

    EXPECT_ANY_THROW(laptop().pull());
    SyncState state = laptop().state();
    // Commits 1 and 2 stay although 3 failed after them, so the cursor stands on 2. The watermark
    // still shows 4, the end of what was being pulled, and neither the success time nor the ready
    // state is set.
    EXPECT_EQ(state.lastAppliedCommitId, 2);
    EXPECT_EQ(state.currentPullWatermarkCommitId, 4);
    EXPECT_EQ(state.lastSuccessfulPullAt, std::nullopt);
    EXPECT_EQ(state.bootstrapState, SyncBootstrapState::initialSyncPending);
    EXPECT_TRUE(laptop().task(QStringLiteral("t1")).has_value());
    // The list shows what committed before the failure, though the job that
    // applied it ended with a rollback.
    await(laptop().db().ready());
    EXPECT_TRUE(testing::processEventsUntil([&] { return order->value().size() == 1; }));

    // Once the server answers that change readably, the next pass asks after
    // commit 2 and applies the rest.
    peer.sync().account(accountId).commits[2].snapshot["status"] = "OPEN";
    const LocalSyncPullResult result = laptop().pull();
    EXPECT_EQ(pullPositions().back(), 2);
    // The two applied changes are commits 3 and 4; what the first pass had applied is not applied
    // again.
    EXPECT_EQ(result.appliedCount, 2);
    EXPECT_EQ(result.lastAppliedCommitId, 4);
    EXPECT_EQ(laptop().state().bootstrapState, SyncBootstrapState::ready);
}

TEST_F(PullPassTest, APageThatDoesNotAdvanceEndsThePassWithAnError)
{
    // The position is set by hand to 5, so that a scripted page can hold commits on either side of
    // it.
    laptop().write([this](SqlConnection& c) {
        c.execute(QStringLiteral("UPDATE sync_state SET last_applied_commit_id = 5 WHERE account_id = ?"), {accountId},
                  {QStringLiteral("sync_state")});
    });
    // Builds a change as the server would send it, with the project's name equal to its id. That
    // is why the project list below reads "new=new".
    const auto change = [](qint64 commitId, const char* projectId) {
        return OrderedJson{{"commitId", commitId},
                           {"entityType", "project"},
                           {"entityId", projectId},
                           {"operation", "create"},
                           {"rowVersion", 1},
                           {"deletedAt", nullptr},
                           {"originClientDeviceId", "device-other"},
                           {"committedAt", 1},
                           {"snapshot", {{"name", projectId}, {"createdAt", 1}, {"updatedAt", 1}}}};
    };
    // hasMore is always true here, so the pass goes on asking; what ends it is the missing
    // progress and not the end of the feed.
    const auto page = [](std::vector<OrderedJson> changes, qint64 next) {
        return dumpJson(OrderedJson{{"changes", changes}, {"nextCommitId", next}, {"hasMore", true}});
    };
    const QString path = configuredSyncPullUri(peer.endpointSettings())->path();
    const HttpHeaderList json{{"content-type", "application/json"}};
    // A commit at or below the position is dropped, the one after it applied...
    peer.scriptFault("POST", path, {.status = 200, .headers = json, .body = page({change(4, "old"), change(6, "new")}, 6)});
    // ...and a page bringing nothing after the position would be asked for again forever.
    peer.scriptFault("POST", path, {.status = 200, .headers = json, .body = page({change(6, "new")}, 6)});

    try {
        laptop().pull();
        ADD_FAILURE() << "the pass went on";
    } catch (const SyncProtocolException& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("sync pull page did not advance: its last commit 6 is not after the stored position 6."));
    }
    // The first answer, after 5, holds commits 4 and 6: 4 is dropped, 6 is applied and the
    // position becomes 6. The second answer, after 6, brings 6 again and nothing later, so the
    // pass stops with an error after two requests.
    EXPECT_EQ(pullPositions(), (std::vector<qint64>{5, 6}));
    EXPECT_EQ(laptop().projectNames(), QStringList{QStringLiteral("new=new")});
    EXPECT_EQ(laptop().state().lastAppliedCommitId, 6);
}

TEST_F(PullPassTest, ARequestThatFailsEndsThePassOnceThePagesBeforeItAreApplied)
{
    for (int i = 1; i <= 5; ++i) {
        remoteProject(QStringLiteral("p%1").arg(i), QStringLiteral("Project %1").arg(i));
    }
    // Pages of one change: two come, the third request fails.
    const QString path = configuredSyncPullUri(peer.endpointSettings())->path();
    // Scripted answers are used up in order: two requests get the peer's real page, and the third
    // gets status 500.
    peer.scriptFault("POST", path, {.count = 2, .realAnswer = true});
    peer.scriptFault("POST", path, {.status = 500});

    EXPECT_THROW(laptop().pull(1), SyncHttpStatusError);
    // The third request already asks after 2, as the position sent follows the pages received. The
    // error is passed on only once projects 1 and 2 are stored, so the work behind those answers
    // is not lost.
    EXPECT_EQ(pullPositions(), (std::vector<qint64>{0, 1, 2}));
    EXPECT_EQ(laptop().projectNames(), (QStringList{QStringLiteral("p1=Project 1"), QStringLiteral("p2=Project 2")}));
    SyncState state = laptop().state();
    EXPECT_EQ(state.lastAppliedCommitId, 2);
    EXPECT_EQ(state.lastSuccessfulPullAt, std::nullopt);
    EXPECT_EQ(state.bootstrapState, SyncBootstrapState::initialSyncPending);

    const LocalSyncPullResult result = laptop().pull(1);
    // The fourth request overall is the first of the new pass. It asks after 2 again, the stored
    // cursor, and the three projects left are then applied.
    EXPECT_EQ(pullPositions().at(3), 2);
    EXPECT_EQ(result.appliedCount, 3);
    EXPECT_EQ(result.requestCount, result.pageCount);
    EXPECT_EQ(laptop().projectNames().size(), 5);
    EXPECT_EQ(laptop().state().lastAppliedCommitId, 5);
}

TEST_F(PullPassTest, TheTimeBudgetSpansTheWholePass)
{
    for (int i = 1; i <= 6; ++i) {
        remoteProject(QStringLiteral("p%1").arg(i), QStringLiteral("Project %1").arg(i));
    }
    const QString path = configuredSyncPullUri(peer.endpointSettings())->path();
    // Six late answers are scripted although the budget allows four requests. If the pass did not
    // stop in time, it would go on and apply every project, and the test would show it.
    for (int i = 0; i < 6; ++i) {
        peer.scriptFault("POST", path, {.lateMs = 9'000, .realAnswer = true});
    }
    // The task is kept and not awaited here, because awaiting would block the test while the fake
    // timers stand still. A QCoro task starts running when it is called, so the first request goes
    // out without it.
    QCoro::Task<LocalSyncPullResult> pass =
        laptop().pullService->pullChanges(accountId, 1, laptop().device.deviceId(), std::nullopt);
    // Each page takes 9 s: pages are asked for 0, 9, 18 and 27 s into the pass, none after 30 s.
    for (size_t asked = 1; asked <= 4; ++asked) {
        // Each request must have reached the peer before the time is moved, because the delay of
        // its answer starts then. Moving the clock too early would shift the whole sequence.
        ASSERT_TRUE(testing::processEventsUntil([&] { return pullPositions().size() == asked; }));
        timers.advance(9'000);
    }
    try {
        await(std::move(pass));
        ADD_FAILURE() << "the pass outlived its budget";
    } catch (const HttpTimeoutError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("sync pull pass timed out after 0:00:30.000000"));
    }
    // The fourth page is asked for at 27 s and arrives at 36 s, after the budget has run out. It
    // is still applied, which is why the cursor ends at 4; what the budget prevents is a fifth
    // request.
    EXPECT_EQ(pullPositions(), (std::vector<qint64>{0, 1, 2, 3}));
    EXPECT_EQ(laptop().state().lastAppliedCommitId, 4) << "what was applied stays applied";
    EXPECT_EQ(laptop().projectNames().size(), 4);

    // The next pass goes on after it.
    peer.clearFaults();
    // With the two unused late answers cleared, the pass fetches commits 5 and 6 at once and gets
    // a budget of its own.
    EXPECT_EQ(laptop().pull().appliedCount, 2);
    EXPECT_EQ(laptop().projectNames().size(), 6);
    EXPECT_EQ(laptop().state().bootstrapState, SyncBootstrapState::ready);
}

TEST_F(PullPassTest, TheNextPagesAreAskedForWhileASliceApplies)
{
    for (int i = 1; i <= 5; ++i) {
        remoteProject(QStringLiteral("p%1").arg(i), QStringLiteral("Project %1").arg(i));
    }
    // Pages of one change; the third comes 5 s late, while the worker is held busy.
    const QString path = configuredSyncPullUri(peer.endpointSettings())->path();
    peer.scriptFault("POST", path, {.count = 2, .realAnswer = true});
    peer.scriptFault("POST", path, {.lateMs = 5'000, .realAnswer = true});
    // Started without awaiting, so that the test can hold the database worker and move the timers
    // while the pass is running.
    QCoro::Task<LocalSyncPullResult> pass =
        laptop().pullService->pullChanges(accountId, 1, laptop().device.deviceId(), std::nullopt);
    ASSERT_TRUE(testing::processEventsUntil([&] { return pullPositions().size() == 3; }));
    // Atomic because the test thread sets it while the database worker reads it.
    std::atomic<bool> release{false};
    // Keeps the worker occupied until the flag is set. Any slice queued after this job has to
    // wait, so a request seen in the meantime cannot have come from a pass that first waits for
    // its slice.
    QCoro::Task<> busy = laptop().db().execute([&release](SqlConnection&) {
        while (!release.load()) {
            QThread::msleep(1);
        }
    });
    timers.advance(5'000);

    // Three pages wait: their slice is queued behind the busy job, and the
    // next pages are asked for meanwhile (one or more may have come by the
    // time the condition is looked at).
    const bool askedDuringSlice = testing::processEventsUntil([&] { return pullPositions().size() >= 4; });
    // The flag is set and the job awaited before the assertion. A failed ASSERT returns from the
    // test, and the job would then go on reading a flag on a stack frame that no longer exists.
    release = true;
    await(std::move(busy));
    ASSERT_TRUE(askedDuringSlice);
    const LocalSyncPullResult result = await(std::move(pass));
    EXPECT_EQ(result.appliedCount, 5);
    EXPECT_EQ(result.lastAppliedCommitId, 5);
    // Each position occurs once: fetching ahead must not ask for a page twice or skip one, though
    // the stored cursor lags behind while the slice waits.
    EXPECT_EQ(pullPositions(), (std::vector<qint64>{0, 1, 2, 3, 4}));
    EXPECT_EQ(laptop().projectNames().size(), 5);
    EXPECT_EQ(laptop().state().lastAppliedCommitId, 5);
}

TEST_F(PullPassTest, AServiceTornDownWhileAPageIsOnItsWayEndsThePass)
{
    remoteProject(QStringLiteral("p1"), QStringLiteral("Garden"));
    const QString path = configuredSyncPullUri(peer.endpointSettings())->path();
    // The delay leaves a request open while the service is destroyed.
    peer.scriptFault("POST", path, {.lateMs = 1'000, .realAnswer = true});
    QCoro::Task<LocalSyncPullResult> pass = laptop().pullService->pullChanges(
        accountId, 200, laptop().device.deviceId(), std::nullopt);
    ASSERT_TRUE(testing::processEventsUntil([&] { return !pullPositions().empty(); }));

    // The pass is suspended on the request at this moment. When the answer comes 1 s later, the
    // coroutine resumes without its service and has to end with a cancellation before it touches
    // the library.
    laptop().pullService.reset();
    timers.advance(1'000);
    EXPECT_THROW(await(std::move(pass)), OperationCancelledError);
    EXPECT_TRUE(laptop().projectNames().isEmpty());
    EXPECT_EQ(laptop().state().lastAppliedCommitId, 0);
}

TEST_F(PullPassTest, ThisDevicesOwnCommitAfterALostPushReplyIsNoConflict)
{
    const QString self = laptop().device.deviceId();
    // Project and task are commits 1 and 2, both with the laptop as origin. Nothing is queued or
    // stored for them yet, so the first pull applies them like any other change.
    remoteProject(QStringLiteral("p1"), QStringLiteral("Garden"), self);
    remoteTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Plant tulips"), self);
    ASSERT_EQ(laptop().pull().appliedCount, 2);

    // The title edited here, pushed; the server applies it but its reply is cut.
    laptop().write([this](SqlConnection& c) {
        // The title is written with plain SQL, which queues nothing, so the mutation is recorded
        // by hand. Both happen in one transaction, as an edit without its outbox row would not be
        // sent.
        IdGenerator ids;
        c.execute(QStringLiteral("UPDATE conversations SET title = 'Plant tulips in October' WHERE id = 't1'"), {},
                  {QStringLiteral("conversations")});
        LocalSyncMutationRecorder::recordMutation(c, {&ids, &clock},
                                                  {.entityType = SyncEntityType::conversation,
                                                   .entityId = QStringLiteral("t1"),
                                                   .operation = PendingMutationOperation::update,
                                                   .changedFields = {{"title", "Plant tulips in October"}},
                                                   .accountId = accountId});
    });
    const PendingMutation row = laptop().outbox().at(0);
    const QUrl pushUri = *configuredSyncPushUri(peer.endpointSettings());
    // The peer handles the push for real and then sends none of the reply's body, so the server
    // has the edit while the device sees a failure.
    peer.scriptFault("POST", pushUri.path(), {.cutAfterBodyBytes = 0, .realAnswer = true});
    // Marking the row as processing before the push, and scheduling its retry after the failure,
    // leaves it as a sent row waiting to go again. That is what makes the pulled commit an echo
    // and not a conflict with unsent work.
    laptop().write([this, row](SqlConnection& c) {
        IdGenerator ids;
        PendingMutationRepository::markProcessing(c, {&ids, &clock}, row.clientMutationId);
    });
    HttpSyncPushTransport push(laptop().device.storage().jsonHttpClient(), pushUri,
                               laptop().device.storage().syncAccessTokenProvider(), 10'000);
    EXPECT_ANY_THROW(await(push.pushMutationsForGeneration({SyncPushMutationRequest::fromOutboxRow(row, accountId, self)},
                                                           generation)));
    laptop().write([this, row](SqlConnection& c) {
        IdGenerator ids;
        PendingMutationRepository::scheduleRetry(c, {&ids, &clock}, row.clientMutationId, std::nullopt, std::nullopt,
                                                 clock.nowMs() + 30'000);
    });
    // Version 2 shows that the server did apply the edit; without this, the pull below would have
    // nothing to find.
    ASSERT_EQ(peer.sync().entity(accountId, QStringLiteral("conversation"), QStringLiteral("t1"))->rowVersion, 2);

    const LocalSyncPullResult result = laptop().pull();
    // The device's own commit is skipped and the row stays queued. It still needs an answer of its
    // own, which the resend gets.
    EXPECT_EQ(result.skippedStaleCount, 1);
    EXPECT_EQ(result.stagedConflictCount, 0);
    EXPECT_TRUE(laptop().staged().empty());
    EXPECT_EQ(laptop().task(QStringLiteral("t1"))->title, QStringLiteral("Plant tulips in October"));
    ASSERT_EQ(laptop().outbox().size(), 1u);

    // The resend gets the server's first answer; no second commit is made.
    const std::vector<SyncPushMutationResult> results = await(push.pushMutationsForGeneration(
        {SyncPushMutationRequest::fromOutboxRow(laptop().outbox().at(0), accountId, self)}, generation));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, SyncPushMutationResultStatus::success);
    // Commits 1 and 2 created the project and the task, and 3 is the edit. A resend treated as new
    // would have made a fourth.
    EXPECT_EQ(peer.sync().findAccount(accountId)->lastCommitId, 3);
}

TEST_F(PullPassTest, TwoDevicesThatNamedAProjectAlikeEndWithTheSameNames)
{
    // A second installation with its own folder and library, signed in to the same account on the
    // same peer.
    PullingDevice desktop(dir.filePath(QStringLiteral("desktop")), peer, clock, timers, logger);
    desktop.follow(accountId, generation);
    const QString laptopId = laptop().device.deviceId();
    const QString desktopId = desktop.device.deviceId();
    // Each made "Work" offline and pushed it; each library knows its own at row version 1.
    remoteProject(QStringLiteral("a-work"), QStringLiteral("Work"), laptopId);
    // The name differs from "Work" in case and by a trailing blank. Trimmed and in lower case both
    // are "work", so the two clash although their texts are not equal.
    remoteProject(QStringLiteral("b-work"), QStringLiteral("work "), desktopId);
    // Writes the project with its normalised name, and metadata at version 1, the version the peer
    // gave the create. When a device pulls its own commit, that version is not newer than what it
    // holds.
    const auto holdOwn = [](PullingDevice& device, const QString& id, const QString& name) {
        device.write([id, name](SqlConnection& c) {
            c.insert(ProjectsCompanion::insert(id, name, name.trimmed().toLower(), 1, 1));
            c.execute(QStringLiteral("INSERT INTO entity_sync_meta (entity_type, entity_id, account_id, "
                                     "last_known_server_row_version, updated_at) VALUES ('project', ?, NULL, 1, 1)"),
                      {id}, {QStringLiteral("entity_sync_meta")});
        });
    };
    holdOwn(laptop(), QStringLiteral("a-work"), QStringLiteral("Work"));
    holdOwn(desktop, QStringLiteral("b-work"), QStringLiteral("work "));

    // On the laptop b-work comes in and sorts after a-work, so it is renamed there and nothing is
    // queued. On the desktop a-work comes in, and the local b-work is renamed and queued, so just
    // one device sends the rename.
    laptop().pull();
    desktop.pull();
    // The desktop's project sorts later: the desktop renamed it and sends the rename.
    const std::vector<PendingMutation> rename = desktop.outbox();
    ASSERT_EQ(rename.size(), 1u);
    // The queued rename is handed to the peer directly, with the base version and mutation id of
    // the outbox row, in place of a push over HTTP.
    const OrderedJson answer = peer.sync().applyAsDevice(
        accountId, {.deviceId = desktopId,
                    .entityType = QStringLiteral("project"),
                    .entityId = QStringLiteral("b-work"),
                    .operation = QStringLiteral("update"),
                    .changedFields = parseJson(rename[0].changedFieldsJson),
                    .baseRowVersion = rename[0].baseRowVersion,
                    .clientMutationId = rename[0].clientMutationId});
    ASSERT_EQ(answer["status"], "success");
    // Clears the outbox row and stores the new version before the desktop pulls again, so the
    // rename coming back is not newer than what it knows.
    desktop.settlePushed(rename[0], answer["resolvedRowVersion"].get<qint64>());
    // The laptop now receives the rename as an ordinary change. It had already picked the same
    // name for b-work, so the name does not change and no new clash arises.
    laptop().pull();
    desktop.pull();

    // The new name is built from the trimmed text, so "work " becomes "work (2)" with a single
    // blank. Both libraries and the server must agree on it.
    const QStringList expected{QStringLiteral("a-work=Work"), QStringLiteral("b-work=work (2)")};
    EXPECT_EQ(laptop().projectNames(), expected);
    EXPECT_EQ(desktop.projectNames(), expected);
    EXPECT_EQ(peer.sync().entity(accountId, QStringLiteral("project"), QStringLiteral("b-work"))->snapshot["name"],
              "work (2)");
    EXPECT_TRUE(laptop().outbox().empty());
    EXPECT_TRUE(desktop.outbox().empty());
    // Each side keeps a note of the rename for the user.
    ASSERT_EQ(laptop().staged().size(), 1u);
    EXPECT_EQ(laptop().staged()[0].conflictKind, ConflictKind::uniquenessConflict);
    ASSERT_EQ(desktop.staged().size(), 1u);
}

}  // namespace corvane

// Two installations on one account editing the same things while offline,
// then syncing in either order, through their real storage and workspace
// scopes and the test peer. After two rounds both libraries and the peer
// hold the same content, and each device's text survives as the task itself
// or as a conflict copy labelled with the device it came from.
#include "application/services/composer_text_controller.h"
#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "support/sync_devices_fixture.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

using namespace corvane;
using namespace corvane::testing;

namespace {

using Content = SyncedContent;

// Plays out conflicts between a laptop and a desktop that share one task, one prompt and one
// snippet, with a test peer as the server. A test first calls startShared, which fills the ids the
// helpers work on, then edits through the helpers, which change only local storage, and then syncs
// in a chosen order. That order decides the outcome: the device that syncs second meets a newer
// version and has its work turned into a copy, dropped or staged. Some tests script the peer's
// reply or act as a third device to reach cases that two devices alone would not produce.
class TwoDevices : public SyncDevicesTest {
public:
    // Set before any device syncs. The cases that delete a task expect its prompt to be gone on
    // the peer as well as on both devices.
    TwoDevices() { peer.sync().setCascadeDeletes(true); }

    // The laptop writes a task "Base" with one prompt and a snippet, syncs,
    // and the desktop takes the cloud library.
    void startShared()
    {
        // The disposition shows which path the sign-in took: nothing to do for the laptop, before
        // this test has written anything, and a pull for the desktop once the cloud holds the
        // laptop's library. An assertion that fails here leaves only this helper, not the test
        // that called it.
        ASSERT_EQ(signInAndRun(laptop), SyncOrchestratorResultDisposition::noOp);
        ConversationEditorService& first = editor(laptop);
        await(first.createConversation(3));
        // A missing selection becomes an empty string, which the next assertion catches before the
        // id is used.
        taskId = first.selectedConversationId().value_or(QString());
        ASSERT_FALSE(taskId.isEmpty());
        await(first.renameConversation(taskId, QStringLiteral("Base")));
        first.composerController()->setText(QStringLiteral("base words"));
        await(first.flushPendingWork());
        const std::vector<SqlRow> prompts = select(laptop, QStringLiteral("SELECT id FROM dialogs"));
        // Exactly one prompt must exist, or promptId could name the wrong one.
        ASSERT_EQ(prompts.size(), 1u);
        promptId = prompts[0].text(QStringLiteral("id"));
        // The snippet comes from a third device with every field a snapshot needs.
        snippetId = QStringLiteral("snippet-greeting");
        peer.sync().applyAsDevice(accountId(), {.deviceId = QStringLiteral("device-web"),
                                                .entityType = QStringLiteral("snippet"),
                                                .entityId = snippetId,
                                                .operation = QStringLiteral("create"),
                                                .changedFields = {{"title", "Greeting"},
                                                                  {"content", "hello"},
                                                                  {"includeInNewPrompts", false},
                                                                  {"includeOrder", 0},
                                                                  {"createdAt", 5},
                                                                  {"updatedAt", 5}}});
        // Sends the task and fetches the snippet in one go, so the desktop's sign-in finds both in
        // the cloud.
        syncNow(laptop);
        ASSERT_EQ(signInAndRun(desktop), SyncOrchestratorResultDisposition::pulledCloudLibrary);
        // Equal libraries are the baseline: a later difference then comes from the edits of the
        // test.
        ASSERT_EQ(contentOf(desktop), contentOf(laptop));
    }

    // Flushes so that the rename is stored before the test goes on. It does not sync, which is
    // what keeps the edit offline.
    void renameTask(SyncDevice& device, const QString& title)
    {
        await(editor(device).renameConversation(taskId, title));
        await(editor(device).flushPendingWork());
    }
    // Selects the prompt by the current taskId and promptId, so a test can aim it at another
    // prompt by changing promptId first. The stored text is read back at the end; otherwise an
    // edit that never reached the database would look like a conflict that was resolved without
    // trouble.
    void editPrompt(SyncDevice& device, const QString& text)
    {
        ConversationEditorService& e = editor(device);
        await(e.selectConversation(taskId, promptId));
        e.composerController()->setText(text);
        await(e.flushPendingWork());
        ASSERT_EQ(DialogRow(device, promptId), text);
    }
    // Returns the stored draft text, not a row. The prompt must exist, since the lookup is
    // dereferenced unchecked.
    QString DialogRow(SyncDevice& device, const QString& id)
    {
        return await(device.storage().database().execute(
                         [id](SqlConnection& c) { return DialogRepository::getById(c, id); }))
            ->draftText;
    }
    void deleteTask(SyncDevice& device)
    {
        await(editor(device).deleteConversation(taskId));
        await(editor(device).flushPendingWork());
    }
    // Goes to the repository directly, with no editor involved. The title is the same as in
    // startShared, so two devices calling this differ only in content.
    void editSnippet(SyncDevice& device, const QString& content)
    {
        await(workspaceOf(device).snippetRepository().saveSnippet(
            {.title = QStringLiteral("Greeting"), .content = content, .snippetId = snippetId}));
    }

    // The copies of the task in a library: (title, source device) each.
    std::vector<std::pair<QString, QString>> copies(const Content& content)
    {
        // The task tuple holds the title, the id of the task it was copied from and the source
        // device. Matching the second field finds the copies and leaves out the original.
        std::vector<std::pair<QString, QString>> found;
        for (const auto& [id, task] : content.tasks) {
            if (std::get<1>(task) == taskId) {
                found.emplace_back(std::get<0>(task), std::get<2>(task));
            }
        }
        return found;
    }
    // Drafts of the prompts of a task.
    std::set<QString> draftsOf(const Content& content, const QString& task)
    {
        // Each prompt is a pair of task id and draft. Being a set, the result merges equal drafts:
        // two prompts that both read "theirs" give one element, so it cannot be used to count
        // prompts.
        std::set<QString> drafts;
        for (const auto& [id, prompt] : content.prompts) {
            if (prompt.first == task) {
                drafts.insert(prompt.second);
            }
        }
        return drafts;
    }
    // Returns the first match, or an empty id if there is none. It is only clear which copy is
    // meant when there is exactly one, so the callers assert that count first.
    QString copyId(const Content& content)
    {
        for (const auto& [id, task] : content.tasks) {
            if (std::get<1>(task) == taskId) {
                return id;
            }
        }
        return {};
    }

    // These three are empty until startShared has run, and the helpers above depend on them.
    QString taskId;
    QString promptId;
    QString snippetId;
};

// What each device does offline, and what must hold once both synced twice.
struct ConcurrentCase {
    const char* name;
    // Runs while neither device syncs. The first device is also the one that will sync first, so
    // the cases can speak of first and second without naming laptop or desktop.
    std::function<void(TwoDevices&, SyncDevice& first, SyncDevice& second)> edit;
    // Gets the content of the first device, after it has been compared with the second device and
    // the peer.
    std::function<void(TwoDevices&, const Content&, SyncDevice& first, SyncDevice& second)> check;
};

// The parameter is an index into concurrentCases and whether the laptop takes the role of the
// first device.
class ConcurrentEdits : public TwoDevices, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

const std::vector<ConcurrentCase>& concurrentCases()
{
    // Built once, on the first call, and shared by the test generator, which needs the size, and
    // the test body, which looks up its case by index.
    static const std::vector<ConcurrentCase> cases = {
        {"the same task renamed on both",
         [](TwoDevices& t, SyncDevice& first, SyncDevice& second) {
             t.renameTask(first, QStringLiteral("Title of the first"));
             t.renameTask(second, QStringLiteral("Title of the second"));
         },
         [](TwoDevices& t, const Content& c, SyncDevice&, SyncDevice& second) {
             // The first to sync keeps the original id with its title; the later rename is stale
             // and moves to a copy that names the second device as its source.
             EXPECT_EQ(std::get<0>(c.tasks.at(t.taskId)), QStringLiteral("Title of the first"));
             const auto kept = t.copies(c);
             ASSERT_EQ(kept.size(), 1u);
             EXPECT_EQ(kept[0].first, QStringLiteral("Title of the second"));
             EXPECT_EQ(kept[0].second, second.deviceId());
             // Only the title was in conflict, yet the copy must carry the prompt too, or it would
             // be an empty task.
             EXPECT_EQ(t.draftsOf(c, t.copyId(c)), std::set<QString>{QStringLiteral("base words")});
         }},
        {"the same prompt edited on both",
         [](TwoDevices& t, SyncDevice& first, SyncDevice& second) {
             t.editPrompt(first, QStringLiteral("words of the first"));
             t.editPrompt(second, QStringLiteral("words of the second"));
         },
         [](TwoDevices& t, const Content& c, SyncDevice&, SyncDevice& second) {
             // The conflict is on the prompt, but what gets copied is the whole task: the original
             // keeps the first device's words and the copy holds the second's.
             EXPECT_EQ(c.prompts.at(t.promptId).second, QStringLiteral("words of the first"));
             const auto kept = t.copies(c);
             ASSERT_EQ(kept.size(), 1u);
             EXPECT_EQ(kept[0].second, second.deviceId());
             EXPECT_EQ(t.draftsOf(c, t.copyId(c)), std::set<QString>{QStringLiteral("words of the second")});
         }},
        {"a task renamed on the first and deleted on the second",
         [](TwoDevices& t, SyncDevice& first, SyncDevice& second) {
             t.renameTask(first, QStringLiteral("Renamed"));
             t.deleteTask(second);
         },
         [](TwoDevices& t, const Content& c, SyncDevice&, SyncDevice&) {
             // The later delete lost to the newer version: the task is back.
             ASSERT_TRUE(c.tasks.contains(t.taskId));
             EXPECT_EQ(std::get<0>(c.tasks.at(t.taskId)), QStringLiteral("Renamed"));
             // The losing side only deleted and wrote no text, so there is nothing to preserve in
             // a copy.
             EXPECT_TRUE(t.copies(c).empty());
         }},
        {"a task deleted on the first and renamed on the second",
         [](TwoDevices& t, SyncDevice& first, SyncDevice& second) {
             t.deleteTask(first);
             t.renameTask(second, QStringLiteral("Renamed"));
         },
         [](TwoDevices& t, const Content& c, SyncDevice&, SyncDevice& second) {
             // The delete arrived first and stands. The rename does not revive the old id; it
             // lives on in a copy, together with the prompt the second device still had.
             EXPECT_FALSE(c.tasks.contains(t.taskId));
             const auto kept = t.copies(c);
             ASSERT_EQ(kept.size(), 1u);
             EXPECT_EQ(kept[0].first, QStringLiteral("Renamed"));
             EXPECT_EQ(kept[0].second, second.deviceId());
             EXPECT_EQ(t.draftsOf(c, t.copyId(c)), std::set<QString>{QStringLiteral("base words")});
         }},
        {"a task deleted on the first while its prompt is edited on the second",
         [](TwoDevices& t, SyncDevice& first, SyncDevice& second) {
             t.deleteTask(first);
             t.editPrompt(second, QStringLiteral("words kept"));
         },
         [](TwoDevices& t, const Content& c, SyncDevice&, SyncDevice& second) {
             EXPECT_FALSE(c.tasks.contains(t.taskId));
             // The prompt goes with its task under the old ids, although it was edited after the
             // delete. The edited words are found only in the copy.
             EXPECT_FALSE(c.prompts.contains(t.promptId));
             const auto kept = t.copies(c);
             ASSERT_EQ(kept.size(), 1u);
             EXPECT_EQ(kept[0].second, second.deviceId());
             EXPECT_EQ(t.draftsOf(c, t.copyId(c)), std::set<QString>{QStringLiteral("words kept")});
         }},
        {"a snippet edited on both: the server's version wins",
         [](TwoDevices& t, SyncDevice& first, SyncDevice& second) {
             t.editSnippet(first, QStringLiteral("first's greeting"));
             t.editSnippet(second, QStringLiteral("second's greeting"));
         },
         [](TwoDevices& t, const Content& c, SyncDevice&, SyncDevice&) {
             // Snippets get no copy: the text of the device that syncs second gives way to the one
             // the server already holds.
             EXPECT_EQ(c.snippets.at(t.snippetId), QStringLiteral("first's greeting"));
             EXPECT_TRUE(t.copies(c).empty());
         }},
    };
    return cases;
}

TEST_P(ConcurrentEdits, EndTheSameEverywhereAndKeepEachDevicesWork)
{
    const auto [index, laptopFirst] = GetParam();
    const ConcurrentCase& c = concurrentCases()[size_t(index)];
    SCOPED_TRACE(c.name);
    startShared();
    // A fatal assertion in startShared returns only from there, so the test has to stop by itself
    // before it uses ids that may be empty.
    if (HasFatalFailure()) {
        return;
    }
    SyncDevice& first = laptopFirst ? laptop : desktop;
    SyncDevice& second = laptopFirst ? desktop : laptop;
    c.edit(*this, first, second);
    // One round is not enough. The first device syncs before the second has sent its conflicting
    // work, so it learns of the resulting copy only in round two.
    for (int round = 0; round < 2; ++round) {
        syncNow(first);
        syncNow(second);
    }
    const Content onFirst = contentOf(first);
    EXPECT_EQ(onFirst, contentOf(second));
    // With both devices and the peer equal, the case's own check needs to look at just one of the
    // three.
    EXPECT_EQ(onFirst, contentOfPeer());
    c.check(*this, onFirst, first, second);
    // Equal content could still hide unfinished work, so both devices must also have no staged
    // conflict and no change waiting to be sent.
    for (SyncDevice* device : {&first, &second}) {
        EXPECT_TRUE(select(*device, QStringLiteral("SELECT id FROM conflict_staging")).empty())
            << "nothing is left for the user";
        EXPECT_TRUE(select(*device, QStringLiteral("SELECT * FROM pending_mutations")).empty());
    }
}

// Six cases in two orders make twelve tests. The range follows the table's size, so a new case is
// picked up without a change here.
INSTANTIATE_TEST_SUITE_P(BothOrders, ConcurrentEdits,
                         ::testing::Combine(::testing::Range(0, int(concurrentCases().size())), ::testing::Bool()));

TEST_F(TwoDevices, ASyncThatKeptAConflictSaysSoAndTheCopyIsLabelled)
{
    startShared();
    renameTask(laptop, QStringLiteral("Laptop title"));
    renameTask(desktop, QStringLiteral("Desktop title"));
    EXPECT_EQ(syncNow(laptop), std::string("Synced 1 local change."));
    // The laptop went first, so it is the desktop's rename that is stale. The text must report the
    // preserved copy as well as the changes sent.
    EXPECT_EQ(syncNow(desktop), std::string("Synced 2 local changes. Preserved 1 local conflict as a new copy."));
    const std::vector<SqlRow> copy = select(desktop, QStringLiteral(
        "SELECT title, conflict_group_id, conflict_source_device_name, conflict_reason FROM conversations "
        "WHERE conflict_origin_conversation_id IS NOT NULL"));
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].text(QStringLiteral("title")), QStringLiteral("Desktop title"));
    // The copy is grouped under the id of the original task.
    EXPECT_EQ(copy[0].text(QStringLiteral("conflict_group_id")), taskId);
    EXPECT_EQ(copy[0].text(QStringLiteral("conflict_reason")), QStringLiteral("stale_row_version"));
    EXPECT_FALSE(copy[0].text(QStringLiteral("conflict_source_device_name")).trimmed().isEmpty())
        << "the sidebar labels the copy with it";
    // The laptop receives the copy with its label.
    syncNow(laptop);
    // The label must travel with the copy: the laptop did not make it and shows what the desktop
    // wrote.
    EXPECT_EQ(select(laptop, QStringLiteral("SELECT conflict_source_device_name FROM conversations WHERE "
                                            "conflict_origin_conversation_id IS NOT NULL"))[0]
                  .text(QStringLiteral("conflict_source_device_name")),
              copy[0].text(QStringLiteral("conflict_source_device_name")));

    // Pulling everything again finds nothing new and makes no second copy.
    await(desktop.storage().database().transaction([](SqlConnection& c) {
        // Setting both pull positions to zero makes the next sync read the commits from the
        // beginning, among them those of the desktop's own copy. Applying them again must be
        // harmless.
        c.execute(QStringLiteral("UPDATE sync_state SET last_applied_commit_id = 0, current_pull_watermark_commit_id = 0"),
                  {}, {QStringLiteral("sync_state")});
    }));
    syncNow(desktop);
    EXPECT_EQ(select(desktop, QStringLiteral("SELECT id FROM conversations WHERE conflict_origin_conversation_id "
                                             "IS NOT NULL")).size(),
              1u);
}

TEST_F(TwoDevices, APushWhoseReplyWasLostMakesNoCopyOfOnesOwnWork)
{
    startShared();
    renameTask(laptop, QStringLiteral("Only mine"));
    // The server applies the push but the reply loses its result.
    peer.sync().scriptPushResults({.kind = PeerPushResultFault::Kind::missing});
    // Three syncs leave room for the lost reply, the resend and a final quiet round. On the resend
    // the server already has the newer version, which the laptop itself wrote, so it must not be
    // taken for someone else's change.
    syncNow(laptop);
    syncNow(laptop);
    syncNow(laptop);
    EXPECT_TRUE(select(laptop, QStringLiteral("SELECT id FROM conversations WHERE conflict_origin_conversation_id "
                                              "IS NOT NULL")).empty());
    EXPECT_TRUE(select(laptop, QStringLiteral("SELECT id FROM conflict_staging")).empty());
    EXPECT_TRUE(select(laptop, QStringLiteral("SELECT * FROM pending_mutations")).empty());
    EXPECT_EQ(std::get<0>(contentOf(laptop).tasks.at(taskId)), QStringLiteral("Only mine"));
    EXPECT_EQ(contentOf(laptop), contentOfPeer());
}

}  // namespace

namespace {

// A stale rejection the device cannot resolve by itself: its local work
// stays (the row failed, the conflict staged for the user), counted as a
// permanent failure, never as handled.
struct HostileCase {
    const char* name;
    // Null stands for a reply that carries no snapshot at all, as opposed to one whose snapshot is
    // of the wrong shape.
    std::optional<OrderedJson> remoteSnapshot;
    // The remote side as staged: the snapshot, or the marker of a withheld one.
    OrderedJson staged;
};

TEST_F(TwoDevices, HostileStaleResultsAreStagedAndLoseNothing)
{
    startShared();
    // Staged in place of a snapshot that is absent or not an object. The two snapshots with a bad
    // deletion time are objects, so they are staged unchanged.
    const OrderedJson withheld = {{"unavailable", true}, {"reason", "stale_row_version_from_push_result"}};
    const OrderedJson deletedTrue = {{"title", "Theirs"}, {"deletedAt", true}};
    const OrderedJson unreadable = {{"title", "Theirs"}, {"deletedAt", "last tuesday"}};
    const std::vector<HostileCase> cases = {
        {"no snapshot", std::nullopt, withheld},
        {"a snapshot that is a list", OrderedJson::array({1, 2}), withheld},
        {"a deletion time of true", deletedTrue, deletedTrue},
        {"an unreadable deletion time", unreadable, unreadable},
    };
    int n = 0;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Titles run from "Mine 1" to "Mine 4". A new one each round makes every rename a real
        // change that has to be sent.
        const QString title = QStringLiteral("Mine %1").arg(++n);
        renameTask(laptop, title);
        peer.sync().scriptPushResults({.kind = PeerPushResultFault::Kind::permanent,
                                       .errorCode = QStringLiteral("stale_row_version"),
                                       .errorMessage = QStringLiteral("Changed elsewhere."),
                                       .remoteSnapshot = c.remoteSnapshot,
                                       .resolvedRowVersion = 9});
        // Runs the orchestrator directly, because the checks need the counts in its push summary.
        const SyncOrchestratorRunResult run = await(laptop.storage().syncOrchestrator().run({}));
        ASSERT_TRUE(run.normalSync.has_value());
        EXPECT_EQ(run.normalSync->pushSummary.permanentFailures, 1);
        EXPECT_EQ(run.normalSync->pushSummary.autoHandledConflicts, 0);
        EXPECT_EQ(std::get<0>(contentOf(laptop).tasks.at(taskId)), title) << "the local edit stays";
        EXPECT_TRUE(copies(contentOf(laptop)).empty());
        // The entry id is made of the conflict kind, the entity type and the task id, so all four
        // rounds use the same one. There must be a single open entry, and it must show this
        // round's snapshot, not that of the round before.
        const std::vector<SqlRow> entry = select(laptop, QStringLiteral(
            "SELECT remote_snapshot_json, local_snapshot_json FROM conflict_staging WHERE id = 'stale-write:conversation:")
            + taskId + QStringLiteral("' AND resolved_at IS NULL"));
        ASSERT_EQ(entry.size(), 1u);
        EXPECT_EQ(parseJson(entry[0].text(QStringLiteral("remote_snapshot_json"))), c.staged);
        // This is the marker that makes a task entry count as a repair alert for the conflict
        // service; without it the user would not see the entry in the list.
        EXPECT_EQ(parseJson(entry[0].text(QStringLiteral("local_snapshot_json")))["autoForkFallbackRepair"], true);
        const std::vector<SqlRow> failed = select(laptop, QStringLiteral(
            "SELECT status, last_error_code FROM pending_mutations WHERE entity_type = 'conversation'"));
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].text(QStringLiteral("status")), QStringLiteral("failed"));
        // The next round starts from a row that can be sent again.
        await(laptop.storage().database().transaction([](SqlConnection& c) {
            // Clears only the queue. The staged conflict stays, so each later case runs into an
            // entry that is already there.
            c.execute(QStringLiteral("DELETE FROM pending_mutations"), {}, {QStringLiteral("pending_mutations")});
        }));
    }
}

TEST_F(TwoDevices, AStalePromptEditWhoseTaskIsGoneHereAndUnnamedIsStaged)
{
    startShared();
    editPrompt(laptop, QStringLiteral("orphaned words"));
    // The prompt's row vanished here, and the server's snapshot names no task.
    await(laptop.storage().database().transaction([id = promptId](SqlConnection& c) {
        // Deletes the row with plain SQL, which leaves the queued edit in place. With neither the
        // row nor the snapshot naming a task, there is nothing to make a copy of.
        c.execute(QStringLiteral("DELETE FROM dialogs WHERE id = ?"), {id}, {QStringLiteral("dialogs")});
    }));
    peer.sync().scriptPushResults({.kind = PeerPushResultFault::Kind::permanent,
                                   .errorCode = QStringLiteral("stale_row_version"),
                                   .remoteSnapshot = OrderedJson{{"draftText", "theirs"}, {"deletedAt", nullptr}},
                                   .resolvedRowVersion = 9});
    const SyncOrchestratorRunResult run = await(laptop.storage().syncOrchestrator().run({}));
    ASSERT_TRUE(run.normalSync.has_value());
    // Counted as a failure, not as handled, since the edit was neither sent nor copied.
    EXPECT_EQ(run.normalSync->pushSummary.permanentFailures, 1);
    EXPECT_EQ(select(laptop, QStringLiteral("SELECT id FROM conflict_staging WHERE id = 'stale-write:dialog:") + promptId
                                 + QLatin1Char('\'')).size(),
              1u);
    // With the prompt's row gone, the queued change must survive the failed push with its text
    // intact.
    const std::vector<SqlRow> row = select(laptop, QStringLiteral("SELECT changed_fields_json FROM pending_mutations"));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(parseJson(row[0].text(QStringLiteral("changed_fields_json")))["draftText"], "orphaned words")
        << "the unsent text is kept";
}

TEST_F(TwoDevices, AServerDeletionSentAsIsoTextStillKeepsThePromptInACopy)
{
    // Switched on before startShared, so the peer already uses text timestamps at the first
    // sign-in.
    peer.sync().setIsoTimestamps(true);
    startShared();
    deleteTask(desktop);
    // The desktop's delete has to reach the server before the laptop syncs; this is what makes the
    // laptop's prompt edit stale.
    syncNow(desktop);
    editPrompt(laptop, QStringLiteral("words kept"));
    const SyncOrchestratorRunResult run = await(laptop.storage().syncOrchestrator().run({}));
    ASSERT_TRUE(run.normalSync.has_value());
    EXPECT_EQ(run.normalSync->pushSummary.autoHandledConflicts, 1);
    const Content content = contentOf(laptop);
    EXPECT_FALSE(content.tasks.contains(taskId));
    ASSERT_EQ(copies(content).size(), 1u);
    EXPECT_EQ(draftsOf(content, copyId(content)), std::set<QString>{QStringLiteral("words kept")});
    const std::vector<SqlRow> reason = select(laptop, QStringLiteral(
        "SELECT conflict_reason FROM conversations WHERE conflict_origin_conversation_id IS NOT NULL"));
    // The reason proves that the text timestamp was read as a deletion. A prompt taken as merely
    // changed would not be recorded as deleted remotely.
    EXPECT_EQ(reason[0].text(QStringLiteral("conflict_reason")), QStringLiteral("remote_deleted_dialog"));
}

TEST_F(TwoDevices, AStaleProjectDeleteBringsTheServersProjectBack)
{
    startShared();
    // Made elsewhere with every field a snapshot needs, and pulled here.
    const QString projectId = QStringLiteral("project-work");
    peer.sync().applyAsDevice(accountId(), {.deviceId = QStringLiteral("device-web"),
                                            .entityType = QStringLiteral("project"),
                                            .entityId = projectId,
                                            .operation = QStringLiteral("create"),
                                            .changedFields = {{"name", "Work"}, {"createdAt", 5}, {"updatedAt", 5}}});
    syncNow(laptop);
    ASSERT_EQ(select(laptop, QStringLiteral("SELECT id FROM projects WHERE id = 'project-work'")).size(), 1u);
    // Renames the project on the server after the laptop has pulled it, so the laptop's delete
    // below rests on the older version.
    peer.sync().applyAsDevice(accountId(), {.deviceId = QStringLiteral("device-web"),
                                            .entityType = QStringLiteral("project"),
                                            .entityId = projectId,
                                            .operation = QStringLiteral("update"),
                                            .changedFields = {{"name", "Office"}}});
    await(editor(laptop).deleteProject(projectId));
    const SyncOrchestratorRunResult run = await(laptop.storage().syncOrchestrator().run({}));
    ASSERT_TRUE(run.normalSync.has_value());
    EXPECT_EQ(run.normalSync->pushSummary.autoHandledConflicts, 1);
    const std::vector<SqlRow> project =
        select(laptop, QStringLiteral("SELECT name FROM projects WHERE id = '") + projectId + QLatin1Char('\''));
    ASSERT_EQ(project.size(), 1u);
    // "Office" and not "Work" shows that the project was restored from the server's state and not
    // from what the laptop had before the delete.
    EXPECT_EQ(project[0].text(QStringLiteral("name")), QStringLiteral("Office"));
    EXPECT_TRUE(select(laptop, QStringLiteral("SELECT * FROM pending_mutations")).empty());
    // The delete leaves two traces, the queued mutation and the pending mark in the metadata. Both
    // must go, or the restored project would still be marked for deletion.
    EXPECT_TRUE(select(laptop, QStringLiteral("SELECT * FROM entity_sync_meta WHERE pending_delete = 1")).empty());
}

TEST_F(TwoDevices, TwoStalePromptsOfOneTaskInOnePushMakeOneCopy)
{
    startShared();
    // A second prompt in the task, known to the server.
    ConversationEditorService& e = editor(laptop);
    await(e.selectConversation(taskId));
    await(e.startNewDialogInSelectedConversation());
    e.composerController()->setText(QStringLiteral("second base"));
    await(e.flushPendingWork());
    const QString first = promptId;
    const std::vector<SqlRow> rows =
        select(laptop, QStringLiteral("SELECT id FROM dialogs WHERE id <> '") + first + QLatin1Char('\''));
    ASSERT_EQ(rows.size(), 1u);
    const QString second = rows[0].text(QStringLiteral("id"));
    // Points the helpers at the new prompt; the loop below switches between the two in the same
    // way, since editPrompt works on whatever promptId names.
    promptId = second;
    // The server must know the second prompt before the third device can update it.
    syncNow(laptop);

    // Another device edits both; this one edits both too, unaware.
    for (const QString& id : {first, second}) {
        peer.sync().applyAsDevice(accountId(), {.deviceId = QStringLiteral("device-web"),
                                                .entityType = QStringLiteral("dialog"),
                                                .entityId = id,
                                                .operation = QStringLiteral("update"),
                                                .changedFields = {{"draftText", "theirs"}}});
        promptId = id;
        // The id in the text makes the two drafts differ. With equal drafts the set below could
        // not tell one rescued prompt from two.
        editPrompt(laptop, QStringLiteral("mine ") + id);
    }
    const SyncOrchestratorRunResult run = await(laptop.storage().syncOrchestrator().run({}));
    ASSERT_TRUE(run.normalSync.has_value());
    // Two conflicts are handled, one for each prompt, yet both must land in the same copy, which
    // the next assertions check.
    EXPECT_EQ(run.normalSync->pushSummary.autoHandledConflicts, 2);
    const Content content = contentOf(laptop);
    ASSERT_EQ(copies(content).size(), 1u) << "the task is copied once per push";
    EXPECT_EQ(draftsOf(content, copyId(content)),
              (std::set<QString>{QStringLiteral("mine ") + first, QStringLiteral("mine ") + second}));
    // Both original prompts now read "theirs", which the set merges into one element. It also
    // rules out that any of this device's words stayed in the original task.
    EXPECT_EQ(draftsOf(content, taskId), (std::set<QString>{QStringLiteral("theirs")}));
    // One more sync before the comparison, so that the copy made during the last run has had its
    // chance to reach the peer.
    syncNow(laptop);
    EXPECT_EQ(contentOf(laptop), contentOfPeer());
}

}  // namespace

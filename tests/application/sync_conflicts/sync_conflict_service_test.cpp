// The conflict service of the workspace over a real library: which staged
// entries the alerts page lists, what acknowledging does (and does not do
// to a repair alert), and opening the item an entry concerns.
#include "application/services/sync_conflict_service.h"

#include "infrastructure/repositories/sync/conflict_staging_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "support/workspace_screen_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// Feeds hand-staged conflict entries to the service and reads the outcome back from storage. Each
// staging writes two rows, the entry and the entity's sync metadata, so that acknowledging can be
// checked on both: the entry's resolved time and the metadata's conflict code. The fixture's clock
// dates the entries and moves on after each one, which makes the order of the list predictable.
// The test for opening items stages nothing; it hands the service bare entries and watches which
// task and prompt the editor ends up on.
class ConflictServiceTest : public WorkspaceScreenTest {
protected:
    void stage(const QString& id, SyncEntityType type, const QString& entityId, std::optional<QString> local)
    {
        // The context holds pointers to the fixture's generator and clock. The lambda below copies
        // it, so both must outlive the awaited transaction, which they do as members.
        const WriteContext writes{&ids, &clock};
        const ConflictStagingRequest request{.entryId = id,
                                             .accountId = QStringLiteral("acct"),
                                             .conflictKind = ConflictKind::staleWrite,
                                             .entityType = type,
                                             .entityId = entityId,
                                             .remoteSnapshotJson = QStringLiteral("{}"),
                                             .localSnapshotJson = std::move(local)};
        await(storage->database().transaction([writes, request](SqlConnection& c) {
            ConflictStagingRepository::stageConflictInCurrentTransaction(c, writes, request);
            // The metadata goes in with the entry, in one transaction. Without its conflict code,
            // the later check that acknowledging clears the code would have nothing to clear.
            EntitySyncMetaRepository::upsertMetadata(c, writes,
                                                     {.entityType = request.entityType,
                                                      .entityId = request.entityId,
                                                      .dirty = true,
                                                      .lastConflictCode = QStringLiteral("stale_row_version")});
        }));
        // Gives the next entry a time one second later; with equal times, newest first would not
        // settle an order.
        clock.advanceMs(1000);
    }
    QStringList listed()
    {
        QStringList ids;
        for (const ConflictStagingEntry& entry : await(service().listUnresolvedConflicts())) {
            ids << entry.id;
        }
        return ids;
    }
    // Reads resolved entries too, unlike the list. The result is dereferenced unchecked, so the id
    // must have been staged before.
    ConflictStagingEntry entry(const QString& id)
    {
        return *await(storage->database().execute(
            [id](SqlConnection& c) { return ConflictStagingRepository::getById(c, id); }));
    }
    // A null result means the metadata row exists but carries no code; the row itself must exist,
    // since it is dereferenced.
    std::optional<QString> conflictCode(SyncEntityType type, const QString& id)
    {
        return await(storage->database().execute([type, id](SqlConnection& c) {
                   return EntitySyncMetaRepository::getByEntity(c, type, id);
               }))
            ->lastConflictCode;
    }
    SyncConflictService& service() { return workspace->syncConflictService(); }
    IdGenerator ids;
};

TEST_F(ConflictServiceTest, ListsWhatNeedsTheUserAndAcknowledgesAllButRepairs)
{
    const QString repair = QStringLiteral(R"({"autoForkFallbackRepair":true})");
    stage(QStringLiteral("a-snippet"), SyncEntityType::snippet, QStringLiteral("s1"), std::nullopt);
    // Two near misses for the repair marker: here the flag is present but false, and in the next
    // entry the name and a true value stand in an array instead of an object. Neither may count as
    // a repair alert.
    stage(QStringLiteral("b-copied-task"), SyncEntityType::conversation, QStringLiteral("t1"),
          QStringLiteral(R"({"autoForkFallbackRepair":false})"));
    stage(QStringLiteral("c-not-an-object"), SyncEntityType::dialog, QStringLiteral("d0"),
          QStringLiteral(R"(["autoForkFallbackRepair", true])"));
    stage(QStringLiteral("d-project"), SyncEntityType::project, QStringLiteral("p1"), QStringLiteral("[]"));
    stage(QStringLiteral("e-repair"), SyncEntityType::dialog, QStringLiteral("d1"), repair);
    // Of the five staged, b and c drop out as a task and a prompt without a valid marker. The
    // snippet and the project stay whatever their local snapshot holds, here none and an empty
    // array.
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("e-repair"), QStringLiteral("d-project"), QStringLiteral("a-snippet")}))
        << "newest first; task and prompt entries only as repair alerts";

    await(service().acknowledgeConflict(entry(QStringLiteral("e-repair"))));
    EXPECT_FALSE(entry(QStringLiteral("e-repair")).resolvedAt.has_value()) << "a repair alert stays";
    EXPECT_EQ(conflictCode(SyncEntityType::dialog, QStringLiteral("d1")), QStringLiteral("stale_row_version"));

    await(service().acknowledgeConflict(entry(QStringLiteral("a-snippet"))));
    // Exact equality works because the clock has not moved since the last staging.
    EXPECT_EQ(entry(QStringLiteral("a-snippet")).resolvedAt, clock.nowMs());
    EXPECT_EQ(conflictCode(SyncEntityType::snippet, QStringLiteral("s1")), std::nullopt);
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("e-repair"), QStringLiteral("d-project")}));
}

TEST_F(ConflictServiceTest, OpensATaskOrPromptThatIsHereAndSaysWhyOtherwise)
{
    startScreen();
    const QString taskId = createSelectedTask();
    ConversationEditorService& editor = workspace->conversationEditorService();
    editor.composerController()->setText(QStringLiteral("a prompt"));
    await(editor.flushPendingWork());
    ASSERT_TRUE(editor.context().has_value());
    const QString dialogId = editor.context()->dialogId;
    // Creating another task moves the selection away, so the open below has to switch back to the
    // first task and cannot pass by doing nothing.
    await(editor.createConversation(3));
    ASSERT_NE(editor.selectedConversationId(), taskId);

    const auto open = [&](SyncEntityType type, const QString& id) {
        ConflictStagingEntry e;
        e.id = QStringLiteral("x");
        e.entityType = type;
        e.entityId = id;
        return await(service().openAffectedItem(e));
    };
    EXPECT_EQ(open(SyncEntityType::dialog, dialogId), SyncConflictOpenOutcome::openedItem());
    EXPECT_EQ(editor.selectedConversationId(), taskId);
    EXPECT_EQ(editor.context()->dialogId, dialogId);
    EXPECT_EQ(open(SyncEntityType::dialog, QStringLiteral("gone")),
              (SyncConflictOpenOutcome{false, QStringLiteral("This prompt is no longer available locally.")}));
    EXPECT_EQ(open(SyncEntityType::conversation, QStringLiteral("gone")),
              (SyncConflictOpenOutcome{false, QStringLiteral("This task is no longer available locally.")}));
    // The refusal goes by type: the wording differs from that for a missing item, though no
    // project p1 was made here either.
    EXPECT_EQ(open(SyncEntityType::project, QStringLiteral("p1")),
              (SyncConflictOpenOutcome{false, QStringLiteral("Open unavailable for this item type yet.")}));
}

}  // namespace

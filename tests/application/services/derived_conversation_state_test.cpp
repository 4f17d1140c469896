/*
 * Checks the columns of a conversation that are worked out from its prompts: status, completion
 * time, prompt counts, preview and last activity. The tests write prompt rows straight into the
 * database, run one of the two sync services, and then read the conversation row back. The status
 * service also records its changes in the outbox, so one test compares the outbox size before and
 * after a repeated sync. Prompts marked as pending deletion still have rows but count as invisible
 * to both services.
 */
#include "application/services/conversation_status_sync_service.h"
#include "application/services/conversation_summary_sync_service.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/dialog_version_repository.h"
#include "infrastructure/repositories/library_fixture.h"
#include "infrastructure/repositories/pending_mutation_repository.h"
#include "infrastructure/repositories/snippet_repository.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

class DerivedConversationStateTest : public LibraryTest {
protected:
    // The base SetUp has to run first, because the task row and both services need the database it
    // opens. Each test then works on the single task "t".
    void SetUp() override
    {
        LibraryTest::SetUp();
        addTask(QStringLiteral("t"), QStringLiteral("project_no_project"), QStringLiteral("Task"));
        statusService = std::make_unique<ConversationStatusSyncService>(*db, ids, clock);
        summaryService = std::make_unique<ConversationSummarySyncService>(*db);
    }
    // Inserts the prompt, or replaces the one with the same id, without going through a service.
    // The task row therefore stays stale until a test runs a sync. The lambda captures by value,
    // so it does not depend on the caller's references.
    void setDialog(const QString& id, const QString& status, qint64 updatedAt,
                   std::optional<qint64> completedAt = std::nullopt, const QString& text = QStringLiteral("x"))
    {
        run([=](SqlConnection& c) {
            DialogsCompanion row = DialogsCompanion::insert(id, QStringLiteral("t"), 1, updatedAt);
            row.status = status;
            row.completedAt = completedAt;
            row.draftText = text;
            c.insertOrReplace(row);
        });
    }
    // Reads the row afresh on each call, so a check sees what the last sync wrote. The dereference
    // relies on the task "t" existing, which SetUp takes care of.
    Conversation task() { return *await(db->execute([](SqlConnection& c) { return ConversationRepository::getById(c, QStringLiteral("t")); })); }

    std::unique_ptr<ConversationStatusSyncService> statusService;
    std::unique_ptr<ConversationSummarySyncService> summaryService;
};

}  // namespace

TEST_F(DerivedConversationStateTest, TheMostActiveVisibleStatusWinsAndIsRecordedOnce)
{
    struct Case {
        std::vector<QString> statuses;
        QString expected;
    };
    // The expected order shows through the pairs: EXECUTING beats DONE, DONE beats REJECTED, and
    // OPEN beats DRAFT even when drafts outnumber it.
    const std::vector<Case> cases{
        {{"DONE", "EXECUTING"}, "EXECUTING"},
        {{"DONE", "REJECTED"}, "DONE"},
        {{"REJECTED"}, "REJECTED"},
        {{"DRAFT", "DRAFT", "OPEN"}, "OPEN"},
    };
    for (const Case& c : cases) {
        // Without this, a prompt d1 or d2 left from a longer case would still count in the next
        // one.
        exec(QStringLiteral("DELETE FROM dialogs"), {}, {QStringLiteral("dialogs")});
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            setDialog(QStringLiteral("d%1").arg(i), c.statuses[i], 10 + qint64(i));
        }
        EXPECT_EQ(await(statusService->syncFromDialogs(QStringLiteral("t"))), std::optional<QString>(c.expected));
        EXPECT_EQ(task().status, c.expected);
    }
    // Unchanged: nothing written, nothing recorded.
    const size_t recorded = outbox().size();
    await(statusService->syncFromDialogs(QStringLiteral("t")));
    EXPECT_EQ(outbox().size(), recorded);
    // A status derived from prompts is queued under the same operation as one set directly.
    EXPECT_EQ(outbox().back().operation, PendingMutationOperation::setDirectConversationStatus);
}

TEST_F(DerivedConversationStateTest, DoneTakesTheLatestCompletionAndATaskWithoutVisiblePromptsKeepsItsStatus)
{
    setDialog(QStringLiteral("a"), QStringLiteral("DONE"), 50, 40);
    setDialog(QStringLiteral("b"), QStringLiteral("DONE"), 70);  // no completion: its update time counts
    // Prompt a counts with its completion at 40, not its update at 50. Prompt b has no completion
    // and counts with 70, so the later of 40 and 70 wins.
    await(statusService->syncFromDialogs(QStringLiteral("t")));
    EXPECT_EQ(task().status, QStringLiteral("DONE"));
    EXPECT_EQ(task().completedAt, std::optional<qint64>(70));

    // The mark hides both prompts while their rows remain. With none visible, the sync returns the
    // stored DONE, but the summary drops to zero prompts and an empty preview.
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("a"), true);
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("b"), true);
    EXPECT_EQ(await(statusService->syncFromDialogs(QStringLiteral("t"))), std::optional<QString>(QStringLiteral("DONE")));
    await(summaryService->syncForConversation(QStringLiteral("t")));
    EXPECT_EQ(task().dialogCount, 0);
    EXPECT_EQ(task().previewText, QString());

    // Setting DONE directly twice moves the completion to the second time.
    await(statusService->setDirectStatus(QStringLiteral("t"), QStringLiteral("DONE"), 500));
    await(statusService->setDirectStatus(QStringLiteral("t"), QStringLiteral("DONE"), 900));
    EXPECT_EQ(task().completedAt, std::optional<qint64>(900));
    // Status names are case-sensitive: the lowercase form yields an empty result.
    EXPECT_FALSE(await(statusService->setDirectStatus(QStringLiteral("t"), QStringLiteral("done"), 1)).has_value());
}

TEST_F(DerivedConversationStateTest, ThePreviewDiffersBetweenTheFullSyncAndTheAutosavePath)
{
    const QString longLine(200, QLatin1Char('w'));
    setDialog(QStringLiteral("a"), QStringLiteral("OPEN"), 10, std::nullopt, longLine);
    await(summaryService->syncForConversation(QStringLiteral("t")));
    EXPECT_EQ(task().previewText, longLine.left(160));
    EXPECT_EQ(task().openDialogCount, 1);
    // The cut differs: the full sync keeps 160 plain characters, this path keeps 157 and adds
    // three dots, which again makes 160.
    await(summaryService->syncPreviewForAutosavedDialog(QStringLiteral("t"), std::nullopt, QStringLiteral("a"), longLine));
    EXPECT_EQ(task().previewText, longLine.left(157) + QStringLiteral("..."));

    // Only newlines: the full sync keeps them (the database trims spaces), the
    // autosave path falls back to the attachment names.
    setDialog(QStringLiteral("a"), QStringLiteral("OPEN"), 10, std::nullopt, QStringLiteral("\n\n"));
    addAttachment(QStringLiteral("f1"), QStringLiteral("a"), QStringLiteral("shot.png"));
    await(summaryService->syncForConversation(QStringLiteral("t")));
    EXPECT_EQ(task().previewText, QStringLiteral("\n\n"));
    // The time passed here, 777, becomes the task's last activity.
    await(summaryService->syncPreviewForAutosavedDialog(QStringLiteral("t"), 777, QStringLiteral("a"), QStringLiteral("\n\n")));
    EXPECT_EQ(task().previewText, QStringLiteral("shot.png"));
    EXPECT_EQ(task().lastActivityAt, 777);
}

/*
 * Tests the stored link between this library and a sync account. The first test writes and reads
 * the one row that counts as the binding and pins down how its texts are cleaned. The second
 * spreads account ids over the tables where sync leaves traces and checks which of them are
 * gathered into one list.
 */
#include "infrastructure/repositories/sync/library_sync_binding_repository.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "repository_test_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

class LibrarySyncBindingRepositoryTest : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        repository = std::make_unique<LibrarySyncBindingRepository>(*db);
    }

    void addSyncState(const QString& accountId, qint64 lastApplied, const char* bootstrap,
                      std::optional<qint64> pushedAt = std::nullopt)
    {
        // An account can show past sync through the applied commit, the bootstrap state or the
        // push time, so a caller can set each of them on its own.
        exec(QStringLiteral("INSERT INTO sync_state (account_id, last_applied_commit_id, bootstrap_state, "
                            "last_successful_push_at, created_at, updated_at) VALUES (?, ?, ?, ?, 1, 1)"),
             {accountId, lastApplied, QString::fromLatin1(bootstrap), sqlInteger(pushedAt)});
    }

    void addFailedOutboxRow(const QString& id, const QString& accountId)
    {
        // The request has no status field, so the row is enqueued first and then marked as failed.
        // Both happen in one transaction, so other jobs never see it in its first state.
        await(db->transaction([this, id, accountId](SqlConnection& c) {
            PendingMutationRepository::enqueueMutationInCurrentTransaction(
                c, context(), {.clientMutationId = id,
                               .entityType = SyncEntityType::conversation,
                               .entityId = QStringLiteral("c-") + id,
                               .operation = PendingMutationOperation::create,
                               .changedFieldsJson = QStringLiteral("{}"),
                               .accountId = accountId});
            c.execute(QStringLiteral("UPDATE pending_mutations SET status = 'failed' WHERE client_mutation_id = ?"),
                      {id});
        }));
    }

    std::unique_ptr<LibrarySyncBindingRepository> repository;
};

}  // namespace

TEST_F(LibrarySyncBindingRepositoryTest, UpsertWritesTheCurrentLibraryRowAndOverwritesItWhole)
{
    // Without a binding the read gives nullopt instead of an empty binding.
    EXPECT_EQ(await(repository->readBinding()), std::nullopt);
    // Only the row under the current library's key binds it.
    exec(QStringLiteral("INSERT INTO library_sync_binding (binding_key, account_id, bound_at) "
                        "VALUES ('another_library', 'acct-other', 1)"));
    EXPECT_EQ(await(repository->readBinding()), std::nullopt);

    // The three texts show three treatments: the account id is kept exactly as given, spaces
    // included, a name of blanks alone becomes nullopt, and the email address is trimmed.
    await(repository->upsertBinding({.accountId = QStringLiteral(" acct-1 "),
                                     .accountName = QStringLiteral("   "),
                                     .boundAt = 42,
                                     .userEmail = QStringLiteral(" person@example.com "),
                                     .userId = QStringLiteral("u-1")}));
    LibrarySyncBinding binding = await(repository->readBinding()).value();
    EXPECT_EQ(binding.bindingKey, QStringLiteral("current_library"));
    EXPECT_EQ(binding.accountId, QStringLiteral(" acct-1 "));
    EXPECT_EQ(binding.accountName, std::nullopt);
    EXPECT_EQ(binding.userEmail, QStringLiteral("person@example.com"));
    EXPECT_EQ(binding.userId, QStringLiteral("u-1"));
    EXPECT_EQ(binding.boundAt, 42);

    // The email address and the user id are left out this time and come back as nullopt. Nothing
    // of the first binding is kept, so a caller has to pass every field that should survive.
    await(repository->upsertBinding({.accountId = QStringLiteral("acct-2"),
                                     .accountName = QStringLiteral(" Team "),
                                     .boundAt = 43}));
    binding = await(repository->readBinding()).value();
    EXPECT_EQ(binding.accountId, QStringLiteral("acct-2"));
    EXPECT_EQ(binding.accountName, QStringLiteral("Team"));
    EXPECT_EQ(binding.userEmail, std::nullopt);
    EXPECT_EQ(binding.userId, std::nullopt);
    EXPECT_EQ(binding.boundAt, 43);
}

TEST_F(LibrarySyncBindingRepositoryTest, HistoricalAccountsComeFromEveryTraceOfSync)
{
    EXPECT_EQ(await(repository->listHistoricalAccountIds()), QStringList());

    // Each of the next three accounts after this one shows exactly one sign of sync: applied
    // commit 7, push time 5, or the state "ready". This first one shows none and is left out of
    // the result.
    addSyncState(QStringLiteral("never-synced"), 0, "notStarted");
    addSyncState(QStringLiteral("pulled"), 7, "notStarted");
    addSyncState(QStringLiteral("pushed"), 0, "initialSyncPending", 5);
    addSyncState(QStringLiteral("ready"), 0, "ready");
    // Known server versions count as a trace through their account. The second one has only a tab
    // and a space as its account and adds nothing to the list.
    setKnownVersion(SyncEntityType::project, QStringLiteral("p-1"), 3, QStringLiteral("Bob"));
    setKnownVersion(SyncEntityType::project, QStringLiteral("p-2"), 3, QStringLiteral("\t "));
    // A failed mutation still names its account. "Bob" was already found above and is listed once.
    addFailedOutboxRow(QStringLiteral("m-1"), QStringLiteral("alice"));
    addFailedOutboxRow(QStringLiteral("m-2"), QStringLiteral("Bob"));
    // "carol" appears in no other table, so only the staged conflict can bring her into the list.
    exec(QStringLiteral("INSERT INTO conflict_staging (id, entity_type, entity_id, account_id, conflict_kind, "
                        "remote_snapshot_json, detected_at) VALUES ('k-1', 'dialog', 'd-1', 'carol', "
                        "'staleWrite', '{}', 1)"));

    // The order ignores case: "alice" comes before "Bob", while a comparison by character code
    // would put the capital B first.
    EXPECT_EQ(await(repository->listHistoricalAccountIds()),
              QStringList({"alice", "Bob", "carol", "pulled", "pushed", "ready"}));
}

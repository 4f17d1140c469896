/*
 * Drives ProjectRepository against a real library file: each test writes through the repository or
 * with raw SQL, then reads back the project rows, the outbox and the sync metadata. The library
 * already holds one project, project_no_project, before a test adds any, so list sizes count it.
 * Creating a project and marking one for deletion are checked by their rows and by what they leave
 * for sync. The manual clock moves only when a test advances it, which lets times be compared
 * exactly.
 */
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "repository_test_fixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::await;

namespace {

class ProjectRepositoryTest : public corvane::testing::RepositoryTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first: it creates the database that the next line
        // dereferences.
        RepositoryTest::SetUp();
        repository = std::make_unique<ProjectRepository>(*db, ids, clock);
    }

    QStringList names(const std::vector<Project>& projects)
    {
        QStringList result;
        for (const Project& project : projects) {
            result << project.name;
        }
        return result;
    }

    std::unique_ptr<ProjectRepository> repository;
};

TEST_F(ProjectRepositoryTest, CreatesAProjectWithItsComparableNameAndRecordsItsCreate)
{
    // Outer whitespace goes and each inner run, the tab included, becomes one space; the
    // comparable name is also in lower case.
    const QString id = await(repository->createProject(QStringLiteral("  My   big\tproject \n")));

    const std::optional<Project> row = await(repository->getById(id));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->name, QStringLiteral("My big project"));
    EXPECT_EQ(row->normalizedName, QStringLiteral("my big project"));
    EXPECT_FALSE(row->isDefaultNoProject);
    EXPECT_EQ(row->createdAt, clock.nowMs());
    EXPECT_EQ(row->updatedAt, clock.nowMs());
    EXPECT_EQ(row->archivedAt, std::nullopt);

    const auto rows = outbox();
    // A fatal check, because rows[0] below would read past the end of an empty list.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entityType, SyncEntityType::project);
    EXPECT_EQ(rows[0].entityId, id);
    EXPECT_EQ(rows[0].operation, PendingMutationOperation::create);
    // One arg() call replaces both %1 marks, so both times read 1000000. The comparison is by
    // text, so the order of the keys counts too.
    EXPECT_EQ(rows[0].changedFieldsJson,
              QStringLiteral(R"({"name":"My big project","createdAt":%1,"updatedAt":%1})").arg(clock.nowMs()));
    EXPECT_TRUE(meta(SyncEntityType::project, id)->dirty);
}

TEST_F(ProjectRepositoryTest, ANameWithTheKeyOfAnotherProjectFailsAndRecordsNothing)
{
    await(repository->createProject(QStringLiteral("Work")));
    // The first two differ from "Work" only in case or spacing; the third has the key of the
    // default project, "[No project]".
    for (const char* name : {"work", " WORK  ", "[no project]"}) {
        EXPECT_THROW(await(repository->createProject(QString::fromLatin1(name))), SqlError) << name;
    }
    // The one row is the create of "Work", so a refused name leaves no outbox row behind. The two
    // projects are "Work" and the default.
    EXPECT_EQ(outbox().size(), 1u);
    EXPECT_EQ(await(repository->listProjects()).size(), 2u);
}

TEST_F(ProjectRepositoryTest, ListsTheDefaultProjectFirstThenByteOrderAndHidesArchivedAndDeleted)
{
    // By name alone "zzz" would come last, so its first place can only come from being the default
    // project.
    exec(QStringLiteral("UPDATE projects SET name = 'zzz' WHERE id = 'project_no_project'"));
    for (const char* name : {"beta", "Zeta", "Alpha", "archived", "deleted"}) {
        await(repository->createProject(QString::fromLatin1(name)));
    }
    exec(QStringLiteral("UPDATE projects SET archived_at = 5 WHERE name = 'archived'"));
    const QString deletedId = await(db->execute([](SqlConnection& c) {
        return c.selectFirst(QStringLiteral("SELECT id FROM projects WHERE name = 'deleted'"))
            ->text(QStringLiteral("id"));
    }));
    setPendingDelete(SyncEntityType::project, deletedId, true);

    // In byte order upper case precedes lower case: Z (0x5A) sorts before b (0x62), hence Zeta
    // before beta.
    const QStringList expected = {"zzz", "Alpha", "Zeta", "beta"};
    EXPECT_EQ(names(await(repository->listProjects())), expected);

    auto watched = repository->watchProjects();
    int emissions = 0;
    QObject::connect(watched.get(), &WatchedQueryBase::changed, [&] { ++emissions; });
    settle();
    // The initial result arrives as an emission as well, so the count is 1 before anything has
    // changed.
    ASSERT_EQ(emissions, 1);
    EXPECT_EQ(names(watched->value()), expected);

    // Every run is emitted, and the metadata table triggers runs too.
    setPendingDelete(SyncEntityType::project, deletedId, false);
    settle();
    EXPECT_EQ(emissions, 2);
    EXPECT_EQ(names(watched->value()), (QStringList{"zzz", "Alpha", "Zeta", "beta", "deleted"}));
    // No value changes here, but naming projects as a changed table makes the watch run again, and
    // an equal result is still emitted.
    exec(QStringLiteral("UPDATE projects SET name = name"), {}, {QStringLiteral("projects")});
    settle();
    EXPECT_EQ(emissions, 3);
}

TEST_F(ProjectRepositoryTest, ReadsByIdIgnoreVisibilityAndUnknownIdsResolveToTheDefault)
{
    const QString id = await(repository->createProject(QStringLiteral("Old")));
    exec(QStringLiteral("UPDATE projects SET archived_at = 5 WHERE id = ?"), {id});
    setPendingDelete(SyncEntityType::project, id, true);

    EXPECT_TRUE(await(repository->getById(id)).has_value());
    EXPECT_EQ(await(repository->projectIdOrDefault(id)), id);
    EXPECT_EQ(await(repository->projectIdOrDefault(QStringLiteral("missing"))), QStringLiteral("project_no_project"));
    EXPECT_EQ(await(repository->projectIdOrDefault(std::nullopt)), QStringLiteral("project_no_project"));

    const Project fallback = await(repository->getDefaultProject());
    EXPECT_EQ(fallback.id, QStringLiteral("project_no_project"));
    EXPECT_TRUE(fallback.isDefaultNoProject);
    // Comes last because it takes away the row the earlier checks fall back on. Without it
    // getDefaultProject throws rather than returning an empty project.
    exec(QStringLiteral("DELETE FROM projects WHERE id = 'project_no_project'"));
    EXPECT_THROW(await(repository->getDefaultProject()), SqlError);
}

TEST_F(ProjectRepositoryTest, MarkingAKnownProjectForDeletionHidesItAndItsTasksButKeepsTheRow)
{
    const QString id = await(repository->createProject(QStringLiteral("Known")));
    // The server confirmed the create.
    exec(QStringLiteral("DELETE FROM pending_mutations"));
    // With the outbox emptied and a version known, the project counts as sent. Otherwise marking
    // it would just drop the waiting create, as the next test shows.
    setKnownVersion(SyncEntityType::project, id, 4);
    exec(QStringLiteral("INSERT INTO conversations (id, project_id, created_at, updated_at, last_activity_at) "
                        "VALUES ('task', ?, 1, 1, 1)"),
         {id});
    // Shows the task is listed beforehand, so the empty lists further down are due to the mark on
    // its project.
    EXPECT_EQ(await(db->execute(&ConversationRepository::conversationListOrder)).size(), 1u);

    clock.advanceMs(100);
    // Differs from the clock, which now reads 1000100, so the payload shows that the time comes
    // from the argument.
    const qint64 deletedAt = 123456;
    await(db->transaction([&](SqlConnection& connection) {
        ProjectRepository::markProjectPendingDeleteInCurrentTransaction(connection, context(), id, deletedAt);
    }));

    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].operation, PendingMutationOperation::deleteEntity);
    EXPECT_EQ(rows[0].changedFieldsJson, QStringLiteral(R"({"deletedAt":123456})"));
    EXPECT_EQ(rows[0].baseRowVersion, 4);
    EXPECT_TRUE(meta(SyncEntityType::project, id)->pendingDelete);
    EXPECT_EQ(names(await(repository->listProjects())), (QStringList{"[No project]"}));
    EXPECT_TRUE(await(repository->getById(id)).has_value());
    // The task has no pending delete of its own; the one on its project is enough to hide it.
    EXPECT_TRUE(await(db->execute(&ConversationRepository::conversationListOrder)).empty());
    EXPECT_TRUE(await(db->execute(&ConversationRepository::conversationSidebarScopeCards)).empty());
    EXPECT_EQ(await(db->execute([](SqlConnection& c) { return ConversationRepository::latestConversation(c, {}); })),
              std::nullopt);
}

TEST_F(ProjectRepositoryTest, MarkingAnUnsentProjectDropsItsCreateAndTheDefaultOrUnknownNothing)
{
    const QString id = await(repository->createProject(QStringLiteral("Fresh")));
    const auto markDeleted = [&](const QString& projectId) {
        await(db->transaction([&](SqlConnection& connection) {
            ProjectRepository::markProjectPendingDeleteInCurrentTransaction(connection, context(), projectId, 99);
        }));
    };

    markDeleted(QStringLiteral("project_no_project"));
    markDeleted(QStringLiteral("missing"));
    // The remaining row is the create of "Fresh": neither call added an outbox row.
    EXPECT_EQ(outbox().size(), 1u);
    EXPECT_FALSE(meta(SyncEntityType::project, QStringLiteral("project_no_project")).has_value());
    EXPECT_FALSE(meta(SyncEntityType::project, QStringLiteral("missing")).has_value());

    markDeleted(id);
    // The create had not been sent, so it is withdrawn and no delete takes its place. The metadata
    // row stays, with both flags off.
    EXPECT_TRUE(outbox().empty());
    const auto m = meta(SyncEntityType::project, id);
    ASSERT_TRUE(m.has_value());
    EXPECT_FALSE(m->dirty);
    EXPECT_FALSE(m->pendingDelete);
}

TEST_F(ProjectRepositoryTest, ARefusingIdGeneratorWritesNothing)
{
    RefusingIdGenerator refusing;
    ProjectRepository applierRepository(*db, refusing, clock);
    EXPECT_THROW(await(applierRepository.createProject(QStringLiteral("Nope"))), UnsupportedOperationError);
    // Only the default project is listed, so the refused id stopped the create before a row was
    // stored.
    EXPECT_EQ(await(repository->listProjects()).size(), 1u);
    EXPECT_TRUE(outbox().empty());
}

}  // namespace

// Statements over a list of ids stay within SQLite's limit on bound
// parameters however long the list: the connections here allow 16, the
// lists hold 40 ids, as a large library's lists outgrow the default limit.
#include "infrastructure/repositories/attachment_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/tag_repository.h"
#include "library_fixture.h"
#include "support/bound_parameter_limit.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::await;

namespace {

constexpr int kLimit = 16;
constexpr int kCount = 40;

// No zero padding, so text order differs from number order: "d10" sorts before "d2". Tests that
// compare sorted lists must sort both sides.
QString numbered(const char* prefix, int i)
{
    return QLatin1String(prefix) + QString::number(i);
}

class LongIdListsTest : public corvane::testing::LibraryTest {
protected:
    void SetUp() override
    {
        // The limit member is initialised during construction and GoogleTest calls SetUp after
        // that, so the low limit is already in place when the base class sets up the library.
        LibraryTest::SetUp();
        addProject(QStringLiteral("p"), QStringLiteral("Work"));
    }

    // Made before the library opens its connections.
    corvane::testing::BoundParameterLimit limit_{kLimit};

    template<typename F>
    auto onReader(F fn)
    {
        return await(db->readOnly(std::move(fn), makeCancellationToken()));
    }
    // Takes the same kind of callable as onReader, so one query can be run over both paths and the
    // results compared.
    template<typename F>
    auto onWriter(F fn)
    {
        return await(db->execute(std::move(fn)));
    }
};

TEST_F(LongIdListsTest, PromptReadsAndPurgeStatementsTakeAnyNumberOfIds)
{
    // All 40 prompts share this task, while each gets its own tag, attachment and sync row.
    addTask(QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("Task"));
    QStringList prompts;
    run([&](SqlConnection& c) {
        for (int i = 0; i < kCount; ++i) {
            const QString id = numbered("d", i);
            prompts << id;
            DialogsCompanion row = DialogsCompanion::insert(id, QStringLiteral("t"), 1, 1);
            row.draftText = QStringLiteral("text");
            c.insert(row);
            c.insert(TagsCompanion::insert(numbered("tag", i), numbered("tag", i), numbered("tag", i), 1, 1));
            c.insert(DialogTagsCompanion::insert(id, numbered("tag", i), 1));
            c.insert(AttachmentsCompanion::insert(numbered("a", i), id, QStringLiteral("f"), 1, numbered("files/", i),
                                                  1, 1));
            // Gives the entity_sync_meta count at the end a row per prompt to lose; without these
            // rows it would prove nothing.
            EntitySyncMetaRepository::markDirty(c, SyncEntityType::dialog, id, 1);
        }
    });
    // An id twice and an unknown id change nothing.
    const QStringList asked = prompts + QStringList{prompts.front(), QStringLiteral("unknown")};

    // The 40 prompts lead to one task id, which must come back once even when several statements
    // each find it.
    EXPECT_EQ(onWriter([asked](SqlConnection& c) { return DialogRepository::conversationIdsForDialogs(c, asked); }),
              QStringList{"t"});
    const auto paths =
        onWriter([asked](SqlConnection& c) { return AttachmentRepository::storagePathsByDialog(c, asked); });
    // Stops the test here on a wrong size, because back() on an empty list is undefined.
    ASSERT_EQ(paths.size(), size_t(kCount));
    // Text order would put "d9" last, so "d39" at the end rules out a result sorted by id.
    EXPECT_EQ(paths.back(), std::make_pair(numbered("d", kCount - 1), numbered("files/", kCount - 1)));
    const QSet<QString> tags =
        onWriter([asked](SqlConnection& c) { return TagRepository::tagIdsForDialogIds(c, asked); });
    // The set hides repeats by itself, so this checks that no tag is missed and that the unknown
    // id adds none.
    EXPECT_EQ(tags.size(), kCount);

    // Order matters: a tag is orphaned once its prompt is gone, so pruning follows the delete, and
    // the tag ids were collected while the links still existed. No count follows for the mutation
    // delete, so for that call the test checks just that it accepts the long list.
    run([asked, tags](SqlConnection& c) {
        DialogRepository::deleteByIds(c, asked);
        EntitySyncMetaRepository::deleteForEntities(c, SyncEntityType::dialog, asked);
        PendingMutationRepository::deleteForEntities(c, SyncEntityType::dialog, asked);
        TagRepository::pruneOrphanedTags(c, QStringList(tags.begin(), tags.end()));
    });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialogs")), 0);
    // Attachments are not deleted by name above; they have to go along with their prompts.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM attachments")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM tags")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM entity_sync_meta")), 0);
}

// A prompt must carry every tag asked for. If the list is split over statements, merging the hits
// of each part would wrongly let in a prompt that lacks one tag.
TEST_F(LongIdListsTest, ATagSearchTakesAnyNumberOfTags)
{
    addTask(QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("Task"));
    addDialog(QStringLiteral("all"), QStringLiteral("t"), QStringLiteral("every tag"));
    addDialog(QStringLiteral("most"), QStringLiteral("t"), QStringLiteral("all tags but one"));
    QStringList tagIds;
    for (int i = 0; i < kCount; ++i) {
        const QString name = numbered("t", i);
        tagDialog(QStringLiteral("all"), name);
        // Leaves out t20. In groups of 16 it would sit in the second of three (t16 to t31), so
        // checking just the first or last group would miss the gap.
        if (i != kCount / 2) {
            tagDialog(QStringLiteral("most"), name);
        }
        tagIds << QStringLiteral("tag-") + name;
    }
    // The returned callable holds its own copy of the ids, so it does not depend on the caller's
    // list.
    const auto search = [](const QStringList& ids) {
        return [ids](SqlConnection& c) {
            QStringList found;
            for (const DialogSearchResult& hit : SearchRepository::searchDialogsByTagIds(c, ids, std::nullopt)) {
                found << hit.dialogId.value_or(QString());
            }
            return found;
        };
    };
    QStringList withoutMiddle = tagIds;
    // 39 ids remain, still above the limit of 16, and now both prompts carry all of them.
    withoutMiddle.removeAt(kCount / 2);
    // The writer reads the tables; the reader goes through its kept index.
    EXPECT_EQ(onWriter(search(tagIds)), QStringList{"all"});
    EXPECT_EQ(onReader(search(tagIds)), QStringList{"all"});
    EXPECT_EQ(onWriter(search(withoutMiddle)).size(), 2);
    EXPECT_EQ(onReader(search(withoutMiddle)).size(), 2);
    // No prompt has this tag, so the result must be empty. Skipping unknown ids would return "all"
    // instead.
    const QStringList withUnknown = tagIds + QStringList{QStringLiteral("tag-unknown")};
    EXPECT_TRUE(onWriter(search(withUnknown)).isEmpty());
    EXPECT_TRUE(onReader(search(withUnknown)).isEmpty());
}

TEST_F(LongIdListsTest, ATextSearchWithMoreHitTasksThanOneStatementMayBind)
{
    QStringList prompts;
    run([&](SqlConnection& c) {
        for (int i = 0; i < kCount; ++i) {
            ConversationsCompanion task =
                ConversationsCompanion::insert(numbered("t", i), QStringLiteral("p"), 1, 1, 1);
            // Title and prompt text both match the search word, so each task could be found in two
            // ways.
            task.title = std::optional<QString>(QStringLiteral("alpha task"));
            c.insert(task);
            DialogsCompanion row = DialogsCompanion::insert(numbered("d", i), numbered("t", i), 1, 1);
            row.draftText = QStringLiteral("alpha text");
            c.insert(row);
            prompts << numbered("d", i);
        }
    });
    indexDialogs(prompts);
    const auto search = [](SqlConnection& c) {
        QStringList found;
        for (const DialogSearchResult& hit : SearchRepository::searchDialogs(c, QStringLiteral("alpha"), {}, std::nullopt)) {
            // A hit without a prompt is listed as "task " plus its id, so a task repeated for its
            // title would break the comparison.
            found << hit.dialogId.value_or(QStringLiteral("task ") + hit.conversationId);
        }
        // Sorted on both sides because the order among the hits is not part of this test.
        found.sort();
        return found;
    };
    QStringList expected = prompts;
    expected.sort();
    // Every task already has its prompt among the hits: none is listed again for its title.
    EXPECT_EQ(onWriter(search), expected);
    EXPECT_EQ(onReader(search), expected);
}

}  // namespace

/*
 * Checks how TagRepository links tags to dialogs, prunes unused tags and reports the tags in use,
 * against the SQL database of the library fixture. Each test starts from the same projects, tasks
 * and dialogs, arranges links or visibility through fixture helpers or direct SQL, then calls the
 * repository and compares tag names or ids. Repository calls are awaited, while the watching query
 * needs settle() before its value is read.
 */
#include "infrastructure/repositories/tag_repository.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::countDeliveries;

namespace {

class TagRepositoryTest : public corvane::testing::LibraryTest {
protected:
    void SetUp() override
    {
        // Must come first: the next line dereferences db, which the base fixture owns.
        LibraryTest::SetUp();
        tags = std::make_unique<TagRepository>(*db, ids, clock);
        // Seeded from parent to child, since tasks name a project and dialogs name a task. The
        // result is d1 and d2 under t1 in p1, and d3 under t2 in p2.
        addProject(QStringLiteral("p1"), QStringLiteral("Work"));
        addProject(QStringLiteral("p2"), QStringLiteral("Home"));
        addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("One"));
        addTask(QStringLiteral("t2"), QStringLiteral("p2"), QStringLiteral("Two"));
        addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("a"));
        addDialog(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("b"));
        addDialog(QStringLiteral("d3"), QStringLiteral("t2"), QStringLiteral("c"));
    }

    // Keeps the row order, so comparing the result also checks how the query sorted.
    static QStringList names(const std::vector<Tag>& rows)
    {
        QStringList result;
        for (const Tag& tag : rows) {
            result << tag.name;
        }
        return result;
    }

    // Reads the table directly instead of through the repository, so tags without any link show up
    // too.
    QStringList allTagNames()
    {
        return names(await(db->execute([](SqlConnection& c) {
            return c.selectRows<Tag>(QStringLiteral("SELECT * FROM tags ORDER BY name"));
        })));
    }

    std::unique_ptr<TagRepository> tags;
};

TEST_F(TagRepositoryTest, ReplacingTagsFindsOrCreatesEachTagByItsKey)
{
    // The first three spellings share the key "foo bar" once whitespace runs collapse and case is
    // dropped, and the blank and null names are skipped. Six inputs therefore give two tags, and
    // the first spelling supplies the display name "Foo Bar".
    await(tags->replaceDialogTags(QStringLiteral("d1"), {QStringLiteral(" Foo \t Bar "), QStringLiteral("foo bar"),
                                                         QStringLiteral("FOO\nBAR"), QStringLiteral("   "), QString(),
                                                         QStringLiteral("zeta")}));
    const std::vector<Tag> linked = await(tags->dialogTagsForDialog(QStringLiteral("d1")));
    EXPECT_EQ(names(linked), (QStringList{"Foo Bar", "zeta"}));
    EXPECT_EQ(linked[0].normalizedName, QStringLiteral("foo bar"));
    EXPECT_EQ(linked[0].createdAt, clock.nowMs());
    EXPECT_EQ(linked[0].color, std::nullopt);

    // A later spelling reuses the tag and keeps its first name.
    await(tags->replaceDialogTags(QStringLiteral("d2"), {QStringLiteral("FOO BAR")}));
    EXPECT_EQ(names(await(tags->dialogTagsForDialog(QStringLiteral("d2")))), (QStringList{"Foo Bar"}));
    EXPECT_EQ(allTagNames(), (QStringList{"Foo Bar", "zeta"}));

    // An empty replacement unlinks everything and leaves the tags for pruning.
    await(tags->replaceDialogTags(QStringLiteral("d1"), {QStringLiteral("  ")}));
    EXPECT_TRUE(await(tags->dialogTagsForDialog(QStringLiteral("d1"))).empty());
    EXPECT_EQ(allTagNames(), (QStringList{"Foo Bar", "zeta"}));
}

TEST_F(TagRepositoryTest, PruningDeletesOnlyUnlinkedTagsAmongTheCandidates)
{
    tagDialog(QStringLiteral("d1"), QStringLiteral("kept"));
    for (const char* name : {"orphan-a", "orphan-b"}) {
        // Inserted without a link to any dialog, which is what makes these two tags orphans.
        run([name](SqlConnection& c) {
            c.insert(TagsCompanion::insert(QStringLiteral("tag-") + QString::fromLatin1(name), QString::fromLatin1(name),
                                           QString::fromLatin1(name), 1, 1));
        });
    }
    // A list holding only blank ids means no candidates, so nothing is deleted. It must not be
    // treated like the call without an argument below, which considers every tag.
    await(tags->pruneOrphanedTags(QStringList{QStringLiteral("  "), QString()}));
    EXPECT_EQ(allTagNames(), (QStringList{"kept", "orphan-a", "orphan-b"}));
    // Ids are trimmed and may repeat. Of the candidates, tag-kept survives because d1 still links
    // to it; orphan-b is unlinked but survives because it was not named.
    await(tags->pruneOrphanedTags(QStringList{QStringLiteral(" tag-orphan-a "), QStringLiteral("tag-kept"),
                                              QStringLiteral("tag-orphan-a")}));
    EXPECT_EQ(allTagNames(), (QStringList{"kept", "orphan-b"}));
    await(tags->pruneOrphanedTags());
    EXPECT_EQ(allTagNames(), (QStringList{"kept"}));
}

TEST_F(TagRepositoryTest, TagIdsOfDialogsTrimAndSkipBlankIds)
{
    tagDialog(QStringLiteral("d1"), QStringLiteral("a"));
    tagDialog(QStringLiteral("d2"), QStringLiteral("a"));
    tagDialog(QStringLiteral("d2"), QStringLiteral("b"));
    EXPECT_TRUE(await(tags->tagIdsForDialogIds({})).isEmpty());
    EXPECT_TRUE(await(tags->tagIdsForDialogIds({QStringLiteral(" "), QString()})).isEmpty());
    // d1 is given twice, once padded, and both dialogs carry tag "a". The result is a set, so each
    // tag id appears once.
    EXPECT_EQ(await(tags->tagIdsForDialogIds({QStringLiteral(" d1 "), QStringLiteral("d2"), QStringLiteral("d1")})),
              (QSet<QString>{QStringLiteral("tag-a"), QStringLiteral("tag-b")}));
}

TEST_F(TagRepositoryTest, ActiveTagsAreThoseOfVisibleDialogsFilteredByKeyAndProject)
{
    tagDialog(QStringLiteral("d1"), QStringLiteral("Backend"));
    tagDialog(QStringLiteral("d2"), QStringLiteral("urgent"));
    tagDialog(QStringLiteral("d3"), QStringLiteral("home Chores"));
    addTask(QStringLiteral("t-archived"), QStringLiteral("p1"), QStringLiteral("Old"));
    addDialog(QStringLiteral("d-archived"), QStringLiteral("t-archived"), QStringLiteral("x"));
    tagDialog(QStringLiteral("d-archived"), QStringLiteral("archived-only"));
    // Tasks are rows of the conversations table, so archiving this row hides the dialog below it
    // and its tag.
    exec(QStringLiteral("UPDATE conversations SET archived_at = 1 WHERE id = 't-archived'"));
    // Hides d2 while leaving its link in place, so "urgent" can return later in the test.
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("d2"), true);

    const auto active = [&](const std::optional<QString>& project, const QString& filter) {
        auto watched = tags->watchActiveTags(project, filter);
        settle();
        return watched->hasValue() ? names(watched->value()) : QStringList{QStringLiteral("<none>")};
    };
    EXPECT_EQ(active(std::nullopt, QStringLiteral("   ")), (QStringList{"Backend", "home Chores"}));
    EXPECT_EQ(active(std::nullopt, QStringLiteral("BACK")), (QStringList{"Backend"}));
    // The filter is normalised like a tag name: "e  c" becomes "e c", which is found in the middle
    // of "home chores", so the match is not limited to prefixes.
    EXPECT_EQ(active(std::nullopt, QStringLiteral("e  c")), (QStringList{"home Chores"}));
    // d2 and d-archived also belong to p1 but are hidden, which leaves only the tag of d1.
    EXPECT_EQ(active(QStringLiteral("p1"), QString()), (QStringList{"Backend"}));

    auto watched = tags->watchActiveTags(std::nullopt, QString());
    int deliveries = 0;
    // Attached before the first settle(), so the initial value is counted. Showing d2 again must
    // add exactly one delivery, giving 2.
    countDeliveries(watched.get(), &deliveries);
    settle();
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("d2"), false);
    settle();
    EXPECT_EQ(deliveries, 2);
    EXPECT_EQ(names(watched->value()), (QStringList{"Backend", "home Chores", "urgent"}));
}

TEST_F(TagRepositoryTest, TagsOfOneDialogIgnoreVisibilityAndSortWithoutCase)
{
    // Linked out of alphabetical order, so the expected order has to come from the query.
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        tagDialog(QStringLiteral("d1"), QString::fromLatin1(name));
    }
    // t1 is the task that holds d1. A pending delete there must not hide the tags when one dialog
    // is asked for by id.
    setPendingDelete(SyncEntityType::conversation, QStringLiteral("t1"), true);
    EXPECT_EQ(names(await(tags->dialogTagsForDialog(QStringLiteral("d1")))), (QStringList{"Alpha", "beta", "gamma"}));
}

}  // namespace

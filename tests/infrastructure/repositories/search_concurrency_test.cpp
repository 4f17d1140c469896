// Searches run on a read-only connection of their own: they neither wait
// behind writes nor hold them up, a superseded one stops, and a pattern too
// costly for some prompt ends in an error rather than a partial list.
#include "library_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace corvane;
using namespace corvane::testing;

namespace {

// A gate a job on a worker waits at until the test opens it.
struct Gate {
    std::atomic<bool> reached{false};
    std::atomic<bool> open{false};

    void pass()
    {
        reached = true;
        while (!open) {
            std::this_thread::yield();
        }
    }
};

class SearchConcurrencyTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        search = std::make_unique<SearchRepository>(*db);
        addProject(QStringLiteral("p1"), QStringLiteral("Work"));
        addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Parser work"));
        addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("refactor the parser"));
        indexDialogs({QStringLiteral("d1")});
    }

    std::unique_ptr<SearchRepository> search;
};

}  // namespace

TEST_F(SearchConcurrencyTest, SearchDoesNotWaitBehindARunningWrite)
{
    auto gate = std::make_shared<Gate>();
    // A write that holds the writer until the search has finished.
    QCoro::Task<> write = db->transaction([gate](SqlConnection& c) {
        c.execute(QStringLiteral("UPDATE conversations SET title = 'Renamed' WHERE id = 't1'"), {},
                  {QStringLiteral("conversations")});
        gate->pass();
    });
    ASSERT_TRUE(processEventsUntil([&] { return gate->reached.load(); }));
    // The search sees the last committed state, not the write in progress.
    const auto results = await(search->searchDialogs(QStringLiteral("parser"), {}, std::nullopt));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].title, QStringLiteral("Parser work"));
    gate->open = true;
    await(std::move(write));
    EXPECT_EQ(await(search->searchDialogs(QStringLiteral("parser"), {}, std::nullopt))[0].title,
              QStringLiteral("Renamed"));
}

TEST_F(SearchConcurrencyTest, WriteDoesNotWaitBehindARunningSearch)
{
    auto gate = std::make_shared<Gate>();
    QCoro::Task<qint64> read = db->readOnly(
        [gate](SqlConnection& c) {
            const qint64 before = c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM dialogs"))->integer(QStringLiteral("n"));
            gate->pass();
            return before;
        },
        makeCancellationToken());
    ASSERT_TRUE(processEventsUntil([&] { return gate->reached.load(); }));
    addDialog(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("written while a search reads"));
    gate->open = true;
    EXPECT_EQ(await(std::move(read)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialogs")), 2);
}

TEST_F(SearchConcurrencyTest, CancelledSearchStopsInsideSQLite)
{
    auto started = std::make_shared<std::atomic<bool>>(false);
    const CancellationToken token = makeCancellationToken();
    // A statement that would run for minutes.
    QCoro::Task<qint64> endless = db->readOnly(
        [started](SqlConnection& c) {
            *started = true;
            return c.selectFirst(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                "WHERE i < 4000000000) SELECT COUNT(*) AS n FROM n"))
                ->integer(QStringLiteral("n"));
        },
        token);
    ASSERT_TRUE(processEventsUntil([&] { return started->load(); }));
    token->cancel();
    EXPECT_THROW(await(std::move(endless)), OperationCancelledError);

    // A cancelled job never starts, and the reader goes on serving the next.
    const CancellationToken early = makeCancellationToken();
    early->cancel();
    EXPECT_THROW(await(search->searchDialogs(QStringLiteral("parser"), {}, std::nullopt, early)),
                 OperationCancelledError);
    EXPECT_EQ(await(search->searchDialogs(QStringLiteral("parser"), {}, std::nullopt)).size(), 1u);
}

TEST_F(SearchConcurrencyTest, RegexScanChecksTheCancelFlagBetweenPrompts)
{
    CancellationFlag flag;
    flag.cancel();
    const UserRegex pattern = UserRegex::compile(QStringLiteral("parser"), false);
    EXPECT_THROW(await(db->execute([pattern, &flag](SqlConnection& c) {
                     return SearchRepository::searchDialogsByRegex(c, pattern, std::nullopt, &flag);
                 })),
                 OperationCancelledError);
}

TEST_F(SearchConcurrencyTest, PatternTooCostlyForAPromptEndsInAnError)
{
    // Nested repetition that finds a dot but not at the end: the engine
    // tries every split of the words and gives up on this prompt.
    QString words;
    for (int i = 0; i < 30; ++i) {
        words += QStringLiteral("word ");
    }
    addDialog(QStringLiteral("d2"), QStringLiteral("t1"), words + QStringLiteral("end. tail"));
    const UserRegex catastrophic = UserRegex::compile(QStringLiteral("(\\w+\\s?)+\\.$"), false);
    try {
        await(search->searchDialogsByRegex(catastrophic, std::nullopt));
        FAIL() << "a partial result was returned as complete";
    } catch (const UserRegexTooComplexError& error) {
        EXPECT_STREQ(error.what(), "This regular expression is too complex to search the whole library.");
    }
    // The same question asked safely finds what it should.
    const auto safe =
        await(search->searchDialogsByRegex(UserRegex::compile(QStringLiteral("end\\. tail$"), false), std::nullopt));
    ASSERT_EQ(safe.size(), 1u);
    EXPECT_EQ(safe[0].dialogId, QStringLiteral("d2"));
}

TEST_F(SearchConcurrencyTest, ClosedDatabaseFailsSearches)
{
    db->close();
    EXPECT_THROW(await(search->searchDialogs(QStringLiteral("parser"), {}, std::nullopt)), SqlError);
}

// The sidebar's task list over a real library of a few pages: it loads the
// first page, more on fetchMore, the rows down to a kept (selected) task
// wherever it stands, and after any change its rows are still exactly the
// leading rows of the whole list, as far as was loaded.
#include "core/utils/id_generator.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "presentation/screens/sidebar/workspace_task_list_model.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtTest/QAbstractItemModelTester>

#include <functional>

using namespace corvane;
using corvane::testing::await;

namespace {

constexpr int kPage = WorkspaceTaskListModel::kPageSize;
const QString kProject = QStringLiteral("project_no_project");

class WorkspaceTaskListPagingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("data.sqlite")));
        await(db->ready());
        exec(QStringLiteral("INSERT INTO projects (id, name, normalized_name, created_at, updated_at) "
                            "VALUES ('other', 'Other', 'other', 1, 1)"));
        // Task i was last active at 10 * i: the newest (highest i) lists first.
        await(db->transaction([](SqlConnection& c) {
            for (int i = 0; i < 250; ++i) {
                c.execute(QStringLiteral("INSERT INTO conversations (id, project_id, title, created_at, updated_at, "
                                         "last_activity_at) VALUES (?, ?, ?, 1, 1, ?)"),
                          {taskId(i), i % 50 == 0 ? QStringLiteral("other") : kProject,
                           QStringLiteral("Task %1").arg(i), qint64(10 * i)},
                          {QStringLiteral("conversations")});
            }
        }));
        repository = std::make_unique<ConversationRepository>(*db, ids, clock);
        model = std::make_unique<WorkspaceTaskListModel>(*repository);
        model->setProjectFilter(kProject);
        settle();
        ASSERT_TRUE(model->loaded());
    }
    void TearDown() override
    {
        model.reset();
        db->close();
    }

    static QString taskId(int i) { return QStringLiteral("task-%1").arg(i, 3, 10, QLatin1Char('0')); }

    void exec(const QString& sql, const SqlArgs& args = {})
    {
        await(db->transaction([sql, args](SqlConnection& c) {
            c.execute(sql, args, {QStringLiteral("conversations")});
        }));
    }

    // Every watched query has re-run after the writes so far and landed,
    // and so have the reads the model started on seeing the results.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            await(db->execute([](SqlConnection&) {}));
            QCoreApplication::processEvents();
        }
    }

    // The whole list of the project as the database orders it now.
    QStringList wholeList(const QString& project = kProject)
    {
        const ConversationSidebarWindow all = await(db->execute([project](SqlConnection& c) {
            return ConversationRepository::conversationSidebarWindow(c, {.projectId = project, .limit = 100000});
        }));
        QStringList order;
        for (const ConversationSidebarRow& row : all.rows) {
            order << row.id;
        }
        return order;
    }

    QStringList loadedIds() const
    {
        QStringList order;
        for (const ConversationSidebarRow& row : model->rows()) {
            order << row.id;
        }
        return order;
    }

    // Readable in a failure message.
    static std::string text(const QStringList& ids) { return ids.join(QLatin1Char(' ')).toStdString(); }

    // The activity that puts a new task just above the one now at `position`.
    qint64 activityAbove(int position)
    {
        const QString id = wholeList()[position];
        return await(db->execute([id](SqlConnection& c) {
                   return c.selectFirst(QStringLiteral("SELECT last_activity_at FROM conversations WHERE id = ?"), {id})
                       ->integer(QStringLiteral("last_activity_at"));
               }))
               + 3;
    }

    QTemporaryDir dir;
    corvane::testing::ManualClock clock;
    IdGenerator ids;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<ConversationRepository> repository;
    std::unique_ptr<WorkspaceTaskListModel> model;
};

TEST_F(WorkspaceTaskListPagingTest, LoadsAPageAtATimeAndAChangeBeyondItReReadsOnlyTheLoadedRows)
{
    const QStringList whole = wholeList();
    ASSERT_EQ(whole.size(), 245);
    EXPECT_EQ(text(loadedIds()), text(whole.mid(0, kPage)));
    EXPECT_EQ(model->totalCount(), 245);
    EXPECT_TRUE(model->canFetchMore({}));

    // A task far below the page becomes the most recent: it arrives on top,
    // and the page stays one page long.
    exec(QStringLiteral("UPDATE conversations SET last_activity_at = 100000 WHERE id = ?"), {whole[200]});
    settle();
    EXPECT_EQ(text(loadedIds()), text(wholeList().mid(0, kPage)));
    EXPECT_EQ(loadedIds().first(), whole[200]);

    // fetchMore while a wider read is on its way asks nothing more.
    model->fetchMore({});
    EXPECT_FALSE(model->canFetchMore({}));
    model->fetchMore({});
    settle();
    EXPECT_EQ(text(loadedIds()), text(wholeList().mid(0, 2 * kPage)));
    model->fetchMore({});
    settle();
    EXPECT_EQ(text(loadedIds()), text(wholeList()));
    EXPECT_FALSE(model->canFetchMore({}));
}

TEST_F(WorkspaceTaskListPagingTest, InsertsAndDeletesAtThePageBoundaryKeepTheLoadedRowsTheLeadingOnes)
{
    struct Step {
        const char* name;
        std::function<void()> change;
        int expectedTotal;
        bool loadedRowsUnchanged = false;
    };
    const Step steps[] = {
        {"a new task in the page's last slot pushes the last row out",
         [&] {
             exec(QStringLiteral("INSERT INTO conversations (id, project_id, created_at, updated_at, last_activity_at) "
                                 "VALUES ('new-in', ?, 1, 1, ?)"),
                  {kProject, activityAbove(kPage - 1)});
         },
         246},
        {"a new task just past the page is not read",
         [&] {
             exec(QStringLiteral("INSERT INTO conversations (id, project_id, created_at, updated_at, last_activity_at) "
                                 "VALUES ('new-out', ?, 1, 1, ?)"),
                  {kProject, activityAbove(kPage)});
         },
         247, true},
        {"the page's last row archived: the next one moves in",
         [&] { exec(QStringLiteral("UPDATE conversations SET archived_at = 1 WHERE id = ?"), {wholeList()[kPage - 1]}); },
         246},
        {"the first row past the page archived: nothing loaded changes",
         [&] { exec(QStringLiteral("UPDATE conversations SET archived_at = 1 WHERE id = ?"), {wholeList()[kPage]}); },
         245, true},
        {"the first row moved to another project",
         [&] { exec(QStringLiteral("UPDATE conversations SET project_id = 'other' WHERE id = ?"), {wholeList()[0]}); },
         244},
    };
    for (const Step& step : steps) {
        const QStringList before = loadedIds();
        step.change();
        settle();
        const QStringList whole = wholeList();
        EXPECT_EQ(text(loadedIds()), text(whole.mid(0, kPage))) << step.name;
        EXPECT_EQ(model->totalCount(), step.expectedTotal) << step.name;
        EXPECT_EQ(whole.size(), step.expectedTotal) << step.name;
        EXPECT_TRUE(model->canFetchMore({})) << step.name;
        if (step.loadedRowsUnchanged) {
            EXPECT_EQ(text(loadedIds()), text(before)) << step.name;
        }
    }
}

TEST_F(WorkspaceTaskListPagingTest, ASelectedTaskBeyondTheFirstPageIsLoadedWithTheRowsAroundIt)
{
    const QStringList whole = wholeList();
    const QString deep = whole[170];
    model->setKeptId(deep);
    settle();
    const int past = WorkspaceTaskListModel::kRowsPastKept;
    EXPECT_EQ(text(loadedIds()), text(whole.mid(0, 171 + past)));
    EXPECT_EQ(model->adjacentId(deep, 1), whole[171]);
    EXPECT_EQ(model->adjacentId(deep, -1), whole[169]);
    EXPECT_EQ(model->rowOf(deep), 170);

    // Moved far down by a change: the rows still reach it and past it.
    exec(QStringLiteral("UPDATE conversations SET last_activity_at = 15 WHERE id = ?"), {deep});
    settle();
    const QStringList moved = wholeList();
    ASSERT_EQ(moved.indexOf(deep), 243);
    EXPECT_EQ(text(loadedIds()), text(moved));
    EXPECT_EQ(model->adjacentId(deep, 1), moved[244]);
    EXPECT_EQ(model->adjacentId(deep, 2), std::nullopt);

    // A selection elsewhere keeps what was loaded, so the list does not jump.
    model->setKeptId(whole[3]);
    settle();
    EXPECT_EQ(text(loadedIds()), text(wholeList()));

    // Another project starts from its first page; a kept task not in it reads nothing extra.
    model->setProjectFilter(QStringLiteral("other"));
    settle();
    EXPECT_EQ(text(loadedIds()), text(wholeList(QStringLiteral("other"))));
    EXPECT_EQ(model->rowOf(whole[3]), -1);
    model->setProjectFilter(kProject);
    settle();
    EXPECT_EQ(text(loadedIds()), text(wholeList().mid(0, kPage)));
}

TEST_F(WorkspaceTaskListPagingTest, SteppingDownOneRowAtATimeReadsOncePerPage)
{
    const QStringList whole = wholeList();
    const int kept = WorkspaceTaskListModel::kRowsPastKept;
    model->setKeptId(whole[0]);
    settle();
    ASSERT_EQ(model->rowCount(), kPage);
    // The first step that leaves fewer rows past the selection than it
    // keeps reads a page past it; the steps within that page read nothing
    // more (they would each add a row otherwise).
    const int first = kPage - kept;
    for (int row = 1; row < first; ++row) {
        model->setKeptId(whole[row]);
        settle();
        ASSERT_EQ(model->rowCount(), kPage) << row;
    }
    model->setKeptId(whole[first]);
    settle();
    EXPECT_EQ(text(loadedIds()), text(whole.mid(0, first + 1 + kPage)));
    for (int row = first + 1; row < first + 1 + kPage - kept; ++row) {
        model->setKeptId(whole[row]);
        settle();
        ASSERT_EQ(model->rowCount(), first + 1 + kPage) << row;
    }
    model->setKeptId(whole[first + 1 + kPage - kept]);
    settle();
    EXPECT_EQ(text(loadedIds()), text(whole));
}

TEST_F(WorkspaceTaskListPagingTest, UnderAViewThatFetchesEverythingEveryChangeKeepsTheRowsConsistent)
{
    // The tester checks every signal and asks for more on each one, as an
    // eager view would, until the whole list is loaded.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] {
        settle();
        return model->rowCount() == 245;
    }));
    EXPECT_EQ(text(loadedIds()), text(wholeList()));
    const QStringList changes = {
        QStringLiteral("UPDATE conversations SET last_activity_at = 100000 WHERE id = 'task-010'"),
        QStringLiteral("UPDATE conversations SET pinned = 1 WHERE id IN ('task-020', 'task-249')"),
        QStringLiteral("UPDATE conversations SET archived_at = 1 WHERE id IN ('task-030', 'task-031', 'task-200')"),
        QStringLiteral("UPDATE conversations SET conflict_group_id = 'task-040', "
                       "conflict_origin_conversation_id = 'task-040' WHERE id = 'task-248'"),
        QStringLiteral("UPDATE conversations SET project_id = 'other' WHERE id = 'task-041'"),
    };
    for (const QString& change : changes) {
        exec(change);
        settle();
        EXPECT_EQ(text(loadedIds()), text(wholeList())) << change.toStdString();
    }
}

}  // namespace

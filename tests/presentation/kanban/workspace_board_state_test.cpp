// The board's state over a real library: cards only while a view shows the
// board, the project picker's counts, and a vanished project filter.
#include "support/workspace_screen_fixture.h"

#include <QtTest/QAbstractItemModelTester>

using namespace corvane;
using namespace corvane::testing;

TEST_F(WorkspaceScreenTest, TheBoardHasCardsOnlyWhileAViewShowsIt)
{
    startScreen();
    const QString task = createSelectedTask();
    ASSERT_TRUE(processEventsUntil([&] { return state->sidebar()->list()->taskCount() == 1; }));
    const auto cardIds = [&] {
        QStringList ids;
        for (const auto& column : state->board()->columns()->columns()) {
            for (const QVariant& card : column.cards) {
                ids.append(card.toMap().value(QStringLiteral("conversationId")).toString());
            }
        }
        return ids;
    };
    QAbstractItemModelTester tester(state->board()->columns(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(cardIds().isEmpty());
    // Shown, the board reads the library and fills.
    state->board()->controller()->attach();
    EXPECT_TRUE(processEventsUntil([&] { return cardIds() == QStringList{task}; })) << qPrintable(cardIds().join(','));
    state->board()->controller()->detach();
    EXPECT_TRUE(cardIds().isEmpty());
}

TEST(KanbanProjectOptions, CountsTotalAndActiveTasksPerProjectInListOrder)
{
    const auto project = [](const char* id) { return Project{QString::fromLatin1(id), QString::fromLatin1(id)}; };
    const std::vector<Project> projects{project("P1"), project("P2"), project("P3")};
    const auto summary = [](const char* projectId, const char* status) {
        ConversationSummary s;
        s.projectId = QString::fromLatin1(projectId);
        s.status = QString::fromLatin1(status);
        return s;
    };
    const std::vector<ConversationSummary> summaries{summary("P1", "DRAFT"), summary("P1", "DONE"),
                                                     summary("P2", "OPEN"), summary("P2", "open")};
    const auto counts = buildKanbanProjectConversationCounts(summaries);
    const auto options = buildKanbanProjectOptions(projects, counts, 2, 4);
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(options[0], (KanbanProjectOption{std::nullopt, QStringLiteral("All projects"), 4, 2}));
    EXPECT_EQ(options[1], (KanbanProjectOption{QStringLiteral("P1"), QStringLiteral("P1"), 2, 1}));
    // Status names are exact: "open" is not active.
    EXPECT_EQ(options[2], (KanbanProjectOption{QStringLiteral("P2"), QStringLiteral("P2"), 2, 1}));
    EXPECT_EQ(options[3], (KanbanProjectOption{QStringLiteral("P3"), QStringLiteral("P3"), 0, 0}));
    EXPECT_EQ(resolveKanbanSelectedProjectId(projects, QStringLiteral("P2")), QStringLiteral("P2"));
    EXPECT_EQ(resolveKanbanSelectedProjectId(projects, QStringLiteral("gone")), std::nullopt);
}

TEST_F(WorkspaceScreenTest, AVanishedProjectFilterFallsBackToAllProjectsOnce)
{
    startScreen();
    ConversationEditorService& editor = workspace->conversationEditorService();
    state->navigation()->selectProject(QStringLiteral("no-such-project"));
    ASSERT_TRUE(processEventsUntil([&] { return !editor.projectFilterId().has_value(); }));
    settle();
    // It stays on all projects: the missing id is not put back.
    EXPECT_FALSE(editor.projectFilterId().has_value());
    EXPECT_EQ(hooks->switches.first(), QStringLiteral("no-such-project"));
    EXPECT_EQ(hooks->switches.last(), QString());
}


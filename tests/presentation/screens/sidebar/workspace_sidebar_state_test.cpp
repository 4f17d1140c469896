// The sidebar's state over a real library: the project menu's choices and
// name follow the projects and the filter, and the list follows the filter.
#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "support/workspace_screen_fixture.h"

#include <QtTest/QAbstractItemModelTester>

using namespace corvane;
using namespace corvane::testing;

TEST_F(WorkspaceScreenTest, TheProjectMenuAndTheListFollowTheProjectFilter)
{
    startScreen();
    WorkspaceSidebarState& sidebar = *state->sidebar();
    QAbstractItemModelTester tester(state->projectList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto choiceNames = [&] {
        QStringList names;
        for (const QVariant& choice : sidebar.projectChoices()) {
            names.append(choice.toMap().value(QStringLiteral("name")).toString());
        }
        return names;
    };
    const QString inDefault = createSelectedTask();
    const QString alpha = await(workspace->projectRepository().createProject(QStringLiteral("Alpha")));
    ASSERT_TRUE(processEventsUntil([&] { return choiceNames().contains(QStringLiteral("Alpha")); }));
    EXPECT_EQ(choiceNames().first(), QStringLiteral("All projects"));
    EXPECT_EQ(sidebar.projectChoices().first().toMap().value(QStringLiteral("projectId")).toString(), QString());

    state->navigation()->selectProject(alpha);
    ASSERT_TRUE(processEventsUntil([&] { return sidebar.currentProjectName() == QStringLiteral("Alpha"); }));
    EXPECT_TRUE(processEventsUntil([&] { return sidebar.list()->isEmpty(); }));
    // A project made meanwhile joins the menu without changing the current one.
    await(workspace->projectRepository().createProject(QStringLiteral("Beta")));
    EXPECT_TRUE(processEventsUntil([&] { return choiceNames().contains(QStringLiteral("Beta")); }));
    EXPECT_EQ(sidebar.currentProjectName(), QStringLiteral("Alpha"));

    state->navigation()->selectProject(QString());
    ASSERT_TRUE(processEventsUntil([&] { return sidebar.currentProjectName() == QStringLiteral("All projects"); }));
    EXPECT_TRUE(processEventsUntil([&] { return sidebar.list()->entries()->indexOfConversation(inDefault) >= 0; }));
}

// The sidebar's state over a real library: the project menu follows the projects
// and the filter, the list follows the filter, the screen's handle keeps
// requests for the next sidebar, and stored preferences seed a new one.
#include "presentation/screens/sidebar/sidebar_controller.h"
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

TEST_F(WorkspaceScreenTest, TheSidebarHandleKeepsAViewStateThenTheLatestRevealForTheNextSidebar)
{
    startScreen();
    SidebarController& handle = *state->sidebarController();
    WorkspaceSidebarState& sidebar = *state->sidebar();
    ASSERT_FALSE(handle.attached());
    EXPECT_EQ(handle.captureViewState(), WorkspaceSidebarViewState{});

    WorkspaceSidebarViewState stored;
    stored.showConversationPriorityBadges = false;
    stored.normalQuickActions.selectedStatuses = {QStringLiteral("DONE")};
    stored.normalQuickActions.isPriorityGroupingEnabled = true;
    handle.restoreViewState(stored);
    handle.revealCreatedConversation(QStringLiteral("first"));
    handle.revealTagSearchConversation(QStringLiteral("second"));
    // Nothing reaches a sidebar that has no view.
    EXPECT_TRUE(sidebar.showPriorityNumbers());
    ASSERT_TRUE(handle.pendingReveal().has_value());
    EXPECT_EQ(handle.pendingReveal()->conversationId, QStringLiteral("second"));

    // Attaching applies the view state first, then the one reveal (a view
    // state applied after it would have cancelled the list's reveal).
    const SidebarConversationListState& list = *sidebar.list();
    sidebar.attachView();
    ASSERT_TRUE(list.pendingReveal().has_value());
    EXPECT_EQ(*list.pendingReveal(), SidebarRevealRequest::tagSearch(QStringLiteral("second")));
    EXPECT_FALSE(sidebar.showPriorityNumbers());
    EXPECT_FALSE(handle.pendingReveal().has_value());
    EXPECT_FALSE(handle.pendingViewState().has_value());
    EXPECT_EQ(sidebar.selectedStatuses(), QStringList{QStringLiteral("DONE")});
    // The search applies the restored mode's filter.
    EXPECT_EQ(workspace->workspaceSearchService().conversationStatusFilter().selectedStatuses(),
              QStringList{QStringLiteral("DONE")});

    // Attached, reveals go straight through; detaching keeps what the view showed.
    handle.revealNavigatedConversation(QStringLiteral("third"));
    ASSERT_TRUE(list.pendingReveal().has_value());
    EXPECT_EQ(*list.pendingReveal(), SidebarRevealRequest::navigation(QStringLiteral("third")));
    sidebar.setPriorityGroupingEnabled(false);
    sidebar.detachView();
    EXPECT_FALSE(handle.attached());
    EXPECT_FALSE(handle.captureViewState().normalQuickActions.isPriorityGroupingEnabled);
    EXPECT_FALSE(handle.captureViewState().showConversationPriorityBadges);
}

TEST_F(WorkspaceScreenTest, StoredPreferencesSeedTheListModeOfANewSidebar)
{
    state.reset();
    app->preferences().setBool(QStringLiteral("workspace.statusGrouping"), false);
    app->preferences().setBool(QStringLiteral("workspace.priorityGrouping"), true);
    app->preferences().setBool(QStringLiteral("workspace.priorityBadgeVisibility"), false);
    state = makeState();
    WorkspaceSidebarState& sidebar = *state->sidebar();
    EXPECT_FALSE(sidebar.statusGroupingEnabled());
    EXPECT_TRUE(sidebar.priorityGroupingEnabled());
    EXPECT_FALSE(sidebar.showPriorityNumbers());
    EXPECT_EQ(sidebar.statusGroupingTooltip(), QStringLiteral("Group tasks by status (Off)"));
}

// The pane's state over a real library: the open task's title and prompts
// follow the selection, and the prompt list applies its rows by key.
#include "support/workspace_screen_fixture.h"

#include <QtTest/QAbstractItemModelTester>

using namespace corvane;
using namespace corvane::testing;

TEST_F(WorkspaceScreenTest, ThePaneFollowsTheOpenTaskAndItsPrompts)
{
    startScreen();
    WorkspacePaneState& pane = *state->pane();
    QAbstractItemModelTester tester(pane.prompts(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ConversationEditorService& editor = workspace->conversationEditorService();
    EXPECT_TRUE(pane.selectedConversationTitle().isEmpty());

    const QString first = createSelectedTask();
    await(workspace->conversationRepository().renameConversation(first, QStringLiteral("  Parser work  ")));
    EXPECT_TRUE(processEventsUntil([&] { return pane.selectedConversationTitle() == QStringLiteral("Parser work"); }))
        << qPrintable(pane.selectedConversationTitle());
    editor.composerController()->setText(QStringLiteral("Split the tokenizer"));
    advance(ConversationEditorService::autosaveDelayMs);
    ASSERT_TRUE(processEventsUntil([&] { return pane.prompts()->rowCount() == 1; }));
    EXPECT_EQ(pane.prompts()->index(0).data(WorkspacePromptListModel::TextRole).toString(),
              QStringLiteral("Split the tokenizer"));

    // Another task: its own (empty) list and title; back again, the first's.
    const QString second = createSelectedTask();
    EXPECT_TRUE(processEventsUntil([&] { return pane.prompts()->rowCount() == 0; }));
    EXPECT_NE(pane.selectedConversationTitle(), QStringLiteral("Parser work"));
    state->navigation()->selectTask(first);
    EXPECT_TRUE(processEventsUntil([&] {
        return pane.prompts()->rowCount() == 1 && pane.selectedConversationTitle() == QStringLiteral("Parser work");
    }));
    EXPECT_NE(first, second);

    // The offset the view reported is what the stored view keeps.
    pane.reportListOffset(120);
    EXPECT_EQ(pane.captureViewState(first, std::nullopt).dialogListOffset, 120);
}

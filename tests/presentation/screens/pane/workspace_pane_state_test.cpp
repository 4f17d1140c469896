// The pane's state over a real library, with the timeline's view played by
// the test (it reports its size and follows the jumps the state asks for):
// header, entries, scope reports, editor changes, reveal, restore and the
// controller's kept requests.
#include "support/workspace_screen_fixture.h"

#include "application/services/conversation_editor_service.h"
#include "presentation/screens/pane/workspace_pane_controller.h"

#include <QtTest/QAbstractItemModelTester>

using namespace corvane;
using namespace corvane::testing;

namespace {

class PaneStateTest : public WorkspaceScreenTest {
protected:
    WorkspacePaneState& pane() { return *state->pane(); }
    ConversationEditorService& editor() { return workspace->conversationEditorService(); }

    // What the timeline view does: it attaches, reports its size and offset
    // and follows every jump.
    void showTimeline(double width = 700, double height = 600)
    {
        QObject::connect(&pane(), &WorkspacePaneState::timelineJumpRequested, &pane(),
                         [this](double offset) { pane().reportTimelineOffset(offset); });
        pane().attachView();
        pane().setTimelineViewport(width, height);
    }
    // Frames pass: the after-frame work runs, the watches deliver.
    void frames(int count = 3)
    {
        for (int i = 0; i < count; ++i) {
            advance(0);
        }
    }
    void addPrompts(const QString& task, int count, const QString& text)
    {
        for (int i = 0; i < count; ++i) {
            DialogsCompanion row = DialogsCompanion::insert(QStringLiteral("%1-d%2").arg(task.left(8)).arg(i), task,
                                                            1000 + i, 1000 + i);
            row.draftText = text;
            row.sortOrder = qint64{i};
            await(workspace->dialogRepository().upsert(row));
        }
    }
    QString taskWithPrompts(int count, const QString& text = QString(600, u'w'))
    {
        const QString task = createSelectedTask();
        addPrompts(task, count, text);
        EXPECT_TRUE(processEventsUntil([&] { return int(pane().timeline()->entries().size()) == count; }));
        return task;
    }
};

}  // namespace

TEST_F(PaneStateTest, HeaderTitleEntriesAndScopesFollowTheOpenTask)
{
    startScreen();
    QAbstractItemModelTester tester(pane().timeline(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    WorkspaceQuickSearchService& quick = state->quickSearch()->service();
    showTimeline();
    frames();
    EXPECT_FALSE(pane().hasConversation());
    // The header's matches show what the pane reported.
    quick.open();
    quick.queryController()->setText(QStringLiteral("untitled"));

    // A blank title reads "Untitled task", in the header and for both searches.
    const QString task = createSelectedTask();
    await(workspace->conversationRepository().renameConversation(task, QStringLiteral("  ")));
    ASSERT_TRUE(processEventsUntil([&] { return pane().hasConversation(); }));
    EXPECT_EQ(pane().displayTitle(), QStringLiteral("Untitled task"));
    EXPECT_FALSE(pane().hasEntries());
    const QString titleEntry = WorkspaceQuickSearchService::conversationTitleEntryId(task);
    EXPECT_TRUE(quick.entryMatches(titleEntry).isEmpty()) << "reported after the frame";
    frames();
    ASSERT_EQ(quick.entryMatches(titleEntry).size(), 1);
    EXPECT_EQ(pane().titleHighlights().size(), 1);
    quick.close();

    // Notes without prompts: the notes card and the hint; with prompts the
    // notes go last by default and first when asked.
    await(workspace->conversationRepository().setTaskNotes(task, QStringLiteral("  Read the RFC  ")));
    ASSERT_TRUE(processEventsUntil([&] { return pane().timeline()->rowCount() == 2; }));
    EXPECT_EQ(pane().timeline()->entries()[0].text, QStringLiteral("Read the RFC"));
    EXPECT_EQ(pane().timeline()->entries()[1].text,
              QStringLiteral("Start typing below. Drafts persist automatically."));
    addPrompts(task, 2, QStringLiteral("Split the tokenizer"));
    ASSERT_TRUE(processEventsUntil([&] { return pane().timeline()->rowCount() == 3; }));
    auto keys = [&] {
        QStringList k;
        for (const auto& e : pane().timeline()->entries()) {
            k.append(e.kind == DialogTimelineEntry::Kind::dialog ? QStringLiteral("dialog") : e.key);
        }
        return k;
    };
    EXPECT_EQ(keys(), (QStringList{"dialog", "dialog", "notes"}));
    state->preferences()->setTaskNotesPlacementName(QStringLiteral("first"));
    EXPECT_EQ(keys(), (QStringList{"notes", "dialog", "dialog"}));
    // Every entry is measured and laid end to end.
    const auto& rows = pane().timeline()->entries();
    EXPECT_GT(rows[1].extent, 0);
    EXPECT_DOUBLE_EQ(rows[2].top, rows[1].top + rows[1].extent + 8);

    // Clearing the selection hands both services the empty scope, once.
    await(editor().resetSelectedConversationView());
    EXPECT_FALSE(pane().hasConversation());
    frames();
    quick.open();
    EXPECT_TRUE(quick.entryMatches(titleEntry).isEmpty());
    quick.close();
    frames();
    pane().setNarrowLayout(true);
    pane().setNarrowLayout(false);
    EXPECT_EQ(pane().frames().pendingCount(), 0) << "an equal scope is not handed over again";
}

TEST_F(PaneStateTest, AnotherTaskResetsExpansionsAndComposerSizeUnlessTheSizeIsRemembered)
{
    startScreen();
    showTimeline();
    const QString first = createSelectedTask();
    const QString second = createSelectedTask();
    for (const bool remember : {false, true}) {
        SCOPED_TRACE(remember);
        state->preferences()->setRememberComposerSize(remember);
        state->navigation()->selectTask(first);
        ASSERT_TRUE(processEventsUntil([&] { return pane().lastSelectedConversationId() == first; }));
        frames();
        pane().setComposerSize(true, false, 300);
        pane().toggleDialogPromptExpanded(QStringLiteral("p1"));
        pane().expandAttachments(QStringLiteral("p1"));
        int focusRequests = 0;
        auto focus = QObject::connect(&pane(), &WorkspacePaneState::composerFocusRequested, &pane(),
                                      [&] { ++focusRequests; });
        state->navigation()->selectTask(second);
        ASSERT_TRUE(processEventsUntil([&] { return pane().lastSelectedConversationId() == second; }));
        frames();
        EXPECT_TRUE(pane().promptExpansionOverrides().isEmpty());
        EXPECT_TRUE(pane().expandedAttachmentDialogIds().isEmpty());
        EXPECT_EQ(pane().isComposerExpanded(), remember);
        EXPECT_EQ(pane().composerBodyHeightOverride(), remember ? std::optional<double>(300) : std::nullopt);
        EXPECT_GE(focusRequests, 1);
        QObject::disconnect(focus);
    }

    // A new default of "show full prompt" drops the individual toggles.
    pane().toggleDialogPromptExpanded(QStringLiteral("p2"));
    state->preferences()->setShowFullPromptByDefault(true);
    EXPECT_TRUE(pane().promptExpansionOverrides().isEmpty());
}

TEST_F(PaneStateTest, ASavedOffsetWaitsUntilTheTimelineIsLongEnoughAndBelongsToItsTask)
{
    startScreen();
    showTimeline(700, 600);
    const QString longTask = taskWithPrompts(4);
    frames();
    const double shortMax = pane().timelineMaxOffset();
    ASSERT_GT(shortMax, 100);
    ASSERT_LT(shortMax, 5000);

    // 5000 saved, less reachable: the timeline goes as far as it can and the
    // offset stays pending until more prompts make it reachable.
    WorkspacePaneViewState saved;
    saved.selectedConversationId = longTask;
    saved.dialogListOffset = 5000;
    state->paneController()->restoreViewState(saved);
    frames();
    EXPECT_NEAR(pane().timelineOffset(), shortMax, 0.5);
    EXPECT_EQ(pane().pendingTimelineOffset(), 5000);
    addPrompts(longTask, 30, QString(600, u'w'));
    ASSERT_TRUE(processEventsUntil([&] { return pane().timeline()->rowCount() == 30; }));
    frames();
    ASSERT_GT(pane().timelineMaxOffset(), 5000);
    EXPECT_NEAR(pane().timelineOffset(), 5000, 0.5);
    EXPECT_FALSE(pane().pendingTimelineOffset().has_value());
    EXPECT_NEAR(pane().captureViewState(longTask, std::nullopt).dialogListOffset, 5000, 0.5);

    // A drag by the person ends a waiting restore.
    saved.dialogListOffset = 90000;
    state->paneController()->restoreViewState(saved);
    frames();
    EXPECT_TRUE(pane().pendingTimelineOffset().has_value());
    pane().userScrolledTimeline();
    EXPECT_FALSE(pane().pendingTimelineOffset().has_value());

    // An offset the task could not reach does not jump the next task opened.
    state->paneController()->restoreViewState(saved);
    frames();
    ASSERT_TRUE(pane().pendingTimelineOffset().has_value());
    const QString other = taskWithPrompts(40);
    frames();
    EXPECT_FALSE(pane().pendingTimelineOffset().has_value());
    EXPECT_LT(pane().timelineOffset(), 90000);
    EXPECT_NE(other, longTask);

    // Offset 0 leaves nothing pending; 350 stays pending without a view.
    pane().detachView();
    saved.selectedConversationId = other;
    saved.dialogListOffset = 0;
    pane().restoreViewState(saved);
    EXPECT_FALSE(pane().pendingTimelineOffset().has_value());
    saved.dialogListOffset = 350;
    pane().restoreViewState(saved);
    frames();
    EXPECT_EQ(pane().pendingTimelineOffset(), 350);
}

TEST_F(PaneStateTest, ANewPromptIsRevealedAtTheEndOfTheTimeline)
{
    startScreen();
    showTimeline(700, 500);
    taskWithPrompts(12);
    frames();
    ASSERT_GT(pane().timelineMaxOffset(), 500);
    EXPECT_EQ(pane().timelineOffset(), 0);

    await(pane().startNewPromptTask());
    ASSERT_TRUE(pane().pendingRevealDialogId().has_value());
    const QString draft = *pane().pendingRevealDialogId();
    // The draft reaches the list once it is saved; then the timeline ends on it.
    editor().composerController()->setText(QStringLiteral("The next step"));
    advance(ConversationEditorService::autosaveDelayMs);
    ASSERT_TRUE(processEventsUntil([&] { return pane().timeline()->indexOfKey(draft) == 12; }));
    frames();
    EXPECT_NEAR(pane().timelineOffset(), pane().timelineMaxOffset(), 0.5);
    EXPECT_FALSE(pane().pendingRevealDialogId().has_value());
}

TEST_F(PaneStateTest, TheQuickSearchOverlayRevealsAMatchThroughTheLazyTimeline)
{
    startScreen();
    showTimeline(700, 500);
    const QString task = taskWithPrompts(40);
    frames();
    pane().reportTimelineOffset(777);
    const int lazyRows = pane().timelineWindow()->rowCount();
    EXPECT_LT(lazyRows, 12);

    // Opening the overlay keeps the reading position and builds no more cards.
    WorkspaceQuickSearchService& quick = state->quickSearch()->service();
    quick.open();
    frames();
    EXPECT_NEAR(pane().timelineOffset(), 777, 0.5);
    EXPECT_EQ(pane().timelineWindow()->rowCount(), lazyRows);

    // A match far down: the card's top goes 8 % down the viewport, computed
    // from the totals, and only the rows around it are in the window.
    QStringList revealed;
    QObject::connect(&pane(), &WorkspacePaneState::quickSearchMatchRevealRequested, &pane(),
                     [&](const QString& id, int start, int end) {
                         revealed << QStringLiteral("%1 %2-%3").arg(id).arg(start).arg(end);
                     });
    const QString far = task.left(8) + QStringLiteral("-d33");
    WorkspaceQuickSearchMatch match;
    match.target = WorkspaceQuickSearchTarget::dialogText;
    match.conversationId = task;
    match.dialogId = far;
    match.range = {5, 9};
    pane().revealQuickSearchMatch(match);
    const DialogTimelineEntry& card = pane().timeline()->entries()[size_t(pane().timeline()->indexOfKey(far))];
    EXPECT_NEAR(pane().timelineOffset(), card.top + 12 - 0.08 * (500 - card.extent), 0.5);
    const auto& window = pane().timelineWindow()->rows();
    EXPECT_TRUE(std::any_of(window.begin(), window.end(), [&](const auto& row) { return row.key == far; }));
    EXPECT_LT(int(window.size()), 12);
    EXPECT_TRUE(revealed.isEmpty()) << "the match inside the card waits for the card's frame";
    frames();
    EXPECT_EQ(revealed, QStringList{far + QStringLiteral(" 5-9")});

    // Closing keeps where the reveal left the timeline.
    const double offset = pane().timelineOffset();
    quick.close();
    frames();
    EXPECT_NEAR(pane().timelineOffset(), offset, 0.5);
    EXPECT_FALSE(pane().pendingTimelineOffset().has_value());
}

TEST_F(PaneStateTest, TheControllerKeepsARestoreAndAFocusRequestUntilAPaneAttaches)
{
    startScreen();
    WorkspacePaneController& controller = *state->paneController();
    const QString task = createSelectedTask();
    frames();
    EXPECT_FALSE(controller.attached());
    EXPECT_EQ(controller.captureViewState(task, std::nullopt), std::nullopt) << "nothing captured yet";

    WorkspacePaneViewState saved;
    saved.selectedConversationId = task;
    saved.isInputMinimized = true;
    saved.expandedPromptDialogIds = {QStringLiteral("d1")};
    saved.dialogListOffset = 350;
    controller.restoreViewState(saved);
    controller.revealAndFocusComposer();
    EXPECT_TRUE(pane().promptExpansionOverrides().isEmpty()) << "not applied without a pane";
    EXPECT_EQ(controller.captureViewState(task, std::nullopt), saved) << "the cached state answers";
    // The other commands complete at once without a pane.
    await(controller.startNewPrompt());
    await(controller.copyPrimary());
    await(controller.toggleComposerExpanded());

    int focusRequests = 0;
    QObject::connect(&pane(), &WorkspacePaneState::composerFocusRequested, &pane(), [&] { ++focusRequests; });
    pane().attachView();
    EXPECT_TRUE(controller.attached());
    EXPECT_FALSE(controller.pendingViewState().has_value());
    EXPECT_FALSE(controller.hasPendingRevealAndFocus());
    EXPECT_EQ(pane().promptExpansionOverrides(), QStringList{QStringLiteral("d1")});
    // Revealing the composer leaves the minimised size for the normal one.
    EXPECT_FALSE(pane().isInputMinimized());
    EXPECT_EQ(pane().pendingTimelineOffset(), 350);
    frames();
    EXPECT_EQ(focusRequests, 1);

    // Going away caches what the pane held, for captures meanwhile.
    pane().toggleDialogPromptExpanded(QStringLiteral("d2"));
    pane().detachView();
    const auto cached = controller.captureViewState(task, std::nullopt);
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->expandedPromptDialogIds, (QStringList{QStringLiteral("d1"), QStringLiteral("d2")}));
    EXPECT_FALSE(controller.hasComposerFocus());
}

// Over the real library: one prompt's edit changes its own row (and the tops
// after it), a drop hovering over the open card changes that card alone, and
// a search match reaches only the prompt it is in.
TEST_F(PaneStateTest, TheTimelineChangesOnlyTheEntriesWhoseInputsChanged)
{
    startScreen();
    showTimeline();
    const QString task = taskWithPrompts(6, QStringLiteral("Split the tokenizer"));
    DialogTimelineModel& timeline = *pane().timeline();
    QAbstractItemModelTester tester(&timeline, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString open = task.left(8) + QStringLiteral("-d2");
    await(editor().openDialogForEditing(open));
    ASSERT_TRUE(processEventsUntil([&] { return timeline.entries()[2].selected; }));
    frames();

    std::vector<std::pair<QPair<int, int>, QList<int>>> heard;
    int resets = 0;
    QObject::connect(&timeline, &QAbstractItemModel::dataChanged, &pane(),
                     [&](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                         heard.push_back({{a.row(), b.row()}, roles});
                     });
    QObject::connect(&timeline, &QAbstractItemModel::modelReset, &pane(), [&] { ++resets; });
    const int measured = timeline.measuredCount();
    using R = DialogTimelineModel::Role;

    // A drop hovers over the open card, then over the composer.
    pane().setHoveredDropSurface(QStringLiteral("selectedDialog"));
    EXPECT_TRUE(timeline.entries()[2].dropTarget);
    pane().setHoveredDropSurface(QStringLiteral("composer"));
    EXPECT_FALSE(timeline.entries()[2].dropTarget);
    using Heard = decltype(heard);
    EXPECT_EQ(heard, (Heard{{{2, 2}, {R::DropTargetRole}}, {{2, 2}, {R::DropTargetRole}}}));
    pane().setHoveredDropSurface(QString());

    // Another prompt grows to several lines: its row, then the tops after it.
    heard.clear();
    DialogsCompanion edit;
    edit.draftText = QString(900, u'w');
    await(workspace->dialogRepository().updateById(task.left(8) + QStringLiteral("-d4"), edit));
    ASSERT_TRUE(processEventsUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (Heard{{{4, 4}, {R::ItemRole, R::ExtentRole}}, {{5, 5}, {R::TopRole}}}));
    EXPECT_EQ(timeline.measuredCount(), measured + 1);

    // A full-search highlight in one prompt's text.
    heard.clear();
    edit.draftText = QStringLiteral("Split the parser");
    await(workspace->dialogRepository().updateById(task.left(8) + QStringLiteral("-d1"), edit));
    ASSERT_TRUE(processEventsUntil([&] { return !heard.empty(); }));
    heard.clear();
    WorkspaceQuickSearchService& quick = state->quickSearch()->service();
    quick.open();
    frames();
    quick.queryController()->setText(QStringLiteral("parser"));
    ASSERT_TRUE(processEventsUntil([&] { return !timeline.entries()[1].highlights.isEmpty(); }));
    for (const auto& [rows, roles] : heard) {
        EXPECT_EQ(rows, qMakePair(1, 1));
        EXPECT_TRUE(roles.contains(R::HighlightsRole));
        EXPECT_FALSE(roles.contains(R::ItemRole));
    }
    for (const DialogTimelineEntry& e : timeline.entries()) {
        EXPECT_EQ(e.highlights.isEmpty(), e.key != task.left(8) + QStringLiteral("-d1")) << qPrintable(e.key);
    }
    EXPECT_EQ(resets, 0);
    quick.close();
}

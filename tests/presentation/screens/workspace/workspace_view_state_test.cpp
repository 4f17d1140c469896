// The stored workspace view: exact JSON form, field-by-field fallbacks on
// damaged content, and the scope key of "all projects".
#include "presentation/screens/workspace/workspace_view_state.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Parses stored view JSON, builds it from values, and checks that damaged parts fall back one by
// one without spoiling their neighbours. The tests feed small literals through the helper below
// into the fromJson functions, then cover how statuses become a filter and how projects map to
// keys. The last test goes the other way, from a filled bundle to text and back, and pins the key
// order and number types of the written form.
OrderedJson json(const char* text)
{
    return parseJson(QByteArray(text));
}

TEST(WorkspaceViewStateTest, MapKeepsOnlyObjectEntriesAndEmptyObjectsReadAsDefaults)
{
    const WorkspaceViewStateBundle bundle =
        WorkspaceViewStateBundle::fromJson(json(R"({"projectStatesByScopeKey": {"p1": 5, "p2": {}, "p3": []}})"));
    // The number under p1 and the array under p3 are dropped with their keys, while the empty
    // object under p2 stays as an entry with default values.
    ASSERT_EQ(bundle.projectStatesByScopeKey.size(), 1u);
    const WorkspaceProjectViewState& state = bundle.projectStatesByScopeKey.at(QStringLiteral("p2"));
    EXPECT_EQ(state, WorkspaceProjectViewState{});
    // The stored fallback of the normal mode groups by priority, not by status.
    EXPECT_TRUE(state.sidebar.normalQuickActions.isPriorityGroupingEnabled);
    EXPECT_FALSE(state.sidebar.normalQuickActions.isStatusGroupingEnabled);
    EXPECT_FALSE(state.sidebar.searchQuickActions.isPriorityGroupingEnabled);
    EXPECT_TRUE(state.sidebar.showConversationPriorityBadges);

    // A list where the map belongs gives no entries at all, and its elements are not given made-up
    // keys.
    EXPECT_TRUE(WorkspaceViewStateBundle::fromJson(json(R"({"projectStatesByScopeKey": [1]})"))
                    .projectStatesByScopeKey.empty());
}

TEST(WorkspaceViewStateTest, ScalarFieldsFallBackOnWrongTypes)
{
    struct Case {
        const char* document;
        std::optional<QString> selectedProjectId;
    };
    // An empty string counts as no project, the same as null or a number, so a stored "" cannot
    // turn into a project id.
    for (const Case& c : {Case{R"({"selectedProjectId": ""})", std::nullopt},
                          Case{R"({"selectedProjectId": 42})", std::nullopt},
                          Case{R"({"selectedProjectId": null})", std::nullopt},
                          Case{R"({"selectedProjectId": "p1"})", QStringLiteral("p1")}}) {
        EXPECT_EQ(WorkspaceViewStateBundle::fromJson(json(c.document)).selectedProjectId, c.selectedProjectId)
            << c.document;
    }

    // One object mixes good and damaged fields, to show that each falls back alone: the height
    // "tall" is ignored, but the offset 120 beside it is kept.
    const WorkspacePaneViewState pane = WorkspacePaneViewState::fromJson(json(
        R"({"dialogListOffset": 120, "composerBodyHeightOverride": "tall", "selectedConversationId": "",
            "selectedDialogId": "d1", "isComposerExpanded": "yes", "expandedPromptDialogIds": ["a", 1, null, "b"],
            "expandedAttachmentDialogIds": "a"})"));
    EXPECT_EQ(pane.dialogListOffset, 120.0);
    EXPECT_EQ(pane.composerBodyHeightOverride, std::nullopt);
    EXPECT_EQ(pane.selectedConversationId, std::nullopt);
    EXPECT_EQ(pane.selectedDialogId, QStringLiteral("d1"));
    EXPECT_FALSE(pane.isComposerExpanded);
    // Entries that are not strings are skipped and the rest keep their order, whereas a bare
    // string in place of the list, as in the next check, gives an empty list.
    EXPECT_EQ(pane.expandedPromptDialogIds, (QStringList{"a", "b"}));
    EXPECT_TRUE(pane.expandedAttachmentDialogIds.isEmpty());
    // A whole number is accepted for the height and becomes 240.0, so a value written without a
    // fraction is not lost.
    EXPECT_EQ(WorkspacePaneViewState::fromJson(json(R"({"composerBodyHeightOverride": 240})")).composerBodyHeightOverride,
              240.0);

    struct IndexCase {
        const char* document;
        qint64 index;
    };
    // The index is stricter than the offsets: only a JSON integer counts. 2.0 and "2" both fall
    // back to 0, while 2 is kept.
    for (const IndexCase& c : {IndexCase{R"({"activeMatchListIndex": 2.0})", 0},
                               IndexCase{R"({"activeMatchListIndex": 2})", 2},
                               IndexCase{R"({"activeMatchListIndex": "2"})", 0}}) {
        EXPECT_EQ(WorkspaceQuickSearchViewState::fromJson(json(c.document)).activeMatchListIndex, c.index)
            << c.document;
    }

    // The badge flag is 0, which is a number and not a boolean, so it falls back to its default,
    // true, and is not read as false.
    const WorkspaceSidebarViewState sidebar = WorkspaceSidebarViewState::fromJson(
        json(R"({"conversationListOffset": 7, "showConversationPriorityBadges": 0, "normalQuickActions": {}})"));
    EXPECT_EQ(sidebar.conversationListOffset, 7.0);
    EXPECT_TRUE(sidebar.showConversationPriorityBadges);
    // A present mode object, even empty, reads with both groupings off.
    EXPECT_FALSE(sidebar.normalQuickActions.isPriorityGroupingEnabled);
    EXPECT_TRUE(sidebar.normalQuickActions.selectedStatuses.isEmpty());
}

TEST(WorkspaceViewStateTest, SelectedStatusesGiveTheStatusFilter)
{
    // stored is the list as read, and filter is what it amounts to when applied; the two can
    // differ.
    struct Case {
        const char* mode;
        QStringList stored;
        QStringList filter;
    };
    const QStringList all = ConversationStatusFilter::all().selectedStatuses();
    // Reading only drops entries that are not strings, so order, repeats and unknown names survive
    // in the stored list. The filter then tidies them: DONE, OPEN, OPEN becomes OPEN, DONE. If no
    // known status is left, as with ARCHIVED alone, the filter selects all statuses, so the list
    // is not left filtered down to nothing.
    for (const Case& c : {Case{R"({"selectedStatuses": ["OPEN", 3, "DONE"]})", {"OPEN", "DONE"}, {"OPEN", "DONE"}},
                          Case{R"({"selectedStatuses": ["DONE", "OPEN", "OPEN"]})", {"DONE", "OPEN", "OPEN"},
                               {"OPEN", "DONE"}},
                          Case{R"({"selectedStatuses": []})", {}, all},
                          Case{R"({})", {}, all},
                          Case{R"({"selectedStatuses": "OPEN"})", {}, all},
                          Case{R"({"selectedStatuses": ["ARCHIVED"]})", {"ARCHIVED"}, all}}) {
        // The parsed value needs a name because fromJson takes a pointer to it.
        const OrderedJson object = json(c.mode);
        const auto mode = WorkspaceSidebarQuickActionModeViewState::fromJson(&object);
        EXPECT_EQ(mode.selectedStatuses, c.stored) << c.mode;
        EXPECT_EQ(mode.statusFilter().selectedStatuses(), c.filter) << c.mode;
    }
    // A bare JSON string, passed straight to the status parser without an object around it, also
    // selects all statuses.
    const OrderedJson notAList = json(R"("OPEN")");
    EXPECT_TRUE(workspace_view_state_json::parseStatusFilter(&notAList).areAllSelected());
}

TEST(WorkspaceViewStateTest, ScopeKeyOfAllProjectsAndEmptyId)
{
    WorkspaceProjectViewState state;
    state.showKanbanBoard = true;
    const WorkspaceViewStateBundle bundle = WorkspaceViewStateBundle{}.withProjectState(std::nullopt, state);
    EXPECT_EQ(bundle.projectStatesByScopeKey.begin()->first, QStringLiteral("__all__"));
    EXPECT_EQ(bundle.stateForProject(std::nullopt), state);
    // A null string id finds the same entry as nullopt, so callers may use either for all
    // projects.
    EXPECT_EQ(bundle.stateForProject(QString()), state);
    // A project without a stored view gives nullopt and not a default state, so a caller can tell
    // "never shown" from "shown with defaults".
    EXPECT_EQ(bundle.stateForProject(QStringLiteral("p1")), std::nullopt);
    // withProjectState leaves the source bundle alone.
    EXPECT_TRUE(WorkspaceViewStateBundle{}.projectStatesByScopeKey.empty());
}

TEST(WorkspaceViewStateTest, WritesEveryFieldInOrderAndReadsBackEqual)
{
    WorkspaceProjectViewState state;
    state.mobileShowsWorkspace = true;
    // The é makes the round trip cover text outside ASCII.
    state.search = {QStringLiteral("needle \u00e9"), true, true, false};
    state.quickSearch = {true, QStringLiteral("q"), false, true, true, 3};
    // A fractional offset would show any rounding on the way through the text.
    state.sidebar.conversationListOffset = 42.5;
    state.sidebar.normalQuickActions.selectedStatuses = {"OPEN"};
    state.sidebar.normalQuickActions.isStatusGroupingEnabled = true;
    state.sidebar.normalQuickActions.collapsedStatuses = {"DONE"};
    state.sidebar.normalQuickActions.collapsedDoneDayKeys = {"2026-12-14"};
    state.pane.selectedConversationId = QStringLiteral("c1");
    state.pane.composerBodyHeightOverride = 180;
    state.pane.dialogListOffset = 120;
    state.pane.expandedPromptDialogIds = {"d1", "d2"};

    WorkspaceViewStateBundle bundle;
    bundle.selectedProjectId = QStringLiteral("p1");
    bundle.previousSelectedProjectId = QStringLiteral("p2");
    // The calls are chained because each returns a new bundle. The result holds a filled state for
    // p1 and a default one under "__all__", so both go through the round trip.
    bundle = bundle.withProjectState(QStringLiteral("p1"), state).withProjectState(std::nullopt, {});

    const OrderedJson written = bundle.toJson();
    const QByteArray text = dumpJson(written);
    // Compares after going through text, not just through the JSON object, so number formatting
    // and character encoding are covered too.
    EXPECT_EQ(WorkspaceViewStateBundle::fromJson(parseJson(text)), bundle);

    const OrderedJson& pane = written["projectStatesByScopeKey"]["p1"]["pane"];
    // Collected in iteration order and compared as a list, so a moved, missing or extra key fails
    // the test.
    std::vector<std::string> keys;
    for (auto it = pane.begin(); it != pane.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"selectedConversationId", "selectedDialogId", "isComposerExpanded",
                                              "isInputMinimized", "composerBodyHeightOverride", "dialogListOffset",
                                              "expandedPromptDialogIds", "expandedAttachmentDialogIds"}));
    // Offsets are always floating-point numbers, the index an integer, a none is null.
    EXPECT_TRUE(pane["dialogListOffset"].is_number_float());
    EXPECT_TRUE(pane["selectedDialogId"].is_null());
    EXPECT_TRUE(written["projectStatesByScopeKey"]["p1"]["quickSearch"]["activeMatchListIndex"].is_number_integer());
    // Fixes the order of the top-level keys and the compact form without spaces.
    EXPECT_TRUE(text.startsWith(R"({"selectedProjectId":"p1","previousSelectedProjectId":"p2","projectStatesByScopeKey":{)"))
        << text.constData();
    // The default sidebar writes the list of all five statuses.
    EXPECT_EQ(written["projectStatesByScopeKey"]["__all__"]["sidebar"]["searchQuickActions"]["selectedStatuses"].size(), 5u);
}

}  // namespace
}  // namespace corvane

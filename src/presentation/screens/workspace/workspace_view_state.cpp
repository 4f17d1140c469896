/*
 * Turns the workspace's view state into JSON and back. Each struct has a toJson and fromJson pair
 * under the same key names, and the pairs nest: the bundle holds project states, and a project
 * state holds its search, quick search, sidebar and pane. Reading is lenient: a lookup gives a
 * null pointer for a missing key, and the small parsers turn that or a wrong type into a default,
 * so one damaged field does not discard its neighbours. A key renamed on one side must be renamed
 * on the other, or the stored value silently reads as its default.
 */
#include "presentation/screens/workspace/workspace_view_state.h"

#include <limits>

namespace corvane {

namespace workspace_view_state_json {

// Elements that are not strings are skipped, while order and duplicates stay: ["a", 3, "b"] gives
// a, b. A null pointer or a non-array gives an empty list, so a caller cannot tell a missing list
// from an empty one.
QStringList parseStringList(const OrderedJson* value)
{
    QStringList list;
    if (value == nullptr || !value->is_array()) {
        return list;
    }
    for (const OrderedJson& element : *value) {
        if (element.is_string()) {
            list << fromJsonString(element);
        }
    }
    return list;
}

// An empty string counts as no value, the same as null or a missing key. An optional that holds an
// empty string is written as "" by nullableString and therefore comes back as nullopt.
std::optional<QString> parseNullableString(const OrderedJson* value)
{
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    QString text = fromJsonString(*value);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// Whole numbers are accepted too, so a stored 12 reads as 12.0. A numeric string such as "12" is
// not converted and gives nullopt.
std::optional<double> parseNullableDouble(const OrderedJson* value)
{
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

// Folds "no value" into 0.0, for fields where the two need no distinction, such as the scroll
// offsets.
double parseDouble(const OrderedJson* value)
{
    return parseNullableDouble(value).value_or(0.0);
}

// Builds a filter from stored names, keeping those that the full filter lists. Stored data may
// hold names this build does not know, and they are dropped one by one.
ConversationStatusFilter statusFilterOf(const QStringList& names)
{
    const QStringList& known = ConversationStatusFilter::all().selectedStatuses();
    QStringList chosen;
    for (const QString& name : names) {
        if (known.contains(name)) {
            chosen << name;
        }
    }
    // Covers an empty list as well as one whose names were all unknown; both select everything
    // instead of nothing.
    if (chosen.isEmpty()) {
        return ConversationStatusFilter::all();
    }
    return ConversationStatusFilter::selected(chosen);
}

// The early return gives the same result as an empty array would, since statusFilterOf also
// answers with the full filter for an empty list.
ConversationStatusFilter parseStatusFilter(const OrderedJson* value)
{
    if (value == nullptr || !value->is_array()) {
        return ConversationStatusFilter::all();
    }
    return statusFilterOf(parseStringList(value));
}

}  // namespace workspace_view_state_json

namespace {

using namespace workspace_view_state_json;

// The pointer borrows from the given object, so it is valid only while that object lives
// unchanged. A key holding JSON null still gives a non-null pointer, which is why callers test the
// type as well as the pointer.
const OrderedJson* member(const OrderedJson& object, const char* key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Only a JSON true or false counts; 1 or "true" gives the fallback.
bool parseBool(const OrderedJson& object, const char* key, bool fallback)
{
    const OrderedJson* value = member(object, key);
    return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

QString parseString(const OrderedJson& object, const char* key)
{
    const OrderedJson* value = member(object, key);
    return value != nullptr && value->is_string() ? fromJsonString(*value) : QString();
}

// Only a whole JSON number counts: 2.0 is a fraction-typed value and reads 0.
qint64 parseInteger(const OrderedJson& object, const char* key)
{
    const OrderedJson* value = member(object, key);
    if (value == nullptr) {
        return 0;
    }
    // This test must come before the one for signed integers, which also accepts unsigned values;
    // a large number would otherwise skip the clamp.
    if (value->is_number_unsigned()) {
        const auto number = value->get<quint64>();
        // Values beyond the signed range stop at its top: 9223372036854775808 becomes
        // 9223372036854775807 instead of turning negative.
        return number > static_cast<quint64>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                : static_cast<qint64>(number);
    }
    // Takes negative numbers, and values that were stored from a signed type.
    if (value->is_number_integer()) {
        return value->get<qint64>();
    }
    return 0;
}

// An absent value is written as an explicit null, so the key is present in the output either way.
OrderedJson nullableString(const std::optional<QString>& text)
{
    return text ? OrderedJson(toJsonString(*text)) : OrderedJson(nullptr);
}

OrderedJson stringArray(const QStringList& list)
{
    // Starting from an array makes an empty list come out as [] and not as null.
    OrderedJson array = OrderedJson::array();
    for (const QString& text : list) {
        array.push_back(toJsonString(text));
    }
    return array;
}

// An object member, or an empty object standing for "use the defaults".
template <typename T>
T parseObject(const OrderedJson& object, const char* key)
{
    // When the member is missing, T::fromJson does not run, so the result comes from the type's
    // own initialisers. The fallbacks inside fromJson apply only once the object exists, and the
    // two sets of defaults should be kept in step.
    const OrderedJson* value = member(object, key);
    return value != nullptr && value->is_object() ? T::fromJson(*value) : T{};
}

}  // namespace

// --- search ----------------------------------------------------------------

OrderedJson WorkspaceSearchViewState::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["query"] = toJsonString(query);
    json["isRegexMode"] = isRegexMode;
    json["isCaseSensitive"] = isCaseSensitive;
    json["isWholeWord"] = isWholeWord;
    return json;
}

WorkspaceSearchViewState WorkspaceSearchViewState::fromJson(const OrderedJson& json)
{
    WorkspaceSearchViewState state;
    state.query = parseString(json, "query");
    state.isRegexMode = parseBool(json, "isRegexMode", false);
    state.isCaseSensitive = parseBool(json, "isCaseSensitive", false);
    state.isWholeWord = parseBool(json, "isWholeWord", false);
    return state;
}

OrderedJson WorkspaceQuickSearchViewState::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["isVisible"] = isVisible;
    json["query"] = toJsonString(query);
    json["isRegexMode"] = isRegexMode;
    json["isCaseSensitive"] = isCaseSensitive;
    json["isWholeWord"] = isWholeWord;
    json["activeMatchListIndex"] = activeMatchListIndex;
    return json;
}

WorkspaceQuickSearchViewState WorkspaceQuickSearchViewState::fromJson(const OrderedJson& json)
{
    WorkspaceQuickSearchViewState state;
    state.isVisible = parseBool(json, "isVisible", false);
    state.query = parseString(json, "query");
    state.isRegexMode = parseBool(json, "isRegexMode", false);
    state.isCaseSensitive = parseBool(json, "isCaseSensitive", false);
    state.isWholeWord = parseBool(json, "isWholeWord", false);
    // The index is taken as stored, negative values included, and is not compared with any match
    // list here.
    state.activeMatchListIndex = parseInteger(json, "activeMatchListIndex");
    return state;
}

// --- sidebar ---------------------------------------------------------------

ConversationStatusFilter WorkspaceSidebarQuickActionModeViewState::statusFilter() const
{
    // The names are filtered at the moment of use and not at load, so selectedStatuses keeps
    // unknown names and toJson writes them back unchanged.
    return statusFilterOf(selectedStatuses);
}

WorkspaceSidebarQuickActionModeViewState WorkspaceSidebarQuickActionModeViewState::normalFallback()
{
    WorkspaceSidebarQuickActionModeViewState state;
    state.isPriorityGroupingEnabled = true;
    return state;
}

OrderedJson WorkspaceSidebarQuickActionModeViewState::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["selectedStatuses"] = stringArray(selectedStatuses);
    json["isStatusGroupingEnabled"] = isStatusGroupingEnabled;
    json["isPriorityGroupingEnabled"] = isPriorityGroupingEnabled;
    json["collapsedStatuses"] = stringArray(collapsedStatuses);
    json["collapsedDoneDayKeys"] = stringArray(collapsedDoneDayKeys);
    return json;
}

WorkspaceSidebarQuickActionModeViewState WorkspaceSidebarQuickActionModeViewState::fromJson(
    const OrderedJson* json, const std::optional<WorkspaceSidebarQuickActionModeViewState>& fallback)
{
    // The fallback replaces the object as a whole and does not fill single gaps. With no
    // normalQuickActions at all, priority grouping is on; with an empty object {} it reads false,
    // because each missing flag below falls back to false.
    if (json == nullptr || !json->is_object()) {
        return fallback.value_or(WorkspaceSidebarQuickActionModeViewState{});
    }
    WorkspaceSidebarQuickActionModeViewState state;
    state.selectedStatuses = parseStringList(member(*json, "selectedStatuses"));
    state.isStatusGroupingEnabled = parseBool(*json, "isStatusGroupingEnabled", false);
    state.isPriorityGroupingEnabled = parseBool(*json, "isPriorityGroupingEnabled", false);
    state.collapsedStatuses = parseStringList(member(*json, "collapsedStatuses"));
    state.collapsedDoneDayKeys = parseStringList(member(*json, "collapsedDoneDayKeys"));
    return state;
}

OrderedJson WorkspaceSidebarViewState::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["conversationListOffset"] = conversationListOffset;
    json["showConversationPriorityBadges"] = showConversationPriorityBadges;
    json["normalQuickActions"] = normalQuickActions.toJson();
    json["searchQuickActions"] = searchQuickActions.toJson();
    return json;
}

WorkspaceSidebarViewState WorkspaceSidebarViewState::fromJson(const OrderedJson& json)
{
    WorkspaceSidebarViewState state;
    state.conversationListOffset = parseDouble(member(json, "conversationListOffset"));
    // Unlike the other flags, this one defaults to true, so stored state without the key shows the
    // badges.
    state.showConversationPriorityBadges = parseBool(json, "showConversationPriorityBadges", true);
    state.normalQuickActions = WorkspaceSidebarQuickActionModeViewState::fromJson(
        member(json, "normalQuickActions"), WorkspaceSidebarQuickActionModeViewState::normalFallback());
    // Passes no fallback of its own, so the priority grouping of the normal mode does not carry
    // over to the search mode.
    state.searchQuickActions = WorkspaceSidebarQuickActionModeViewState::fromJson(member(json, "searchQuickActions"));
    return state;
}

// --- pane ------------------------------------------------------------------

OrderedJson WorkspacePaneViewState::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["selectedConversationId"] = nullableString(selectedConversationId);
    json["selectedDialogId"] = nullableString(selectedDialogId);
    json["isComposerExpanded"] = isComposerExpanded;
    json["isInputMinimized"] = isInputMinimized;
    // Null means no override, which differs from a height of 0: a stored 0 reads back as an
    // override of 0.0, null as none.
    json["composerBodyHeightOverride"] =
        composerBodyHeightOverride ? OrderedJson(*composerBodyHeightOverride) : OrderedJson(nullptr);
    json["dialogListOffset"] = dialogListOffset;
    json["expandedPromptDialogIds"] = stringArray(expandedPromptDialogIds);
    json["expandedAttachmentDialogIds"] = stringArray(expandedAttachmentDialogIds);
    return json;
}

WorkspacePaneViewState WorkspacePaneViewState::fromJson(const OrderedJson& json)
{
    WorkspacePaneViewState state;
    // An empty id reads as no selection, so code after this point need not test for empty strings.
    state.selectedConversationId = parseNullableString(member(json, "selectedConversationId"));
    state.selectedDialogId = parseNullableString(member(json, "selectedDialogId"));
    state.isComposerExpanded = parseBool(json, "isComposerExpanded", false);
    state.isInputMinimized = parseBool(json, "isInputMinimized", false);
    state.composerBodyHeightOverride = parseNullableDouble(member(json, "composerBodyHeightOverride"));
    state.dialogListOffset = parseDouble(member(json, "dialogListOffset"));
    state.expandedPromptDialogIds = parseStringList(member(json, "expandedPromptDialogIds"));
    state.expandedAttachmentDialogIds = parseStringList(member(json, "expandedAttachmentDialogIds"));
    return state;
}

// --- project ---------------------------------------------------------------

OrderedJson WorkspaceProjectViewState::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["mobileShowsWorkspace"] = mobileShowsWorkspace;
    json["mobileShowsWorkspaceBeforeKanban"] = mobileShowsWorkspaceBeforeKanban;
    json["showKanbanBoard"] = showKanbanBoard;
    json["search"] = search.toJson();
    json["quickSearch"] = quickSearch.toJson();
    json["sidebar"] = sidebar.toJson();
    json["pane"] = pane.toJson();
    return json;
}

WorkspaceProjectViewState WorkspaceProjectViewState::fromJson(const OrderedJson& json)
{
    WorkspaceProjectViewState state;
    state.mobileShowsWorkspace = parseBool(json, "mobileShowsWorkspace", false);
    state.mobileShowsWorkspaceBeforeKanban = parseBool(json, "mobileShowsWorkspaceBeforeKanban", false);
    state.showKanbanBoard = parseBool(json, "showKanbanBoard", false);
    // The four nested parts are read independently; if one is missing or not an object, it alone
    // takes its defaults.
    state.search = parseObject<WorkspaceSearchViewState>(json, "search");
    state.quickSearch = parseObject<WorkspaceQuickSearchViewState>(json, "quickSearch");
    state.sidebar = parseObject<WorkspaceSidebarViewState>(json, "sidebar");
    state.pane = parseObject<WorkspacePaneViewState>(json, "pane");
    return state;
}

// --- bundle ----------------------------------------------------------------

QString WorkspaceViewStateBundle::scopeKeyFor(const std::optional<QString>& projectId)
{
    // No project and an empty id share one entry, the one for all projects. A real project id must
    // differ from that key, or the two would overwrite each other's state.
    if (!projectId || projectId->isEmpty()) {
        return QString::fromLatin1(allProjectsScopeKey);
    }
    return *projectId;
}

// Returns a copy, so changing it does not alter the bundle. Nullopt means nothing was recorded for
// the project, which is distinct from a recorded state full of defaults.
std::optional<WorkspaceProjectViewState> WorkspaceViewStateBundle::stateForProject(
    const std::optional<QString>& projectId) const
{
    const auto it = projectStatesByScopeKey.find(scopeKeyFor(projectId));
    if (it == projectStatesByScopeKey.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Leaves this bundle untouched and returns a changed copy, so the caller must keep the result. An
// existing entry under the same scope key is replaced, not merged, and the selected and previous
// project ids carry over as they were.
WorkspaceViewStateBundle WorkspaceViewStateBundle::withProjectState(const std::optional<QString>& projectId,
                                                                    const WorkspaceProjectViewState& state) const
{
    WorkspaceViewStateBundle next = *this;
    next.projectStatesByScopeKey.insert_or_assign(scopeKeyFor(projectId), state);
    return next;
}

OrderedJson WorkspaceViewStateBundle::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["selectedProjectId"] = nullableString(selectedProjectId);
    json["previousSelectedProjectId"] = nullableString(previousSelectedProjectId);
    OrderedJson states = OrderedJson::object();
    for (const auto& [key, state] : projectStatesByScopeKey) {
        states[toJsonString(key)] = state.toJson();
    }
    // The map is moved in once it is complete; states must not be used after this line.
    json["projectStatesByScopeKey"] = std::move(states);
    return json;
}

WorkspaceViewStateBundle WorkspaceViewStateBundle::fromJson(const OrderedJson& json)
{
    WorkspaceViewStateBundle bundle;
    // The ids are not checked against the entries read below, so a selected project may have no
    // stored state and stateForProject then gives nullopt.
    bundle.selectedProjectId = parseNullableString(member(json, "selectedProjectId"));
    bundle.previousSelectedProjectId = parseNullableString(member(json, "previousSelectedProjectId"));
    const OrderedJson* states = member(json, "projectStatesByScopeKey");
    if (states != nullptr && states->is_object()) {
        for (const auto& [key, value] : states->items()) {
            // A value that is not an object is skipped instead of read as defaults, so that
            // project counts as having no stored state while the other entries still load.
            if (value.is_object()) {
                bundle.projectStatesByScopeKey.insert_or_assign(fromJsonString(key),
                                                                WorkspaceProjectViewState::fromJson(value));
            }
        }
    }
    return bundle;
}

}  // namespace corvane

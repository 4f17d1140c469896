/*
 * Builds the shortcut tables for the main view, the composer and the kanban board from the
 * callbacks the screen supplies. Most rows go through primaryBinding, which turns a key with its
 * shift and alt flags into activators and attaches the text the guide shows. Callbacks are copied
 * into the bindings, so the callback struct need not outlive the call. The tables reuse keys with
 * different meanings, so only one of the main and kanban tables can be in force at a time.
 */
#include "presentation/shortcuts/workspace_shortcut_tables.h"

namespace corvane {

namespace {

// Section titles double as grouping keys, so rows that belong together must share the same
// constant. They are constructed during static initialisation, so a table must not be built from a
// static initialiser in another source file, where they might not exist yet.
const QString searchAndViews = QStringLiteral("Search & Views");
const QString listAndFilters = QStringLiteral("List & Filters");
const QString task = QStringLiteral("Task");
const QString prompt = QStringLiteral("Prompt");
const QString board = QStringLiteral("Board");
const QString filtersAndProjects = QStringLiteral("Filters & Projects");

// Lets a row name only what it needs: {Qt::Key_N} is the plain chord, {Qt::Key_N, shift} adds
// Shift, and Alt alone needs the middle value spelled out, as in {Qt::Key_Left, false, alt}.
struct Chord {
    int key;
    bool shift = false;
    bool alt = false;
};

// Takes the callbacks by value and moves them into the binding, so each row owns its copy.
// `enabled` may be an empty function.
WorkspaceShortcutBinding primaryBinding(const QString& id, Chord chord, const QString& section, const QString& label,
                                        std::function<bool()> enabled, std::function<void()> action,
                                        const QString& guideId = {})
{
    WorkspaceShortcutBinding binding;
    binding.id = id;
    binding.activators = controlOrMetaActivators(chord.key, chord.shift, chord.alt);
    binding.action = std::move(action);
    binding.isEnabled = std::move(enabled);
    // The guide merges rows by this id, not by the binding's own. Without a guideId the binding id
    // is used and the row stands alone; two bindings given the same one appear as a single item
    // with both chords.
    binding.guideMetadata = WorkspaceShortcutGuideMetadata{guideId.isEmpty() ? id : guideId, section, label};
    return binding;
}

}  // namespace

WorkspaceShortcutBindings buildMainViewShortcutBindings(const MainViewShortcutCallbacks& c)
{
    // This is an empty function, not one that returns true. Calling it would throw
    // std::bad_function_call, so code that reads isEnabled has to test it first.
    const auto always = std::function<bool()>();
    // The predicates follow the sections: each Task row uses taskOn, each Prompt row promptOn, and
    // the rows of the other two sections carry no condition. A new row should keep to this, since
    // the guide shows the enabled state per item.
    const auto taskOn = c.isTaskShortcutEnabled;
    const auto promptOn = c.isPromptShortcutEnabled;
    constexpr bool shift = true;
    constexpr bool alt = true;
    // Row order is visible to the user: the guide lists sections as first met, here Search &
    // Views, List & Filters, Task, Prompt. No two rows share the same key, shift and alt, and a
    // new row must keep that, or one press would fit two actions. With focus in the workspace, the
    // rows with alt are dispatched by the router's early hook, because they hold Control and Alt
    // together or Meta.
    return {
        primaryBinding("main.quickSearch", {Qt::Key_F}, searchAndViews, "Quick search", always, c.quickSearch),
        primaryBinding("main.navigatePreviousConversation", {Qt::Key_Left, false, alt}, listAndFilters,
                       "Previous task", always, c.previousConversation),
        primaryBinding("main.navigateNextConversation", {Qt::Key_Right, false, alt}, listAndFilters, "Next task",
                       always, c.nextConversation),
        primaryBinding("main.newTask", {Qt::Key_N}, listAndFilters, "New task", always, c.newTask),
        primaryBinding("main.projectMenu", {Qt::Key_P}, listAndFilters, "Project menu", always, c.projectMenu),
        primaryBinding("main.pinConversation", {Qt::Key_B, shift}, task, "Pin task", taskOn, c.pinConversation),
        primaryBinding("main.previousProject", {Qt::Key_P, shift}, listAndFilters, "Previous project", always,
                       c.previousProject),
        primaryBinding("main.focusSidebarSearch", {Qt::Key_L}, searchAndViews, "Sidebar search", always,
                       c.focusSidebarSearch),
        primaryBinding("main.openNavigationDrawer", {Qt::Key_U}, searchAndViews, "Menu", always,
                       c.openNavigationDrawer),
        primaryBinding("main.openTagSearch", {Qt::Key_T, shift}, searchAndViews, "Tag search", always,
                       c.openTagSearch),
        primaryBinding("main.selectConversationBelow", {Qt::Key_Down, shift, alt}, listAndFilters,
                       "Next task in list", always, c.selectConversationBelow),
        primaryBinding("main.selectConversationAbove", {Qt::Key_Up, shift, alt}, listAndFilters,
                       "Previous task in list", always, c.selectConversationAbove),
        primaryBinding("main.openStatusFilterMenu", {Qt::Key_1}, listAndFilters, "Status filter", always,
                       c.openStatusFilterMenu),
        primaryBinding("main.toggleStatusGrouping", {Qt::Key_2}, listAndFilters, "Status groups", always,
                       c.toggleStatusGrouping),
        primaryBinding("main.togglePriorityGrouping", {Qt::Key_3}, listAndFilters, "Priority groups", always,
                       c.togglePriorityGrouping),
        primaryBinding("main.togglePriorityNumbers", {Qt::Key_4}, listAndFilters, "Priority numbers", always,
                       c.togglePriorityNumbers),
        primaryBinding("main.openKanbanBoard", {Qt::Key_5}, searchAndViews, "Kanban board", always,
                       c.openKanbanBoard),
        primaryBinding("main.copyInitialSnippets", {Qt::Key_6}, listAndFilters, "Copy initial snippets", always,
                       c.copyInitialSnippets),
        primaryBinding("main.openThemeMenu", {Qt::Key_0, shift}, searchAndViews, "Theme menu", always,
                       c.openThemeMenu),
        primaryBinding("main.openBackgroundImageMenu", {Qt::Key_9, shift}, searchAndViews, "Background menu",
                       always, c.openBackgroundImageMenu),
        primaryBinding("main.toggleComposerExpanded", {Qt::Key_W}, task, "Expand composer", taskOn,
                       c.toggleComposerExpanded),
        primaryBinding("main.toggleComposerMinimized", {Qt::Key_W, shift}, task, "Minimize composer", taskOn,
                       c.toggleComposerMinimized),
        primaryBinding("main.startNewPrompt", {Qt::Key_N, shift}, task, "New prompt", taskOn, c.startNewPrompt),
        primaryBinding("main.openConversationContextMenu", {Qt::Key_O}, task, "Task menu", taskOn,
                       c.openConversationContextMenu),
        primaryBinding("main.renameConversation", {Qt::Key_R}, task, "Rename task", taskOn, c.renameConversation),
        primaryBinding("main.openMarkAllPromptsOrChangeStatusMenu", {Qt::Key_K}, task, "Mark prompts / status",
                       taskOn, c.openMarkAllPromptsOrChangeStatusMenu),
        primaryBinding("main.openChangeStatusMenu", {Qt::Key_K, shift}, task, "Change task status", taskOn,
                       c.openChangeStatusMenu),
        primaryBinding("main.openPriorityMenu", {Qt::Key_J}, task, "Priority", taskOn, c.openPriorityMenu),
        primaryBinding("main.openConversationTaskNotes", {Qt::Key_I}, task, "Task notes", taskOn, c.openTaskNotes),
        primaryBinding("main.copyPrimary", {Qt::Key_C, shift}, prompt, "Copy prompt", promptOn, c.copyPrimary),
        primaryBinding("main.openCopyTargetMenu", {Qt::Key_C, shift, alt}, prompt, "Copy target", promptOn,
                       c.openCopyTargetMenu),
        primaryBinding("main.openVersionHistory", {Qt::Key_V, shift}, prompt, "Version history", promptOn,
                       c.openVersionHistory),
        primaryBinding("main.openTagEditor", {Qt::Key_T}, prompt, "Tag editor", promptOn, c.openTagEditor),
        primaryBinding("main.openSnippetLibrary", {Qt::Key_Y}, prompt, "Snippet library", promptOn,
                       c.openSnippetLibrary),
        primaryBinding("main.saveVersion", {Qt::Key_S}, prompt, "Save version", promptOn, c.saveVersion),
        primaryBinding("main.attachFiles", {Qt::Key_G}, prompt, "Attach files", promptOn, c.attachFiles),
        primaryBinding("main.attachPhoto", {Qt::Key_G, shift}, prompt, "Attach photo", promptOn, c.attachPhoto),
        primaryBinding("main.openDialogReorderMenu", {Qt::Key_R, shift}, prompt, "Reorder prompts", promptOn,
                       c.openDialogReorderMenu),
    };
}

WorkspaceShortcutBindings buildComposerOverrideShortcutBindings(const MainViewShortcutCallbacks& c)
{
    // Repeats the main table's two K chords under the same ids, actions and condition, so they
    // work while the composer has focus and would otherwise take the key for editing. A change to
    // either K row in the main table has to be made here too.
    WorkspaceShortcutBindings bindings;
    // Both tuples must deduce to the same type for the braced list to compile; the string literals
    // decay to const char*, which is why the id is converted below. Control+Shift+K, for example,
    // takes the second tuple and opens the status menu.
    for (auto [id, shift, action] :
         {std::tuple{"main.openMarkAllPromptsOrChangeStatusMenu", false, c.openMarkAllPromptsOrChangeStatusMenu},
          std::tuple{"main.openChangeStatusMenu", true, c.openChangeStatusMenu}}) {
        WorkspaceShortcutBinding binding;
        binding.id = QString::fromLatin1(id);
        binding.activators = controlOrMetaActivators(Qt::Key_K, shift);
        binding.action = action;
        binding.isEnabled = c.isTaskShortcutEnabled;
        // No guide metadata is set: the guide is built from the active table, where the main
        // view's K rows already carry their labels.
        bindings.push_back(std::move(binding));
    }
    return bindings;
}

WorkspaceShortcutBindings buildKanbanViewShortcutBindings(const KanbanViewShortcutCallbacks& c)
{
    const auto always = std::function<bool()>();
    constexpr bool shift = true;

    WorkspaceShortcutBinding back;
    back.id = QStringLiteral("kanban.back");
    // A bare key without Control or Meta, which is why this row is not made by primaryBinding. It
    // is also the chord the guide has to display, as the matcher below is only code.
    back.activators = {SingleKeyActivator{Qt::Key_Backspace}};
    back.action = c.back;
    const auto isSearchFieldFocused = c.isSearchFieldFocused;
    // While the search field has focus, Backspace must delete text and not close the board, so the
    // binding is off. The focus is asked at each call, and a missing callback counts as not
    // focused, which leaves the binding on.
    back.isEnabled = [isSearchFieldFocused] { return !(isSearchFieldFocused && isSearchFieldFocused()); };
    // Backspace closes the board whatever modifiers are held.
    back.additionalMatcher = [](const QKeyEvent& event) {
        // The type test matters because the router can pass key releases to the table when focus
        // has drifted out of the workspace; without it one Backspace could match on press and
        // again on release.
        return event.type() == QEvent::KeyPress && event.key() == Qt::Key_Backspace;
    };
    // Reads back.id, so it has to stay ahead of the std::move below.
    back.guideMetadata = WorkspaceShortcutGuideMetadata{back.id, board, QStringLiteral("Back to main view")};

    // The board gives the digits its own meanings: 1 is the grouping mode here but the status
    // filter in the main view, where the board's status filter sits on 3. The L and 4 rows run the
    // same callback, and the second passes the first one's id as guide id, so the guide shows one
    // "Search board" item with both chords. Starting with `back` puts the Board section first.
    return {
        std::move(back),
        primaryBinding("kanban.focusSearchField", {Qt::Key_L}, board, "Search board", always, c.focusSearchField),
        primaryBinding("kanban.toggleGroupingMode", {Qt::Key_1}, board, "Grouping mode", always,
                       c.toggleGroupingMode),
        primaryBinding("kanban.toggleOrderMode", {Qt::Key_2}, board, "Order mode", always, c.toggleOrderMode),
        primaryBinding("kanban.openStatusFilterMenu", {Qt::Key_3}, filtersAndProjects, "Status filter", always,
                       c.openStatusFilterMenu),
        primaryBinding("kanban.focusSearchFieldSecondary", {Qt::Key_4}, board, "Search board", always,
                       c.focusSearchField, QStringLiteral("kanban.focusSearchField")),
        primaryBinding("kanban.openProjectMenu", {Qt::Key_5}, filtersAndProjects, "Project menu", always,
                       c.openProjectMenu),
        primaryBinding("kanban.previousProject", {Qt::Key_P, shift}, filtersAndProjects, "Previous project", always,
                       c.previousProject),
        primaryBinding("kanban.expandAllGroups", {Qt::Key_W}, board, "Expand groups", always, c.expandAllGroups),
        primaryBinding("kanban.collapseAllGroups", {Qt::Key_W, shift}, board, "Collapse groups", always,
                       c.collapseAllGroups),
    };
}

}  // namespace corvane

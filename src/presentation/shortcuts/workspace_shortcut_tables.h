// The three fixed shortcut tables of the workspace: the main view, the
// composer overrides and the kanban board. The screen builds each once from
// callbacks that reach its live controllers, so the enabling predicates are
// asked when a key is pressed, not when the table is built.
#pragma once

#include "presentation/shortcuts/workspace_shortcut_binding.h"

#include <functional>

namespace corvane {

struct MainViewShortcutCallbacks {
    using Action = std::function<void()>;
    using Predicate = std::function<bool()>;

    // Composer focused, or a conversation selected.
    Predicate isTaskShortcutEnabled;
    // Composer focused, or the editor context names a dialog.
    Predicate isPromptShortcutEnabled;

    Action quickSearch;
    Action previousConversation;
    Action nextConversation;
    Action newTask;
    Action projectMenu;
    Action previousProject;
    Action focusSidebarSearch;
    Action openNavigationDrawer;
    Action openTagSearch;
    Action selectConversationAbove;
    Action selectConversationBelow;
    Action openStatusFilterMenu;
    Action toggleStatusGrouping;
    Action togglePriorityGrouping;
    Action togglePriorityNumbers;
    Action openKanbanBoard;
    Action copyInitialSnippets;
    Action openThemeMenu;
    Action openBackgroundImageMenu;
    Action toggleComposerExpanded;
    Action toggleComposerMinimized;
    Action startNewPrompt;
    Action openConversationContextMenu;
    Action pinConversation;
    Action renameConversation;
    Action openMarkAllPromptsOrChangeStatusMenu;
    Action openChangeStatusMenu;
    Action openPriorityMenu;
    Action openTaskNotes;
    Action copyPrimary;
    Action openCopyTargetMenu;
    Action openVersionHistory;
    Action openTagEditor;
    Action openSnippetLibrary;
    Action saveVersion;
    Action attachFiles;
    Action attachPhoto;
    Action openDialogReorderMenu;
};

struct KanbanViewShortcutCallbacks {
    using Action = std::function<void()>;

    std::function<bool()> isSearchFieldFocused;

    Action back;
    Action focusSearchField;
    Action toggleGroupingMode;
    Action toggleOrderMode;
    Action openStatusFilterMenu;
    Action openProjectMenu;
    Action previousProject;
    Action expandAllGroups;
    Action collapseAllGroups;
};

// The 38 main bindings, in table order.
WorkspaceShortcutBindings buildMainViewShortcutBindings(const MainViewShortcutCallbacks& callbacks);
// Primary+K and Primary+Shift+K, which must win over the composer's own
// editing keys; never shown in the guide.
WorkspaceShortcutBindings buildComposerOverrideShortcutBindings(const MainViewShortcutCallbacks& callbacks);
// The 10 board bindings, in table order.
WorkspaceShortcutBindings buildKanbanViewShortcutBindings(const KanbanViewShortcutCallbacks& callbacks);

}  // namespace corvane

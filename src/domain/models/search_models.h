// The results of the workspace search and the quick-search scope of a task's
// prompts: plain values made by the search and dialog repositories.
#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

#include <optional>

namespace corvane {

// One hit of the prompt search; a task-level hit has no dialog id.
struct DialogSearchResult {
    std::optional<QString> dialogId;
    QString conversationId;
    QString title;  // the task's title, or "Untitled task"
    QString status;  // the task's stored status, "OPEN" when NULL
    QString projectName;
    QString preview;  // full-text hits mark matches with "<mark>" and "</mark>"

    // "dialog:<id>", or "conversation:<id>" for a task-level hit.
    QString stableKey() const;
    bool operator==(const DialogSearchResult& other) const = default;
};

struct SnippetSearchResult {
    QString snippetId;
    QString title;
    QString preview;

    // "snippet:<id>"
    QString stableKey() const;
    bool operator==(const SnippetSearchResult& other) const = default;
};

// One prompt as quick search sees it: its id and its source text.
struct DialogQuickSearchScopeItem {
    QString dialogId;
    QString sourceText;

    bool operator==(const DialogQuickSearchScopeItem& other) const = default;
};

inline size_t qHash(const DialogQuickSearchScopeItem& item, size_t seed = 0) noexcept
{
    return qHashMulti(seed, item.dialogId, item.sourceText);
}

}  // namespace corvane

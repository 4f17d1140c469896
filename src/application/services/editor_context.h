// What the composer is editing: the task, the prompt (dialog) and its mode,
// replaced as a whole on every change; and the reveal request that the first
// autosave after a selection sends to the task list.
#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <optional>

namespace corvane {

enum class EditorMode { newDraft, editExistingDialog };

struct EditorContext {
    QString conversationId;
    QString dialogId;
    EditorMode mode = EditorMode::newDraft;
    std::optional<qint64> originalVersionNumber;
    bool hasUnsavedChanges = false;
    QDateTime openedAt;
    bool isPersisted = false;

    EditorContext withUnsavedChanges(bool value) const
    {
        EditorContext copy = *this;
        copy.hasUnsavedChanges = value;
        return copy;
    }
    EditorContext withPersisted(bool value) const
    {
        EditorContext copy = *this;
        copy.isPersisted = value;
        return copy;
    }
    bool operator==(const EditorContext& other) const = default;
};

enum class ConversationRevealReason { autosaveActivityBump };

struct ConversationRevealSignal {
    qint64 sequence = 0;
    QString conversationId;
    ConversationRevealReason reason = ConversationRevealReason::autosaveActivityBump;
    qint64 activityTimestamp = 0;
    bool operator==(const ConversationRevealSignal& other) const = default;
};

// The cached columns of the edited prompt's row.
struct PersistedDialogState {
    QString dialogId;
    QString conversationId;
    QString status;
    qint64 currentVersionNumber = 0;
    std::optional<qint64> completedAt;
    std::optional<qint64> reopenedAt;
    bool operator==(const PersistedDialogState& other) const = default;
};

}  // namespace corvane

// The composer's own undo and redo history of one prompt: minimal text
// deltas grouped by time (a group closes after a 500 ms pause or once it is
// 500 ms old), at most 200 groups.
#pragma once

#include "application/services/composer_text_controller.h"

#include <optional>
#include <vector>

namespace corvane {

struct TextEditDelta {
    qsizetype start = 0;
    QString removedText;
    QString insertedText;
    TextSelection selectionBefore;
    TextSelection selectionAfter;
    TextRange composingBefore;
    TextRange composingAfter;

    // None when the values are equal.
    static std::optional<TextEditDelta> between(const ComposerValue& before, const ComposerValue& after);
};

// A delta as a history keeps it: only the text that undoing or redoing it
// puts back, with the length of the other side, which the current value
// holds. Every prompt edited while the workspace is open keeps its history,
// so a pasted prompt would otherwise live in memory twice more.
struct StoredTextEdit {
    qsizetype start = 0;
    // The removed text while the edit can be undone, the inserted text once
    // it was undone and can be redone.
    QString restoredText;
    qsizetype replacedLength = 0;
    TextSelection selectionBefore;
    TextSelection selectionAfter;
    TextRange composingBefore;
    TextRange composingAfter;
};

struct TextEditGroup {
    bool startsFromEmpty = false;
    std::vector<StoredTextEdit> deltas;
};

class DialogEditHistory {
public:
    static constexpr qint64 groupWindowMs = 500;
    static constexpr size_t maxGroups = 200;

    DialogEditHistory(bool isNewDraft, ComposerValue value) : isNewDraft_(isNewDraft), currentValue_(std::move(value)) {}

    const ComposerValue& currentValue() const { return currentValue_; }
    bool hasTextOrComposingChange(const ComposerValue& value) const;
    void recordEdit(const ComposerValue& value, bool forceBoundary, qint64 nowMs);
    void syncSelection(const ComposerValue& value);
    void syncFromAppliedHistory(const ComposerValue& value);
    void resetCoalescing();

    bool canUndo() const;
    std::optional<ComposerValue> undo();
    std::optional<ComposerValue> redo();
    size_t undoGroupCount() const { return undoGroups_.size(); }

private:
    // Replaces `replacedLength` characters at `start` by `insert`; `replaced`
    // receives the characters it took out.
    static ComposerValue apply(const ComposerValue& value, qsizetype start, qsizetype replacedLength,
                               const QString& insert, const TextSelection& selection, const TextRange& composing,
                               QString& replaced);

    bool isNewDraft_;
    ComposerValue currentValue_;
    std::vector<TextEditGroup> undoGroups_;
    std::vector<TextEditGroup> redoGroups_;
    std::optional<qint64> lastEditAt_;
    std::optional<qint64> groupStartedAt_;
};

}  // namespace corvane

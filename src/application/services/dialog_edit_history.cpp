/*
 * Stores undo and redo as small text differences against one current value instead of whole
 * snapshots. A recorded edit is cut down to the span that differs, joins the open group or starts
 * a new one, and discards whatever could still be redone. Undo and redo move a whole group from
 * one stack to the other and flip its deltas on the way, so one stored text serves both
 * directions. The offsets fit only the text held here, so edits have to be recorded in the order
 * they happen.
 */
#include "application/services/dialog_edit_history.h"

#include <algorithm>

namespace corvane {

// Strips the common start, then the common end, and keeps what lies between. From "cat" to "cart"
// the prefix is 2 and the suffix 1, so nothing is removed and "r" is inserted at 2. When only the
// selection or composing range differs, both texts come out empty.
std::optional<TextEditDelta> TextEditDelta::between(const ComposerValue& before, const ComposerValue& after)
{
    if (before == after) {
        return std::nullopt;
    }
    const QString& a = before.text;
    const QString& b = after.text;
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype prefix = 0;
    while (prefix < limit && a.at(prefix) == b.at(prefix)) {
        ++prefix;
    }
    qsizetype suffix = 0;
    // The suffix must not run into the prefix, or repeated characters would count twice. From
    // "aaa" to "aa" the prefix is 2, the suffix stays 0, and one "a" is removed at 2.
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a.at(a.size() - 1 - suffix) == b.at(b.size() - 1 - suffix)) {
        ++suffix;
    }
    return TextEditDelta{prefix,
                         a.mid(prefix, a.size() - suffix - prefix),
                         b.mid(prefix, b.size() - suffix - prefix),
                         before.selection,
                         after.selection,
                         before.composing,
                         after.composing};
}

// A moved caret or selection alone gives false.
bool DialogEditHistory::hasTextOrComposingChange(const ComposerValue& value) const
{
    return value.text != currentValue_.text || value.composing != currentValue_.composing;
}

void DialogEditHistory::recordEdit(const ComposerValue& value, bool forceBoundary, qint64 nowMs)
{
    if (value == currentValue_) {
        return;
    }
    std::optional<TextEditDelta> delta = TextEditDelta::between(currentValue_, value);
    if (!delta) {
        currentValue_ = value;
        return;
    }
    StoredTextEdit stored;
    stored.start = delta->start;
    stored.restoredText = std::move(delta->removedText);
    stored.replacedLength = delta->insertedText.size();
    stored.selectionBefore = delta->selectionBefore;
    stored.selectionAfter = delta->selectionAfter;
    stored.composingBefore = delta->composingBefore;
    stored.composingAfter = delta->composingAfter;
    // The pause counts from the last edit, the age from the group's first. Edits at 0, 300 and 450
    // ms share a group; one at 600 ms opens the next, although only 150 ms have passed since the
    // last.
    const bool newGroup = forceBoundary || !lastEditAt_ || nowMs - *lastEditAt_ >= groupWindowMs ||
                          !groupStartedAt_ || nowMs - *groupStartedAt_ >= groupWindowMs || undoGroups_.empty();
    if (newGroup) {
        // Looks at the value before the edit, so it has to run before currentValue_ is replaced
        // below.
        const bool fromEmpty = currentValue_.text.isEmpty() &&
                               (currentValue_.composing.isEmptyRange() ||
                                currentValue_.composing.start == currentValue_.composing.end);
        undoGroups_.push_back({fromEmpty, {std::move(stored)}});
        if (undoGroups_.size() > maxGroups) {
            undoGroups_.erase(undoGroups_.begin());
        }
        groupStartedAt_ = nowMs;
    } else {
        undoGroups_.back().deltas.push_back(std::move(stored));
    }
    currentValue_ = value;
    // The undone deltas were measured against the text before this edit, so their offsets no
    // longer hold.
    redoGroups_.clear();
    lastEditAt_ = nowMs;
}

// Takes over a new caret or composing range without a delta. The text should be the one already
// held, since a different one would leave the stored offsets pointing at the wrong characters.
void DialogEditHistory::syncSelection(const ComposerValue& value)
{
    currentValue_ = value;
    // So that a redo puts the caret back where the user left it.
    if (redoGroups_.empty() && !undoGroups_.empty()) {
        StoredTextEdit& last = undoGroups_.back().deltas.back();
        last.selectionAfter = value.selection;
        last.composingAfter = value.composing;
    }
}

void DialogEditHistory::syncFromAppliedHistory(const ComposerValue& value)
{
    currentValue_ = value;
    resetCoalescing();
}

void DialogEditHistory::resetCoalescing()
{
    lastEditAt_.reset();
    groupStartedAt_.reset();
}

bool DialogEditHistory::canUndo() const
{
    if (undoGroups_.empty()) {
        return false;
    }
    if (!isNewDraft_) {
        return true;
    }
    // The first burst typed into an empty new draft stays while it is alone.
    return !(undoGroups_.size() == 1 && undoGroups_.front().startsFromEmpty);
}

ComposerValue DialogEditHistory::apply(const ComposerValue& value, qsizetype start, qsizetype replacedLength,
                                       const QString& insert, const TextSelection& selection,
                                       const TextRange& composing, QString& replaced)
{
    // Both ends are clamped to the text, and b is never below a: start 5 with length 3 on six
    // characters replaces just one.
    ComposerValue next = value;
    const qsizetype a = std::clamp<qsizetype>(start, 0, next.text.size());
    const qsizetype b = std::clamp<qsizetype>(a + replacedLength, a, next.text.size());
    replaced = next.text.mid(a, b - a);
    next.text.replace(a, b - a, insert);
    // Selection and composing offsets refer to the text after the replacement, so they are clamped
    // to its new length.
    const qsizetype length = next.text.size();
    next.selection = selection;
    if (selection.isValid()) {
        next.selection.baseOffset = std::clamp<qsizetype>(selection.baseOffset, 0, length);
        next.selection.extentOffset = std::clamp<qsizetype>(selection.extentOffset, 0, length);
    }
    if (composing.start < 0 || composing.end < 0) {
        next.composing = TextRange::empty();
    } else {
        next.composing = {std::clamp<qsizetype>(composing.start, 0, length),
                          std::clamp<qsizetype>(composing.end, 0, length)};
    }
    return next;
}

std::optional<ComposerValue> DialogEditHistory::undo()
{
    if (!canUndo()) {
        return std::nullopt;
    }
    TextEditGroup group = std::move(undoGroups_.back());
    undoGroups_.pop_back();
    ComposerValue value = currentValue_;
    // Newest delta first, because each one's offsets fit the text its successor left. Each is then
    // flipped for redo: the "r" of "cat" to "cart" was stored as length 1 with no text, and
    // becomes length 0 with the text "r".
    for (auto it = group.deltas.rbegin(); it != group.deltas.rend(); ++it) {
        QString inserted;
        value = apply(value, it->start, it->replacedLength, it->restoredText, it->selectionBefore,
                      it->composingBefore, inserted);
        it->replacedLength = it->restoredText.size();
        it->restoredText = std::move(inserted);
    }
    redoGroups_.push_back(std::move(group));
    currentValue_ = value;
    // Without this, typing right after an undo could join the older group now on top of the stack.
    resetCoalescing();
    return value;
}

std::optional<ComposerValue> DialogEditHistory::redo()
{
    if (redoGroups_.empty()) {
        return std::nullopt;
    }
    TextEditGroup group = std::move(redoGroups_.back());
    redoGroups_.pop_back();
    ComposerValue value = currentValue_;
    // Oldest first, the reverse of undo, and each delta is flipped back so that it can be undone
    // again.
    for (StoredTextEdit& delta : group.deltas) {
        QString removed;
        value = apply(value, delta.start, delta.replacedLength, delta.restoredText, delta.selectionAfter,
                      delta.composingAfter, removed);
        delta.replacedLength = delta.restoredText.size();
        delta.restoredText = std::move(removed);
    }
    undoGroups_.push_back(std::move(group));
    currentValue_ = value;
    resetCoalescing();
    return value;
}

}  // namespace corvane

/*
 * Pure text edits: each command takes a whole value and returns a new value or selection, so no
 * state is shared and the calls need no order. Indent and outdent both ask for the starts of the
 * selected lines, rebuild the text in one forward pass over them, then move the two selection ends
 * by what was added or removed before them. Both rely on those starts being in ascending order.
 * The line-end move leaves the text alone and works out only a selection. A selection that reaches
 * outside the text makes the commands return their input, or no selection.
 */
#include "presentation/screens/composer/composer_text_editing.h"

#include <algorithm>

namespace corvane {

namespace {

bool validSelection(const TextSelection& selection, qsizetype length)
{
    return selection.baseOffset >= 0 && selection.extentOffset >= 0 && selection.baseOffset <= length &&
           selection.extentOffset <= length;
}

}  // namespace

qsizetype composerLineStart(const QString& text, qsizetype offset)
{
    const qsizetype at = std::clamp<qsizetype>(offset, 0, text.size());
    // At 0 the search below would start from -1, which Qt reads as the last character, so a feed
    // late in the text could be found.
    if (at == 0) {
        return 0;
    }
    // The search begins one before the offset, so a caret sitting on a feed still belongs to the
    // line which that feed ends. In "ab\ncd", offset 2 gives 0 and offset 3 gives 3.
    const qsizetype feed = text.lastIndexOf(QLatin1Char('\n'), at - 1);
    return feed < 0 ? 0 : feed + 1;
}

std::vector<qsizetype> composerSelectedLineStarts(const QString& text, const TextSelection& selection,
                                                  bool caretCounts)
{
    std::vector<qsizetype> starts;
    if (selection.isCollapsed() && !caretCounts) {
        return starts;
    }
    const qsizetype low = selection.start();
    const qsizetype high = selection.end();
    qsizetype lastAnchor = high;
    // Stepping back onto the feed keeps the next line out. In "a\nb\nc" a selection from 0 to 4
    // ends just after the second feed, so the anchor becomes 3 and the starts are 0 and 2, without
    // 4.
    if (!selection.isCollapsed() && high > 0 && high <= text.size() && text.at(high - 1) == QLatin1Char('\n')) {
        lastAnchor = high - 1;
    }
    const qsizetype lastStart = composerLineStart(text, lastAnchor);
    qsizetype start = composerLineStart(text, low);
    while (true) {
        starts.push_back(start);
        if (start >= lastStart) {
            break;
        }
        const qsizetype feed = text.indexOf(QLatin1Char('\n'), start);
        if (feed < 0) {
            break;
        }
        start = feed + 1;
    }
    return starts;
}

ComposerValue composerIndent(const ComposerValue& value)
{
    const QString& text = value.text;
    const TextSelection& selection = value.selection;
    if (!validSelection(selection, text.size())) {
        return value;
    }
    ComposerValue next;
    next.composing = TextRange::empty();
    if (selection.isCollapsed()) {
        const qsizetype at = selection.baseOffset;
        next.text = text;
        next.text.insert(at, QLatin1Char('\t'));
        next.selection = TextSelection{at + 1, at + 1, selection.isDirectional};
        return next;
    }
    const std::vector<qsizetype> starts = composerSelectedLineStarts(text, selection, false);
    // One pass: copy the text with a tab before every selected line start.
    next.text.reserve(text.size() + qsizetype(starts.size()));
    qsizetype from = 0;
    for (const qsizetype start : starts) {
        next.text.append(QStringView(text).mid(from, start - from));
        next.text.append(QLatin1Char('\t'));
        from = start;
    }
    next.text.append(QStringView(text).mid(from));
    auto shifted = [&starts](qsizetype offset) {
        // A line start equal to the offset counts as well, so an end placed at a selected line's
        // start lands after its new tab. For "a\nb" selected from 0 to 3 the starts are 0 and 2:
        // the ends become 1 and 5.
        const auto before = std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin();
        return offset + before;
    };
    next.selection = TextSelection{shifted(selection.baseOffset), shifted(selection.extentOffset),
                                   selection.isDirectional};
    return next;
}

ComposerValue composerOutdent(const ComposerValue& value)
{
    const QString& text = value.text;
    const TextSelection& selection = value.selection;
    if (!validSelection(selection, text.size())) {
        return value;
    }
    std::vector<ComposerOutdentPrefixRemoval> removals;
    for (const qsizetype start : composerSelectedLineStarts(text, selection, true)) {
        // An empty last line starts at the text's end, where there is no character to read.
        if (start >= text.size()) {
            continue;
        }
        if (text.at(start) == QLatin1Char('\t')) {
            removals.push_back({start, 1});
            continue;
        }
        qsizetype spaces = 0;
        // Counting stops at the first character that is not a space, so a tab after one space
        // stays and only the space goes.
        while (spaces < 4 && start + spaces < text.size() && text.at(start + spaces) == QLatin1Char(' ')) {
            ++spaces;
        }
        if (spaces > 0) {
            removals.push_back({start, spaces});
        }
    }
    if (removals.empty()) {
        return value;
    }
    ComposerValue next;
    next.composing = TextRange::empty();
    next.text.reserve(text.size());
    qsizetype from = 0;
    for (const ComposerOutdentPrefixRemoval& removal : removals) {
        next.text.append(QStringView(text).mid(from, removal.offset - from));
        from = removal.offset + removal.length;
    }
    next.text.append(QStringView(text).mid(from));
    auto mapped = [&removals](qsizetype offset) {
        qsizetype removedBefore = 0;
        for (const ComposerOutdentPrefixRemoval& removal : removals) {
            if (removal.offset >= offset) {
                break;
            }
            // An end inside a removed prefix falls back to where its line now starts. With "
            // a\n\tb" selected from 2 to 8, the removals are 4 at 0 and 1 at 6: 2 becomes 0, and 8
            // becomes 3.
            if (offset < removal.offset + removal.length) {
                return removal.offset - removedBefore;
            }
            removedBefore += removal.length;
        }
        return offset - removedBefore;
    };
    next.selection = TextSelection{mapped(selection.baseOffset), mapped(selection.extentOffset),
                                   selection.isDirectional};
    return next;
}

std::optional<TextSelection> composerTrailingBlankLineAwareLineEnd(const ComposerValue& value, bool collapse)
{
    const QString& text = value.text;
    const TextSelection& selection = value.selection;
    if (!validSelection(selection, text.size())) {
        return std::nullopt;
    }
    const qsizetype extent = std::clamp<qsizetype>(selection.extentOffset, 0, text.size());
    qsizetype lineEnd = text.size();
    for (qsizetype i = extent; i < text.size(); ++i) {
        // A carriage return ends the line here too, so with a CR LF pair the caret stops before
        // both characters.
        if (text.at(i) == QLatin1Char('\n') || text.at(i) == QLatin1Char('\r')) {
            lineEnd = i;
            break;
        }
    }
    if (lineEnd >= text.size()) {
        return std::nullopt;
    }
    // One other character, even a space, after the line end leaves the move to the caller. In
    // "ab\n\n" an extent of 1 moves to 2, while "ab\ncd" gives no selection.
    for (qsizetype i = lineEnd; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\n') && text.at(i) != QLatin1Char('\r')) {
            return std::nullopt;
        }
    }
    if (collapse) {
        return TextSelection::collapsed(lineEnd);
    }
    return TextSelection{selection.baseOffset, lineEnd, selection.isDirectional};
}

}  // namespace corvane

/*
 * Holds the composer's text with its selection, composing range and search highlights, and cuts
 * that text into styled pieces for painting. Edits to the text, selection, composing range or
 * caret go through one setter, which emits changed only when the value really differs; highlights
 * are stored beside the value and have their own equality check. Painting starts at buildTextSpan,
 * which takes a short path for text without tabs or highlights. Otherwise it clamps the stored
 * ranges to the current text, measures a space if tabs are present, and hands both to the
 * segmentation.
 */
#include "application/services/composer_text_controller.h"

#include <QtGui/QFontMetricsF>

#include <algorithm>

namespace corvane {

QRgb composerHighlightColor(ComposerHighlightKind kind)
{
    switch (kind) {
    case ComposerHighlightKind::match:
        return 0xC9FFF0A8;
    case ComposerHighlightKind::activeMatch:
        return 0xD7FFD24D;
    case ComposerHighlightKind::modifiedMatch:
        return 0xC9FFCC80;
    case ComposerHighlightKind::activeModifiedMatch:
        return 0xD7FF9F43;
    case ComposerHighlightKind::none:
        break;
    }
    return 0;
}

ComposerTabMetrics ComposerTabMetrics::resolve(const QFont& font, qreal textScale)
{
    // One layout of a space, left to right.
    return {QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * textScale};
}

ComposerTextController::ComposerTextController(QObject* parent) : QObject(parent) {}

void ComposerTextController::setValue(ComposerValue value)
{
    // The comparison covers text, selection and composing range together, so setting the same text
    // with the caret elsewhere still notifies, while writing back an identical value emits
    // nothing.
    if (value == value_) {
        return;
    }
    value_ = std::move(value);
    emit changed();
}

void ComposerTextController::setText(const QString& text)
{
    setValue({text, TextSelection::collapsed(text.size()), TextRange::empty()});
}

void ComposerTextController::setSelection(TextSelection selection)
{
    // Works on a copy so that setValue can still compare old with new; changing value_ in place
    // would make them equal and suppress the signal.
    ComposerValue next = value_;
    next.selection = selection;
    setValue(std::move(next));
}

void ComposerTextController::setComposing(TextRange composing)
{
    ComposerValue next = value_;
    next.composing = composing;
    setValue(std::move(next));
}

int ComposerTextController::selectionStart() const
{
    return static_cast<int>(value_.selection.start());
}

int ComposerTextController::selectionEnd() const
{
    return static_cast<int>(value_.selection.end());
}

int ComposerTextController::cursorPosition() const
{
    // The extent is the moving end of the selection, so it can lie before the base: base 8 and
    // extent 3 give start 3, end 8 and cursor 3.
    return static_cast<int>(value_.selection.extentOffset);
}

void ComposerTextController::setSearchHighlights(std::vector<TextRange> ranges, std::optional<int> activeIndex,
                                                 std::vector<bool> modifiedFlags, bool notify)
{
    // Services report unchanged ranges often; equal updates cause no repaint.
    if (ranges == ranges_ && modifiedFlags == modifiedFlags_ && activeIndex == activeIndex_) {
        return;
    }
    ranges_ = std::move(ranges);
    modifiedFlags_ = std::move(modifiedFlags);
    activeIndex_ = activeIndex;
    // With notify false the ranges are stored silently and show at the next repaint that something
    // else causes.
    if (notify) {
        emit changed();
    }
}

void ComposerTextController::moveCaretTo(int offset)
{
    // Out-of-range offsets land on the nearest end: in a text of 10 units, -3 becomes 0 and 99
    // becomes 10.
    const qsizetype clamped = std::clamp<qsizetype>(offset, 0, value_.text.size());
    const TextSelection caret = TextSelection::collapsed(clamped);
    if (caret == value_.selection) {
        return;
    }
    ComposerValue next = value_;
    next.selection = caret;
    setValue(std::move(next));
}

// Cuts a range to the text, which may have become shorter since the range was set. With length 10,
// {2, 50} becomes {2, 10}, while {12, 15} collapses to 10..10 and so counts as empty.
TextRange ComposerTextController::clampRange(const TextRange& range, qsizetype length)
{
    if (range.start < 0 || range.end < 0) {
        return TextRange::empty();
    }
    const qsizetype start = std::clamp<qsizetype>(range.start, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end, 0, length);
    if (start >= end) {
        return TextRange::empty();
    }
    return {start, end};
}

std::vector<TextRange> ComposerTextController::normalizedSearchHighlightRanges(qsizetype length) const
{
    std::vector<TextRange> normalized;
    normalized.reserve(ranges_.size());
    for (const TextRange& range : ranges_) {
        // Ranges that clamp to nothing keep their slot, because activeIndex_ and modifiedFlags_
        // address ranges by position; dropping one would shift the flags of those after it.
        normalized.push_back(clampRange(range, length));
    }
    return normalized;
}

const ComposerTabMetrics& ComposerTextController::resolveTabMetrics(const QFont& font, qreal textScale) const
{
    // Only the last key is cached, so a different font or scale measures again and overwrites the
    // metrics that the returned reference points to.
    TabMetricsKey key{font, textScale, tabWidth};
    if (!tabKey_ || !(*tabKey_ == key)) {
        tabMetrics_ = ComposerTabMetrics::resolve(font, textScale);
        tabKey_ = std::move(key);
        ++tabMetricsResolves_;
    }
    return tabMetrics_;
}

ComposerTextSpan ComposerTextController::buildTextSpan(const QFont& font, qreal textScale, bool withComposing) const
{
    ComposerTextSpan span;
    const qsizetype length = value_.text.size();
    const TextRange& composing = value_.composing;
    // A composing range that does not fit the text is left out, so the pieces never index past the
    // end.
    if (withComposing && composing.start >= 0 && composing.start <= composing.end && composing.end <= length) {
        span.composing = composing;
    }
    const bool hasTab = value_.text.contains(QLatin1Char('\t'));
    if (!hasTab && ranges_.empty()) {
        return span;
    }
    span.isDefault = false;
    const std::vector<TextRange> normalized = normalizedSearchHighlightRanges(length);
    if (hasTab) {
        span.spaceWidth = resolveTabMetrics(font, textScale).spaceWidth;
    }
    span.pieces = buildSegmentedSpan(normalized, span.composing, hasTab);
    return span;
}

std::vector<ComposerSpanPiece> ComposerTextController::buildSegmentedSpan(const std::vector<TextRange>& normalized,
                                                                          const TextRange& composing,
                                                                          bool withTabs) const
{
    const QString& text = value_.text;
    const qsizetype length = text.size();
    std::vector<ComposerSpanPiece> pieces;
    if (length == 0) {
        return pieces;
    }
    // Starting from both text ends makes the pieces cover the whole text without gaps. Since every
    // style boundary is also a cut, no piece changes style midway. For "ab\tcd" with a highlight
    // {1, 4} the cuts are 0 to 5, and the pieces b, tab and c are highlighted.
    std::vector<qsizetype> cuts{0, length};
    const bool hasComposing = !composing.isEmptyRange() && composing.start < composing.end;
    if (hasComposing) {
        cuts.push_back(composing.start);
        cuts.push_back(composing.end);
    }
    for (const TextRange& range : normalized) {
        if (!range.isEmptyRange()) {
            cuts.push_back(range.start);
            cuts.push_back(range.end);
        }
    }
    if (withTabs) {
        for (qsizetype i = 0; i < length; ++i) {
            if (text.at(i) == QLatin1Char('\t')) {
                cuts.push_back(i);
                cuts.push_back(i + 1);
            }
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    // The forward-only cursor relies on the ranges being in ascending order; column carries the
    // position within the current line from piece to piece.
    size_t cursor = 0;
    qsizetype column = 0;
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
        const qsizetype from = cuts[c];
        const qsizetype to = cuts[c + 1];
        if (from >= to) {
            continue;
        }
        // The highlight containing `from`: ranges are walked with a cursor that only moves forward.
        while (cursor < normalized.size() &&
               (normalized[cursor].isEmptyRange() || normalized[cursor].end <= from)) {
            ++cursor;
        }
        ComposerSpanPiece piece{from, to};
        // The loop above left a range ending after `from`, so a start at or before `from` means it
        // holds the entire piece.
        if (cursor < normalized.size() && normalized[cursor].start <= from) {
            const int k = static_cast<int>(cursor);
            const bool modified = cursor < modifiedFlags_.size() && modifiedFlags_[cursor];
            const bool active = activeIndex_ && *activeIndex_ == k;
            piece.highlight = active ? (modified ? ComposerHighlightKind::activeModifiedMatch
                                                 : ComposerHighlightKind::activeMatch)
                                     : (modified ? ComposerHighlightKind::modifiedMatch : ComposerHighlightKind::match);
        }
        piece.composing = hasComposing && from >= composing.start && from < composing.end;
        if (withTabs && to - from == 1 && text.at(from) == QLatin1Char('\t')) {
            // Advances to the next tab stop, always by at least one column: from column 5 the stop
            // is 8 and the tab is 3 wide, from column 4 it is a full 4.
            const qsizetype next = (column / tabWidth + 1) * tabWidth;
            piece.tabColumns = static_cast<int>(next - column);
            column = next;
        } else if (withTabs) {
            const QStringView slice = QStringView(text).mid(from, to - from);
            const qsizetype lastFeed = slice.lastIndexOf(QLatin1Char('\n'));
            // Columns count UTF-16 units since the last line feed: a slice "ab\ncd" has its feed
            // at 2 and leaves column 2, whereas a slice without one adds its whole length.
            column = lastFeed >= 0 ? slice.size() - lastFeed - 1 : column + slice.size();
        }
        pieces.push_back(piece);
    }
    return pieces;
}

}  // namespace corvane

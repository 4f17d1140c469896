#include "presentation/widgets/match_highlight.h"

#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

QColor highlightBackground(bool isActive, bool isModified)
{
    if (isModified) {
        return argb(isActive ? 0xD7FF9F43 : 0xC9FFCC80);
    }
    return argb(isActive ? 0xD7FFD24D : 0xC9FFF0A8);
}

QTextCharFormat highlightFormat(const QColor& background)
{
    QTextCharFormat format;
    format.setBackground(background);
    format.setForeground(QColor(0x1C, 0x19, 0x17));
    return format;
}

QVariantList highlightsToVariant(const QList<TextMatchHighlight>& highlights)
{
    QVariantList list;
    list.reserve(highlights.size());
    for (const TextMatchHighlight& h : highlights) {
        list.append(QVariantMap{{QStringLiteral("start"), h.range.start}, {QStringLiteral("end"), h.range.end},
                                {QStringLiteral("active"), h.isActive}, {QStringLiteral("modified"), h.isModified}});
    }
    return list;
}

QList<TextMatchHighlight> highlightsFromVariant(const QVariantList& list)
{
    QList<TextMatchHighlight> highlights;
    highlights.reserve(list.size());
    for (const QVariant& v : list) {
        const QVariantMap m = v.toMap();
        highlights.append({TextRange{m.value(QStringLiteral("start"), -1).toLongLong(),
                                     m.value(QStringLiteral("end"), -1).toLongLong()},
                           m.value(QStringLiteral("active")).toBool(), m.value(QStringLiteral("modified")).toBool()});
    }
    return highlights;
}

QList<HighlightedPiece> buildHighlightedTextSpan(const QList<TextMatchHighlight>& highlights, const QString& text)
{
    const qsizetype length = text.size();
    const QList<HighlightedPiece> plain{{0, length, std::nullopt}};
    if (text.isEmpty() || highlights.isEmpty()) {
        return plain;
    }
    QList<TextMatchHighlight> sorted;
    for (const TextMatchHighlight& h : highlights) {
        if (h.range.start != h.range.end) {
            sorted.append(h);
        }
    }
    if (sorted.isEmpty()) {
        return plain;
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TextMatchHighlight& a, const TextMatchHighlight& b) { return a.range.start < b.range.start; });
    QList<HighlightedPiece> pieces;
    qsizetype cursor = 0;
    for (const TextMatchHighlight& h : sorted) {
        qsizetype start = std::clamp<qsizetype>(h.range.start, 0, length);
        const qsizetype end = std::clamp<qsizetype>(h.range.end, 0, length);
        if (start >= end || end <= cursor) {
            continue;
        }
        start = std::max(start, cursor);  // overlaps are cut, never drawn twice
        if (cursor < start) {
            pieces.append({cursor, start, std::nullopt});
        }
        pieces.append({start, end, highlightBackground(h.isActive, h.isModified)});
        cursor = end;
    }
    if (cursor < length) {
        pieces.append({cursor, length, std::nullopt});
    }
    return pieces;
}

QFont fontForTextStyle(const TextStyle& style, double textScale)
{
    QFont font;
    // Inter is the interface typeface (fonts-inter); DejaVu Sans stands in where it is missing.
    font.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
    // Sizes are logical pixels and may be fractional (11.5, 10.5); points keep them exact.
    font.setPointSizeF(style.fontSize * textScale * 0.75);
    font.setWeight(static_cast<QFont::Weight>(style.fontWeight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing * textScale);
    return font;
}

namespace {

struct Laid {
    int lines = 0;
    double width = 0;
    double height = 0;
    bool exceeded = false;
};

// The text in its style with the backgrounds of the pieces that start
// before `end` (a cut's kept prefix; what follows it is plain).
std::shared_ptr<QTextLayout> newLayout(const TextStyle& style, const QString& text, double scale,
                                       const QList<HighlightedPiece>& pieces = {}, qsizetype end = 0)
{
    auto layout = std::make_shared<QTextLayout>(text, fontForTextStyle(style, scale));
    // The glyphs outlive endLayout(): a layout broken again (unbounded, then
    // at a width) or drawn later is not shaped again.
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const HighlightedPiece& piece : pieces) {
        if (piece.start >= end) break;
        if (piece.background) {
            formats.append({int(piece.start), int(std::min(piece.end, end) - piece.start),
                            highlightFormat(*piece.background)});
        }
    }
    if (!formats.isEmpty()) layout->setFormats(formats);
    return layout;
}

// Breaks the layout's lines at maxWidth (unbounded when none) and reports
// its size and whether it needs more than maxLines.
Laid breakLines(QTextLayout& layout, const TextStyle& style, double scale, std::optional<double> maxWidth,
                std::optional<int> maxLines)
{
    const double lineHeightFactor = style.height.value_or(0.0);
    Laid laid;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        if (maxLines && laid.lines == *maxLines) {
            laid.exceeded = true;
            break;
        }
        line.setLineWidth(maxWidth ? *maxWidth : 1e9);
        laid.lines += 1;
        laid.width = std::max(laid.width, line.naturalTextWidth());
        laid.height += lineHeightFactor > 0 ? style.fontSize * scale * lineHeightFactor : line.height();
    }
    layout.endLayout();
    // A single word wider than the box also counts as not fitting one line.
    if (maxWidth && laid.width > *maxWidth + 0.01) {
        laid.exceeded = laid.exceeded || (maxLines && laid.lines >= *maxLines);
    }
    return laid;
}

Laid layOut(const TextStyle& style, const QString& text, double scale, std::optional<double> maxWidth,
            std::optional<int> maxLines)
{
    return breakLines(*newLayout(style, text, scale), style, scale, maxWidth, maxLines);
}

}  // namespace

double TextMeasurement::width(const TextStyle& style, const QString& text, double scale)
{
    return layOut(style, text, scale, std::nullopt, std::nullopt).width;
}

double TextMeasurement::height(const TextStyle& style, const QString& text, double scale, std::optional<int> maxLines,
                               std::optional<double> maxWidth)
{
    return layOut(style, text, scale, maxWidth, maxLines).height;
}

bool TextMeasurement::wouldEllipsize(const TextStyle& style, const QString& text, double scale, double width)
{
    if (text.isEmpty() || !std::isfinite(width)) {
        return false;
    }
    return layOut(style, text, scale, width, 1).exceeded;
}

bool TextMeasurement::matchWouldOverflow(const QList<TextMatchHighlight>& highlights, const TextStyle& style,
                                         const QString& text, double scale, double width)
{
    return !highlights.isEmpty() && matchIsCut(highlights, oneLinePrefix(style, text, scale, width));
}

bool TextMeasurement::matchIsCut(const QList<TextMatchHighlight>& highlights, std::optional<qsizetype> prefix)
{
    return prefix && std::any_of(highlights.begin(), highlights.end(),
                                 [low = *prefix](const TextMatchHighlight& h) { return h.range.end > low; });
}

std::optional<qsizetype> TextMeasurement::oneLinePrefix(const TextStyle& style, const QString& text, double scale,
                                                        double width)
{
    if (text.isEmpty() || !std::isfinite(width)) {
        return std::nullopt;
    }
    if (!layOut(style, text, scale, width, 1).exceeded) {
        return std::nullopt;
    }
    // The longest prefix that still fits on one line with "..." after it.
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        const QString candidate = mid == text.size() ? text : text.left(mid) + ellipsis;
        if (layOut(style, candidate, scale, width, 1).exceeded) {
            high = mid - 1;
        } else {
            low = mid;
        }
    }
    return low;
}

double TextMeasurement::ellipsisWidth(const TextStyle& style, double scale)
{
    thread_local std::optional<std::tuple<TextStyle, double, double>> last;
    if (!last || std::get<0>(*last) != style || std::get<1>(*last) != scale) {
        last.emplace(style, scale, TextMeasurement::width(style, TextMeasurement::ellipsis, scale));
    }
    return std::get<2>(*last);
}

QString TextMeasurement::elide(const TextStyle& style, const QString& text, double scale, double width, int maxLines,
                               bool* exceeded, double* naturalWidth)
{
    Cut made = cut(style, text, scale, width, maxLines, {}, naturalWidth != nullptr);
    if (exceeded) {
        *exceeded = made.exceeded;
    }
    if (naturalWidth) {
        *naturalWidth = made.naturalWidth;
    }
    return std::move(made.shown);
}

TextMeasurement::Cut TextMeasurement::cut(const TextStyle& style, const QString& text, double scale, double width,
                                          int maxLines, const QList<HighlightedPiece>& pieces,
                                          bool measureNaturalWidth)
{
    Cut made;
    std::shared_ptr<QTextLayout> whole = newLayout(style, text, scale, pieces, text.size());
    QTextLayout& layout = *whole;
    if (measureNaturalWidth) {
        // Without a limit first; the glyphs shaped here serve the layout at the width.
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(1e9);
            made.naturalWidth = std::max(made.naturalWidth, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    // One layout at the width answers whether the text needs more lines than
    // allowed (as layOut does) and, when it does, where the last allowed line
    // reaches the width less the ellipsis: the cut is near there.
    layout.beginLayout();
    int lines = 0;
    double widest = 0;
    QTextLine last;
    QTextLine next;  // the first line beyond the limit
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        if (lines == maxLines) {
            next = line;
            break;
        }
        line.setLineWidth(width);
        lines += 1;
        widest = std::max(widest, line.naturalTextWidth());
        last = line;
    }
    // A single word wider than the box also counts as not fitting.
    const bool over = next.isValid() || (widest > width + 0.01 && lines >= maxLines);
    std::optional<qsizetype> guess;
    if (over && last.isValid() && std::isfinite(width)) {
        const double room = width - ellipsisWidth(style, scale);
        if (room > 0 && room <= last.naturalTextWidth()) {
            guess = last.xToCursor(room, QTextLine::CursorOnCharacter);
        } else if (room > 0 && next.isValid()) {
            // The last line broke before the room: go on along the next one.
            next.setLineWidth(1e9);
            guess = next.xToCursor(room - std::max(last.naturalTextWidth(), last.horizontalAdvance()),
                                   QTextLine::CursorOnCharacter);
        } else if (room > 0) {
            guess = last.xToCursor(room, QTextLine::CursorOnCharacter);
        }
    }
    layout.endLayout();
    made.exceeded = over;
    if (!over) {
        made.shown = text;
        made.layout = std::move(whole);
        return made;
    }
    // The prefix tried last that fits is the one kept, laid out as it was tried.
    std::optional<std::pair<qsizetype, std::shared_ptr<QTextLayout>>> fitted;
    auto fits = [&](qsizetype kept) {
        std::shared_ptr<QTextLayout> tried = newLayout(style, text.left(kept) + ellipsis, scale, pieces, kept);
        if (breakLines(*tried, style, scale, width, maxLines).exceeded) {
            return false;
        }
        fitted.emplace(kept, std::move(tried));
        return true;
    };
    qsizetype kept = 0;
    if (maxLines == 1 && std::isfinite(width)) {
        // One line (a title in a list): step from the guess to the longest
        // prefix that fits; a couple of layouts instead of a search's half-dozen.
        kept = std::clamp<qsizetype>(guess.value_or(0), 0, text.size() - 1);
        if (fits(kept)) {
            while (kept + 1 < text.size() && fits(kept + 1)) {
                ++kept;
            }
        } else {
            while (kept > 0 && !fits(--kept)) {
            }
        }
    } else {
        // Several lines (a preview): checked at the guess and next to it
        // first, so the search usually ends after two layouts; the longest
        // prefix that fits is the same either way.
        qsizetype low = 0;
        qsizetype high = text.size();
        if (maxLines > 1 && guess) {
            const qsizetype at = std::clamp<qsizetype>(*guess, 0, text.size() - 1);
            if (fits(at)) {
                low = at;
                if (!fits(at + 1)) {
                    high = at;
                } else {
                    low = at + 1;
                }
            } else {
                high = at - 1;
                if (high > 0 && fits(high)) {
                    low = high;
                }
            }
        }
        while (low < high) {
            const qsizetype mid = (low + high + 1) / 2;
            if (fits(mid)) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        kept = low;
    }
    made.shown = text.left(kept) + ellipsis;
    if (fitted && fitted->first == kept) {
        made.layout = std::move(fitted->second);
    } else {
        // Nothing fits, not even the ellipsis alone: shown as it breaks.
        made.layout = newLayout(style, made.shown, scale, pieces, kept);
        breakLines(*made.layout, style, scale, width, std::nullopt);
    }
    return made;
}

}  // namespace corvane

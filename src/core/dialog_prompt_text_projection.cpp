#include "core/dialog_prompt_text_projection.h"

#include <algorithm>
#include <utility>

namespace corvane {

namespace {

// The code units that trimming removes.
bool isWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680
           || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F
           || u == 0x3000 || u == 0xFEFF;
}

// The source with CR LF pairs as LF, and the source offset of every boundary.
struct CanonicalText {
    QString text;
    QList<qsizetype> offsets;

    static CanonicalText fromSource(const QString& source)
    {
        CanonicalText canonical;
        canonical.text.reserve(source.size());
        canonical.offsets.reserve(source.size() + 1);
        canonical.offsets << 0;
        for (qsizetype i = 0; i < source.size(); ++i) {
            if (source[i] == u'\r' && i + 1 < source.size() && source[i + 1] == u'\n') {
                canonical.text += u'\n';
                ++i;
            } else {
                canonical.text += source[i];
            }
            canonical.offsets << i + 1;
        }
        return canonical;
    }
};

}  // namespace

// Folding works on the stored text itself: CR and LF are both white space,
// so a CR LF pair folds like any other run and needs no canonical form, and
// the walk stops once the cut is certain (a long prompt costs its preview).
static std::pair<QString, QList<qsizetype>> foldedProjection(qsizetype maxLength, const QString& source)
{
    qsizetype start = 0;
    while (start < source.size() && isWhiteSpace(source[start])) {
        ++start;
    }
    qsizetype end = source.size();
    while (end > start && isWhiteSpace(source[end - 1])) {
        --end;
    }
    QString folded;
    QList<qsizetype> offsets;
    const qsizetype room = std::min(end - start, maxLength + 1);
    folded.reserve(room);
    offsets.reserve(room + 1);
    offsets << start;
    for (qsizetype i = start; i < end && folded.size() <= maxLength;) {
        if (!isWhiteSpace(source[i])) {
            folded += source[i];
            ++i;
        } else {
            while (i < end && isWhiteSpace(source[i])) {
                ++i;
            }
            folded += u' ';
        }
        offsets << i;
    }
    if (folded.size() > maxLength) {
        const qsizetype kept = std::max<qsizetype>(0, maxLength - 3);
        offsets.resize(kept + 1);
        const qsizetype cut = offsets[kept];
        offsets << cut << cut << cut;
        return {folded.left(kept) + QStringLiteral("..."), std::move(offsets)};
    }
    return {std::move(folded), std::move(offsets)};
}

DialogPromptTextProjection DialogPromptTextProjection::fromSource(qsizetype maxLength, bool expanded,
                                                                  const QString& source)
{
    if (!expanded) {
        auto [text, offsets] = foldedProjection(maxLength, source);
        return DialogPromptTextProjection(std::move(text), std::move(offsets));
    }
    const CanonicalText canonical = CanonicalText::fromSource(source);
    const QString& text = canonical.text;
    qsizetype start = 0;
    while (start < text.size() && isWhiteSpace(text[start])) {
        ++start;
    }
    qsizetype end = text.size();
    while (end > start && isWhiteSpace(text[end - 1])) {
        --end;
    }
    return DialogPromptTextProjection(text.mid(start, end - start), canonical.offsets.mid(start, end - start + 1));
}

DialogPromptTextProjection DialogPromptTextProjection::collapsedSearchProjection(const QString& source)
{
    return fromSource(std::max<qsizetype>(323, source.size() + 3), false, source);
}

qsizetype DialogPromptTextProjection::sourceTextOffsetForDisplayOffset(qsizetype displayOffset) const
{
    if (sourceOffsets_.isEmpty()) {
        return 0;
    }
    return sourceOffsets_[std::clamp<qsizetype>(displayOffset, 0, displayText_.size())];
}

TextRange DialogPromptTextProjection::sourceRangeForDisplayRange(const TextRange& displayRange) const
{
    if (displayRange.start == displayRange.end) {
        const qsizetype at = sourceTextOffsetForDisplayOffset(displayRange.start);
        return TextRange{at, at};
    }
    return TextRange{sourceTextOffsetForDisplayOffset(displayRange.start),
                     sourceTextOffsetForDisplayOffset(displayRange.end)};
}

QList<TextRange> DialogPromptTextProjection::displayRangesForSourceRange(const TextRange& sourceRange) const
{
    QList<TextRange> ranges;
    if (sourceRange.start == sourceRange.end || displayText_.isEmpty()) {
        return ranges;
    }
    // Display position i covers the source span [offsets[i], offsets[i + 1]),
    // and the offsets never decrease: the positions that meet the range are
    // one run, found by two binary searches instead of a walk over the text
    // (a card resolves one range per highlight).
    const auto first = sourceOffsets_.cbegin();
    const auto last = first + displayText_.size();
    // The first position whose span ends after the range's start.
    const qsizetype start = std::max<qsizetype>(0, std::upper_bound(first, last + 1, sourceRange.start) - first - 1);
    // The first position whose span starts at or after the range's end.
    const qsizetype end = std::lower_bound(first, last, sourceRange.end) - first;
    if (start < end) {
        ranges << TextRange{start, end};
    }
    return ranges;
}

bool DialogPromptTextProjection::canDisplaySourceRange(const TextRange& sourceRange) const
{
    const QList<TextRange> ranges = displayRangesForSourceRange(sourceRange);
    if (ranges.isEmpty()) {
        return false;
    }
    return sourceTextOffsetForDisplayOffset(ranges.first().start) <= sourceRange.start
           && sourceTextOffsetForDisplayOffset(ranges.last().end) >= sourceRange.end;
}

}  // namespace corvane

#include "core/dialog_prompt_text_projection.h"

#include <algorithm>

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

DialogPromptTextProjection DialogPromptTextProjection::fromSource(qsizetype maxLength, bool expanded,
                                                                  const QString& source)
{
    const CanonicalText canonical = CanonicalText::fromSource(source);
    const QString& text = canonical.text;
    qsizetype start = 0;
    while (start < text.size() && isWhiteSpace(text[start])) {
        ++start;
    }
    qsizetype end = text.size();
    if (start == text.size()) {
        end = start;
    } else {
        while (end > start && isWhiteSpace(text[end - 1])) {
            --end;
        }
    }
    if (start == end) {
        return DialogPromptTextProjection(QString(), {canonical.offsets[start]});
    }
    if (expanded) {
        return DialogPromptTextProjection(text.mid(start, end - start), canonical.offsets.mid(start, end - start + 1));
    }

    QString folded;
    QList<qsizetype> offsets;
    folded.reserve(end - start);
    offsets.reserve(end - start + 1);
    offsets << canonical.offsets[start];
    for (qsizetype i = start; i < end;) {
        if (!isWhiteSpace(text[i])) {
            folded += text[i];
            ++i;
        } else {
            while (i < end && isWhiteSpace(text[i])) {
                ++i;
            }
            folded += u' ';
        }
        offsets << canonical.offsets[i];
    }
    if (folded.size() > maxLength) {
        const qsizetype kept = std::max<qsizetype>(0, maxLength - 3);
        offsets.resize(kept + 1);
        const qsizetype cut = offsets[kept];
        offsets << cut << cut << cut;
        return DialogPromptTextProjection(folded.left(kept) + QStringLiteral("..."), offsets);
    }
    return DialogPromptTextProjection(folded, offsets);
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
    qsizetype runStart = -1;
    for (qsizetype i = 0; i < displayText_.size(); ++i) {
        const bool inside = sourceOffsets_[i] < sourceRange.end && sourceRange.start < sourceOffsets_[i + 1];
        if (inside && runStart < 0) {
            runStart = i;
        } else if (!inside && runStart >= 0) {
            ranges << TextRange{runStart, i};
            runStart = -1;
        }
    }
    if (runStart >= 0) {
        ranges << TextRange{runStart, displayText_.size()};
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

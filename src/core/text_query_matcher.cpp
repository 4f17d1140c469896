/*
 * Finds the spans of a query in a text, and carries such spans through a later edit. The public
 * findMatches overloads share one private function, which normalizes the query and then runs it as
 * a pattern or searches for it literally. Separately, SearchTextEditDelta::between reduces two
 * texts to one replaced span, and carryRangesThroughEdit applies that delta to each range. Ranges
 * are half-open and must hold offsets of the old text when the delta is applied.
 */
#include "core/text_query_matcher.h"

#include "core/utils/text_normalizer.h"
#include "core/utils/user_regex.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

namespace corvane {

namespace {

bool isWordCharacter(QChar c)
{
    // Static, so that the pattern is compiled once rather than for each character tested.
    static const QRegularExpression pattern(QStringLiteral("^[\\p{L}\\p{N}_]$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(QString(c)).hasMatch();
}

}  // namespace

TextQueryMatchResult TextQueryMatcher::findMatches(const QString& text, const SearchModes& modes,
                                                   const QString& query)
{
    return findMatches(text, nullptr, modes, query);
}

TextQueryMatchResult TextQueryMatcher::findMatches(const TextQueryHaystack& haystack, const SearchModes& modes,
                                                   const QString& query)
{
    return findMatches(haystack.text, &haystack.folded, modes, query);
}

TextQueryMatchResult TextQueryMatcher::findMatches(const QString& text, const QString* folded,
                                                   const SearchModes& modes, const QString& query)
{
    const QString normalized = TextNormalizer::normalizeSearchText(query);
    TextQueryMatchResult result;
    if (normalized.isEmpty()) {
        return result;
    }
    // The case flag goes into the compiled pattern, and wholeWord is not consulted in this mode.
    // An invalid pattern is reported through errorText instead of an exception.
    if (modes.regex) {
        try {
            const UserRegex regex = UserRegex::compile(normalized, modes.caseSensitive);
            for (const UserRegexMatch& match : regex.nonEmptyMatches(text)) {
                result.matches.append({match.start, match.end});
            }
        } catch (const InvalidUserRegexError&) {
            result.errorText = UserRegex::invalidPatternMessage;
        }
        return result;
    }
    // Simple case folding keeps lengths, so offsets stay those of the text.
    const QString haystack = modes.caseSensitive ? text : folded ? *folded : text.toCaseFolded();
    const QString needle = modes.caseSensitive ? normalized : normalized.toCaseFolded();
    if (haystack.isEmpty() || needle.isEmpty() || needle.size() > haystack.size()) {
        return result;
    }
    for (qsizetype from = 0; from <= haystack.size() - needle.size();) {
        const qsizetype found = haystack.indexOf(needle, from);
        if (found < 0) {
            break;
        }
        const qsizetype end = found + needle.size();
        if (!modes.wholeWord || isWholeWordMatch(text, found, end)) {
            result.matches.append({found, end});
        }
        // Advancing by one rather than by the needle's length lets matches overlap: "aa" in "aaa"
        // gives [0, 2) and [1, 3).
        from = found + 1;
    }
    return result;
}

bool TextQueryMatcher::isWholeWordMatch(const QString& text, qsizetype start, qsizetype end)
{
    // Only the neighbours outside the span count, and a text edge is a boundary: "cat" fails in
    // "cat_1" but passes in "cat-1".
    if (start >= 1 && isWordCharacter(text[start - 1])) {
        return false;
    }
    return end >= text.size() || !isWordCharacter(text[end]);
}

std::optional<SearchTextEditDelta> SearchTextEditDelta::between(const QString& oldText, const QString& newText)
{
    if (oldText == newText) {
        return std::nullopt;
    }
    const qsizetype common = std::min(oldText.size(), newText.size());
    qsizetype start = 0;
    while (start < common && oldText[start] == newText[start]) {
        ++start;
    }
    qsizetype oldEnd = oldText.size();
    qsizetype newEnd = newText.size();
    // Stopping at start keeps the suffix from reusing prefix characters: "aa" to "aaa" gives start
    // 2, oldEnd 2, newEnd 3, an insertion at the end.
    while (oldEnd > start && newEnd > start && oldText[oldEnd - 1] == newText[newEnd - 1]) {
        --oldEnd;
        --newEnd;
    }
    return SearchTextEditDelta{start, oldEnd, newEnd};
}

TextRange SearchTextEditDelta::transformRange(const TextRange& range) const
{
    const qsizetype shift = newEnd - oldEnd;
    if (start >= range.end) {
        return range;
    }
    if (range.start < oldEnd) {
        const qsizetype newStart = std::min(range.start, start);
        // An edit reaching the range's end makes it end with the new text: [4, 6) under {2, 8, 5}
        // becomes [2, 5). With {2, 8, 2} nothing is left, so the range is empty.
        const qsizetype end = oldEnd < range.end ? range.end + shift : newEnd;
        return newStart < end ? TextRange{newStart, end} : TextRange::empty();
    }
    return TextRange{range.start + shift, range.end + shift};
}

bool SearchTextEditDelta::extendsModifiedRange(const TextRange& range) const
{
    return start == oldEnd && (start == range.start || start == range.end);
}

CarriedRanges carryRangesThroughEdit(const QList<CarriedRange>& ranges, const SearchTextEditDelta& delta)
{
    CarriedRanges carried;
    const bool pureInsertion = delta.start == delta.oldEnd;
    const qsizetype inserted = delta.newEnd - delta.oldEnd;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const CarriedRange& item = ranges[i];
        const bool touching = item.isModified && delta.extendsModifiedRange(item.range);
        // At either edge the start stays and the end grows: two characters inserted at 3 turn a
        // modified [3, 5) into [3, 7), where transformRange would give [5, 7).
        const TextRange next = touching ? TextRange{item.range.start, item.range.end + inserted}
                                        : delta.transformRange(item.range);
        if (next.start == next.end) {
            continue;
        }
        bool modified = item.isModified || touching;
        // An insertion must fall strictly inside to mark an untouched range; at its edge it only
        // shifts the range or leaves it alone. A replacement marks it on any overlap.
        if (!modified) {
            modified = pureInsertion ? (item.range.start < delta.start && delta.start < item.range.end)
                                     : (item.range.start < delta.oldEnd && delta.start < item.range.end);
        }
        carried.ranges << CarriedRange{next, modified};
        carried.sourceIndices << i;
    }
    return carried;
}

}  // namespace corvane

// The matching rules of quick search: the whole query as one needle, literal
// or a user's regular expression, in one text; and the record of one edit of
// the composer text that carries highlight ranges through it.
#pragma once

#include "core/search_modes.h"
#include "core/utils/text_range.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace corvane {

struct TextQueryMatchResult {
    QList<TextRange> matches;
    std::optional<QString> errorText;  // "Invalid regular expression"

    bool operator==(const TextQueryMatchResult& other) const = default;
};

// A text searched again and again (a prompt while the query is typed): its
// case-folded form is made once, not on every keystroke.
struct TextQueryHaystack {
    QString text;
    QString folded;

    static TextQueryHaystack of(const QString& text) { return {text, text.toCaseFolded()}; }
};

class TextQueryMatcher {
public:
    TextQueryMatcher() = delete;

    static TextQueryMatchResult findMatches(const QString& text, const SearchModes& modes,
                                            const QString& query);
    static TextQueryMatchResult findMatches(const TextQueryHaystack& haystack, const SearchModes& modes,
                                            const QString& query);

private:
    static TextQueryMatchResult findMatches(const QString& text, const QString* folded, const SearchModes& modes,
                                            const QString& query);
    static bool isWholeWordMatch(const QString& text, qsizetype start, qsizetype end);
};

// One edit as a single replaced span: old[start, oldEnd) became new[start, newEnd).
struct SearchTextEditDelta {
    qsizetype start = 0;
    qsizetype oldEnd = 0;
    qsizetype newEnd = 0;

    // None when the texts are equal.
    static std::optional<SearchTextEditDelta> between(const QString& oldText, const QString& newText);
    // The range after the edit, or the empty range.
    TextRange transformRange(const TextRange& range) const;
    // A pure insertion exactly at the range's start or end.
    bool extendsModifiedRange(const TextRange& range) const;

    bool operator==(const SearchTextEditDelta& other) const = default;
};

// A highlight range with the flag saying that the text inside it was edited
// after it was found.
struct CarriedRange {
    TextRange range;
    bool isModified = false;
};

// Carries ranges through the edit from oldText to newText: text typed at the
// edge of a modified range joins it, ranges that come out empty are dropped.
// Items keep their order; the result holds the surviving indices.
struct CarriedRanges {
    QList<CarriedRange> ranges;
    QList<qsizetype> sourceIndices;  // index in the input of each survivor
};
CarriedRanges carryRangesThroughEdit(const QList<CarriedRange>& ranges, const SearchTextEditDelta& delta);

}  // namespace corvane

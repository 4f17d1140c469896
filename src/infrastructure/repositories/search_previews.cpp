/*
 * Turns match positions into the previews and the order of a result list. The two field finders,
 * one for word chunks and one for a regular expression, return the index of the field they settled
 * on, the match start and a preview. Ranked matches carry that index and start, which
 * rankedResults uses for sorting and then drops. The order of the fields passed in therefore
 * matters: an earlier field ranks higher.
 */
#include "infrastructure/repositories/search_repository_internal.h"

#include "core/utils/text_normalizer.h"
#include "core/workspace_search_matcher.h"

#include <algorithm>

namespace corvane::search_internal {

namespace {

const QString kEllipsis = QString(QChar(0x2026));

}  // namespace

// ----- previews -------------------------------------------------------------

QString excerptPreview(const QString& text, qsizetype matchStart, qsizetype matchEnd, qsizetype leadingContext,
                       qsizetype trailingContext)
{
    // The window is cut to the text: a match at 5 with a leading context of 20 starts it at 0, not
    // -15.
    const qsizetype windowStart = std::max<qsizetype>(0, matchStart - leadingContext);
    const qsizetype windowEnd = std::min(text.size(), matchEnd + trailingContext);
    // A match at 40 in a text of 10 characters, with 20 of leading context, gives a window from 20
    // to 10; the inner max turns that length of -10 into 0.
    const QString excerpt =
        TextNormalizer::normalizeComparableText(text.mid(windowStart, std::max<qsizetype>(0, windowEnd - windowStart)));
    if (excerpt.isEmpty()) {
        return TextNormalizer::previewText(text);
    }
    QString preview;
    // The marks depend on the window's bounds, not on the excerpt, whose length normalization may
    // change.
    if (windowStart > 0) {
        preview += kEllipsis + QLatin1Char(' ');
    }
    preview += excerpt;
    if (windowEnd < text.size()) {
        preview += QLatin1Char(' ') + kEllipsis;
    }
    return preview;
}

QString labeledPreview(const QString& label, const QString& text, qsizetype matchStart, qsizetype matchEnd)
{
    // For a match from 50 to 55 in 100 characters the window runs from 30 to 91, so both ends get
    // an ellipsis.
    return label + QStringLiteral(": ") + excerptPreview(text, matchStart, matchEnd, 20, 36);
}

// ----- ranking and field matches ------------------------------------------------

void sortRankedMatches(std::vector<RankedMatch>& matches)
{
    // A match at 40 in field 0 precedes one at 0 in field 1; full ties keep their input order,
    // hence the stable sort.
    std::stable_sort(matches.begin(), matches.end(), [](const RankedMatch& a, const RankedMatch& b) {
        if (a.fieldIndex != b.fieldIndex) {
            return a.fieldIndex < b.fieldIndex;
        }
        if (a.matchStart != b.matchStart) {
            return a.matchStart < b.matchStart;
        }
        return a.updatedAt > b.updatedAt;
    });
}

std::vector<DialogSearchResult> rankedResults(std::vector<RankedMatch> matches)
{
    sortRankedMatches(matches);
    std::vector<DialogSearchResult> results;
    results.reserve(matches.size());
    for (RankedMatch& match : matches) {
        results.push_back(std::move(match.result));
    }
    return results;
}

QList<WorkspaceSearchableField> plainFields(const std::vector<SearchableField>& fields)
{
    QList<WorkspaceSearchableField> plain;
    for (const SearchableField& f : fields) {
        plain << f.field;
    }
    return plain;
}

// The first field, in order, where the chunks match best supplies the
// preview; nothing unless every chunk matches in some field.
std::optional<FieldSearchMatch> findChunkFieldMatch(const std::vector<SearchableField>& fields,
                                                    const QList<WorkspaceSearchChunk>& chunks, bool caseSensitive,
                                                    bool wholeWord)
{
    if (!WorkspaceSearchMatcher::matchesAllChunks(plainFields(fields), chunks, caseSensitive, wholeWord)) {
        return std::nullopt;
    }
    // The index counts skipped fields too: if only the third field gives a range, the result
    // carries 2.
    for (size_t i = 0; i < fields.size(); ++i) {
        const SearchableField& f = fields[i];
        const std::optional<TextRange> range =
            WorkspaceSearchMatcher::findBestFieldMatch(f.field, chunks, caseSensitive, wholeWord);
        if (!range) {
            continue;
        }
        const QString preview = f.label.isEmpty() ? excerptPreview(f.field.text, range->start, range->end)
                                                  : labeledPreview(f.label, f.field.text, range->start, range->end);
        return FieldSearchMatch{static_cast<int>(i), range->start, preview};
    }
    return std::nullopt;
}

std::optional<FieldSearchMatch> findRegexFieldMatch(const UserRegex& pattern,
                                                    const std::vector<std::pair<QString, QString>>& labelledTexts)
{
    // The first text that matches ends the loop, so the pattern is not run on later ones, even if
    // they match nearer their start.
    for (size_t i = 0; i < labelledTexts.size(); ++i) {
        const auto& [label, text] = labelledTexts[i];
        if (const std::optional<UserRegexMatch> match = checkedFirstMatch(pattern, text)) {
            const QString preview = label.isEmpty() ? excerptPreview(text, match->start, match->end)
                                                    : labeledPreview(label, text, match->start, match->end);
            return FieldSearchMatch{static_cast<int>(i), match->start, preview};
        }
    }
    return std::nullopt;
}

}  // namespace corvane::search_internal

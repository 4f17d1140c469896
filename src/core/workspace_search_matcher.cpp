/*
 * Finds where a query occurs in a text: as a regular expression, as one literal string, or token
 * by token. For the last, the query is split at white space into chunks, and the same tokenizer
 * splits chunks and fields, so their tokens compare one to one. findAllChunkMatches does that
 * comparison both for the test whether fields match and for the ranges to show. Ranges are
 * half-open, in UTF-16 units of the text searched. Reading marked text back into plain text and
 * ranges stands apart from the search.
 */
#include "core/workspace_search_matcher.h"

#include "core/utils/text_normalizer.h"
#include "core/utils/user_regex.h"
#include "core/utils/white_space.h"

#include <algorithm>
#include <set>
#include <utility>

namespace corvane {

namespace {

const QString kMarkOpen = QStringLiteral("<mark>");
const QString kMarkClose = QStringLiteral("</mark>");

bool containsTokenCharacter(const QString& text)
{
    return WorkspaceSearchMatcher::searchTokenPattern().match(text).hasMatch();
}

// The pieces of a text between runs of white space ("\s+"), trimmed, without
// empty ones.
QStringList splitAtWhiteSpace(const QString& text)
{
    QStringList pieces;
    qsizetype pieceStart = 0;
    // Runs one step past the last character so that the final piece is closed by the same branch.
    // In "a  b" the pieces are "a", an empty one between the two spaces, which is dropped, and
    // "b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || whitespace::isRun(text.at(i).unicode())) {
            const QString piece = TextNormalizer::trimmed(text.mid(pieceStart, i - pieceStart));
            if (!piece.isEmpty()) {
                pieces << piece;
            }
            pieceStart = i + 1;
        }
    }
    return pieces;
}

// Without case, both sides are compared by simple case folding code point by
// code point (Qt::CaseInsensitive), which never changes a length, so every
// offset stays an offset in the original text.
Qt::CaseSensitivity sensitivity(bool caseSensitive)
{
    return caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

// With `prefixOnly` the field's token may go on after the chunk's: "sea" accepts "search", but not
// the other way round.
bool tokensEqual(const QString& chunkToken, const QString& fieldToken, bool caseSensitive, bool prefixOnly)
{
    if (prefixOnly) {
        return fieldToken.startsWith(chunkToken, sensitivity(caseSensitive));
    }
    return fieldToken.size() == chunkToken.size()
           && fieldToken.compare(chunkToken, sensitivity(caseSensitive)) == 0;
}

}  // namespace

// The tokens carry offsets into this very text, so the two must stay together. Tokenizing once
// here lets many chunks be tried against the field without repeating it.
WorkspaceSearchableField WorkspaceSearchableField::of(const QString& text)
{
    return WorkspaceSearchableField{text, WorkspaceSearchMatcher::tokenize(text)};
}

const QRegularExpression& WorkspaceSearchMatcher::searchTokenPattern()
{
    // "foo_bar" is one token, "foo-bar" is two.
    static const QRegularExpression pattern(QStringLiteral("[\\p{L}\\p{N}_]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QList<WorkspaceSearchChunk> WorkspaceSearchMatcher::searchChunks(const QString& query)
{
    QList<WorkspaceSearchChunk> chunks;
    // A piece "foo-bar" becomes one chunk with the tokens "foo" and "bar". A piece "!!" becomes a
    // chunk without tokens, which findAllChunkMatches looks for literally.
    for (const QString& piece : splitAtWhiteSpace(TextNormalizer::normalizeComparableText(query))) {
        WorkspaceSearchChunk chunk{piece, {}};
        for (const WorkspaceSearchTokenSpan& token : tokenize(piece)) {
            chunk.tokens << token.text;
        }
        chunks << chunk;
    }
    return chunks;
}

// One token character anywhere decides for the whole query, including its pieces that have none.
bool WorkspaceSearchMatcher::usesTokenMatching(const QString& query)
{
    return containsTokenCharacter(TextNormalizer::normalizeComparableText(query));
}

// The quote need not be closed or touch a token: one quote and one token character anywhere are
// enough.
bool WorkspaceSearchMatcher::hasQuotedTokenQuery(const QString& query)
{
    const QString comparable = TextNormalizer::normalizeComparableText(query);
    return comparable.contains(QLatin1Char('"')) && containsTokenCharacter(comparable);
}

QList<WorkspaceSearchTokenSpan> WorkspaceSearchMatcher::tokenize(const QString& text)
{
    QList<WorkspaceSearchTokenSpan> tokens;
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        // In ASCII the token characters are exactly letters, digits and "_";
        // the common case is scanned directly, without the pattern.
        const auto isTokenCharacter = [](char16_t c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        };
        qsizetype i = 0;
        while (i < text.size()) {
            if (!isTokenCharacter(text.at(i).unicode())) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            while (i < text.size() && isTokenCharacter(text.at(i).unicode())) {
                ++i;
            }
            tokens.append({text.mid(start, i - start), start, i});
        }
        return tokens;
    }
    // Offsets count UTF-16 units here too, so a letter outside the basic plane takes two.
    QRegularExpressionMatchIterator it = searchTokenPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        tokens.append({match.captured(), match.capturedStart(), match.capturedEnd()});
    }
    return tokens;
}

QList<TextRange> WorkspaceSearchMatcher::findLiteralMatches(const QString& text, const QString& needle,
                                                            bool caseSensitive, bool firstOnly)
{
    QList<TextRange> ranges;
    if (text.isEmpty() || needle.isEmpty() || needle.size() > text.size()) {
        return ranges;
    }
    qsizetype from = 0;
    while (from <= text.size() - needle.size()) {
        const qsizetype found = text.indexOf(needle, from, sensitivity(caseSensitive));
        if (found < 0) {
            break;
        }
        ranges.append({found, found + needle.size()});
        if (firstOnly) {
            break;
        }
        // Moves on by one unit, not by the needle's length, so overlapping matches are found: "aa"
        // in "aaa" gives 0 to 2 and 1 to 3.
        from = found + 1;
    }
    return ranges;
}

QList<TextRange> WorkspaceSearchMatcher::findAllChunkMatches(const WorkspaceSearchableField& field,
                                                             const WorkspaceSearchChunk& chunk, bool caseSensitive,
                                                             bool wholeWord, bool firstOnly)
{
    if (chunk.text.isEmpty()) {
        return {};
    }
    // Without tokens there are no word bounds to respect, so `wholeWord` has no effect on such a
    // chunk.
    if (chunk.tokens.isEmpty()) {
        return findLiteralMatches(field.text, chunk.text, caseSensitive, firstOnly);
    }
    QList<TextRange> ranges;
    const qsizetype chunkCount = chunk.tokens.size();
    const qsizetype fieldCount = field.tokens.size();
    // Slides the chunk's tokens over the field's, one token at a time; a chunk with more tokens
    // than the field never enters the loop. What stands between the tokens is not compared, so
    // "foo-bar" also finds "foo bar".
    for (qsizetype i = 0; i + chunkCount <= fieldCount; ++i) {
        bool all = true;
        for (qsizetype j = 0; j < chunkCount && all; ++j) {
            const bool last = j == chunkCount - 1;
            // Only the last token may be a prefix, as when a word is still being typed; those
            // before it must be equal in full.
            all = tokensEqual(chunk.tokens.at(j), field.tokens.at(i + j).text, caseSensitive, last && !wholeWord);
        }
        if (!all) {
            continue;
        }
        const WorkspaceSearchTokenSpan& lastToken = field.tokens.at(i + chunkCount - 1);
        // A prefix match ends after the part that was typed: "foo-ba" in "foo bar" gives 0 to 4 +
        // 2 = 6, and "foo-bar" as whole words 0 to 7. Adding the chunk token's length is right
        // only because folding case keeps lengths.
        const qsizetype end = wholeWord ? lastToken.end : lastToken.start + chunk.tokens.last().size();
        ranges.append({field.tokens.at(i).start, end});
        if (firstOnly) {
            break;
        }
    }
    return ranges;
}

std::optional<TextRange> WorkspaceSearchMatcher::findChunkMatch(const WorkspaceSearchableField& field,
                                                                const WorkspaceSearchChunk& chunk, bool caseSensitive,
                                                                bool wholeWord)
{
    // Both kinds of search go from left to right, so stopping at the first range gives the
    // leftmost one.
    const QList<TextRange> ranges = findAllChunkMatches(field, chunk, caseSensitive, wholeWord, true);
    if (ranges.isEmpty()) {
        return std::nullopt;
    }
    return ranges.first();
}

std::optional<TextRange> WorkspaceSearchMatcher::findBestFieldMatch(const WorkspaceSearchableField& field,
                                                                    const QList<WorkspaceSearchChunk>& chunks,
                                                                    bool caseSensitive, bool wholeWord)
{
    std::optional<TextRange> best;
    for (const WorkspaceSearchChunk& chunk : chunks) {
        const std::optional<TextRange> range = findChunkMatch(field, chunk, caseSensitive, wholeWord);
        // On equal starts the earlier chunk keeps its range. Chunks that are not found are passed
        // over; whether all of them occur is for matchesAllChunks to say.
        if (range && (!best || range->start < best->start)) {
            best = range;
        }
    }
    return best;
}

bool WorkspaceSearchMatcher::matchesAllChunks(const QList<WorkspaceSearchableField>& fields,
                                              const QList<WorkspaceSearchChunk>& chunks, bool caseSensitive,
                                              bool wholeWord)
{
    // Each chunk may be found in a different field. An empty list of chunks matches anything,
    // while chunks without any field match nothing.
    return std::all_of(chunks.begin(), chunks.end(), [&](const WorkspaceSearchChunk& chunk) {
        return std::any_of(fields.begin(), fields.end(), [&](const WorkspaceSearchableField& field) {
            return findChunkMatch(field, chunk, caseSensitive, wholeWord).has_value();
        });
    });
}

QList<TextRange> WorkspaceSearchMatcher::findAllMatches(const QString& text, const SearchModes& modes,
                                                        const QString& query)
{
    const QString normalized = TextNormalizer::normalizeSearchText(query);
    // These checks come before the choice of mode, so a query with a quote and a token character
    // gives no ranges as a regular expression either.
    if (normalized.isEmpty() || text.isEmpty() || hasQuotedTokenQuery(normalized)) {
        return {};
    }
    if (modes.regex) {
        QList<TextRange> ranges;
        try {
            const UserRegex regex = UserRegex::compile(normalized, modes.caseSensitive);
            for (const UserRegexMatch& match : regex.nonEmptyMatches(text)) {
                ranges.append({match.start, match.end});
            }
        } catch (const InvalidUserRegexError&) {
            // A pattern that does not compile gives no ranges, so the caller sees no exception for
            // it.
            return {};
        }
        return ranges;
    }
    if (!usesTokenMatching(normalized)) {
        // The query is searched for as one string, inner spaces included, not chunk by chunk.
        return findLiteralMatches(text, normalized, modes.caseSensitive);
    }
    const WorkspaceSearchableField field = WorkspaceSearchableField::of(text);
    QList<TextRange> ranges;
    std::set<std::pair<qsizetype, qsizetype>> seen;
    for (const WorkspaceSearchChunk& chunk : searchChunks(normalized)) {
        for (const TextRange& range : findAllChunkMatches(field, chunk, modes.caseSensitive, modes.wholeWord)) {
            // Two chunks can find the same place, as in the query "foo foo", and it is kept once.
            // Ranges that only overlap all stay: "fo foo" gives both 0 to 2 and 0 to 3.
            if (seen.insert({range.start, range.end}).second) {
                ranges.append(range);
            }
        }
    }
    // The ranges were gathered chunk by chunk, so they are put in text order here, the shorter
    // first on equal starts.
    std::sort(ranges.begin(), ranges.end(), [](const TextRange& a, const TextRange& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    return ranges;
}

WorkspaceSearchMarkedText WorkspaceSearchMatcher::parseMarkedText(const QString& text)
{
    if (!text.contains(kMarkOpen) && !text.contains(kMarkClose)) {
        return {text, {}};
    }
    WorkspaceSearchMarkedText result;
    result.text.reserve(text.size());
    std::optional<qsizetype> openAt;
    qsizetype i = 0;
    while (i < text.size()) {
        if (QStringView(text).mid(i).startsWith(kMarkOpen)) {
            // Offsets are taken from the output, which has no tags: "a<mark>bc</mark>d" gives
            // "abcd" with the range 1 to 3. A second opening tag inside an open range is removed
            // and changes nothing.
            if (!openAt) {
                openAt = result.text.size();
            }
            i += kMarkOpen.size();
        } else if (QStringView(text).mid(i).startsWith(kMarkClose)) {
            if (openAt) {
                // An empty pair of tags leaves no range. A closing tag with nothing open is just
                // removed.
                if (result.text.size() > *openAt) {
                    result.ranges.append({*openAt, result.text.size()});
                }
                openAt.reset();
            }
            i += kMarkClose.size();
        } else {
            result.text += text.at(i);
            ++i;
        }
    }
    // A range never closed runs to the end of the text.
    if (openAt && result.text.size() > *openAt) {
        result.ranges.append({*openAt, result.text.size()});
    }
    return result;
}

// Gives -1 when the needle does not occur, and 0 for an empty needle.
qsizetype WorkspaceSearchMatcher::indexOfText(const QString& text, const QString& needle, bool caseSensitive)
{
    return text.indexOf(needle, 0, sensitivity(caseSensitive));
}

}  // namespace corvane

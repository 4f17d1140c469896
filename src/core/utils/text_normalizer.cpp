/*
 * Builds the forms of user text on top of one another: the search form unifies line ends and
 * trims, the comparable form also collapses white space, and tag keys and previews start from the
 * comparable form. Two character sets are in play, isTrimmed for the ends and isRun for the runs.
 */
#include "core/utils/text_normalizer.h"

#include "core/utils/white_space.h"

#include <stdexcept>

namespace corvane {

QString TextNormalizer::trimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && whitespace::isTrimmed(text.at(start).unicode())) {
        ++start;
    }
    while (end > start && whitespace::isTrimmed(text.at(end - 1).unicode())) {
        --end;
    }
    // Text of white space alone leaves start equal to end and gives an empty string.
    return start == 0 && end == text.size() ? text : text.mid(start, end - start);
}

QString TextNormalizer::collapseWhitespaceRuns(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        if (whitespace::isRun(c.unicode())) {
            if (!inRun) {
                result.append(QLatin1Char(' '));
            }
            inRun = true;
        } else {
            result.append(c);
            inRun = false;
        }
    }
    return result;
}

QString TextNormalizer::normalizeSearchText(const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return trimmed(unified);
}

QString TextNormalizer::normalizeComparableText(const QString& text)
{
    // The second trim removes a space the collapse may have put at an end, where a character
    // counts for isRun but not for isTrimmed.
    return trimmed(collapseWhitespaceRuns(normalizeSearchText(text)));
}

bool TextNormalizer::hasMeaningfulText(const QString& text)
{
    return !normalizeComparableText(text).isEmpty();
}

QString TextNormalizer::normalizeTagName(const QString& text)
{
    // QString::toLower applies the full, locale-independent mapping
    // (U+0130 becomes "i" followed by U+0307), so keys agree on every machine.
    return normalizeComparableText(text).toLower();
}

QString TextNormalizer::previewText(const QString& text, int maxLength)
{
    if (maxLength < 3) {
        throw std::invalid_argument("previewText needs a maxLength of at least 3");
    }
    const QString comparable = normalizeComparableText(text);
    if (comparable.size() <= maxLength) {
        return comparable;
    }
    // The dots count towards the limit: 160 keeps 157 units and adds 3, while a limit of 3 leaves
    // only the dots.
    return comparable.left(maxLength - 3) + QStringLiteral("...");
}

}  // namespace corvane

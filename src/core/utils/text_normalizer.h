// The canonical forms of user text: the full-text index form, the comparable
// form used for matching and uniqueness, the lower-case key of tag and
// project names, and short previews. Lengths count UTF-16 code units.
#pragma once

#include <QtCore/QString>

namespace corvane {

class TextNormalizer {
public:
    TextNormalizer() = delete;

    // "\r\n" becomes "\n", then white space is trimmed at both ends.
    static QString normalizeSearchText(const QString& text);
    // The search form with every white-space run collapsed to one space.
    static QString normalizeComparableText(const QString& text);
    static bool hasMeaningfulText(const QString& text);
    // The comparable form in lower case (full mapping, no locale): the unique
    // key of tag and project names.
    static QString normalizeTagName(const QString& text);
    // The comparable form cut to maxLength code units, ending in "..." when
    // cut. Throws std::invalid_argument when maxLength is below 3.
    static QString previewText(const QString& text, int maxLength = 160);
    // The text without white space (Unicode White_Space and U+FEFF) at either end.
    static QString trimmed(const QString& text);

private:
    static QString collapseWhitespaceRuns(const QString& text);
};

}  // namespace corvane

/*
 * Converts between a list of tag names and one editable text. Both directions normalize each name
 * and drop those left empty, while order and duplicates stay as given.
 */
#include "presentation/screens/tag_editor_text_codec.h"

#include "core/utils/text_normalizer.h"

#include <QtCore/QRegularExpression>

namespace corvane {

namespace {

const QRegularExpression& separatorPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[\n,]"));
    return pattern;
}

}  // namespace

QString TagEditorTextCodec::format(const QStringList& names)
{
    QStringList kept;
    for (const QString& name : names) {
        const QString normalized = TextNormalizer::normalizeComparableText(name);
        if (!normalized.isEmpty()) {
            kept.append(normalized);
        }
    }
    return kept.join(QStringLiteral(", "));
}

QStringList TagEditorTextCodec::parse(const QString& text)
{
    QStringList names;
    // Commas and newlines separate alike, so "red,blue" followed by "green" on the next line gives
    // three pieces.
    for (const QString& piece : text.split(separatorPattern())) {
        const QString normalized = TextNormalizer::normalizeComparableText(piece);
        if (!normalized.isEmpty()) {
            names.append(normalized);
        }
    }
    return names;
}

}  // namespace corvane

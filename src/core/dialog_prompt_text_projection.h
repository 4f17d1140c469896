// The text a prompt card shows (expanded, or folded and cut) with a map from
// every display position back to the stored text, so that matches found in
// what the card shows land on the stored text and back.
#pragma once

#include "core/utils/text_range.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace corvane {

class DialogPromptTextProjection {
public:
    static DialogPromptTextProjection fromSource(qsizetype maxLength, bool expanded, const QString& source);
    // Folded but never cut: what quick search matches.
    static DialogPromptTextProjection collapsedSearchProjection(const QString& source);

    const QString& displayText() const { return displayText_; }
    // displayText().size() + 1 source offsets; entry i is the boundary before
    // display position i.
    const QList<qsizetype>& sourceOffsets() const { return sourceOffsets_; }

    qsizetype sourceTextOffsetForDisplayOffset(qsizetype displayOffset) const;
    TextRange sourceRangeForDisplayRange(const TextRange& displayRange) const;
    QList<TextRange> displayRangesForSourceRange(const TextRange& sourceRange) const;
    bool canDisplaySourceRange(const TextRange& sourceRange) const;

    bool operator==(const DialogPromptTextProjection& other) const = default;

private:
    DialogPromptTextProjection(QString displayText, QList<qsizetype> sourceOffsets)
        : displayText_(std::move(displayText)), sourceOffsets_(std::move(sourceOffsets))
    {
    }

    QString displayText_;
    QList<qsizetype> sourceOffsets_;
};

}  // namespace corvane

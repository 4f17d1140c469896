// Search highlights in displayed text: the text cut into plain and
// highlighted pieces, and the measurements that tell whether an ellipsis
// would hide a highlighted match. Offsets are UTF-16 code units.
#pragma once

#include "presentation/theme/app_theme_data.h"
#include "core/utils/text_range.h"

#include <QtCore/QList>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextCharFormat>

#include <memory>
#include <optional>

class QTextLayout;

namespace corvane {

struct TextMatchHighlight {
    TextRange range;
    bool isActive = false;
    bool isModified = false;

    bool operator==(const TextMatchHighlight&) const = default;
};

// How highlights cross to QML: maps of start, end, active and modified.
QVariantList highlightsToVariant(const QList<TextMatchHighlight>& highlights);
QList<TextMatchHighlight> highlightsFromVariant(const QVariantList& list);

// Highlights are compared by identity: a rebuilt list of equal values is new.
using TextMatchHighlightList = QList<std::shared_ptr<const TextMatchHighlight>>;

QColor highlightBackground(bool isActive, bool isModified);

// A highlighted piece's format: its background, and a dark ink on it. The
// highlights are light in every theme, where a dark theme's light text
// would not read.
QTextCharFormat highlightFormat(const QColor& background);

struct HighlightedPiece {
    qsizetype start = 0;
    qsizetype end = 0;
    std::optional<QColor> background;  // none: plain
    bool operator==(const HighlightedPiece&) const = default;
};

// The text's pieces in order; one plain piece when nothing is highlighted.
QList<HighlightedPiece> buildHighlightedTextSpan(const QList<TextMatchHighlight>& highlights, const QString& text);

// The font of a text style, scaled.
QFont fontForTextStyle(const TextStyle& style, double textScale = 1.0);

class TextMeasurement {
public:
    TextMeasurement() = delete;
    static inline const QString ellipsis = QStringLiteral("...");

    static double width(const TextStyle& style, const QString& text, double scale = 1.0);
    // The ellipsis's width, kept for the last style asked for (a list's rows share one).
    static double ellipsisWidth(const TextStyle& style, double scale = 1.0);
    static double height(const TextStyle& style, const QString& text, double scale = 1.0,
                         std::optional<int> maxLines = std::nullopt,
                         std::optional<double> maxWidth = std::nullopt);
    static bool wouldEllipsize(const TextStyle& style, const QString& text, double scale, double width);
    static bool matchWouldOverflow(const QList<TextMatchHighlight>& highlights, const TextStyle& style,
                                   const QString& text, double scale, double width);
    // The longest prefix that one line at `width` shows with "..." after it;
    // none when the whole text fits. A match ending past it would be cut.
    // Apart from the highlights, so a caller may keep it while they change.
    static std::optional<qsizetype> oneLinePrefix(const TextStyle& style, const QString& text, double scale,
                                                  double width);
    static bool matchIsCut(const QList<TextMatchHighlight>& highlights, std::optional<qsizetype> prefix);
    // The first `maxLines` lines at `width`, the last one cut with "..." when
    // the text needs more lines; reports whether it did, and with
    // naturalWidth the whole text's widest line without a width limit
    // (measured on the same shaped text, so it costs no second shaping).
    static QString elide(const TextStyle& style, const QString& text, double scale, double width, int maxLines,
                         bool* exceeded = nullptr, double* naturalWidth = nullptr);

    // The cut elide makes, found on layouts that carry the backgrounds of
    // `pieces` (their edges split the shaping runs, so highlighted text may
    // break its lines elsewhere than plain text), with the layout of what is
    // shown kept: its lines broken at the width, to be placed and drawn.
    struct Cut {
        QString shown;
        bool exceeded = false;
        double naturalWidth = 0;  // only when asked for
        std::shared_ptr<QTextLayout> layout;
    };
    static Cut cut(const TextStyle& style, const QString& text, double scale, double width, int maxLines,
                   const QList<HighlightedPiece>& pieces, bool measureNaturalWidth);
};

}  // namespace corvane

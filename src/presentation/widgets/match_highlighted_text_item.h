// Text with search highlights, laid out by QTextLayout and painted: user
// text is never parsed as markup, and a line limit ends in "..." while the
// item reports that the limit was exceeded.
#pragma once

#include <memory>
#include <optional>

#include <QtQml/qqmlregistration.h>

#include "presentation/widgets/match_highlight.h"

#include <QtGui/QColor>
#include <QtGui/QTextLayout>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class MatchHighlightedTextItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(MatchHighlightedText)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Each entry: {start, end, active, modified}; offsets in UTF-16 units.
    // Undefined reads as none, so a list's rows without matches need not
    // build an empty script array for every row bound.
    Q_PROPERTY(QVariant highlights READ highlightsVariant WRITE setHighlightsVariant RESET resetHighlights
                   NOTIFY highlightsChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY styleChanged)
    Q_PROPERTY(int fontWeight READ fontWeight WRITE setFontWeight NOTIFY styleChanged)
    Q_PROPERTY(double letterSpacing READ letterSpacing WRITE setLetterSpacing NOTIFY styleChanged)
    Q_PROPERTY(double lineHeight READ lineHeight WRITE setLineHeight NOTIFY styleChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
    // 0: no limit.
    Q_PROPERTY(int maxLines READ maxLines WRITE setMaxLines NOTIFY styleChanged)
    Q_PROPERTY(bool overflowed READ overflowed NOTIFY layoutChanged)
    Q_PROPERTY(QString displayedText READ displayedText NOTIFY layoutChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY layoutChanged)
    // The one-line title mode: one line with "..." unless the ellipsis would
    // hide a highlighted match; then the whole text wraps (cutsMatch).
    Q_PROPERTY(bool wrapWhenMatchIsCut READ wrapWhenMatchIsCut WRITE setWrapWhenMatchIsCut NOTIFY styleChanged)
    Q_PROPERTY(bool cutsMatch READ cutsMatch NOTIFY layoutChanged)

public:
    explicit MatchHighlightedTextItem(QQuickItem* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    QVariant highlightsVariant() const;
    void setHighlightsVariant(const QVariant& list);
    void resetHighlights() { setHighlights({}); }
    void setHighlights(const QList<TextMatchHighlight>& highlights);
    const QList<TextMatchHighlight>& highlights() const { return highlights_; }
    const TextStyle& style() const { return style_; }
    void setStyle(const TextStyle& style);

    double fontSize() const { return style_.fontSize; }
    void setFontSize(double v) { auto s = style_; s.fontSize = v; setStyle(s); }
    int fontWeight() const { return style_.fontWeight; }
    void setFontWeight(int v) { auto s = style_; s.fontWeight = v; setStyle(s); }
    double letterSpacing() const { return style_.letterSpacing; }
    void setLetterSpacing(double v) { auto s = style_; s.letterSpacing = v; setStyle(s); }
    double lineHeight() const { return style_.height.value_or(0.0); }
    void setLineHeight(double v) { auto s = style_; s.height = v > 0 ? std::optional(v) : std::nullopt; setStyle(s); }
    QColor color() const { return style_.color; }
    void setColor(const QColor& v) { auto s = style_; s.color = v; setStyle(s); }
    int maxLines() const { return maxLines_; }
    void setMaxLines(int lines);

    // These read a pending layout in first; the implicit size follows at the next polish.
    bool overflowed() const { flushLayout(); return overflowed_; }
    const QString& displayedText() const { flushLayout(); return displayed_; }
    int lineCount() const { flushLayout(); return lineCount_; }
    bool wrapWhenMatchIsCut() const { return wrapWhenMatchIsCut_; }
    void setWrapWhenMatchIsCut(bool on);
    bool cutsMatch() const { flushLayout(); return cutsMatch_; }
    // The pieces as drawn (after the ellipsis cut).
    QList<HighlightedPiece> drawnPieces() const;

    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void highlightsChanged();
    void styleChanged();
    void layoutChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    // A delegate re-bound to another row sets text, highlights, style and
    // width one after another: each only asks for a layout, done once at the
    // next polish (or when a result is read).
    void relayout();
    void layOutNow();
    void flushLayout() const;

    QString text_;
    QList<TextMatchHighlight> highlights_;
    TextStyle style_;
    int maxLines_ = 0;
    QString displayed_;
    bool overflowed_ = false;
    int lineCount_ = 0;
    // The whole text's width on one line; measured again only for a new text or style.
    std::optional<double> naturalWidth_;
    // The last cut at a width, line limit and highlights (their edges split
    // the shaping runs, so they can move the cut), and the one-line prefix at
    // a width, which depends on the text and style only.
    struct Elided {
        double width;
        int lines;
        QList<TextMatchHighlight> highlights;
        QString shown;
        bool exceeded;
    };
    std::optional<Elided> elided_;
    std::optional<std::pair<double, std::optional<qsizetype>>> oneLinePrefix_;
    bool wrapWhenMatchIsCut_ = false;
    bool cutsMatch_ = false;
    bool layoutPending_ = false;
    // The shown text laid out with its highlights, kept for painting.
    std::shared_ptr<QTextLayout> drawn_;
};

}  // namespace corvane

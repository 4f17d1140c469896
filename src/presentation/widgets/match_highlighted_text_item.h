// Text with search highlights, laid out by QTextLayout and painted: user
// text is never parsed as markup, and a line limit ends in "..." while the
// item reports that the limit was exceeded.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>

#include "presentation/widgets/match_highlight.h"

#include <QtGui/QColor>
#include <QtQuick/QQuickPaintedItem>

namespace corvane {

class MatchHighlightedTextItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(MatchHighlightedText)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Each entry: {start, end, active, modified}; offsets in UTF-16 units.
    Q_PROPERTY(QVariantList highlights READ highlightsVariant WRITE setHighlightsVariant NOTIFY highlightsChanged)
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
    QVariantList highlightsVariant() const;
    void setHighlightsVariant(const QVariantList& list);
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

    bool overflowed() const { return overflowed_; }
    const QString& displayedText() const { return displayed_; }
    int lineCount() const { return lineCount_; }
    bool wrapWhenMatchIsCut() const { return wrapWhenMatchIsCut_; }
    void setWrapWhenMatchIsCut(bool on);
    bool cutsMatch() const { return cutsMatch_; }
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

private:
    void relayout();

    QString text_;
    QList<TextMatchHighlight> highlights_;
    TextStyle style_;
    int maxLines_ = 0;
    QString displayed_;
    bool overflowed_ = false;
    int lineCount_ = 0;
    // The whole text's width on one line; measured again only for a new text or style.
    std::optional<double> naturalWidth_;
    bool wrapWhenMatchIsCut_ = false;
    bool cutsMatch_ = false;
};

}  // namespace corvane

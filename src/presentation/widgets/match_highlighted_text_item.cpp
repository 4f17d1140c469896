#include "presentation/widgets/match_highlighted_text_item.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtQml/QJSValue>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

struct Lines {
    std::shared_ptr<QTextLayout> layout;
    double height = 0;
    double width = 0;
    int count = 0;
};

Lines layOutLines(const QString& text, const TextStyle& style, const QList<HighlightedPiece>& pieces, double width)
{
    Lines lines;
    lines.layout = std::make_shared<QTextLayout>(text, fontForTextStyle(style));
    // Drawn later: the glyphs are kept, not shaped again at each paint.
    lines.layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    lines.layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const HighlightedPiece& piece : pieces) {
        if (piece.background) {
            formats.append({int(piece.start), int(piece.end - piece.start), highlightFormat(*piece.background)});
        }
    }
    lines.layout->setFormats(formats);
    const double lineHeight = style.height ? style.fontSize * *style.height : 0.0;
    lines.layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = lines.layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width > 0 ? width : 1e9);
        const double h = lineHeight > 0 ? lineHeight : line.height();
        // Centre the glyphs in a taller line box, as the line-height style does.
        line.setPosition(QPointF(0, y + (h - line.height()) / 2));
        y += h;
        lines.width = std::max(lines.width, line.naturalTextWidth());
        lines.count += 1;
    }
    lines.layout->endLayout();
    lines.height = y;
    return lines;
}

// A layout whose lines are broken already, its lines placed to draw.
Lines placeLines(std::shared_ptr<QTextLayout> layout, const TextStyle& style)
{
    Lines lines;
    lines.layout = std::move(layout);
    const double lineHeight = style.height ? style.fontSize * *style.height : 0.0;
    double y = 0;
    for (int i = 0; i < lines.layout->lineCount(); ++i) {
        QTextLine line = lines.layout->lineAt(i);
        const double h = lineHeight > 0 ? lineHeight : line.height();
        line.setPosition(QPointF(0, y + (h - line.height()) / 2));
        y += h;
        lines.width = std::max(lines.width, line.naturalTextWidth());
        lines.count += 1;
    }
    lines.height = y;
    return lines;
}

// Texts laid out lately, by all that decides their layout (the colour is
// only the pen's): a list's delegates bound again to rows they showed
// before (a query typed and taken back, a list scrolled back) draw them
// without shaping them again. A kept layout is never changed after.
class RecentLayouts {
public:
    struct Entry {
        QString text;
        TextStyle style;
        double width = 0;  // 0: one unbounded line per paragraph
        int lines = 0;
        QList<TextMatchHighlight> highlights;
        QString shown;
        bool exceeded = false;
        double naturalWidth = 0;
        Lines drawn;
    };

    static RecentLayouts& instance()
    {
        static RecentLayouts* recent = [] {
            // Emptied while the application's fonts still exist.
            qAddPostRoutine([] { RecentLayouts::instance().entries_.clear(); });
            return new RecentLayouts;
        }();
        return *recent;
    }

    const Entry* find(const QString& text, const TextStyle& style, double width, int lines,
                      const QList<TextMatchHighlight>& highlights) const
    {
        for (const Entry& e : entries_) {
            if (e.width == width && e.lines == lines && e.style.fontSize == style.fontSize
                && e.style.fontWeight == style.fontWeight && e.style.letterSpacing == style.letterSpacing
                && e.style.height == style.height && e.text == text && e.highlights == highlights) {
                return &e;
            }
        }
        return nullptr;
    }

    const Entry& add(Entry entry)
    {
        if (entries_.size() < kKept) {
            entries_.push_back(std::move(entry));
            return entries_.back();
        }
        Entry& replaced = entries_[next_];
        replaced = std::move(entry);
        next_ = (next_ + 1) % kKept;
        return replaced;
    }

private:
    // A few screens of tiles, each a title and a preview.
    static constexpr size_t kKept = 128;
    std::vector<Entry> entries_;
    size_t next_ = 0;
};

// The one-line cut TextMeasurement::elide makes of a text wider than the
// box, found from the text's unbounded line (its glyphs stand where the
// first line at the width has them, so the first guess is the same), with
// the cut laid out to draw: the prefix tried last that fits is the one shown.
std::pair<QString, Lines> cutToOneLine(const QString& text, const TextStyle& style, double width, const QTextLine& line)
{
    std::optional<std::pair<qsizetype, Lines>> fitted;
    auto fits = [&](qsizetype kept) {
        Lines tried = layOutLines(text.left(kept) + TextMeasurement::ellipsis, style, {}, width);
        if (tried.count > 1 || tried.width > width + 0.01) {
            return false;
        }
        fitted.emplace(kept, std::move(tried));
        return true;
    };
    const double room = width - TextMeasurement::ellipsisWidth(style);
    qsizetype kept = room > 0 ? line.xToCursor(room, QTextLine::CursorOnCharacter) : 0;
    kept = std::clamp<qsizetype>(kept, 0, text.size() - 1);
    if (fits(kept)) {
        while (kept + 1 < text.size() && fits(kept + 1)) {
            ++kept;
        }
    } else {
        while (kept > 0 && !fits(--kept)) {
        }
    }
    QString shown = text.left(kept) + TextMeasurement::ellipsis;
    if (!fitted || fitted->first != kept) {
        return {shown, layOutLines(shown, style, {}, width)};
    }
    return {std::move(shown), std::move(fitted->second)};
}

}  // namespace

MatchHighlightedTextItem::MatchHighlightedTextItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    style_.fontSize = 13;
    style_.color = Qt::black;
}

void MatchHighlightedTextItem::setText(const QString& text)
{
    if (text == text_) return;
    text_ = text;
    naturalWidth_.reset();
    elided_.reset();
    oneLinePrefix_.reset();
    emit textChanged();
    relayout();
}

QVariant MatchHighlightedTextItem::highlightsVariant() const
{
    return highlightsToVariant(highlights_);
}

void MatchHighlightedTextItem::setHighlightsVariant(const QVariant& list)
{
    if (!list.isValid() || list.isNull()) {
        setHighlights({});
    } else if (list.metaType() == QMetaType::fromType<QJSValue>()) {
        setHighlights(highlightsFromVariant(list.value<QJSValue>().toVariant().toList()));
    } else {
        setHighlights(highlightsFromVariant(list.toList()));
    }
}

void MatchHighlightedTextItem::setHighlights(const QList<TextMatchHighlight>& highlights)
{
    // A list's delegate is given its row's (mostly empty) highlights again
    // with every new row: the same ones lay nothing out again.
    if (highlights == highlights_) return;
    highlights_ = highlights;
    emit highlightsChanged();
    relayout();
}

void MatchHighlightedTextItem::setStyle(const TextStyle& style)
{
    if (style == style_) return;
    style_ = style;
    naturalWidth_.reset();
    elided_.reset();
    oneLinePrefix_.reset();
    emit styleChanged();
    relayout();
}

void MatchHighlightedTextItem::setWrapWhenMatchIsCut(bool on)
{
    if (on == wrapWhenMatchIsCut_) return;
    wrapWhenMatchIsCut_ = on;
    emit styleChanged();
    relayout();
}

void MatchHighlightedTextItem::setMaxLines(int lines)
{
    if (lines == maxLines_) return;
    maxLines_ = std::max(0, lines);
    emit styleChanged();
    relayout();
}

QList<HighlightedPiece> MatchHighlightedTextItem::drawnPieces() const
{
    flushLayout();
    QList<HighlightedPiece> pieces = buildHighlightedTextSpan(highlights_, text_);
    if (displayed_.size() == text_.size()) return pieces;
    // The ellipsis cut: pieces end where the kept prefix ends.
    const qsizetype kept = displayed_.size() - TextMeasurement::ellipsis.size();
    QList<HighlightedPiece> cut;
    for (HighlightedPiece piece : pieces) {
        if (piece.start >= kept) break;
        piece.end = std::min(piece.end, kept);
        cut.append(piece);
    }
    cut.append({kept, displayed_.size(), std::nullopt});
    return cut;
}

void MatchHighlightedTextItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) relayout();
}

void MatchHighlightedTextItem::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    // Created with all its properties in: its size is known before the first frame.
    layOutNow();
}

void MatchHighlightedTextItem::relayout()
{
    if (!isComponentComplete()) return;
    layoutPending_ = true;
    polish();
}

void MatchHighlightedTextItem::updatePolish()
{
    if (layoutPending_) layOutNow();
}

void MatchHighlightedTextItem::flushLayout() const
{
    if (layoutPending_) const_cast<MatchHighlightedTextItem*>(this)->layOutNow();
}

void MatchHighlightedTextItem::layOutNow()
{
    layoutPending_ = false;
    const double w = width();
    QString shown = text_;
    bool exceeded = false;
    bool cuts = false;
    int lineLimit = maxLines_;
    // The whole text's width without a limit, when the cut measured it.
    std::optional<double> unlimitedWidth;
    if (wrapWhenMatchIsCut_) {
        if (!highlights_.isEmpty() && w > 0) {
            if (!oneLinePrefix_ || oneLinePrefix_->first != w) {
                oneLinePrefix_.emplace(w, TextMeasurement::oneLinePrefix(style_, text_, 1.0, w));
            }
            cuts = TextMeasurement::matchIsCut(highlights_, oneLinePrefix_->second);
        }
        lineLimit = cuts ? 0 : 1;
    }
    // The shown text laid out, when measuring it made that layout already.
    std::optional<Lines> laidOut;
    if (lineLimit > 0 && w > 0) {
        if (!elided_ || elided_->width != w || elided_->lines != lineLimit || elided_->highlights != highlights_) {
            if (highlights_.isEmpty() && lineLimit == 1) {
                // A title or a label: its one unbounded line is its natural
                // width and, with room to spare (the line breaker also counts
                // trailing spaces and the last glyph's overhang), the line
                // drawn, so a re-bound row shapes its title once.
                Lines line;
                if (const RecentLayouts::Entry* known = RecentLayouts::instance().find(text_, style_, 0, 0, {})) {
                    line = known->drawn;
                } else {
                    line = layOutLines(text_, style_, {}, 0);
                    RecentLayouts::instance().add({text_, style_, 0, 0, {}, text_, false, line.width, line});
                }
                naturalWidth_ = line.width;
                if (line.count == 1) {
                    const double advance = std::max(line.width, line.layout->lineAt(0).horizontalAdvance());
                    if (advance + style_.fontSize / 2 <= w) {
                        laidOut = std::move(line);
                        elided_ = Elided{w, lineLimit, highlights_, text_, false};
                    } else if (line.width <= w + 0.01) {
                        // Near the edge only the layout at the width tells.
                        Lines tried = layOutLines(text_, style_, {}, w);
                        if (tried.count == 1 && tried.width <= w + 0.01) {
                            laidOut = std::move(tried);
                            elided_ = Elided{w, lineLimit, highlights_, text_, false};
                        }
                    } else if (!text_.isEmpty() && !text_.back().isSpace()) {
                        // Wider than the box even if it could not break: cut.
                        // (Trailing spaces count in the unbounded line's width
                        // but may hang past the box's edge.)
                        RecentLayouts& recent = RecentLayouts::instance();
                        const RecentLayouts::Entry* known = recent.find(text_, style_, w, lineLimit, {});
                        if (!known) {
                            auto [cut, drawn] = cutToOneLine(text_, style_, w, line.layout->lineAt(0));
                            known = &recent.add({text_, style_, w, lineLimit, {}, std::move(cut), true, line.width,
                                                 std::move(drawn)});
                        }
                        elided_ = Elided{w, lineLimit, highlights_, known->shown, true};
                        laidOut = known->drawn;
                    }
                }
            }
            if (!laidOut) {
                RecentLayouts& recent = RecentLayouts::instance();
                const RecentLayouts::Entry* known = recent.find(text_, style_, w, lineLimit, highlights_);
                if (!known) {
                    // Measured with the highlights it is drawn with, and drawn from the layout measured.
                    TextMeasurement::Cut cut = TextMeasurement::cut(
                        style_, text_, 1.0, w, lineLimit, buildHighlightedTextSpan(highlights_, text_), true);
                    known = &recent.add({text_, style_, w, lineLimit, highlights_, std::move(cut.shown),
                                         cut.exceeded, cut.naturalWidth, placeLines(std::move(cut.layout), style_)});
                }
                elided_ = Elided{w, lineLimit, highlights_, known->shown, known->exceeded};
                if (!naturalWidth_) {
                    unlimitedWidth = known->naturalWidth;
                }
                laidOut = known->drawn;
            }
        }
        shown = elided_->shown;
        exceeded = elided_->exceeded;
        if (wrapWhenMatchIsCut_ && exceeded
            && TextMeasurement::matchIsCut(highlights_, shown.size() - TextMeasurement::ellipsis.size())) {
            // The highlighted line keeps a little less than the plain one
            // measured above, and that cuts into a match: wrap after all.
            cuts = true;
            shown = text_;
            exceeded = false;
            laidOut.reset();
        }
    }
    const bool changed = shown != displayed_ || exceeded != overflowed_ || cuts != cutsMatch_;
    cutsMatch_ = cuts;
    displayed_ = shown;
    overflowed_ = exceeded;
    Lines lines = laidOut ? std::move(*laidOut) : layOutLines(displayed_, style_, drawnPieces(), w);
    if (!naturalWidth_) {
        // A text shown whole on one line is as wide as that line.
        naturalWidth_ = displayed_.size() == text_.size() && lines.count <= 1 ? lines.width
                        : unlimitedWidth                                        ? *unlimitedWidth
                                                                                : layOutLines(text_, style_, {}, 0).width;
    }
    lineCount_ = lines.count;
    drawn_ = std::move(lines.layout);
    setImplicitWidth(std::ceil(*naturalWidth_));
    setImplicitHeight(std::ceil(lines.height));
    if (changed) emit layoutChanged();
    update();
}

void MatchHighlightedTextItem::paint(QPainter* painter)
{
    // Laid out at the polish before this frame.
    if (!drawn_) return;
    painter->setPen(style_.color);
    drawn_->draw(painter, QPointF(0, 0));
}

}  // namespace corvane

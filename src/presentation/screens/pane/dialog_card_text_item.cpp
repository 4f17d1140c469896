/*
 * Draws one text of a card and lets the user select it, copy it and click its links. Setters that
 * can move glyphs call relayout, which rebuilds laid_ and the implicit size; colour, highlight and
 * selection changes merely repaint. Painting builds its own layout with the backgrounds added,
 * while laid_ serves the hit tests in offsetAt, linkAt and rectForRange. The two must break lines
 * alike, or clicks would land on other characters than those drawn. Mouse handlers turn points
 * into offsets through those tests, and telling a click from a drag rests on state kept from press
 * to release.
 */
#include "presentation/screens/pane/dialog_card_text_item.h"

#include "presentation/screens/pane/link_detection.h"
#include "presentation/theme/app_theme_state.h"

#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Distance in item units a press may wander and still be a click: a move of 3 by 2 (about 3.6) is
// a click, 3 by 4 (5) is a drag.
constexpr double kClickSlop = 4;

}  // namespace

DialogCardTextItem::DialogCardTextItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    // Hover events are off by default in Qt Quick; hoverMoveEvent needs them to switch the cursor
    // over links.
    setAcceptHoverEvents(true);
    setCursor(Qt::IBeamCursor);
    relayout();
}

bool DialogCardTextItem::isOneLine(Role role)
{
    return role == Badge || role == CreationDate || role == CopyLabel || role == NotesTitle;
}

TimelineTextRole DialogCardTextItem::timelineRole(Role role)
{
    switch (role) {
    case PromptBody: return TimelineTextRole::promptBody;
    case Badge: return TimelineTextRole::badge;
    case CreationDate: return TimelineTextRole::creationDate;
    case CopyLabel: return TimelineTextRole::copyLabel;
    case NotesTitle: return TimelineTextRole::notesTitle;
    case NotesBody: return TimelineTextRole::notesBody;
    case Hint: return TimelineTextRole::hint;
    }
    return TimelineTextRole::promptBody;
}

void DialogCardTextItem::setTheme(AppThemeState* theme)
{
    if (theme == theme_) return;
    // Drop the old theme's connection first, or its later changes would still relayout this item.
    // A null theme is allowed: relayout and formats then use fallback values.
    if (theme_) disconnect(theme_, nullptr, this, nullptr);
    theme_ = theme;
    if (theme_) connect(theme_, &AppThemeState::changed, this, &DialogCardTextItem::relayout);
    emit styleChanged();
    relayout();
}

void DialogCardTextItem::setRole(Role role)
{
    if (role == role_) return;
    role_ = role;
    // One-line roles take no presses, so they can be neither selected nor clicked and the press
    // goes to the items beneath.
    setAcceptedMouseButtons(isOneLine(role) ? Qt::NoButton : Qt::LeftButton);
    emit styleChanged();
    relayout();
}

void DialogCardTextItem::setTextScale(double scale)
{
    if (scale == textScale_ || scale <= 0) return;
    textScale_ = scale;
    emit styleChanged();
    relayout();
}

void DialogCardTextItem::setText(const QString& text)
{
    if (text == text_) return;
    text_ = text;
    // The offsets index the old text and could lie past the end of a shorter new one.
    selectionStart_ = selectionEnd_ = 0;
    emit textChanged();
    emit selectionChanged();
    relayout();
}

QVariantList DialogCardTextItem::highlightsVariant() const
{
    return highlightsToVariant(highlights_);
}

void DialogCardTextItem::setHighlightsVariant(const QVariantList& list)
{
    const QList<TextMatchHighlight> highlights = highlightsFromVariant(list);
    if (highlights == highlights_) {
        return;
    }
    highlights_ = highlights;
    emit highlightsChanged();
    // Highlights only add backgrounds, so laid_ stays valid and a repaint is enough.
    update();
}

void DialogCardTextItem::setDetectLinks(bool on)
{
    if (on == detectLinks_) return;
    detectLinks_ = on;
    emit styleChanged();
    relayout();
}

void DialogCardTextItem::setColor(const QColor& color)
{
    if (color == color_) return;
    color_ = color;
    emit styleChanged();
    update();
}

void DialogCardTextItem::setLinkColor(const QColor& color)
{
    if (color == linkColor_) return;
    linkColor_ = color;
    emit styleChanged();
    update();
}

void DialogCardTextItem::setSelectable(bool on)
{
    if (on == selectable_) return;
    selectable_ = on;
    if (!on) clearSelection();
    emit styleChanged();
}

QString DialogCardTextItem::selectedText() const
{
    const int start = std::min(selectionStart_, selectionEnd_);
    const int end = std::max(selectionStart_, selectionEnd_);
    // A backward drag leaves start after end: an anchor at 9 dragged to 4 gives the five
    // characters from 4.
    return text_.mid(start, end - start);
}

QList<QTextLayout::FormatRange> DialogCardTextItem::formats(bool withSelection) const
{
    // Links first: their weight is part of the layout, as in the measurement.
    QList<QTextLayout::FormatRange> result =
        detectLinks_ ? noteLinkFormats(text_, linkColor_.isValid() ? linkColor_ : QColor()) : QList<QTextLayout::FormatRange>{};
    // Without the flag, highlights are left out as well as the selection, leaving just the formats
    // that affect measurement.
    if (!withSelection) {
        return result;
    }
    for (const HighlightedPiece& piece : buildHighlightedTextSpan(highlights_, text_)) {
        if (piece.background) {
            result.append({int(piece.start), int(piece.end - piece.start), highlightFormat(*piece.background)});
        }
    }
    const int start = std::min(selectionStart_, selectionEnd_);
    const int end = std::max(selectionStart_, selectionEnd_);
    if (end > start) {
        QColor selection = theme_ ? theme_->primary() : QColor(Qt::blue);
        selection.setAlphaF(0.22);
        QTextCharFormat format;
        format.setBackground(selection);
        result.append({start, end - start, format});
    }
    return result;
}

TimelineTextLayout DialogCardTextItem::layOut(double width, bool withDrawnFormats) const
{
    if (isOneLine(role_)) {
        return layOutTimelineText(text_, style_, textScale_, std::nullopt, 1, formats(withDrawnFormats));
    }
    // A blank stands in for empty text so that the layout still has a line to measure; paint and
    // offsetAt test text_ itself and never treat it as content. The width is kept at 1 or more
    // because an item may still be 0 wide.
    return layOutTimelineText(text_.isEmpty() ? QStringLiteral(" ") : text_, style_, textScale_,
                              std::max(width, 1.0), std::nullopt, formats(withDrawnFormats),
                              centred_ ? Qt::AlignHCenter : Qt::AlignLeft);
}

void DialogCardTextItem::setCentred(bool on)
{
    if (on == centred_) return;
    centred_ = on;
    emit styleChanged();
    relayout();
}

void DialogCardTextItem::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    relayout();
}

void DialogCardTextItem::relayout()
{
    // A card sets theme, role, text and width one by one as it is created:
    // the text is laid out once, when all of them are in.
    if (!isComponentComplete()) return;
    const DialogTimelineLayoutMetrics metrics =
        DialogTimelineLayoutMetrics::fromTheme(theme_ ? theme_->theme() : AppThemeData{}, textScale_);
    style_ = metrics.style(timelineRole(role_));
    // Taken before laid_ is replaced, for the comparison at the end. layoutChanged reports a new
    // line count, not every relayout.
    const int lines = laid_.lineCount;
    laid_ = layOut(width(), false);
    if (isOneLine(role_)) {
        setImplicitWidth(laid_.width);
    } else {
        // The natural width: the text on unbounded lines.
        setImplicitWidth(layOutTimelineText(text_, style_, textScale_, std::nullopt).width);
    }
    setImplicitHeight(laid_.height);
    if (lines != laid_.lineCount) emit layoutChanged();
    update();
}

void DialogCardTextItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Height never affects line breaks, and one-line roles are laid out without a width.
    if (newGeometry.width() != oldGeometry.width() && !isOneLine(role_)) {
        relayout();
    }
}

void DialogCardTextItem::paint(QPainter* painter)
{
    if (text_.isEmpty()) return;
    // Backgrounds do not move glyphs: the drawn lines are the measured ones.
    const TimelineTextLayout drawn = layOut(width(), true);
    // The pen colours the glyphs whose format sets no foreground of its own.
    painter->setPen(color_.isValid() ? color_ : style_.color);
    drawn.layout->draw(painter, QPointF(0, 0));
}

int DialogCardTextItem::offsetAt(const QPointF& point) const
{
    if (text_.isEmpty() || !laid_.layout) return 0;
    QTextLayout& layout = *laid_.layout;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const bool last = i == layout.lineCount() - 1;
        // A line owns the band from its box's top to the next line's top.
        const double bottom = last ? 1e9 : layout.lineAt(i + 1).y();
        if (point.y() < bottom || last) {
            const int offset = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
            return std::clamp(offset, 0, int(text_.size()));
        }
    }
    return 0;
}

QString DialogCardTextItem::linkAt(const QPointF& point) const
{
    if (!detectLinks_ || !laid_.layout) return {};
    const int offset = offsetAt(point);
    // The glyph under the pointer, not the caret position beside it.
    const QRectF box = rectForRange(offset, std::min<int>(offset + 1, text_.size()));
    if (!box.adjusted(-1, -1, 1, 1).contains(point)) return {};
    for (const NoteTextSegment& segment : noteTextSegments(text_)) {
        // Segment ends are exclusive: a link from 4 to 10 matches offsets 4 to 9.
        if (segment.isLink && offset >= segment.start && offset < segment.end) {
            return segment.url.toString();
        }
    }
    return {};
}

QRectF DialogCardTextItem::rectForRange(int start, int end) const
{
    if (!laid_.layout || end <= start) return {};
    QRectF bounds;
    QTextLayout& layout = *laid_.layout;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        const int from = std::max(start, lineStart);
        const int to = std::min(end, lineEnd);
        if (to <= from) continue;
        const double x1 = line.cursorToX(from);
        const double x2 = line.cursorToX(to);
        // In right-to-left text the later offset can have the smaller x.
        const QRectF box(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
        bounds = bounds.isNull() ? box : bounds.united(box);
    }
    return bounds;
}

// Keeps the order of its arguments, so start stays the drag's anchor even when end lies before it;
// readers sort the two themselves.
void DialogCardTextItem::selectRange(int start, int end)
{
    selectionStart_ = std::clamp(start, 0, int(text_.size()));
    selectionEnd_ = std::clamp(end, 0, int(text_.size()));
    emit selectionChanged();
    update();
}

void DialogCardTextItem::clearSelection()
{
    if (selectionStart_ == selectionEnd_) return;
    selectionStart_ = selectionEnd_ = 0;
    emit selectionChanged();
    update();
}

void DialogCardTextItem::copySelection() const
{
    const QString selected = selectedText();
    if (!selected.isEmpty()) {
        QString plain = selected;
        // Text layouts break lines at U+2028, which other programs may not show as a line break.
        plain.replace(QChar::LineSeparator, u'\n');
        QGuiApplication::clipboard()->setText(plain);
    }
}

void DialogCardTextItem::mousePressEvent(QMouseEvent* event)
{
    // buttons() holds all buttons now down, so a left press while another is held also cancels the
    // gesture; without pressAt_, later moves and releases do nothing.
    if (event->buttons() != Qt::LeftButton) {
        pressAt_.reset();
        event->ignore();
        return;
    }
    pressAt_ = event->position();
    pressOffset_ = offsetAt(event->position());
    dragging_ = false;
    if (selectable_) {
        // Key presses reach the item through focus, and taking it makes a previously focused text
        // clear its selection in focusOutEvent.
        forceActiveFocus(Qt::MouseFocusReason);
        selectRange(pressOffset_, pressOffset_);
    }
    event->accept();
}

void DialogCardTextItem::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressAt_) return;
    if (QLineF(*pressAt_, event->position()).length() > kClickSlop) {
        // Stays set until release, so dragging back to the starting point still counts as a drag.
        dragging_ = true;
    }
    if (dragging_ && selectable_) {
        selectRange(pressOffset_, offsetAt(event->position()));
    }
}

void DialogCardTextItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressAt_ || event->buttons() != Qt::NoButton) return;
    const QPointF pressed = *pressAt_;
    pressAt_.reset();
    // The distance is tested again because a release may arrive without a move before it. Drags
    // end here with their selection kept, and emit no click even when the text is not selectable.
    if (dragging_ || QLineF(pressed, event->position()).length() > kClickSlop) {
        dragging_ = false;
        return;
    }
    clearSelection();
    emit clicked(offsetAt(event->position()), linkAt(event->position()));
}

void DialogCardTextItem::hoverMoveEvent(QHoverEvent* event)
{
    setCursor(linkAt(event->position()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    QQuickPaintedItem::hoverMoveEvent(event);
}

void DialogCardTextItem::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        copySelection();
        event->accept();
        return;
    }
    // Left unaccepted, a copy key with nothing selected travels on to the parent items.
    event->ignore();
}

void DialogCardTextItem::focusOutEvent(QFocusEvent* event)
{
    clearSelection();
    QQuickPaintedItem::focusOutEvent(event);
}

}  // namespace corvane

#include "presentation/screens/pane/dialog_timeline_metrics.h"

#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_highlight_service.h"
#include "core/utils/time_utils.h"
#include "presentation/screens/pane/link_detection.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

double wrapMeasurementHeight(const QList<QSizeF>& sizes, double maxWidth)
{
    if (sizes.isEmpty()) {
        return 0;
    }
    const bool finite = std::isfinite(maxWidth);
    if (finite) {
        maxWidth = std::max(maxWidth, 0.0);
    }
    double lineWidth = 0;
    double lineHeight = 0;
    double total = 0;
    for (const QSizeF& size : sizes) {
        const double w = size.width();
        const double h = size.height();
        if (lineWidth != 0 && finite && lineWidth + kWrapSpacing + w > maxWidth + 1e-10) {
            total += lineHeight + kWrapSpacing;
            lineWidth = w;
            lineHeight = h;
        } else {
            if (lineWidth > 0) {
                lineWidth += kWrapSpacing;
            }
            lineWidth += w;
            lineHeight = std::max(lineHeight, h);
        }
    }
    return total + lineHeight;
}

QString dialogBodyText(const DialogListItem& item)
{
    return item.dialog.draftText.isEmpty() ? item.latestSavedText : item.dialog.draftText;
}

DialogPromptTextProjection dialogPromptProjection(const DialogListItem& item, bool expanded)
{
    return DialogPromptTextProjection::fromSource(kCollapsedPromptLength, expanded, dialogBodyText(item));
}

bool dialogHasEffectivelyExpandedPrompt(bool expanded, const DialogListItem& item,
                                        const QList<TextMatchHighlight>& highlights)
{
    if (expanded) {
        return true;
    }
    if (highlights.isEmpty()) {
        return false;
    }
    const DialogPromptTextProjection collapsed = dialogPromptProjection(item, false);
    return std::any_of(highlights.begin(), highlights.end(), [&](const TextMatchHighlight& h) {
        return !collapsed.canDisplaySourceRange(h.range);
    });
}

QList<TextMatchHighlight> resolvedEntryHighlights(const QString& entryId, const WorkspaceQuickSearchService& quickSearch,
                                                  const WorkspaceSearchHighlightService& highlights,
                                                  const QString& text)
{
    QList<TextMatchHighlight> result;
    if (quickSearch.isVisible()) {
        const std::optional<WorkspaceQuickSearchMatch> current = quickSearch.currentMatch();
        for (const WorkspaceQuickSearchEntryMatch& match : quickSearch.entryMatches(entryId)) {
            const bool active = current && current->globalIndex == match.globalIndex;
            result.append({match.range, active, match.isModified});
        }
        return result;
    }
    for (const WorkspaceSearchHighlightEntryMatch& match : highlights.entryMatches(entryId, text)) {
        result.append({match.range, false, match.isModified});
    }
    return result;
}

QString attachmentCountLabel(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" attachment") : QStringLiteral(" attachments"));
}

QString attachmentExtensionLabel(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0 || dot == fileName.size() - 1) {
        return QStringLiteral("FILE");
    }
    return fileName.mid(dot + 1).toUpper();
}

QList<QTextLayout::FormatRange> noteLinkFormats(const QString& notes, const QColor& linkColor)
{
    QList<QTextLayout::FormatRange> formats;
    for (const NoteTextSegment& segment : noteTextSegments(notes)) {
        if (!segment.isLink) {
            continue;
        }
        QTextCharFormat format;
        format.setFontWeight(600);
        format.setFontUnderline(true);
        if (linkColor.isValid()) {
            format.setForeground(linkColor);
            format.setUnderlineColor(linkColor);
        }
        formats.append({int(segment.start), int(segment.end - segment.start), format});
    }
    return formats;
}

TimelineTextLayout layOutTimelineText(const QString& text, const TextStyle& style, double textScale,
                                      std::optional<double> maxWidth, std::optional<int> maxLines,
                                      const QList<QTextLayout::FormatRange>& formats, Qt::Alignment alignment)
{
    TimelineTextLayout laid;
    // Line breaks are paragraph separators inside one QTextLayout.
    QString shown = text;
    shown.replace(u'\n', QChar::LineSeparator);
    QFont font = fontForTextStyle(style, textScale);
    // Latin text skips the shaper (about ten times faster to lay out, which
    // 500 extents per task need); scripts that need shaping still get it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    laid.layout = std::make_shared<QTextLayout>(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment);
    // Tab stops every 4 columns, as the composer shows them.
    option.setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * 4);
    laid.layout->setTextOption(option);
    laid.layout->setFormats(formats);
    const double fixedLineHeight = style.height ? style.fontSize * textScale * *style.height : 0.0;
    double y = 0;
    laid.layout->beginLayout();
    for (;;) {
        if (maxLines && laid.lineCount == *maxLines) {
            break;
        }
        QTextLine line = laid.layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(maxWidth ? std::max(*maxWidth, 0.0) : 1e9);
        const double h = fixedLineHeight > 0 ? fixedLineHeight : line.height();
        // Glyphs sit in the middle of a taller line box.
        line.setPosition(QPointF(0, y + (h - line.height()) / 2));
        y += h;
        laid.width = std::max(laid.width, line.naturalTextWidth());
        laid.lineCount += 1;
    }
    laid.layout->endLayout();
    laid.height = y;
    return laid;
}

DialogTimelineLayoutMetrics DialogTimelineLayoutMetrics::fromTheme(const AppThemeData& theme, double textScale,
                                                                   const Clock* clock)
{
    DialogTimelineLayoutMetrics m;
    m.textScale_ = textScale > 0 ? textScale : 1.0;
    m.clock_ = clock ? clock : &Clock::system();
    const TextTheme& t = theme.textTheme;
    const QColor onSurface = theme.colorScheme.onSurface;
    auto withColor = [&](TextStyle s) {
        if (!s.color.isValid()) s.color = onSurface;
        return s;
    };
    TextStyle prompt = withColor(t.bodyMedium);
    prompt.height = 1.45;
    TextStyle badge = withColor(t.labelSmall);
    TextStyle created = t.bodySmall;
    created.color = theme.colorScheme.onSurfaceVariant;
    TextStyle copy;
    copy.fontSize = 12;
    copy.fontWeight = 600;
    copy.color = onSurface;
    TextStyle title = withColor(t.titleSmall);
    title.fontWeight = 700;
    title.letterSpacing = -0.1;
    title.height.reset();
    TextStyle notes = withColor(t.bodyMedium);
    notes.height = 1.55;
    TextStyle hint = t.bodyMedium;
    hint.color = theme.hint;
    m.styles_[int(TimelineTextRole::promptBody)] = prompt;
    m.styles_[int(TimelineTextRole::badge)] = badge;
    m.styles_[int(TimelineTextRole::creationDate)] = created;
    m.styles_[int(TimelineTextRole::copyLabel)] = copy;
    m.styles_[int(TimelineTextRole::notesTitle)] = title;
    m.styles_[int(TimelineTextRole::notesBody)] = notes;
    m.styles_[int(TimelineTextRole::hint)] = hint;
    return m;
}

const TextStyle& DialogTimelineLayoutMetrics::style(TimelineTextRole role) const
{
    return styles_[int(role)];
}

QSizeF DialogTimelineLayoutMetrics::oneLineSize(TimelineTextRole role, const QString& text) const
{
    // Badges repeat (tags, times, "Copy"): each label is laid out once per metrics.
    const QString key = QString::number(int(role)) + u'\x1f' + text;
    const auto found = oneLineCache_->constFind(key);
    if (found != oneLineCache_->constEnd()) {
        return found.value();
    }
    const TimelineTextLayout laid = layOutTimelineText(text, style(role), textScale_, std::nullopt, 1);
    const QSizeF size(laid.width, laid.height);
    oneLineCache_->insert(key, size);
    return size;
}

double DialogTimelineLayoutMetrics::oneLineWidth(TimelineTextRole role, const QString& text) const
{
    return oneLineSize(role, text).width();
}

double DialogTimelineLayoutMetrics::oneLineHeight(TimelineTextRole role, const QString& text) const
{
    return oneLineSize(role, text).height();
}

double DialogTimelineLayoutMetrics::textHeight(TimelineTextRole role, const QString& text, double maxWidth) const
{
    return layOutTimelineText(text, style(role), textScale_, maxWidth).height;
}

double DialogTimelineLayoutMetrics::hintExtentFor(double width) const
{
    return textHeight(TimelineTextRole::hint, QStringLiteral("Start typing below. Drafts persist automatically."),
                      std::max(width - 2 * kHintPaddingH, 1.0))
           + kHintPaddingTop;
}

double DialogTimelineLayoutMetrics::notesExtentFor(const QString& notes, double width) const
{
    const double title = std::max(oneLineHeight(TimelineTextRole::notesTitle, QStringLiteral("Task notes")),
                                  kNotesTitleMinHeight);
    const QString shown = notes.isEmpty() ? QStringLiteral(" ") : notes;
    const double body =
        layOutTimelineText(shown, style(TimelineTextRole::notesBody), textScale_,
                           std::max(width - 2 * kNotesPaddingH - kNotesBoxPaddingLeft - kNotesBoxPaddingRight, 1.0),
                           std::nullopt, noteLinkFormats(shown))
            .height;
    return title + kNotesPaddingTop + kNotesPaddingBottom + kCardSectionGap + 2 * kNotesBoxPaddingV + body;
}

double DialogTimelineLayoutMetrics::promptTextWidth(double width) const
{
    return std::max(width - 2 * kCardPadding, 1.0);
}

double DialogTimelineLayoutMetrics::promptTextHeight(const DialogListItem& item, bool effectivelyExpanded,
                                                     double width) const
{
    const QString display = dialogPromptProjection(item, effectivelyExpanded).displayText();
    return textHeight(TimelineTextRole::promptBody, display.isEmpty() ? QStringLiteral(" ") : display,
                      promptTextWidth(width));
}

double DialogTimelineLayoutMetrics::dialogExtentFor(const DialogExtentInput& input, double width) const
{
    const DialogListItem& item = *input.item;
    const double w = promptTextWidth(width);
    const double p = promptTextHeight(item, input.effectivelyExpanded, width);
    const double a = attachmentsSectionHeight(item.attachmentCount, input.attachmentsExpanded, w);
    const double m = metadataRowHeight(item, item.attachmentCount, input.showCreationDate, w);
    // 88 besides text, strip and footer: padding, header row and gap above
    // the preview; padding and the shadow's room below the footer.
    return p + (kCardPadding + kCardHeaderHeight + kCardSectionGap) + a + m + (kCardPadding + kCardBottomRoom);
}

double DialogTimelineLayoutMetrics::attachmentsSectionHeight(qint64 count, bool expanded, double innerWidth) const
{
    if (count < 1) {
        return kCardSectionGap;
    }
    const qint64 tiles = (expanded || count <= kCollapsedTileCount) ? count : kCollapsedTileCount + 1;
    const QList<QSizeF> sizes(tiles, QSizeF(kTileSize, kTileSize));
    return wrapMeasurementHeight(sizes, innerWidth) + 2 * kCardSectionGap;
}

QString DialogTimelineLayoutMetrics::updatedLabel(const DialogListItem& item) const
{
    return formatRelativeTime(item.dialog.updatedAt, *clock_);
}

QString DialogTimelineLayoutMetrics::createdLabel(const DialogListItem& item)
{
    return formatTimestamp(item.dialog.createdAt);
}

QStringList DialogTimelineLayoutMetrics::metadataBadgeLabels(const DialogListItem& item, qint64 count) const
{
    QStringList labels = item.tagNames;
    if (count > 0) {
        labels.append(attachmentCountLabel(count));
    }
    labels.append(updatedLabel(item));
    return labels;
}

double DialogTimelineLayoutMetrics::metadataRowHeight(const DialogListItem& item, qint64 count, bool showCreationDate,
                                                      double innerWidth) const
{
    const QSizeF copy = copyButtonSize();
    const double badgesWidth = std::max(innerWidth - kFooterGap - copy.width(), 1.0);
    QList<QSizeF> sizes;
    for (const QString& label : metadataBadgeLabels(item, count)) {
        sizes.append(metaBadgeSize(label));
    }
    if (showCreationDate) {
        sizes.append(creationDateSize(createdLabel(item)));
    }
    return std::max(wrapMeasurementHeight(sizes, badgesWidth), copy.height());
}

QSizeF DialogTimelineLayoutMetrics::copyButtonSize() const
{
    const QSizeF label = oneLineSize(TimelineTextRole::copyLabel, QStringLiteral("Copy"));
    return {label.width() + 2 * kCopyLabelPaddingH + 1 + kCopyArrowWidth,
            std::max(label.height() + 2 * kCopyLabelPaddingV, kCopyButtonMinHeight)};
}

QSizeF DialogTimelineLayoutMetrics::metaBadgeSize(const QString& label) const
{
    const QSizeF text = oneLineSize(TimelineTextRole::badge, label);
    return {text.width() + 2 * kBadgePaddingH, text.height() + 2 * kBadgePaddingV};
}

QSizeF DialogTimelineLayoutMetrics::creationDateSize(const QString& text) const
{
    const QSizeF size = oneLineSize(TimelineTextRole::creationDate, text);
    return {size.width(), size.height() + kCreationDateTopPadding};
}

}  // namespace corvane

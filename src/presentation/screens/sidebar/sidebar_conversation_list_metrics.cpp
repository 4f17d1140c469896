/*
 * Computes the height of each row in the sidebar's conversation list from text styles derived from
 * the theme. fromTheme() prepares the styles, measure() picks the sum for the row's kind, and a
 * task goes through titleRowHeight() and then tileExtentAround(). tileStyles() gives the views the
 * same styles, so what they draw can match what was measured. Measured texts are cached, and the
 * const methods fill those caches. The keys name a style by its number and not its font, so cached
 * values hold only for the styles they were measured with.
 */
#include "presentation/screens/sidebar/sidebar_conversation_list_metrics.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// One line of any text of a style is as tall as this one.
const QString kSampleLine = QStringLiteral("Hg");

}  // namespace

SidebarTileLayoutMetrics SidebarTileLayoutMetrics::fromTheme(const AppThemeData& theme, const Clock* clock)
{
    SidebarTileLayoutMetrics m;
    // Kept as a pointer, so a clock passed in must outlive the metrics; null selects the system
    // clock.
    m.clock_ = clock ? clock : &Clock::system();
    const TextTheme& t = theme.textTheme;
    const QColor onSurface = theme.colorScheme.onSurface;
    auto withColor = [&](TextStyle s, const QColor& color) {
        // A valid colour passed in wins, then the style's own, then onSurface. The title passes an
        // invalid colour and so keeps the one from titleSmall if it has one.
        if (!s.color.isValid() || color.isValid()) s.color = color.isValid() ? color : onSurface;
        return s;
    };
    TextStyle title = withColor(t.titleSmall, QColor());
    // With the line-height factor unset, tileStyles() reports it as 0. The two title styles stored
    // below differ in weight alone.
    title.height.reset();
    title.fontWeight = 700;
    m.styles_[int(Style::titleBold)] = title;
    title.fontWeight = 400;
    m.styles_[int(Style::titleRegular)] = title;
    TextStyle preview = withColor(t.bodySmall, theme.hint);
    preview.height = 1.35;
    m.styles_[int(Style::preview)] = preview;
    TextStyle activity = withColor(t.labelSmall, theme.hint);
    activity.height.reset();
    m.styles_[int(Style::activity)] = activity;
    TextStyle priority = t.labelSmall;
    priority.fontWeight = 400;
    priority.fontSize = 10;
    priority.height = 1.0;
    priority.letterSpacing = -0.2;
    m.styles_[int(Style::priorityNumber)] = priority;
    return m;
}

const TextStyle& SidebarTileLayoutMetrics::style(Style style) const
{
    return styles_[int(style)];
}

double SidebarTileLayoutMetrics::oneLineHeight(Style s) const
{
    // A negative entry means not measured yet. The reference lets the result be written straight
    // back into the cache.
    double& h = (*heights_)[size_t(s)];
    if (h < 0) {
        // The views round their text up to whole pixels; so does the measure.
        h = std::ceil(TextMeasurement::height(style(s), kSampleLine, 1.0, 1));
    }
    return h;
}

double SidebarTileLayoutMetrics::oneLineWidth(Style s, const QString& text) const
{
    // The style number comes first, so one text in two styles gets two entries: "now" in style 3
    // is stored under "3:now". The number ends at the first colon, so colons in the text cause no
    // clash.
    const QString key = QString::number(int(s)) + QLatin1Char(':') + text;
    auto found = widths_->constFind(key);
    if (found != widths_->constEnd()) {
        return found.value();
    }
    const double w = std::ceil(TextMeasurement::width(style(s), text, 1.0));
    widths_->insert(key, w);
    return w;
}

// Returns a reference into the cache so that titleRowHeight() can add the wrapped height later.
// Use it before the next call, which may insert an entry or empty the cache. The width is part of
// the key, so resizing the sidebar adds new entries for the same titles.
SidebarTileLayoutMetrics::TitleFit& SidebarTileLayoutMetrics::titleFit(Style s, const QString& title,
                                                                        double available) const
{
    TitleFitKey key{int(s), available, title};
    auto found = titleFits_->find(key);
    if (found != titleFits_->end()) {
        return found.value();
    }
    // Titles met at other widths, or long gone, are not worth keeping forever.
    if (titleFits_->size() >= kMaxTitleFits) {
        // Emptied before the insertion, so the entry returned below is not lost with the others.
        titleFits_->clear();
    }
    return *titleFits_->insert(std::move(key), TitleFit{TextMeasurement::oneLinePrefix(style(s), title, 1.0, available)});
}

QVariantMap SidebarTileLayoutMetrics::tileStyles() const
{
    using Style = SidebarTileLayoutMetrics::Style;
    auto map = [this](Style s) {
        const TextStyle& t = style(s);
        return QVariantMap{{QStringLiteral("fontSize"), t.fontSize},
                           {QStringLiteral("fontWeight"), t.fontWeight},
                           {QStringLiteral("letterSpacing"), t.letterSpacing},
                           {QStringLiteral("lineHeight"), t.height.value_or(0.0)},
                           {QStringLiteral("color"), t.color},
                           // The same face as the painted texts, for labels drawn as plain text.
                           {QStringLiteral("font"), fontForTextStyle(t)}};
    };
    return {
        {QStringLiteral("titleBold"), map(Style::titleBold)},
        {QStringLiteral("titleRegular"), map(Style::titleRegular)},
        {QStringLiteral("preview"), map(Style::preview)},
        {QStringLiteral("activity"), map(Style::activity)},
        {QStringLiteral("priorityNumber"), map(Style::priorityNumber)},
        {QStringLiteral("previewHeight"), previewHeight()},
    };
}

// Room for two lines whatever the length of the text, so a one-word preview takes as much as a
// long one. With size 12 and factor 1.35 this is 12 * 1.35 * 2 = 32.4, which is not rounded up.
double SidebarTileLayoutMetrics::previewHeight() const
{
    const TextStyle& s = style(Style::preview);
    const double size = s.fontSize > 0 ? s.fontSize : 12;
    return size * s.height.value_or(1.35) * 2;
}

double SidebarTileLayoutMetrics::activityRowHeight(bool showPriorityNumbers) const
{
    const double label = oneLineHeight(Style::activity);
    // The pin's size counts even when the row is not pinned, so pinning a task does not change its
    // height.
    const double marks = std::max(kPinSize, showPriorityNumbers ? oneLineHeight(Style::priorityNumber) : 0.0);
    return std::max({label, marks, 10.0});
}

// The width the title has to give up. A pin or a number adds its gap only when it is shown.
double SidebarTileLayoutMetrics::activityRowWidth(const QString& activityLabel, bool pinned, qint64 priority,
                                                  bool showPriorityNumbers) const
{
    double w = oneLineWidth(Style::activity, activityLabel);
    if (pinned) {
        w += kPinGap + kPinSize;
    }
    if (showPriorityNumbers) {
        w += kPriorityGap + oneLineWidth(Style::priorityNumber, QString::number(priority));
    }
    return w;
}

// A title normally takes one line. It wraps only when a search match lies in the part that one
// line would cut off, so that the match stays visible. Rows without highlights skip the fitting
// altogether.
double SidebarTileLayoutMetrics::titleRowHeight(const SidebarConversationListRow& row, double width) const
{
    const Style titleStyle = row.showPreviews ? Style::titleBold : Style::titleRegular;
    double h = oneLineHeight(titleStyle);
    if (!row.titleHighlights.isEmpty() && row.record) {
        const QString title = row.record->derivedTitle.isEmpty() ? QStringLiteral(" ") : row.record->derivedTitle;
        // Held at 1 or more, because a narrow sidebar can leave nothing: a width of 100 with 120
        // already taken would give -20.
        const double available =
            std::max(1.0, width - kPaddingLeft - kPaddingRight - kStatusDot - kDotGap
                              - activityRowWidth(row.activityLabel, row.record->pinned, row.record->priority,
                                                 row.showPriorityNumber));
        TitleFit& fit = titleFit(titleStyle, title, available);
        if (TextMeasurement::matchIsCut(row.titleHighlights, fit.prefix)) {
            // Measured only once a cut match needs it, then kept with the fit. There is no line
            // limit here, so the whole title counts.
            if (fit.wrappedHeight < 0) {
                fit.wrappedHeight =
                    std::ceil(TextMeasurement::height(style(titleStyle), title, 1.0, std::nullopt, available));
            }
            h = fit.wrappedHeight;
        }
    }
    return std::max(h, activityRowHeight(row.showPriorityNumber));
}

double SidebarTileLayoutMetrics::tileExtent(const SidebarConversationListRow& row, double width) const
{
    // tileExtentAround() reads the record without a check, so its callers must rule out a missing
    // one first.
    if (!row.record) {
        return 0;
    }
    return tileExtentAround(row, titleRowHeight(row, width));
}

// Stacks the optional parts under a title row that is already measured. Each part brings its own
// gap, so an absent one leaves no space behind.
double SidebarTileLayoutMetrics::tileExtentAround(const SidebarConversationListRow& row, double titleRowHeight) const
{
    double extent = titleRowHeight + 2 * kPaddingVertical;
    if (row.showPreviews && !row.record->previewText.isEmpty()) {
        extent += kPreviewGap + previewHeight();
    }
    if (row.record->conflictCopyLabel()) {
        extent += kChipGap + kChipHeight;
    }
    if (row.showProjectName) {
        extent += kProjectGap + kProjectRowHeight;
    }
    return extent + kTileFoot;
}

// Gives the row's full height and, for a task, the height of its title row; separators report 0
// for the second. The title is measured once and used for both values.
SidebarConversationListModel::Measured SidebarTileLayoutMetrics::measure(const SidebarConversationListRow& row,
                                                                         bool first,
                                                                         const ConversationListEntry* previous,
                                                                         double width) const
{
    using Kind = ConversationListEntry::Kind;
    switch (row.entry.kind) {
    case Kind::statusSeparator:
        // The extra 10 sets the separator off from the row above, so the first row goes without: 6
        // is added there and 16 elsewhere.
        return {kStatusSeparatorHeight + 6 + (first ? 0 : 10), 0};
    case Kind::prioritySeparator: {
        // Directly under a status separator the gap shrinks to 4, keeping the two headings
        // together. With the fixed 6 this adds 10 there, 6 on the first row and 16 elsewhere.
        const double above = previous && previous->kind == Kind::statusSeparator ? 4 : (first ? 0 : 10);
        return {kPrioritySeparatorHeight + 6 + above, 0};
    }
    case Kind::doneDaySeparator:
        return {kDoneDaySeparatorHeight + 12, 0};
    case Kind::task:
        break;
    }
    // A task entry without a record takes up no height.
    if (!row.record) {
        return {0, 0};
    }
    const double title = titleRowHeight(row, width);
    return {tileExtentAround(row, title), title};
}

}  // namespace corvane

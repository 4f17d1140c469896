#include "presentation/screens/pane/dialog_card_presenter.h"

#include "core/utils/time_utils.h"

namespace corvane {

DialogCardPresenter::DialogCardPresenter(QObject* parent) : QObject(parent)
{
    recompute();
}

void DialogCardPresenter::setCard(const QVariant& card)
{
    const DialogCardValue value = card.value<DialogCardValue>();
    if (value == card_) return;
    card_ = value;
    recompute();
}

void DialogCardPresenter::setPromptExpanded(bool expanded)
{
    if (expanded == promptExpanded_) return;
    promptExpanded_ = expanded;
    recompute();
}

void DialogCardPresenter::setHighlights(const QVariantList& highlights)
{
    if (highlights == highlightsVariant_) return;
    highlightsVariant_ = highlights;
    recompute();
}

QString DialogCardPresenter::attachmentCountText() const
{
    return card_.item.attachmentCount > 0 ? attachmentCountLabel(card_.item.attachmentCount) : QString();
}

QString DialogCardPresenter::updatedLabel() const
{
    return formatRelativeTime(card_.item.dialog.updatedAt);
}

QString DialogCardPresenter::createdLabel() const
{
    return DialogTimelineLayoutMetrics::createdLabel(card_.item);
}

int DialogCardPresenter::sourceOffsetForDisplayOffset(int displayOffset) const
{
    return int(dialogPromptProjection(card_.item, effectivelyExpanded_).sourceTextOffsetForDisplayOffset(displayOffset));
}

QVariantList DialogCardPresenter::displayRangesForSourceRange(int start, int end) const
{
    QVariantList ranges;
    const DialogPromptTextProjection projection = dialogPromptProjection(card_.item, effectivelyExpanded_);
    for (const TextRange& range : projection.displayRangesForSourceRange(TextRange{start, end})) {
        ranges.append(QVariantMap{{QStringLiteral("start"), range.start}, {QStringLiteral("end"), range.end}});
    }
    return ranges;
}

double DialogCardPresenter::attachmentsSectionHeight(int count, double innerWidth, bool expanded)
{
    // Tile counts only: no font is involved, so any theme's metrics do.
    static const DialogTimelineLayoutMetrics metrics = DialogTimelineLayoutMetrics::fromTheme(AppThemeData{});
    return metrics.attachmentsSectionHeight(count, expanded, innerWidth);
}

void DialogCardPresenter::recompute()
{
    const QList<TextMatchHighlight> source = highlightsFromVariant(highlightsVariant_);
    effectivelyExpanded_ = dialogHasEffectivelyExpandedPrompt(promptExpanded_, card_.item, source);
    const DialogPromptTextProjection projection = dialogPromptProjection(card_.item, effectivelyExpanded_);
    displayText_ = projection.displayText();
    displayHighlights_.clear();
    for (const TextMatchHighlight& h : source) {
        for (const TextRange& range : projection.displayRangesForSourceRange(h.range)) {
            // A changed-text mark belongs to the composer, not a saved card.
            displayHighlights_.append(QVariantMap{{QStringLiteral("start"), range.start},
                                                  {QStringLiteral("end"), range.end},
                                                  {QStringLiteral("active"), h.isActive},
                                                  {QStringLiteral("modified"), false}});
        }
    }
    emit inputChanged();
}

}  // namespace corvane

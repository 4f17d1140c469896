/*
 * Answers three separate questions about bringing a conversation's row into view: which collapsed
 * groups must open first, which offset to scroll to, and whether the row is already wholly
 * visible. The factories preset a request for each occasion. The two trackers build requests
 * themselves by comparing the selected record with the snapshot from their previous update() call,
 * while the other functions keep no state.
 */
#include "presentation/screens/sidebar/sidebar_conversation_reveal.h"

#include "core/utils/time_utils.h"
#include "presentation/screens/sidebar/conversation_list_grouping.h"

#include <algorithm>
#include <utility>

namespace corvane {

SidebarRevealRequest SidebarRevealRequest::tagSearch(const QString& conversationId)
{
    return {.conversationId = conversationId, .hiddenTarget = HiddenTarget::expandGroups};
}

SidebarRevealRequest SidebarRevealRequest::navigation(const QString& conversationId)
{
    return {.conversationId = conversationId};
}

SidebarRevealRequest SidebarRevealRequest::activityBump(const QString& conversationId)
{
    return {.conversationId = conversationId, .revealOnlyWhenHidden = true};
}

SidebarRevealRequest SidebarRevealRequest::quickSearch(const QString& conversationId)
{
    return {.conversationId = conversationId, .durationMs = 180, .alignment = 0.08};
}

SidebarRevealRequest SidebarRevealRequest::doneGroup()
{
    return {.conversationId = QString(), .revealOnlyWhenHidden = true};
}

SidebarRevealExpansionPlan revealExpansionPlan(const SidebarRevealRequest& request,
                                               const QHash<QString, const ConversationListOrderRecord*>& recordsById,
                                               const SidebarQuickActionFacts& quickActions)
{
    if (request.hiddenTarget != SidebarRevealRequest::HiddenTarget::expandGroups || request.isDoneGroup()) {
        return {};
    }
    const ConversationListOrderRecord* record = recordsById.value(request.conversationId);
    // A pinned record gets no plan, even when its status is among the collapsed ones.
    if (!record || record->pinned || !quickActions.statusGrouping) {
        return {};
    }
    SidebarRevealExpansionPlan plan;
    if (quickActions.collapsedStatuses.contains(record->status)) {
        plan.statusToExpand = record->status;
    }
    // A done record can be hidden twice, by its status and by its day, so both fields may be set.
    // Days count only while priority grouping is off.
    if (!quickActions.priorityGrouping && record->status == QStringLiteral("DONE")) {
        const QString day = calendarDayKey(doneTime(*record));
        if (quickActions.collapsedDoneDayKeys.contains(day)) {
            plan.doneDayKeyToExpand = day;
        }
    }
    return plan;
}

double revealOffset(double rowTop, double rowExtent, double viewportExtent, double alignment, double maxOffset)
{
    // Alignment 0 puts the row at the viewport's top, 1 at its bottom. With rowTop 1000, extent
    // 40, viewport 540 and alignment 0.12 this gives 1000 - 0.12 * 500 = 940.
    const double offset = rowTop - alignment * (viewportExtent - rowExtent);
    return std::clamp(offset, 0.0, std::max(0.0, maxOffset));
}

bool revealTargetIsVisible(double rowTop, double rowExtent, double viewportExtent, double offset, double maxOffset)
{
    // The same row is wholly visible from offset 500 to 1000. A row taller than the viewport swaps
    // the two bounds, hence the min and max below.
    const double atTop = revealOffset(rowTop, rowExtent, viewportExtent, 0, maxOffset);
    const double atBottom = revealOffset(rowTop, rowExtent, viewportExtent, 1, maxOffset);
    return offset >= std::min(atTop, atBottom) - 0.5 && offset <= std::max(atTop, atBottom) + 0.5;
}

std::optional<SidebarRevealRequest> SelectedConversationStatusRevealTracker::update(
    const ConversationListOrderRecord* selectedRecord, const std::optional<QString>& selectedId)
{
    if (!selectedId || !selectedRecord) {
        snapshot_.reset();
        return std::nullopt;
    }
    // Storing the new status while reading the old one reports a change once. A newly selected
    // conversation only sets the baseline.
    const std::optional<Snapshot> previous = std::exchange(snapshot_, Snapshot{*selectedId, selectedRecord->status});
    const QString& status = selectedRecord->status;
    if (previous && previous->conversationId == *selectedId && previous->status != status
        && status != QStringLiteral("DONE") && status != QStringLiteral("REJECTED")) {
        return SidebarRevealRequest::navigation(*selectedId);
    }
    return std::nullopt;
}

std::optional<SidebarRevealRequest> SelectedConversationAutosaveRevealTracker::update(
    const std::optional<ConversationRevealSignal>& signal, const ConversationListOrderRecord* selectedRecord,
    const std::optional<QString>& selectedId, std::optional<int> listIndex)
{
    if (!selectedId || !selectedRecord || !listIndex) {
        snapshot_.reset();
        return std::nullopt;
    }
    const std::optional<Snapshot> previous =
        std::exchange(snapshot_, Snapshot{*selectedId, selectedRecord->lastActivityAt, *listIndex});
    // A record older than the signal leaves it unhandled, so a later update() with a newer record
    // can still use it.
    if (!signal || signal->conversationId != *selectedId || lastHandledSignalSequence_ == signal->sequence
        || selectedRecord->lastActivityAt < signal->activityTimestamp) {
        return std::nullopt;
    }
    // Marked even if the row turns out not to have moved, so a signal is weighed against the
    // snapshots once. reset() keeps this number.
    lastHandledSignalSequence_ = signal->sequence;
    if (previous && previous->conversationId == *selectedId && previous->lastActivityAt != selectedRecord->lastActivityAt
        && previous->listIndex != *listIndex) {
        return SidebarRevealRequest::activityBump(*selectedId);
    }
    return std::nullopt;
}

}  // namespace corvane

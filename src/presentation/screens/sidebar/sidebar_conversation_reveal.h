// What a reveal of the sidebar's task list aims at and how (the request
// kinds), which collapsed groups to open for a target hidden in one, the two
// trackers that ask to scroll to the selected task after a status change or
// an autosave bump, and the offset arithmetic over the list's running totals.
#pragma once

#include "application/services/editor_context.h"
#include "domain/models/conversation_summary.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace corvane {

struct SidebarRevealRequest {
    enum class HiddenTarget { keep, expandGroups };

    // Empty: the DONE group (its status separator, else its first done day).
    QString conversationId;
    int durationMs = 220;
    double alignment = 0.12;
    bool revealOnlyWhenHidden = false;
    HiddenTarget hiddenTarget = HiddenTarget::keep;

    bool isDoneGroup() const { return conversationId.isEmpty(); }
    bool operator==(const SidebarRevealRequest&) const = default;

    // A task picked in the tag search sheet or opened from the board.
    static SidebarRevealRequest tagSearch(const QString& conversationId);
    // A new task, back or forward, a status change, the next or previous task.
    static SidebarRevealRequest navigation(const QString& conversationId);
    static SidebarRevealRequest activityBump(const QString& conversationId);
    static SidebarRevealRequest quickSearch(const QString& conversationId);
    // The DONE group after every done day was collapsed.
    static SidebarRevealRequest doneGroup();
};

// The groups to open so a hidden target gets its row; empty: drop the reveal.
struct SidebarRevealExpansionPlan {
    std::optional<QString> statusToExpand;
    std::optional<QString> doneDayKeyToExpand;
    bool isEmpty() const { return !statusToExpand && !doneDayKeyToExpand; }
    bool operator==(const SidebarRevealExpansionPlan&) const = default;
};

struct SidebarQuickActionFacts {
    bool statusGrouping = false;
    bool priorityGrouping = false;
    QStringList collapsedStatuses{};
    QStringList collapsedDoneDayKeys{};
};

SidebarRevealExpansionPlan revealExpansionPlan(const SidebarRevealRequest& request,
                                               const QHash<QString, const ConversationListOrderRecord*>& recordsById,
                                               const SidebarQuickActionFacts& quickActions);

// The content offset that shows a row (top, extent in content coordinates)
// at the alignment in a viewport, clamped to [0, maxOffset].
double revealOffset(double rowTop, double rowExtent, double viewportExtent, double alignment, double maxOffset);
// The row is wholly visible at `offset` (0.5 px tolerance).
bool revealTargetIsVisible(double rowTop, double rowExtent, double viewportExtent, double offset, double maxOffset);

class SelectedConversationStatusRevealTracker {
public:
    std::optional<SidebarRevealRequest> update(const ConversationListOrderRecord* selectedRecord,
                                               const std::optional<QString>& selectedId);
    void reset() { snapshot_.reset(); }

private:
    struct Snapshot {
        QString conversationId;
        QString status;
    };
    std::optional<Snapshot> snapshot_;
};

class SelectedConversationAutosaveRevealTracker {
public:
    std::optional<SidebarRevealRequest> update(const std::optional<ConversationRevealSignal>& signal,
                                               const ConversationListOrderRecord* selectedRecord,
                                               const std::optional<QString>& selectedId,
                                               std::optional<int> listIndex);
    void reset() { snapshot_.reset(); }

private:
    struct Snapshot {
        QString conversationId;
        qint64 lastActivityAt = 0;
        int listIndex = 0;
    };
    std::optional<Snapshot> snapshot_;
    std::optional<qint64> lastHandledSignalSequence_;
};

}  // namespace corvane

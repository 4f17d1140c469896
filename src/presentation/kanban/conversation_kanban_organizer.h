// The board's columns: tasks bucketed by status or by priority, each column
// divided into sections by the other dimension or into one recent-activity
// section (with the finished tasks grouped by the local day they were
// done), every list in one total display order. Stateless.
#pragma once

#include "domain/models/conversation_summary.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>
#include <variant>
#include <vector>

namespace corvane {

class ConversationKanbanTaskIndex;

enum class ConversationKanbanGroupingMode { status, priority };
enum class ConversationKanbanOrderMode { secondaryGrouping, recentActivity };

QString conversationKanbanGroupingModeName(ConversationKanbanGroupingMode mode);
QString conversationKanbanOrderModeName(ConversationKanbanOrderMode mode);
// The mode named exactly so, else none.
std::optional<ConversationKanbanGroupingMode> conversationKanbanGroupingModeNamed(const QString& name);
std::optional<ConversationKanbanOrderMode> conversationKanbanOrderModeNamed(const QString& name);

// The toolbar's text for an order mode: "Recent activity", or the name of
// the dimension the sections follow ("Priority" under status columns).
QString conversationKanbanOrderModeLabel(ConversationKanbanOrderMode order, ConversationKanbanGroupingMode grouping);

struct ConversationKanbanDateGroupEntryData {
    QString dayKey;  // YYYY-MM-DD, local
    QString dayLabel;  // "Mar 5, 2026"
    std::vector<ConversationSummary> conversations;
    bool operator==(const ConversationKanbanDateGroupEntryData&) const = default;
};

// One task card, or the finished tasks of one day.
using ConversationKanbanSectionEntryData = std::variant<ConversationSummary, ConversationKanbanDateGroupEntryData>;

struct ConversationKanbanSectionData {
    QString id;
    QString title;
    int count = 0;  // a task counts 1, a day group the number of its tasks
    std::vector<ConversationKanbanSectionEntryData> entries;

    ConversationKanbanSectionData() = default;
    ConversationKanbanSectionData(QString id, QString title, std::vector<ConversationKanbanSectionEntryData> entries);
    bool operator==(const ConversationKanbanSectionData&) const = default;
};

struct ConversationKanbanColumnData {
    QString id;
    QString title;
    int count = 0;
    std::vector<ConversationKanbanSectionData> sections;
    bool operator==(const ConversationKanbanColumnData&) const = default;
};

struct ConversationKanbanBoardData {
    bool showsSecondaryGrouping = false;
    std::vector<ConversationKanbanColumnData> columns;
    int totalCount = 0;
};

// The same board as places in the list it was made from: what the shown
// board keeps, so that ten thousand tasks are held once (in the list), not
// copied into every column.
struct ConversationKanbanDayGroupLayout {
    QString dayKey;    // YYYY-MM-DD, local
    QString dayLabel;  // "Mar 5, 2026"
    std::vector<int> tasks;
    bool operator==(const ConversationKanbanDayGroupLayout&) const = default;
};

struct ConversationKanbanSectionLayout {
    QString id;
    QString title;
    int count = 0;
    // A section holds cards, or (the finished tasks by day) day groups.
    std::vector<int> tasks;
    std::vector<ConversationKanbanDayGroupLayout> dayGroups;
    bool operator==(const ConversationKanbanSectionLayout&) const = default;
};

struct ConversationKanbanColumnLayout {
    QString id;
    QString title;
    int count = 0;
    std::vector<ConversationKanbanSectionLayout> sections;
    bool operator==(const ConversationKanbanColumnLayout&) const = default;
};

struct ConversationKanbanBoardLayout {
    bool showsSecondaryGrouping = false;
    std::vector<ConversationKanbanColumnLayout> columns;
    int totalCount = 0;
};

// Local calendar days met before, as instants [start, end) with their key
// and label: a finished task's day then costs no conversion to local time.
// Kept from one task list to the next; forgets every day when the system's
// time zone changes.
class ConversationKanbanLocalDays {
public:
    struct Day {
        qint64 start = 0;
        qint64 end = 0;
        QString key;    // YYYY-MM-DD
        QString label;  // "Mar 5, 2026"
    };
    Day dayOf(qint64 ms);
    // Called once per use, before dayOf.
    void followTimeZone();

private:
    std::vector<Day> days_;  // by start, not overlapping
    QByteArray zone_;
};

class ConversationKanbanOrganizer {
public:
    static ConversationKanbanBoardData build(const std::vector<ConversationSummary>& conversations,
                                             ConversationKanbanGroupingMode grouping,
                                             ConversationKanbanOrderMode order);
    // The same board over a prepared index of the list: the tasks whose
    // flag in `included` is set (all when null). The index holds the display
    // orders, so nothing is sorted here.
    static ConversationKanbanBoardData build(const std::vector<ConversationSummary>& conversations,
                                             const ConversationKanbanTaskIndex& index,
                                             const std::vector<char>* included,
                                             ConversationKanbanGroupingMode grouping,
                                             ConversationKanbanOrderMode order);
    // The board as places in conversations (the rules of build, which is
    // this layout with the tasks copied in).
    static ConversationKanbanBoardLayout layout(const std::vector<ConversationSummary>& conversations,
                                                const ConversationKanbanTaskIndex& index,
                                                const std::vector<char>* included,
                                                ConversationKanbanGroupingMode grouping,
                                                ConversationKanbanOrderMode order);
    static ConversationKanbanBoardLayout layout(const std::vector<ConversationSummary>& conversations,
                                                ConversationKanbanGroupingMode grouping,
                                                ConversationKanbanOrderMode order);
    static ConversationKanbanColumnData columnData(const std::vector<ConversationSummary>& conversations,
                                                  const ConversationKanbanColumnLayout& column);
    // The given indexes into conversations, in display order.
    static std::vector<int> displayOrder(const std::vector<ConversationSummary>& conversations,
                                         std::vector<int> indexes, bool byDoneTimestamp);
    // ordered (already in display order) with others put in their places.
    static std::vector<int> mergeDisplayOrder(const std::vector<ConversationSummary>& conversations,
                                              std::vector<int> ordered, std::vector<int> others,
                                              bool byDoneTimestamp);

    // Last activity when above 0, else the update time.
    static qint64 effectiveLastActivity(const ConversationSummary& conversation);
    // The completion time when present, else the effective last activity.
    static qint64 doneTimestamp(const ConversationSummary& conversation);
    // "Mar 5, 2026" for the local day of the instant (English, whatever the locale).
    static QString dayLabel(qint64 ms);
};

}  // namespace corvane

/*
 * Checks how search hits become one flat list of dialog tiles and separators. Each case passes a
 * configuration, the tasks' list positions, their summaries and the hits to build(), and compares
 * the result as short strings made by shape(). A hit's own title and status are only a stand-by:
 * once a summary is known, the summary decides title, group and order. The hit still supplies the
 * dialog id and the preview.
 */
#include "domain/models/workspace_search_results_organizer.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>

using namespace corvane;

namespace {

using Config = WorkspaceSearchResultsOrganizerConfig;
using Mode = WorkspaceSearchResultsOrderingMode;

// Noon in the machine's own zone lies far from midnight, so the calendar day behind an expected
// label is not in doubt.
qint64 localNoon(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0)).toMSecsSinceEpoch();
}

// updatedAt is the same for every task, so it cannot account for any order the tests expect. The
// title differs from the one in hit(), which shows which source a tile used.
ConversationSummary summary(const QString& id, const QString& status, qint64 lastActivityAt, bool pinned = false,
                            qint64 priority = 3, std::optional<qint64> completedAt = std::nullopt)
{
    ConversationSummary s;
    s.id = id;
    s.status = status;
    s.derivedTitle = QStringLiteral("Task ") + id;
    s.projectName = QStringLiteral("P");
    s.lastActivityAt = lastActivityAt;
    s.updatedAt = 5;
    s.pinned = pinned;
    s.priority = priority;
    s.completedAt = completedAt;
    return s;
}

// Every hit claims to be OPEN with a stale title, whatever its task's real state. A tile filed
// under DONE therefore proves that the summary's status was used.
DialogSearchResult hit(const QString& conversationId, const QString& dialogId)
{
    return DialogSearchResult{dialogId, conversationId, QStringLiteral("stale title"), QStringLiteral("OPEN"),
                              QStringLiteral("P"), QStringLiteral("preview ") + dialogId};
}

// A compact picture of the entries: "d:<dialog id>", "s:<status>/<count>[c]",
// "p:<priority>", "day:<label>/<count>[c]".
QStringList shape(const WorkspaceSearchResultsViewData& view)
{
    QStringList out;
    for (const WorkspaceSearchResultsEntry& entry : view.entries) {
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                // decay_t strips the const reference from e, without which none of the is_same_v
                // tests would match. The last branch takes any remaining entry type and compiles
                // only if that type has a label, a count and a collapsed flag.
                if constexpr (std::is_same_v<T, WorkspaceSearchResultsDialogEntry>) {
                    out << QStringLiteral("d:") + e.tile.result.dialogId.value_or(QStringLiteral("-"));
                } else if constexpr (std::is_same_v<T, WorkspaceSearchResultsStatusSeparatorEntry>) {
                    out << QStringLiteral("s:%1/%2%3").arg(e.status).arg(e.count).arg(e.collapsed ? "c" : "");
                } else if constexpr (std::is_same_v<T, WorkspaceSearchResultsPrioritySeparatorEntry>) {
                    out << QStringLiteral("p:%1").arg(e.priority);
                } else {
                    out << QStringLiteral("day:%1/%2%3").arg(e.label).arg(e.count).arg(e.collapsed ? "c" : "");
                }
            },
            entry);
    }
    return out;
}

// Keeps both lookups that build() needs in step. The position is the number of tasks added before,
// so the first gets 0; each id should be added once, because a repeat would overwrite its position
// with the current size.
struct Library {
    QHash<QString, qsizetype> positions;
    QHash<QString, ConversationSummary> summaries;

    void add(const ConversationSummary& s)
    {
        positions.insert(s.id, positions.size());
        summaries.insert(s.id, s);
    }
};

}  // namespace

TEST(WorkspaceSearchResultsOrganizer, ArrangesHitsLikeTheTaskList)
{
    // Tasks in list order a, b, c, d, e, f.
    Library lib;
    lib.add(summary("a", "OPEN", 100));
    lib.add(summary("b", "DONE", 300, false, 2, localNoon(2026, 3, 6)));
    lib.add(summary("c", "DONE", 50, true));  // pinned, no completion time
    lib.add(summary("d", "EXECUTING", 200, false, 2));
    // The latest completion but the oldest activity: e leads when DONE is split by day and comes
    // last in classic order.
    lib.add(summary("e", "DONE", 0, false, 9, localNoon(2026, 3, 7)));
    lib.add(summary("f", "REJECTED", 400, false, 0));
    // The two hits for a stand apart, to show that they are brought together, and x matches no
    // task.
    const std::vector<DialogSearchResult> hits = {hit("a", "a1"), hit("b", "b1"), hit("c", "c1"), hit("a", "a2"),
                                                  hit("d", "d1"), hit("e", "e1"), hit("f", "f1"), hit("x", "x1")};

    // Many configurations are copies of an earlier one with one or two settings changed, so a
    // failing case points at the setting that differs.
    Config classicNoGroups;
    classicNoGroups.orderingMode = Mode::classic;
    Config repository;
    repository.orderingMode = Mode::repository;
    Config byPriority;
    byPriority.orderingMode = Mode::repository;
    byPriority.priorityGrouping = true;
    byPriority.showPrioritySeparators = true;
    Config byStatus;
    byStatus.statusGrouping = true;
    byStatus.showStatusSeparators = true;
    Config byStatusCollapsed = byStatus;
    byStatusCollapsed.collapsedStatuses = {QStringLiteral("OPEN")};
    // Days are collapsed by an ISO key, not by the label shown, which for this day is "Mar 6,
    // 2026".
    byStatusCollapsed.collapsedDoneDayKeys = {QStringLiteral("2026-03-06")};
    Config byStatusAndPriority = byStatus;
    byStatusAndPriority.priorityGrouping = true;
    Config byStatusNoSeparators = byStatusCollapsed;
    // The copy still lists OPEN and March 6 as collapsed. Without status separators OPEN stays
    // expanded, while the day separators remain and March 6 stays folded, hiding b1.
    byStatusNoSeparators.showStatusSeparators = false;
    Config onlyOpenAndDone;
    onlyOpenAndDone.statusFilter = ConversationStatusFilter::selected({QStringLiteral("OPEN"), QStringLiteral("DONE")});
    Config unresolvedKept;
    unresolvedKept.includeUnresolved = true;
    unresolvedKept.orderingMode = Mode::repository;

    struct Case {
        const char* name;
        Config config;
        QStringList expected;
        // Counts matching hits, not visible tiles: the collapsed case shows four tiles but still
        // counts 7, as a1, a2 and b1 are only folded away.
        qsizetype count;
    };
    const std::vector<Case> cases = {
        // Pinned first, then newest activity; two hits of one task keep their order; x has no summary.
        {"classic", classicNoGroups, {"d:c1", "d:f1", "d:b1", "d:d1", "d:a1", "d:a2", "d:e1"}, 7},
        {"repository", repository, {"d:a1", "d:a2", "d:b1", "d:c1", "d:d1", "d:e1", "d:f1"}, 7},
        // Priorities 0 and 9 count as 3; one separator per run.
        {"priority groups",
         byPriority,
         {"p:3", "d:a1", "d:a2", "p:2", "d:b1", "p:3", "d:c1", "p:2", "d:d1", "p:3", "d:e1", "d:f1"},
         7},
        // The pinned DONE task stands above every separator; done prompts by day, newest first.
        {"status groups",
         byStatus,
         {"d:c1", "s:EXECUTING/1", "d:d1", "s:OPEN/2", "d:a1", "d:a2", "s:DONE/2", "day:Mar 7, 2026/1", "d:e1",
          "day:Mar 6, 2026/1", "d:b1", "s:REJECTED/1", "d:f1"},
         7},
        {"collapsed groups",
         byStatusCollapsed,
         {"d:c1", "s:EXECUTING/1", "d:d1", "s:OPEN/2c", "s:DONE/2", "day:Mar 7, 2026/1", "d:e1",
          "day:Mar 6, 2026/1c", "s:REJECTED/1", "d:f1"},
         7},
        {"done not split with priority grouping",
         byStatusAndPriority,
         {"d:c1", "s:EXECUTING/1", "d:d1", "s:OPEN/2", "d:a1", "d:a2", "s:DONE/2", "d:b1", "d:e1", "s:REJECTED/1",
          "d:f1"},
         7},
        {"nothing collapses without separators",
         byStatusNoSeparators,
         {"d:c1", "d:d1", "d:a1", "d:a2", "day:Mar 7, 2026/1", "d:e1", "day:Mar 6, 2026/1c", "d:f1"},
         7},
        {"status filter", onlyOpenAndDone, {"d:c1", "d:b1", "d:a1", "d:a2", "d:e1"}, 5},
        {"unresolved kept last", unresolvedKept, {"d:a1", "d:a2", "d:b1", "d:c1", "d:d1", "d:e1", "d:f1", "d:x1"}, 8},
    };
    for (const Case& c : cases) {
        // The same library and hits serve every case, so differences between results come from the
        // configuration alone.
        const auto view = WorkspaceSearchResultsOrganizer::build(c.config, lib.positions, lib.summaries, hits);
        EXPECT_EQ(shape(view), c.expected) << c.name;
        EXPECT_EQ(view.resultCount, c.count) << c.name;
    }
}

TEST(WorkspaceSearchResultsOrganizer, ShowsHitsFromTheirOwnDataUntilSummariesArrive)
{
    Config config;
    // With no summaries at all, this flag is what keeps the hits in the result.
    config.includeUnresolved = true;
    const std::vector<DialogSearchResult> hits = {hit("x", "x1"), hit("y", "y1")};
    const auto before = WorkspaceSearchResultsOrganizer::build(config, {}, {}, hits);
    ASSERT_EQ(before.resultCount, 2);
    // The reference points into before, which must outlive it. Without a summary the tile takes
    // its title from the hit and falls back to priority 3 and activity 0.
    const auto& tile = std::get<WorkspaceSearchResultsDialogEntry>(before.entries[0]).tile;
    EXPECT_EQ(tile.title, QStringLiteral("stale title"));
    EXPECT_EQ(tile.priority(), 3);
    EXPECT_EQ(tile.effectiveLastActivityAt(), 0);

    // With the flag off, x is dropped because only y has a summary by now.
    config.includeUnresolved = false;
    Library lib;
    lib.add(summary("y", "OPEN", 10));
    const auto after = WorkspaceSearchResultsOrganizer::build(config, lib.positions, lib.summaries, hits);
    EXPECT_EQ(shape(after), QStringList{"d:y1"});
    const auto& resolved = std::get<WorkspaceSearchResultsDialogEntry>(after.entries[0]).tile;
    EXPECT_EQ(resolved.title, QStringLiteral("Task y"));
    EXPECT_EQ(resolved.preview, QStringLiteral("preview y1"));

    EXPECT_TRUE(WorkspaceSearchResultsOrganizer::build(config, {}, {}, {}).entries.empty());
    // A null first argument with false as the third is a caller's error and throws, instead of
    // giving a tile without data.
    EXPECT_THROW(WorkspaceSearchDialogTileData::resolve(nullptr, std::nullopt, false, 0, hits[0]),
                 std::logic_error);
}

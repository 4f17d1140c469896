// The project picker's task counts followed delivery by delivery: after each
// change of the list they equal the counts of the whole new list.
#include "infrastructure/repositories/conversation_repository.h"
#include "presentation/screens/search/sidebar_project_picker_state.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Checks that project counts updated from the difference between two lists stay equal to counts
// made afresh from the new list. A table gives the successive lists. For each one the loop diffs
// the current list against it, applies the delivery to the running counts and compares them with a
// full count. Both the counts and the list are carried from step to step, so every step starts
// from the result of the one before it.
ConversationListOrderRecord task(const char* id, const char* project, const char* status,
                                 const char* title = "Task")
{
    ConversationListOrderRecord r;
    r.id = QString::fromLatin1(id);
    r.projectId = QString::fromLatin1(project);
    r.status = QString::fromLatin1(status);
    r.derivedTitle = QString::fromLatin1(title);
    return r;
}

}  // namespace

TEST(ProjectPickerCounts, FollowEachDeliveryAsACountOfTheWholeList)
{
    using Records = std::vector<ConversationListOrderRecord>;
    struct Step {
        const char* what;
        Records records;
    };
    // Each entry holds the whole next list, not a change to it. The text in what describes the
    // difference from the entry before, so moving or inserting a step alters what its neighbour
    // tests.
    const Step steps[] = {
        {"a task arrives in a new project, one in a known one",
         {task("a", "p1", "OPEN"), task("b", "p1", "DONE"), task("c", "p2", "DRAFT"), task("d", "p3", "EXECUTING")}},
        {"a task done: it leaves the active count only",
         {task("a", "p1", "DONE"), task("b", "p1", "DONE"), task("c", "p2", "DRAFT"), task("d", "p3", "EXECUTING")}},
        {"a task moved to another project, a rejected one reopened",
         {task("a", "p1", "DONE"), task("b", "p2", "OPEN"), task("c", "p2", "DRAFT"), task("d", "p3", "REJECTED")}},
        {"the last task of a project gone: the project has no entry",
         {task("a", "p1", "DONE"), task("b", "p2", "OPEN"), task("c", "p2", "DRAFT")}},
        {"a status no count knows, a title edit that changes no count",
         {task("a", "p1", "ARCHIVED"), task("b", "p2", "OPEN", "Renamed"), task("c", "p2", "DRAFT")}},
        {"every task gone", {}},
        {"tasks again", {task("x", "p1", "OPEN"), task("y", "p1", "OPEN")}},
    };

    std::shared_ptr<const Records> list = std::make_shared<const Records>(Records{task("a", "p1", "OPEN"),
                                                                                  task("b", "p1", "DONE")});
    QHash<QString, ProjectConversationCounts> counts = projectConversationCounts(*list);
    for (const Step& step : steps) {
        const ConversationListOrderDelivery delivery =
            ConversationRepository::diffConversationListOrder(list, step.records);
        ASSERT_EQ(delivery.nextIndexOfPrevious.size(), list->size()) << step.what;
        // Needs the same list the delivery was diffed against, so list moves on only after this
        // call.
        updateProjectConversationCounts(counts, *list, delivery);
        EXPECT_EQ(counts, projectConversationCounts(*delivery.records)) << step.what;
        list = delivery.records;
    }
    // The last list has two OPEN tasks in p1, so both its counts are 2. The entry for p2 must be
    // absent, not present with zeros.
    EXPECT_EQ(counts.value(QStringLiteral("p1")), (ProjectConversationCounts{2, 2}));
    EXPECT_FALSE(counts.contains(QStringLiteral("p2")));
}

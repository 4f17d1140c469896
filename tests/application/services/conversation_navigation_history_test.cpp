/*
 * Walks a list of visited conversations with a cursor through both tests: an unseen id is appended
 * at the end, while the id just before the cursor only moves the cursor back. An empty id, or the
 * one already current, changes nothing.
 */
#include "application/services/conversation_navigation_history.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(ConversationNavigationHistoryTest, StepsBackAndForwardAndDropsTheForwardBranchOnANewSelection)
{
    ConversationNavigationHistory history;
    history.registerSelection(QString());  // ignored
    EXPECT_EQ(history.currentIndex(), -1);
    for (const char* id : {"A", "B", "C"}) {
        history.registerSelection(QString::fromLatin1(id));
    }
    EXPECT_EQ(history.entries(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(history.currentIndex(), 2);
    history.registerSelection(QStringLiteral("C"));  // the current one: no change
    EXPECT_EQ(history.currentIndex(), 2);
    history.registerSelection(QStringLiteral("B"));  // back
    EXPECT_EQ(history.currentIndex(), 1);
    EXPECT_EQ(history.nextCandidate(), std::optional<QString>(QStringLiteral("C")));
    // The cursor is on B at index 1, so D cuts off C and takes its place at index 2, which leaves
    // nothing to step forward to.
    history.registerSelection(QStringLiteral("D"));
    EXPECT_EQ(history.entries(), (QStringList{"A", "B", "D"}));
    EXPECT_EQ(history.currentIndex(), 2);
    EXPECT_FALSE(history.nextCandidate().has_value());
    history.clear();
    history.registerSelection(QStringLiteral("X"));
    EXPECT_EQ(history.entries(), QStringList{"X"});
    EXPECT_EQ(history.currentIndex(), 0);
}

TEST(ConversationNavigationHistoryTest, ReturningToThePreviousEntryIsAStepBack)
{
    ConversationNavigationHistory history;
    history.registerSelection(QStringLiteral("A"));
    history.registerSelection(QStringLiteral("B"));
    // A sits one before the cursor, so the list stays at two entries instead of growing to A, B,
    // A.
    history.registerSelection(QStringLiteral("A"));
    EXPECT_EQ(history.entries(), (QStringList{"A", "B"}));
    EXPECT_EQ(history.currentIndex(), 0);
}

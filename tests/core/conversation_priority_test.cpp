/*
 * Checks that priorities from one to five pass through unchanged and that anything else, a missing
 * value included, counts as 3, for the number and for its accent colour.
 */
#include "core/conversation_priority.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(ConversationPriority, NormalizeKeepsOneToFiveElseDefault)
{
    // (1 << 32) + 2 has 2 in its low 32 bits: narrowing to int before the range check would give
    // 2, not 3.
    const std::vector<std::pair<std::optional<qint64>, int>> cases = {
        {std::nullopt, 3}, {0, 3}, {-1, 3}, {6, 3}, {(qint64(1) << 32) + 2, 3},
        {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},
    };
    for (const auto& [priority, expected] : cases) {
        EXPECT_EQ(ConversationPriority::normalize(priority), expected) << priority.value_or(-999);
    }
}

TEST(ConversationPriority, AccentColourOfTheNormalizedPriority)
{
    EXPECT_EQ(ConversationPriority::accentColorHex(1), 0xFF169B62u);
    EXPECT_EQ(ConversationPriority::accentColorHex(2), 0xFF86A837u);
    EXPECT_EQ(ConversationPriority::accentColorHex(3), 0xFFF59E0Bu);
    EXPECT_EQ(ConversationPriority::accentColorHex(4), 0xFFE76A19u);
    EXPECT_EQ(ConversationPriority::accentColorHex(5), 0xFFDC2626u);
    EXPECT_EQ(ConversationPriority::accentColorHex(9), 0xFFF59E0Bu);
    EXPECT_EQ(ConversationPriority::accentColorHex(std::nullopt), 0xFFF59E0Bu);
}

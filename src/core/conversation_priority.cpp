/*
 * Maps a stored number to a valid priority and its colour; 9 becomes 3, not the nearest bound 5.
 */
#include "core/conversation_priority.h"

#include <array>

namespace corvane {

int ConversationPriority::normalize(std::optional<qint64> priority)
{
    if (priority && *priority >= minimum && *priority <= maximum) {
        return static_cast<int>(*priority);
    }
    return defaultPriority;
}

quint32 ConversationPriority::accentColorHex(std::optional<qint64> priority)
{
    static constexpr std::array<quint32, 5> colors = {0xFF169B62, 0xFF86A837, 0xFFF59E0B, 0xFFE76A19, 0xFFDC2626};
    // normalize keeps the index within 0..4; a wider range needs more colours.
    return colors[normalize(priority) - minimum];
}

}  // namespace corvane

// Task priorities: 1 to 5, higher is more urgent, 3 when missing or invalid.
#pragma once

#include <QtCore/QtGlobal>

#include <optional>

namespace corvane {

class ConversationPriority {
public:
    ConversationPriority() = delete;

    static constexpr int minimum = 1;
    static constexpr int maximum = 5;
    static constexpr int defaultPriority = 3;

    // The priority when it lies in 1..5, else the default.
    static int normalize(std::optional<qint64> priority);
    // ARGB accent colour of the normalized priority.
    static quint32 accentColorHex(std::optional<qint64> priority);
};

}  // namespace corvane

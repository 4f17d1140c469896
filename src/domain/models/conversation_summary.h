// Read models of the conversation lists: the full summary, the compact
// record the sidebar orders and groups, and the find-in-workspace scope card.
#pragma once

#include <QtCore/QString>

#include <optional>

namespace corvane {

// The fields both list read models carry; the conflict-pack ordering reads
// them from either.
struct ConversationListFields {
    QString id;
    QString projectId;
    QString status;
    QString derivedTitle;
    QString taskNotes;
    QString previewText;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 lastActivityAt = 0;
    std::optional<qint64> completedAt;
    bool pinned = false;
    qint64 priority = 3;
    qint64 openDialogCount = 0;
    qint64 dialogCount = 0;
    std::optional<QString> conflictGroupId;
    std::optional<QString> conflictOriginConversationId;
    std::optional<QString> conflictSourceDeviceId;
    std::optional<QString> conflictSourceDeviceName;
    std::optional<qint64> conflictCreatedAt;
    std::optional<QString> conflictReason;

    bool operator==(const ConversationListFields& other) const = default;
};

struct ConversationSummary : ConversationListFields {
    QString projectName;
    std::optional<QString> explicitTitle;

    // The stored title trimmed, or "Untitled task" when that is empty.
    QString explicitTitleOrFallback() const;

    // All twenty-two fields: the repeat rule of the by-id stream.
    bool operator==(const ConversationSummary& other) const = default;
};

struct ConversationListOrderRecord : ConversationListFields {
    // None for an original; "Conflict copy from <device>" or "Conflict copy".
    std::optional<QString> conflictCopyLabel() const;

    bool operator==(const ConversationListOrderRecord& other) const = default;
};

size_t qHash(const ConversationListOrderRecord& record, size_t seed = 0);

struct ConversationSidebarScopeCard {
    QString id;
    QString projectId;
    QString derivedTitle;
    QString previewText;

    bool operator==(const ConversationSidebarScopeCard& other) const = default;
};

}  // namespace corvane

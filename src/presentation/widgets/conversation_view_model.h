// A task as its context menu sees it, made from the task's row.
#pragma once

#include "infrastructure/database/app_database_tables.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace corvane {

struct ConversationViewModel {
    Q_GADGET
    QML_VALUE_TYPE(conversationViewModel)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString projectId MEMBER projectId)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString taskNotes MEMBER taskNotes)
    Q_PROPERTY(qint64 lastActivityAt MEMBER lastActivityAt)
    Q_PROPERTY(bool pinned MEMBER pinned)
    Q_PROPERTY(qint64 priority MEMBER priority)
    Q_PROPERTY(qint64 promptCount MEMBER promptCount)

public:
    QString id;
    QString projectId;
    QString status;
    QString title;
    QString taskNotes;
    qint64 lastActivityAt = 0;
    bool pinned = false;
    qint64 priority = 3;
    qint64 promptCount = 0;

    // The pane's: the task's own title, or "Untitled task" without one.
    static ConversationViewModel fromConversation(const Conversation& row);

    bool operator==(const ConversationViewModel&) const = default;
};

}  // namespace corvane

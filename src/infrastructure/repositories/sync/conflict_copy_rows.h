// The rows a conflict copy reads and writes beyond the plain repositories:
// which prompts of a task wait for their delete, whether the task's pack has
// a pinned live member, which prompt versions carry sync records, and the
// copy's own rows, inserted whole with the ids and links the caller gave.
#pragma once

#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/sql_connection.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace corvane {

class ConflictCopyRows {
public:
    ConflictCopyRows() = delete;

    // Prompts of the task with a pending delete in their metadata or a
    // delete in the outbox.
    static QSet<QString> dialogIdsBeingDeleted(SqlConnection& connection, const QString& conversationId);
    // Some task of the pack (the one whose id is the group id, or one whose
    // group it is) is pinned, not archived and not waiting for its delete.
    static bool packHasPinnedLiveMember(SqlConnection& connection, const QString& groupId);
    // Versions of the prompt with outbox rows or metadata; the others are
    // clean already, so a long history need not be walked row by row.
    static QStringList dialogVersionIdsWithSyncRecords(SqlConnection& connection, const QString& dialogId);

    static void insertConversation(SqlConnection& connection, const Conversation& row);
    static void insertDialog(SqlConnection& connection, const Dialog& row);
    static void insertDialogVersion(SqlConnection& connection, const DialogVersion& row);
    // The source prompt's tag links, with their times, onto the target.
    static void copyDialogTags(SqlConnection& connection, const QString& sourceDialogId,
                               const QString& targetDialogId);
};

}  // namespace corvane

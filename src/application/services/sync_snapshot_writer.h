// Reads a server snapshot of a project, task, prompt or snippet field by
// field and writes it into the row with the change's id, inside the caller's
// transaction; then refreshes what depends on the row (a task's preview and
// counts, full-text entries). Columns the server does not own (archive time,
// default-project flag, counts, usage) are kept from the local row. The
// first field that does not fit stops the write with its JsonFormatError,
// so nothing of the entity is written.
#pragma once

#include "core/utils/json.h"
#include "infrastructure/database/local_sync_types.h"
#include "infrastructure/database/sql_connection.h"

#include <QtCore/QString>

namespace corvane {

class SyncSnapshotWriter {
public:
    SyncSnapshotWriter() = delete;

    // By entity type; the types not applied from the server write nothing.
    static void writeSnapshot(SqlConnection& connection, SyncEntityType entityType, const QString& entityId,
                              const OrderedJson& snapshot);

    static void writeProject(SqlConnection& connection, const QString& projectId, const OrderedJson& snapshot);
    static void writeConversation(SqlConnection& connection, const QString& conversationId,
                                  const OrderedJson& snapshot);
    static void writeDialog(SqlConnection& connection, const QString& dialogId, const OrderedJson& snapshot);
    static void writeSnippet(SqlConnection& connection, const QString& snippetId, const OrderedJson& snapshot);

    // A server deletion of a snippet: the row and its full-text entry.
    static void deleteSnippet(SqlConnection& connection, const QString& snippetId);
};

}  // namespace corvane

// Finding one prompt's (or one task's) rows in the prompt full-text table
// by an index instead of a scan: the prompt and task ids are UNINDEXED
// columns of the FTS5 table, so a plain "WHERE dialog_id = ?" reads every
// row. FTS5 keeps those columns in its content shadow table
// (dialog_fts_content: id = the full-text rowid, c0 = dialog_id,
// c1 = conversation_id); an ordinary index there finds the rowids, and the
// rows are deleted through the full-text table by rowid. A test pins this
// layout.
#pragma once

#include "infrastructure/database/sql_connection.h"

#include <QtCore/QString>

namespace corvane {

// Creates the two lookup indexes when the shadow table has the expected
// layout (at every open, so older libraries get them once).
void ensureFullTextLookupIndexes(SqlConnection& connection);
// Whether the lookup indexes exist (else the deletes below fall back to a scan).
bool hasFullTextLookupIndexes(SqlConnection& connection);

void deleteDialogFullTextEntries(SqlConnection& connection, const QString& dialogId);
void deleteConversationFullTextEntries(SqlConnection& connection, const QString& conversationId);

}  // namespace corvane

// Text helpers of the prompt-side queries, kept in the form the search
// queries call; they build on infrastructure/database/sql_text.h.
#pragma once

#include "core/utils/text_normalizer.h"
#include "infrastructure/database/sql_connection.h"
#include "infrastructure/database/sql_text.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace corvane::query_helpers {

// Appends pendingDeleteExclusion(...), each line after `indent` and followed
// by a line break.
inline void appendPendingDeleteExclusion(QString& sql, const QString& alias, const QString& entityType,
                                         const QString& idExpression, const QString& indent = {},
                                         const QString& step = QStringLiteral("  "))
{
    sql += SqlLines(indented(pendingDeleteExclusion(alias, entityType, idExpression, step), indent)).text();
}

// The same for dialogPendingDeleteExclusions(...).
inline void appendDialogPendingDeleteExclusions(QString& sql, const QString& conversationIdExpression,
                                                const QString& indent = {}, const QString& step = QStringLiteral("  "))
{
    sql += SqlLines(indented(dialogPendingDeleteExclusions(conversationIdExpression, step), indent)).text();
}

// The ids trimmed, without empty ones and repeats, in order of first occurrence.
inline QStringList distinctTrimmedIds(const QStringList& ids)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& id : ids) {
        const QString trimmed = TextNormalizer::trimmed(id);
        if (!trimmed.isEmpty() && !seen.contains(trimmed)) {
            seen.insert(trimmed);
            result << trimmed;
        }
    }
    return result;
}

// Deletes the rows of `table` (a sync bookkeeping table keyed by entity_type
// and entity_id) that belong to the given entities of one type.
inline void deleteEntityRows(SqlConnection& connection, const QString& table, const QString& entityType,
                             const QStringList& entityIds)
{
    if (entityIds.isEmpty()) {
        return;
    }
    connection.execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE entity_type = ? AND entity_id ") +
                           inBoundList(),
                       {entityType, boundList(entityIds)}, {table}, true);
}

}  // namespace corvane::query_helpers

// Pieces shared by the prompt-side queries: the text that hides what is
// pending delete, parameter lists, and the clean-up of id arguments.
#pragma once

#include "core/utils/text_normalizer.h"
#include "infrastructure/database/sql_value.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace corvane::query_helpers {

// Appends the exclusion of rows whose entity (type, id expression) has
// pending_delete = 1, each line followed by a line break. `indent` stands
// before every line; `step` indents the sub-select once and its conditions twice.
inline void appendPendingDeleteExclusion(QString& sql, const QString& alias, const QString& entityType,
                                         const QString& idExpression, const QString& indent = {},
                                         const QString& step = QStringLiteral("  "))
{
    const QString inner = indent + step;
    const QString condition = inner + step;
    sql += indent + QStringLiteral("AND NOT EXISTS (\n");
    sql += inner + QStringLiteral("SELECT 1\n");
    sql += inner + QStringLiteral("FROM entity_sync_meta ") + alias + QLatin1Char('\n');
    sql += inner + QStringLiteral("WHERE ") + alias + QStringLiteral(".entity_type = '") + entityType
           + QStringLiteral("'\n");
    sql += condition + QStringLiteral("AND ") + alias + QStringLiteral(".entity_id = ") + idExpression
           + QLatin1Char('\n');
    sql += condition + QStringLiteral("AND ") + alias + QStringLiteral(".pending_delete = 1\n");
    sql += indent + QStringLiteral(")\n");
}

// The three exclusions of a dialog d of a conversation c: the dialog, its
// conversation and the conversation's project.
inline void appendDialogPendingDeleteExclusions(QString& sql, const QString& conversationIdExpression,
                                                const QString& indent = {}, const QString& step = QStringLiteral("  "))
{
    appendPendingDeleteExclusion(sql, QStringLiteral("dm"), QStringLiteral("dialog"), QStringLiteral("d.id"), indent,
                                 step);
    appendPendingDeleteExclusion(sql, QStringLiteral("cm"), QStringLiteral("conversation"), conversationIdExpression,
                                 indent, step);
    appendPendingDeleteExclusion(sql, QStringLiteral("pm"), QStringLiteral("project"), QStringLiteral("c.project_id"),
                                 indent, step);
}

// One "?" per value, joined with ", ".
inline QString placeholders(qsizetype count)
{
    QString text;
    for (qsizetype i = 0; i < count; ++i) {
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    }
    return text;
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

inline SqlArgs textArgs(const QStringList& values)
{
    SqlArgs args;
    args.reserve(static_cast<size_t>(values.size()));
    for (const QString& value : values) {
        args.emplace_back(value);
    }
    return args;
}

}  // namespace corvane::query_helpers

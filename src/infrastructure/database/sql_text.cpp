/*
 * Builds pieces of SQL text and the one argument that carries a whole list. The exclusion helpers
 * return lines, not finished text, so that a caller can indent them and put them into a larger
 * statement. Only names and expressions chosen by the code are written into the text.
 */
#include "infrastructure/database/sql_text.h"

#include "core/utils/json.h"
#include "core/utils/utf8.h"

namespace corvane {

// Doubling keeps an inner quote from ending the identifier: a"b becomes "a""b".
QString quoted(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString inBoundList()
{
    return QStringLiteral("IN (SELECT value FROM json_each(?))");
}

SqlValue boundList(const QStringList& values)
{
    // An empty list becomes an empty array, so the IN test matches no row.
    OrderedJson array = OrderedJson::array();
    for (const QString& value : values) {
        array.push_back(toJsonString(value));
    }
    // Text, not a blob: SQLite's JSON functions refuse blobs.
    return SqlValue(decodeUtf8(dumpJson(array)));
}

QString SqlLines::text() const
{
    QString text;
    for (const QString& line : lines_) {
        text += line + QLatin1Char('\n');
    }
    return text;
}

// All pieces go in unescaped, so they must be SQL from the code itself. The alias must differ from
// those used in idExpression, or the sub-select would hide the outer table.
QStringList pendingDeleteExclusion(const QString& alias, const QString& entityType, const QString& idExpression,
                                   const QString& step)
{
    const QString condition = step + step;
    return {
        QStringLiteral("AND NOT EXISTS ("),
        step + QStringLiteral("SELECT 1"),
        step + QStringLiteral("FROM entity_sync_meta ") + alias,
        step + QStringLiteral("WHERE ") + alias + QStringLiteral(".entity_type = '") + entityType + QLatin1Char('\''),
        condition + QStringLiteral("AND ") + alias + QStringLiteral(".entity_id = ") + idExpression,
        condition + QStringLiteral("AND ") + alias + QStringLiteral(".pending_delete = 1"),
        QStringLiteral(")"),
    };
}

// Each part starts with AND, so they can be chained but must follow an existing condition. A NULL
// c.project_id equals no entity_id, so a row without a project passes the last part.
QStringList dialogPendingDeleteExclusions(const QString& conversationIdExpression, const QString& step)
{
    return pendingDeleteExclusion(QStringLiteral("dm"), QStringLiteral("dialog"), QStringLiteral("d.id"), step)
           + pendingDeleteExclusion(QStringLiteral("cm"), QStringLiteral("conversation"), conversationIdExpression,
                                    step)
           + pendingDeleteExclusion(QStringLiteral("pm"), QStringLiteral("project"), QStringLiteral("c.project_id"),
                                    step);
}

// Works on a copy and prefixes empty lines too.
QStringList indented(const QStringList& lines, const QString& indent)
{
    QStringList result;
    result.reserve(lines.size());
    for (const QString& line : lines) {
        result << indent + line;
    }
    return result;
}

}  // namespace corvane

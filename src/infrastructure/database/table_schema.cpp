/*
 * Builds the SQL text that creates or extends a table from its declaration, and works out which
 * tables lose rows when a row elsewhere is deleted. Both kinds of statement take their column text
 * from ColumnSchema::definition(), so a column reads the same whether it came with the table or
 * was added later. The cascade lookup parses the constraint text of those same declarations, which
 * makes the wording of a constraint matter beyond the SQL itself.
 */
#include "infrastructure/database/table_schema.h"

#include "infrastructure/database/sql_text.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

namespace corvane {

namespace {

QString quotedList(const QStringList& names)
{
    QStringList parts;
    parts.reserve(names.size());
    for (const QString& name : names) {
        parts << quoted(name);
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

QString ColumnSchema::definition() const
{
    QString text = quoted(name);
    // Booleans share INTEGER storage with integers; text and enumerations become TEXT.
    text += kind == ColumnKind::integer || kind == ColumnKind::boolean ? QStringLiteral(" INTEGER")
                                                                       : QStringLiteral(" TEXT");
    text += nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    // The default, the check and the constraint go in verbatim, so a text default must already
    // carry its SQL quotes.
    if (defaultLiteral) {
        text += QStringLiteral(" DEFAULT ") + *defaultLiteral;
    }
    if (!check.isEmpty()) {
        text += QStringLiteral(" CHECK(") + check + QLatin1Char(')');
    }
    if (!constraint.isEmpty()) {
        text += QLatin1Char(' ') + constraint;
    }
    return text;
}

const ColumnSchema* TableSchema::column(const QString& sqlName) const
{
    for (const ColumnSchema& candidate : columns) {
        if (candidate.name == sqlName) {
            return &candidate;
        }
    }
    return nullptr;
}

// The primary key clause is written unconditionally, so primaryKey must name at least one column.
// An existing table is left as it is by IF NOT EXISTS; new columns reach it through
// addColumnStatement().
QString TableSchema::createStatement() const
{
    QStringList definitions;
    for (const ColumnSchema& c : columns) {
        definitions << c.definition();
    }
    QString text = QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(name) + QStringLiteral(" (")
                   + definitions.join(QStringLiteral(", "));
    text += QStringLiteral(", PRIMARY KEY (") + quotedList(primaryKey) + QLatin1Char(')');
    for (const QStringList& unique : uniqueKeys) {
        text += QStringLiteral(", UNIQUE (") + quotedList(unique) + QLatin1Char(')');
    }
    return text + QStringLiteral(");");
}

// SQLite refuses to add a column that is UNIQUE, or one that is NOT NULL without a non-null
// default, so a column meant for this statement has to be declared accordingly.
QString TableSchema::addColumnStatement(const QString& columnName) const
{
    const ColumnSchema* c = column(columnName);
    if (c == nullptr) {
        throw std::invalid_argument("no such column: " + columnName.toStdString());
    }
    return QStringLiteral("ALTER TABLE ") + quoted(name) + QStringLiteral(" ADD COLUMN ") + c->definition()
           + QLatin1Char(';');
}

QStringList cascadeDeleteTargets(const QString& table)
{
    // Read once from the column constraints of the table list: the tables
    // whose rows go with a deleted row of each table.
    static const QHash<QString, QStringList> direct = [] {
        // "REFERENCES projects (id) ON DELETE CASCADE" captures projects. The cascade clause must
        // directly follow the column list to be recognised.
        static const QRegularExpression cascade(QStringLiteral(R"re(REFERENCES\s+"?(\w+)"?\s*\([^)]*\)\s+ON DELETE CASCADE)re"),
                                                QRegularExpression::CaseInsensitiveOption);
        QHash<QString, QStringList> references;
        for (const TableSchema* schema : allTableSchemas()) {
            for (const ColumnSchema& column : schema->columns) {
                const QRegularExpressionMatch match = cascade.match(column.constraint);
                // Two columns of one table may reference the same parent; the child is listed
                // once.
                if (match.hasMatch() && !references[match.captured(1)].contains(schema->name)) {
                    references[match.captured(1)] << schema->name;
                }
            }
        }
        return references;
    }();
    QStringList result;
    // Walks the references breadth first. If b references a and c references b, a starts with b
    // pending, then b adds c, giving b, c. Skipping tables already in the result also ends the
    // walk when references form a cycle.
    QStringList pending = direct.value(table);
    while (!pending.isEmpty()) {
        const QString next = pending.takeFirst();
        if (!result.contains(next)) {
            result << next;
            pending << direct.value(next);
        }
    }
    return result;
}

}  // namespace corvane

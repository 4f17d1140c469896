// The declaration of one table: columns in order, keys, and the statements
// that create it. Every table of the library is described once this way.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace corvane {

enum class ColumnKind { text, integer, boolean, enumeration };

struct ColumnSchema {
    QString name;       // SQL name, e.g. "last_activity_at"
    QString fieldName;  // row field and JSON key, e.g. "lastActivityAt"
    ColumnKind kind = ColumnKind::text;
    bool nullable = false;
    std::optional<QString> defaultLiteral;  // as written after DEFAULT, e.g. "'OPEN'", "0"
    QString check;                          // range check expression, e.g. "\"priority\" BETWEEN 1 AND 5"
    QString constraint;                     // e.g. "REFERENCES projects (id)", "UNIQUE", a boolean CHECK

    bool requiredOnInsert() const { return !nullable && !defaultLiteral.has_value(); }
    // The column definition of a creation statement or of ADD COLUMN.
    QString definition() const;
};

struct TableSchema {
    QString name;  // SQL name, e.g. "dialog_versions"
    std::vector<ColumnSchema> columns;
    QStringList primaryKey;
    std::vector<QStringList> uniqueKeys;

    const ColumnSchema* column(const QString& sqlName) const;
    // "CREATE TABLE IF NOT EXISTS \"name\" (...);"
    QString createStatement() const;
    // "ALTER TABLE \"name\" ADD COLUMN <definition>;"
    QString addColumnStatement(const QString& columnName) const;
};

// The seventeen library tables in creation order.
const std::vector<const TableSchema*>& allTableSchemas();

// Tables whose rows reference the given table with ON DELETE CASCADE,
// followed transitively: a delete on the table counts as a delete on these.
QStringList cascadeDeleteTargets(const QString& table);

}  // namespace corvane

// Building SQL text: quoted identifiers, statements written line by line,
// lists bound as one argument, and the one fragment that hides what waits
// for a delete.
// Values never enter the text; they are bound as arguments.
#pragma once

#include "infrastructure/database/sql_value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <initializer_list>

namespace corvane {

// An identifier in double quotes (a quote inside is doubled).
QString quoted(const QString& identifier);

// A list of any length tested with one bound argument: "IN (SELECT value
// FROM json_each(?))", bound to boundList(values), the values as a JSON
// array. One "?" per value stops at SQLite's limit on bound parameters
// (32,766 by default) once a library is large. SQLite reads the array into
// a set once and looks each value up in the column's index, if it has one.
QString inBoundList();
SqlValue boundList(const QStringList& values);

// A statement written line by line; text() ends every line with a line break.
class SqlLines {
public:
    SqlLines() = default;
    SqlLines(std::initializer_list<QString> lines) : lines_(lines) {}
    explicit SqlLines(QStringList lines) : lines_(std::move(lines)) {}

    SqlLines& operator<<(const QString& line)
    {
        lines_ << line;
        return *this;
    }
    SqlLines& operator<<(const QStringList& lines)
    {
        lines_ << lines;
        return *this;
    }
    QString text() const;

private:
    QStringList lines_;
};

// The lines that leave out a row whose entity (type, id expression) is marked
// pending_delete = 1 in entity_sync_meta, under the alias given:
//   AND NOT EXISTS (
//     SELECT 1 ... WHERE <alias>.entity_type = '<type>'
//       AND <alias>.entity_id = <id> AND <alias>.pending_delete = 1
//   )
// `step` indents the sub-select once and its conditions twice. The entity
// type is one of the code's own names, never user input.
QStringList pendingDeleteExclusion(const QString& alias, const QString& entityType, const QString& idExpression,
                                   const QString& step = QStringLiteral("  "));

// For a dialog `d` of a conversation (id expression given) with a project
// `c.project_id`: the exclusions of the dialog, its conversation and its project.
QStringList dialogPendingDeleteExclusions(const QString& conversationIdExpression,
                                          const QString& step = QStringLiteral("  "));

// Each line prefixed with `indent`.
QStringList indented(const QStringList& lines, const QString& indent);

}  // namespace corvane

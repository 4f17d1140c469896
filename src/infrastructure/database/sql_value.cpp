/*
 * Reads typed values out of a result row by column name and builds nullable SQL values from
 * optionals. The typed reads except real() go through textOrNull() or integerOrNull(), which call
 * require(), which calls find(); a lookup failure therefore becomes an SqlError in one place.
 * These errors are raised without a SQLite result code, so their code() is 0.
 */
#include "infrastructure/database/sql_value.h"

namespace corvane {

namespace {

std::string quotedName(const QString& name)
{
    return '"' + name.toStdString() + '"';
}

// The case numbers are the positions of the alternatives in the SqlValue variant. Reordering that
// variant means reordering these cases, or the error messages name the wrong type.
const char* typeName(const SqlValue& value)
{
    switch (value.index()) {
    case 0:
        return "NULL";
    case 1:
        return "INTEGER";
    case 2:
        return "REAL";
    case 3:
        return "TEXT";
    default:
        return "BLOB";
    }
}

// Being noreturn lets the typed reads end with this call instead of a return statement.
[[noreturn]] void throwWrongType(const QString& name, const SqlValue& value, const char* expected)
{
    throw SqlError("Result column " + quotedName(name) + " holds " + typeName(value) + ", expected " + expected);
}

}  // namespace

SqlValue sqlText(const std::optional<QString>& value)
{
    // An empty string stays TEXT; nullopt is what becomes NULL.
    return value ? SqlValue(*value) : SqlValue();
}

SqlValue sqlInteger(const std::optional<qint64>& value)
{
    return value ? SqlValue(*value) : SqlValue();
}

const SqlValue* SqlRow::find(const QString& name) const
{
    if (!columns_) {
        return nullptr;
    }
    const qsizetype index = columns_->indexOf(name);
    // The name list and the values are separate, so a name whose index lies past the values counts
    // as missing.
    if (index < 0 || static_cast<size_t>(index) >= values_.size()) {
        return nullptr;
    }
    return &values_[static_cast<size_t>(index)];
}

const SqlValue& SqlRow::require(const QString& name) const
{
    const SqlValue* value = find(name);
    if (value == nullptr) {
        throw SqlError("The result has no column " + quotedName(name));
    }
    return *value;
}

std::optional<QString> SqlRow::textOrNull(const QString& name) const
{
    const SqlValue& value = require(name);
    if (isSqlNull(value)) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<QString>(&value)) {
        return *text;
    }
    throwWrongType(name, value, "TEXT");
}

QString SqlRow::text(const QString& name) const
{
    std::optional<QString> value = textOrNull(name);
    if (!value) {
        // textOrNull() has consumed the NULL, so a fresh NULL value is passed to make the message
        // say "holds NULL".
        throwWrongType(name, SqlValue(), "TEXT");
    }
    return std::move(*value);
}

std::optional<qint64> SqlRow::integerOrNull(const QString& name) const
{
    const SqlValue& value = require(name);
    if (isSqlNull(value)) {
        return std::nullopt;
    }
    if (const auto* integer = std::get_if<qint64>(&value)) {
        return *integer;
    }
    throwWrongType(name, value, "INTEGER");
}

qint64 SqlRow::integer(const QString& name) const
{
    const std::optional<qint64> value = integerOrNull(name);
    if (!value) {
        throwWrongType(name, SqlValue(), "INTEGER");
    }
    return *value;
}

bool SqlRow::boolean(const QString& name) const
{
    const qint64 value = integer(name);
    // Other integers are refused rather than taken as true, so a stored 2 throws.
    if (value != 0 && value != 1) {
        throw SqlError("Result column " + quotedName(name) + " holds " + std::to_string(value)
                       + ", expected a boolean 0 or 1");
    }
    return value == 1;
}

double SqlRow::real(const QString& name) const
{
    const SqlValue& value = require(name);
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    // An INTEGER 3 is accepted and read as 3.0. NULL matches neither branch and ends in the throw
    // below.
    if (const auto* integer = std::get_if<qint64>(&value)) {
        return static_cast<double>(*integer);
    }
    throwWrongType(name, value, "REAL");
}

}  // namespace corvane

// Values, result rows and errors of the typed SQL layer over SQLite.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace corvane {

// One SQLite value: NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;
using SqlArgs = std::vector<SqlValue>;

inline bool isSqlNull(const SqlValue& value) { return std::holds_alternative<std::monostate>(value); }
inline SqlValue sqlBool(bool value) { return SqlValue(static_cast<qint64>(value ? 1 : 0)); }
SqlValue sqlText(const std::optional<QString>& value);
SqlValue sqlInteger(const std::optional<qint64>& value);

// SQL table names. A write names the tables it changes so that watched
// queries over them run again; a read names the tables it reads.
using TableSet = QSet<QString>;

// A failing statement or a refused write. what() carries SQLite's own message
// (or the layer's message for a refused write); code is SQLite's result code,
// or 0 when the layer refused the write itself.
class SqlError : public std::runtime_error {
public:
    explicit SqlError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// One result row: the result-column names as SQLite reports them (shared by
// all rows of one result) and the values.
class SqlRow {
public:
    SqlRow() = default;
    SqlRow(std::shared_ptr<const QStringList> columns, std::vector<SqlValue> values)
        : columns_(std::move(columns)), values_(std::move(values))
    {
    }

    int size() const { return static_cast<int>(values_.size()); }
    const QString& columnName(int index) const { return columns_->at(index); }
    const SqlValue& at(int index) const { return values_.at(static_cast<size_t>(index)); }
    // nullptr when the result has no column of that name.
    const SqlValue* find(const QString& name) const;

    // Typed reads by column name. A missing column or a value of another type
    // throws SqlError; the OrNull forms give nullopt for NULL, the others
    // throw on NULL.
    QString text(const QString& name) const;
    std::optional<QString> textOrNull(const QString& name) const;
    qint64 integer(const QString& name) const;
    std::optional<qint64> integerOrNull(const QString& name) const;
    bool boolean(const QString& name) const;
    double real(const QString& name) const;

private:
    const SqlValue& require(const QString& name) const;

    std::shared_ptr<const QStringList> columns_;
    std::vector<SqlValue> values_;
};

}  // namespace corvane

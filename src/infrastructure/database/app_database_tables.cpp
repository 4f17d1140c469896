/*
 * Turns the shared table descriptions into working code: for rows the schema, reading, JSON, text,
 * equality and hash, and for change sets the insert constructor, bound columns and integrity
 * check. The templates in the unnamed namespace pick the handling of a value from its field type,
 * and the macros below them call these once per column. Reading goes from an SqlRow through
 * RowReader into a row; writing goes from a change set through toColumns(), whose result
 * validateIntegrity() also checks. The only shared state is the schemas and their list,
 * function-local statics built at first use and constant afterwards.
 */
#include "infrastructure/database/app_database_tables.h"

#include "core/utils/json.h"

#include <QtCore/QHashFunctions>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace corvane {

namespace {

// ---- The vocabulary of app_database_tables.def, as C++ values ----

struct ColumnSpec {
    // SQL source text, not a bound value: text defaults are stored with their quotes, numbers
    // without. An empty optional means that no default was declared.
    std::optional<QString> defaultLiteral;
};

// These two constants hold the same empty value; what counts is the name. The header pastes the
// same word onto CORVANE_FIELD_TYPE_ and CORVANE_IS_INSERT_ARG_, so renaming one here requires
// renaming those macros too.
const ColumnSpec required{};
const ColumnSpec nullable{};  // columnRule itself comes from the field type

// Doubles embedded single quotes before wrapping the text, as SQL requires: it's becomes 'it''s'.
// Without the doubling, the inner quote would end the literal early.
QString quotedTextLiteral(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The overload set chooses the literal's form from the argument type. This one must exist beside
// the bool overload, because a string literal would otherwise convert silently from pointer to
// bool and yield 1.
ColumnSpec defaultsTo(const char* text)
{
    return {quotedTextLiteral(QString::fromUtf8(text))};
}
// Gives an unquoted 1 or 0, which satisfies the IN (0, 1) check that makeColumn puts on boolean
// columns.
ColumnSpec defaultsTo(bool value)
{
    return {value ? QStringLiteral("1") : QStringLiteral("0")};
}
ColumnSpec defaultsTo(int value)
{
    return {QString::number(value)};
}
// Uses toName(), as sqlValue() does when it binds an enumeration, so a value filled in by the
// default has the same spelling as one written explicitly.
template<class E>
    requires std::is_enum_v<E>
ColumnSpec defaultsTo(E value)
{
    return {quotedTextLiteral(toName(value))};
}

// Optional SQL fragments for a column. rangeCheck() fills the first and constraint() the second;
// the one not given stays a null QString, and makeColumn copies both into the schema.
struct ColumnExtra {
    QString check;
    QString constraint;
};

const ColumnExtra plain{};

ColumnExtra constraint(const char* text)
{
    return {QString(), QString::fromUtf8(text)};
}
ColumnExtra rangeCheck(const char* text)
{
    return {QString::fromUtf8(text), QString()};
}

// A value that insert() supplies itself instead of taking it as an argument. It is a type of its
// own, apart from ColumnExtra, so that overloads of schemaExtra and applyFixedOnInsert can tell
// the two apart at compile time.
template<class V>
struct FixedOnInsert {
    V value;
};
// Takes the argument by value so that a string literal decays to const char*; applyFixedOnInsert
// tests for exactly that type.
template<class V>
FixedOnInsert<V> fixedOnInsert(V value)
{
    return {value};
}

// Passes the reference through, so a temporary made by constraint() or rangeCheck() lives just
// until the end of the full expression. makeColumn copies the strings within that time.
const ColumnExtra& schemaExtra(const ColumnExtra& extra)
{
    return extra;
}
// A fixed insert value belongs to the change set alone and leaves no trace in the schema, so the
// column is described as if it were plain.
template<class V>
ColumnExtra schemaExtra(const FixedOnInsert<V>&)
{
    return {};
}

// ---- Field types ----

template<class T>
struct Nullable : std::false_type {
    using Base = T;
};
// Unwraps the optional, so kindOf and the converters see the stored type: for std::optional<bool>,
// value is true and Base is bool.
template<class T>
struct Nullable<std::optional<T>> : std::true_type {
    using Base = T;
};

// Expects the type with std::optional already removed. Integers must be qint64 exactly; an int or
// double field stops the build at the static_assert rather than getting a guessed kind.
template<class T>
constexpr ColumnKind kindOf()
{
    if constexpr (std::is_same_v<T, QString>) {
        return ColumnKind::text;
    } else if constexpr (std::is_same_v<T, qint64>) {
        return ColumnKind::integer;
    } else if constexpr (std::is_same_v<T, bool>) {
        return ColumnKind::boolean;
    } else {
        static_assert(std::is_enum_v<T>, "a column is text, integer, boolean or a sync enumeration");
        return ColumnKind::enumeration;
    }
}

// Nullability is read from Field, which the header derives from the column rule. A defaultsTo
// column therefore has a plain field and is not nullable, just like a required one.
template<class Field>
ColumnSchema makeColumn(const char* sqlName, const char* fieldName, const ColumnSpec& columnRule,
                        const ColumnExtra& extra)
{
    using Base = typename Nullable<Field>::Base;
    ColumnSchema column;
    column.name = QString::fromLatin1(sqlName);
    column.fieldName = QString::fromLatin1(fieldName);
    column.kind = kindOf<Base>();
    column.nullable = Nullable<Field>::value;
    column.defaultLiteral = columnRule.defaultLiteral;
    column.check = extra.check;
    column.constraint = extra.constraint;
    // Runs after the extra was copied, so on a boolean column this check replaces a constraint
    // given there. For a column named done it reads CHECK ("done" IN (0, 1)).
    if (column.kind == ColumnKind::boolean) {
        column.constraint = QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(column.name);
    }
    return column;
}

// Keys are given as SQL column names separated by spaces: "a b" becomes the one composite key {a,
// b}. Skipping empty parts makes a blank string an empty list instead of a key with one nameless
// column.
TableSchema makeTable(const char* name, std::vector<ColumnSchema> columns, const char* primaryKey,
                      const char* uniqueKey)
{
    TableSchema table;
    table.name = QString::fromLatin1(name);
    table.columns = std::move(columns);
    table.primaryKey = QString::fromLatin1(primaryKey).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList unique = QString::fromLatin1(uniqueKey).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // At most one unique key is recorded per table; without this test a table with none would get
    // an empty key in its list.
    if (!unique.isEmpty()) {
        table.uniqueKeys.push_back(unique);
    }
    return table;
}

// ---- Reading result rows ----

class RowReader {
public:
    // A prefix p turns a lookup of id into p.id, so columns of several joined tables can be told
    // apart in one result. Without a prefix the bare column name is searched.
    RowReader(const SqlRow& source, const QString& tablePrefix, const TableSchema& table)
        : source_(source),
          keyPrefix_(tablePrefix.isEmpty() ? QString() : tablePrefix + QLatin1Char('.')),
          table_(table)
    {
    }

    template<class Field>
    Field read(const char* sqlName) const
    {
        const QString column = QString::fromLatin1(sqlName);
        return convert<Field>(find(column), column);
    }

private:
    // Searches by exact, case-sensitive name, so the order of the result's columns does not matter
    // and extra ones are ignored. If a name occurs twice, the first match wins. A missing column
    // throws rather than leaving a field at its default.
    const SqlValue& find(const QString& column) const
    {
        const QString key = keyPrefix_ + column;
        for (int index = 0; index < source_.size(); ++index) {
            if (source_.columnName(index) == key) {
                return source_.at(index);
            }
        }
        throw SqlError(QStringLiteral("The result has no column \"%1\" for %2.%3")
                           .arg(key, table_.name, column)
                           .toStdString());
    }

    // Peels off std::optional first and calls itself with the base type, so the NULL check in the
    // other branch applies to non-nullable fields alone.
    template<class Field>
    Field convert(const SqlValue& value, const QString& column) const
    {
        if constexpr (Nullable<Field>::value) {
            if (isSqlNull(value)) {
                return std::nullopt;
            }
            return convert<typename Nullable<Field>::Base>(value, column);
        } else {
            // Must come before the type tests below, or a NULL would be reported as a value of
            // another type.
            if (isSqlNull(value)) {
                throw SqlError(QStringLiteral("NULL in the non-nullable column %1.%2")
                                   .arg(table_.name, column)
                                   .toStdString());
            }
            if constexpr (std::is_same_v<Field, QString> || std::is_enum_v<Field>) {
                const QString* text = std::get_if<QString>(&value);
                if (text == nullptr) {
                    throw wrongType(column);
                }
                // Enumerations are stored as text by name; enumFromName throws
                // InvalidEnumNameError for a name it does not know.
                if constexpr (std::is_enum_v<Field>) {
                    return enumFromName<Field>(*text);
                } else {
                    return *text;
                }
            } else {
                const qint64* number = std::get_if<qint64>(&value);
                if (number == nullptr) {
                    throw wrongType(column);
                }
                if constexpr (std::is_same_v<Field, bool>) {
                    // Reading is more lenient than the column check: 0 is false and every other
                    // integer, such as 2, is true.
                    return *number != 0;
                } else {
                    return *number;
                }
            }
        }
    }

    SqlError wrongType(const QString& column) const
    {
        return SqlError(QStringLiteral("The column %1.%2 holds a value of another type")
                            .arg(table_.name, column)
                            .toStdString());
    }

    // Both references are borrowed, so a reader must not outlive the row or the schema. In map()
    // it is a local, and schema() returns a static.
    const SqlRow& source_;
    QString keyPrefix_;
    const TableSchema& table_;
};

// ---- Value forms ----

template<class T>
OrderedJson jsonValue(const T& value)
{
    // An empty optional becomes an explicit JSON null, so the key stays in the object.
    // Enumerations use the same names as the database.
    if constexpr (Nullable<T>::value) {
        return value ? jsonValue(*value) : OrderedJson(nullptr);
    } else if constexpr (std::is_same_v<T, QString>) {
        return OrderedJson(toJsonString(value));
    } else if constexpr (std::is_enum_v<T>) {
        return OrderedJson(toJsonString(toName(value)));
    } else {
        return OrderedJson(value);
    }
}

template<class T>
QString displayText(const T& value)
{
    // Strings are shown without quotes or escaping, so the text null and an empty optional look
    // alike. This form is for people to read, not for parsing.
    if constexpr (Nullable<T>::value) {
        return value ? displayText(*value) : QStringLiteral("null");
    } else if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_enum_v<T>) {
        return toQualifiedName(value);
    } else {
        return QString::number(value);
    }
}

// Keeps three states apart for a nullable column: Value.absent() is not to be written, Value(null)
// writes NULL, and Value(x) writes x.
template<class T>
QString displayText(const Value<T>& member)
{
    return member.present() ? QStringLiteral("Value(") + displayText(member.value()) + QLatin1Char(')')
                            : QStringLiteral("Value.absent()");
}

// The inverse of RowReader::convert: enumerations go out as names and booleans through sqlBool().
// A change to one side's stored form must be made in the other as well.
template<class T>
SqlValue sqlValue(const T& value)
{
    if constexpr (Nullable<T>::value) {
        return value ? sqlValue(*value) : SqlValue();
    } else if constexpr (std::is_same_v<T, bool>) {
        return sqlBool(value);
    } else if constexpr (std::is_enum_v<T>) {
        return SqlValue(toName(value));
    } else {
        return SqlValue(value);
    }
}

// Mixes the running seed into the result, so the order of calls counts: two fields that swap their
// values generally give another hash.
size_t combineHash(size_t seed, size_t hash)
{
    return seed ^ (hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// An empty optional hashes to 0, while a present value is mixed with seed 1, so one whose own hash
// is 0 does not end up at 0 too. The calls say ::qHash because the row overloads of qHash in this
// namespace hide the global ones from an unqualified call with a built-in type.
template<class T>
size_t hashValue(const T& value)
{
    if constexpr (Nullable<T>::value) {
        return value ? combineHash(1, hashValue(*value)) : 0;
    } else if constexpr (std::is_enum_v<T>) {
        return ::qHash(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return ::qHash(value);
    }
}

// Collects "name: value" parts in call order. For class X, adding a as true and b as an empty
// optional finishes as X(a: true, b: null).
class TextForm {
public:
    explicit TextForm(const char* className) : className_(QString::fromLatin1(className)) {}

    template<class T>
    void add(const char* name, const T& value)
    {
        parts_ << QString::fromLatin1(name) + QStringLiteral(": ") + displayText(value);
    }
    QString finish() const { return className_ + QLatin1Char('(') + parts_.join(QStringLiteral(", ")) + QLatin1Char(')'); }

private:
    QString className_;
    QStringList parts_;
};

// ---- Change sets ----

template<class T>
void addColumn(SqlColumnValues& columns, const char* sqlName, const Value<T>& member)
{
    // An absent member yields no entry at all, while a present empty optional yields one holding
    // NULL. This lets an update leave a column alone or clear it.
    if (member.present()) {
        columns.emplace_back(QString::fromLatin1(sqlName), sqlValue(member.value()));
    }
}

// Does nothing for columns without a fixed value, which lets CORVANE_INSERT_ASSIGN make the same
// call for each column.
template<class T>
void applyFixedOnInsert(Value<T>&, const ColumnExtra&)
{
}
// Makes the member present, so toColumns() includes it like a value the caller passed. A required
// column with a fixed value is not a parameter of insert(), so no argument is lost here.
template<class T, class V>
void applyFixedOnInsert(Value<T>& member, const FixedOnInsert<V>& fixed)
{
    if constexpr (std::is_same_v<V, const char*>) {
        member = Value<T>(T(QString::fromUtf8(fixed.value)));
    } else {
        member = Value<T>(T(fixed.value));
    }
}

// Matches entries by SQL name but reports failures by C++ field name, in the table's column order.
// An empty result means that neither of the two faults was found; ranges and other constraints are
// not examined. For an absent column that requiredOnInsert() demands, an insert reports "missing"
// and an update reports nothing.
std::vector<ValidationFailure> validateColumns(const TableSchema& table, const SqlColumnValues& columns,
                                               bool isInserting)
{
    std::vector<ValidationFailure> failures;
    for (const ColumnSchema& column : table.columns) {
        if (column.kind == ColumnKind::enumeration) {
            continue;  // a bad or missing enumeration value is left to the database
        }
        const auto written = std::find_if(columns.begin(), columns.end(),
                                          [&](const auto& entry) { return entry.first == column.name; });
        if (written != columns.end()) {
            if (isSqlNull(written->second) && !column.nullable) {
                failures.push_back({column.fieldName, QStringLiteral("null")});
            }
        } else if (isInserting && column.requiredOnInsert()) {
            failures.push_back({column.fieldName, QStringLiteral("missing")});
        }
    }
    return failures;
}

}  // namespace

// ---- Rows ----

#define CORVANE_SCHEMA_COLUMN(field, sqlName, Type, columnRule, extra) \
    makeColumn<CORVANE_FIELD_TYPE(Type, columnRule)>(sqlName, #field, columnRule, schemaExtra(extra)),
// Assigns by column name, so a query may return its columns in another order than the table's.
#define CORVANE_MAP_COLUMN(field, sqlName, Type, columnRule, extra) \
    row.field = reader.read<CORVANE_FIELD_TYPE(Type, columnRule)>(sqlName);
#define CORVANE_JSON_COLUMN(field, sqlName, Type, columnRule, extra) json[#field] = jsonValue(field);
#define CORVANE_TEXT_COLUMN(field, sqlName, Type, columnRule, extra) text.add(#field, field);
// Folds in the same fields that the defaulted operator== compares, so equal rows have equal
// hashes, as hash containers require.
#define CORVANE_HASH_COLUMN(field, sqlName, Type, columnRule, extra) seed = combineHash(seed, hashValue(field));

// Emits the members of one row type. schema() builds its table at the first call, which C++
// guarantees to happen once even with several threads, and returns a reference that stays valid
// while the program runs. map() fills a local row, so a column that throws leaves no half-read row
// with the caller. The trailing comma after the last makeColumn is allowed inside the braces.
#define CORVANE_DEFINE_ROW(Row, sqlName, COLUMNS, primaryKey, uniqueKey)                              \
    const TableSchema& Row::schema()                                                                  \
    {                                                                                                 \
        static const TableSchema table = makeTable(sqlName, {COLUMNS(CORVANE_SCHEMA_COLUMN)}, primaryKey, uniqueKey); \
        return table;                                                                                 \
    }                                                                                                 \
    Row Row::map(const SqlRow& source, const QString& tablePrefix)                                    \
    {                                                                                                 \
        const RowReader reader(source, tablePrefix, schema());                                        \
        Row row;                                                                                      \
        COLUMNS(CORVANE_MAP_COLUMN)                                                                   \
        return row;                                                                                   \
    }                                                                                                 \
    OrderedJson Row::toJson() const                                                                   \
    {                                                                                                 \
        OrderedJson json = OrderedJson::object();                                                     \
        COLUMNS(CORVANE_JSON_COLUMN)                                                                  \
        return json;                                                                                  \
    }                                                                                                 \
    QString Row::toString() const                                                                     \
    {                                                                                                 \
        TextForm text(#Row);                                                                          \
        COLUMNS(CORVANE_TEXT_COLUMN)                                                                  \
        return text.finish();                                                                         \
    }                                                                                                 \
    bool Row::operator==(const Row& other) const = default;                                           \
    size_t Row::hash() const noexcept                                                                 \
    {                                                                                                 \
        size_t seed = 0;                                                                              \
        COLUMNS(CORVANE_HASH_COLUMN)                                                                  \
        return seed;                                                                                  \
    }                                                                                                 \
    size_t qHash(const Row& row, size_t seed) noexcept                                                \
    {                                                                                                 \
        return combineHash(seed, row.hash());                                                         \
    }

// Expands the same column lists from which the header declares the fields, so a column added to
// its description reaches the struct, schema, reader, JSON, text and hash together.
CORVANE_TABLES(CORVANE_DEFINE_ROW)

// ---- Change sets ----

#define CORVANE_INSERT_ASSIGN(field, sqlName, Type, columnRule, extra)                         \
    CORVANE_CAT(CORVANE_INSERT_ASSIGN_, CORVANE_IS_INSERT_ARG(columnRule, extra))(field)       \
    applyFixedOnInsert(changeSet.field, extra);
#define CORVANE_INSERT_ASSIGN_1(field) changeSet.field = std::move(field);
#define CORVANE_INSERT_ASSIGN_0(field)
#define CORVANE_COLUMN_VALUE(field, sqlName, Type, columnRule, extra) addColumn(columns, sqlName, field);

#define CORVANE_DEFINE_CHANGE_SET(ChangeSet, Row, COLUMNS)                                      \
    ChangeSet ChangeSet::insert(CORVANE_INSERT_PARAMS(COLUMNS))                                 \
    {                                                                                           \
        ChangeSet changeSet;                                                                    \
        COLUMNS(CORVANE_INSERT_ASSIGN)                                                          \
        return changeSet;                                                                       \
    }                                                                                           \
    const TableSchema& ChangeSet::schema() { return Row::schema(); }                            \
    SqlColumnValues ChangeSet::toColumns() const                                                \
    {                                                                                           \
        SqlColumnValues columns;                                                                \
        COLUMNS(CORVANE_COLUMN_VALUE)                                                           \
        return columns;                                                                         \
    }                                                                                           \
    std::vector<ValidationFailure> ChangeSet::validateIntegrity(bool isInserting) const         \
    {                                                                                           \
        return validateColumns(schema(), toColumns(), isInserting);                             \
    }                                                                                           \
    QString ChangeSet::toString() const                                                         \
    {                                                                                           \
        TextForm text(#ChangeSet);                                                              \
        COLUMNS(CORVANE_TEXT_COLUMN)                                                            \
        text.add("rowid", rowid);                                                               \
        return text.finish();                                                                   \
    }                                                                                           \
    bool ChangeSet::operator==(const ChangeSet& other) const = default;

CORVANE_CHANGE_SETS(CORVANE_DEFINE_CHANGE_SET)

// ---- The schema ----

const std::vector<const TableSchema*>& allTableSchemas()
{
// Takes the address of the static inside schema(), not of a copy, so these pointers equal those
// obtained from the row types directly.
#define CORVANE_SCHEMA_ENTRY(Row, sqlName, COLUMNS, primaryKey, uniqueKey) &Row::schema(),
    // Building the list calls schema() for each table, so the first call constructs those not yet
    // in use. The order is that of CORVANE_TABLES.
    static const std::vector<const TableSchema*> tables{CORVANE_TABLES(CORVANE_SCHEMA_ENTRY)};
#undef CORVANE_SCHEMA_ENTRY
    return tables;
}

}  // namespace corvane

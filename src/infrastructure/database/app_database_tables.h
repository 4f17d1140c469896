// The rows and change sets of the seventeen library tables, generated from
// the one description of each table in app_database_tables.def.
//
// A row (Project, Conversation, ...) is a plain value: one field per column
// in column order, std::optional where the column allows NULL, built by
// map() or as an aggregate (Project{id, name, ...}). A change set
// (ProjectsCompanion, ...) holds one Value<> per column, absent or present,
// then `rowid`, which is always absent and never written; insert(...) takes
// the columns an insert must supply.
#pragma once

#include "infrastructure/database/app_database_tables.def"
#include "infrastructure/database/local_sync_types.h"
#include "infrastructure/database/sql_connection.h"
#include "infrastructure/database/sql_value.h"
#include "infrastructure/database/table_schema.h"
#include "infrastructure/database/value.h"

#include <QtCore/QString>
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// Field type of a column: std::optional<Type> for `nullable`, else Type.
#define CORVANE_FIELD_TYPE(Type, columnRule) CORVANE_FIELD_TYPE_##columnRule(Type)
#define CORVANE_FIELD_TYPE_required(Type) Type
#define CORVANE_FIELD_TYPE_nullable(Type) std::optional<Type>
#define CORVANE_FIELD_TYPE_defaultsTo(value) CORVANE_FIELD_TYPE_required

// Whether the insert constructor takes the column as an argument (1) or not
// (0): exactly the required columns that are not fixed on insert.
#define CORVANE_CAT(a, b) CORVANE_CAT_I(a, b)
#define CORVANE_CAT_I(a, b) a##b
#define CORVANE_IS_INSERT_ARG(columnRule, extra) CORVANE_IS_INSERT_ARG_##columnRule(extra)
#define CORVANE_IS_INSERT_ARG_required(extra) CORVANE_IS_INSERT_ARG_EXTRA_##extra
#define CORVANE_IS_INSERT_ARG_nullable(extra) 0
#define CORVANE_IS_INSERT_ARG_defaultsTo(value) CORVANE_IS_INSERT_ARG_nullable
#define CORVANE_IS_INSERT_ARG_EXTRA_plain 1
#define CORVANE_IS_INSERT_ARG_EXTRA_constraint(text) 1
#define CORVANE_IS_INSERT_ARG_EXTRA_rangeCheck(text) 1
#define CORVANE_IS_INSERT_ARG_EXTRA_fixedOnInsert(value) 0

// The insert constructor's parameter list: ", Type field" per argument, the
// leading comma dropped.
#define CORVANE_INSERT_PARAM(field, sqlName, Type, columnRule, extra) \
    CORVANE_CAT(CORVANE_INSERT_PARAM_, CORVANE_IS_INSERT_ARG(columnRule, extra))(Type, field)
#define CORVANE_INSERT_PARAM_1(Type, field) , Type field
#define CORVANE_INSERT_PARAM_0(Type, field)
#define CORVANE_DROP_FIRST(...) CORVANE_DROP_FIRST_I(__VA_ARGS__)
#define CORVANE_DROP_FIRST_I(first, ...) __VA_ARGS__
#define CORVANE_INSERT_PARAMS(COLUMNS) CORVANE_DROP_FIRST(COLUMNS(CORVANE_INSERT_PARAM))

namespace corvane {

using OrderedJson = nlohmann::ordered_json;

#define CORVANE_ROW_FIELD(field, sqlName, Type, columnRule, extra) CORVANE_FIELD_TYPE(Type, columnRule) field{};
#define CORVANE_DECLARE_ROW(Row, sqlName, COLUMNS, primaryKey, uniqueKey)                       \
    struct Row {                                                                                \
        COLUMNS(CORVANE_ROW_FIELD)                                                              \
                                                                                                \
        static const TableSchema& schema();                                                     \
        /* Reads every column by its SQL name, after "tablePrefix." when a prefix is given. */ \
        /* NULL in a column that does not allow it throws SqlError; an unknown enumeration */  \
        /* name throws InvalidEnumNameError. */                                                 \
        static Row map(const SqlRow& source, const QString& tablePrefix = {});                  \
        /* Field name -> value in column order; enumerations as their names. */                 \
        OrderedJson toJson() const;                                                             \
        QString toString() const;                                                               \
        bool operator==(const Row& other) const;                                                \
        size_t hash() const noexcept;                                                           \
    };                                                                                          \
    size_t qHash(const Row& row, size_t seed = 0) noexcept;

CORVANE_TABLES(CORVANE_DECLARE_ROW)

#define CORVANE_CHANGE_SET_MEMBER(field, sqlName, Type, columnRule, extra) Value<CORVANE_FIELD_TYPE(Type, columnRule)> field;
#define CORVANE_DECLARE_CHANGE_SET(ChangeSet, Row, COLUMNS)                                       \
    struct ChangeSet {                                                                            \
        COLUMNS(CORVANE_CHANGE_SET_MEMBER)                                                        \
        Value<qint64> rowid;                                                                      \
                                                                                                  \
        static ChangeSet insert(CORVANE_INSERT_PARAMS(COLUMNS));                                  \
        static const TableSchema& schema();                                                       \
        /* SQL column name -> bound value for each present member, in column order. */           \
        SqlColumnValues toColumns() const;                                                        \
        /* Missing required columns (on insert) and NULL in NOT NULL columns, by field name; */  \
        /* enumeration columns are left to the database. */                                       \
        std::vector<ValidationFailure> validateIntegrity(bool isInserting = false) const;         \
        QString toString() const;                                                                 \
        bool operator==(const ChangeSet& other) const;                                            \
    };

CORVANE_CHANGE_SETS(CORVANE_DECLARE_CHANGE_SET)

#undef CORVANE_DECLARE_ROW
#undef CORVANE_DECLARE_CHANGE_SET

}  // namespace corvane

#define CORVANE_STD_HASH(Row, sqlName, COLUMNS, primaryKey, uniqueKey)                              \
    template<>                                                                                      \
    struct std::hash<corvane::Row> {                                                                \
        size_t operator()(const corvane::Row& row) const noexcept { return row.hash(); }            \
    };
CORVANE_TABLES(CORVANE_STD_HASH)
#undef CORVANE_STD_HASH

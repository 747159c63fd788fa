// Translation of the engine's SQL dialect (Jet style: #date# literals, Like with * and ?,
// &, True/False, TOP, DISTINCTROW, DELETE *, SELECT ... INTO, the dialect's functions) into
// the SQL of the database underneath, with texts compared ignoring letter case. Every text a
// client hands to the engine goes through it; text already written in SQLite's SQL passes
// through unchanged, apart from the letter case rule added where texts are compared.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bontaro::dao {

enum class SqlDialect {
  kSQLite,      // SQLite with the collation and functions of jet_functions.h registered
  kPostgreSQL,  // a PostgreSQL database holding the definitions of pg_sql_support.h
};

// Tells whether a column name (unquoted, the last part of a qualified name) holds no texts
// in any table (numbers, dates): its comparisons need no letter case rule, and keep the use
// of its indexes.
using NonTextColumn = std::function<bool(std::string_view name)>;

// One statement of the dialect in the target's SQL. Refused, before anything runs: a second
// statement (3142), a construct that cannot be read (3075 naming it), one the target cannot
// hold (3000 with a description naming it). The result is always exactly one statement.
// `spelling` (optional, PostgreSQL only) gives the stored spelling of a name written in
// another letter case. `parameterNames` (optional, PostgreSQL only) receives the names of the
// parameters $1, $2, ... as written without their sign (empty for "?"). `columnType`
// (optional, PostgreSQL only) writes the server's column type of a type code (the backend's
// ColumnTypeSql), for the column types of CREATE TABLE and ALTER TABLE.
std::string TranslateSql(std::string_view text, SqlDialect target = SqlDialect::kSQLite,
                         const NonTextColumn& nonText = {},
                         std::vector<std::string>* parameterNames = nullptr,
                         const std::function<std::string(std::string_view)>& spelling = {},
                         const std::function<std::string(int32_t type, int32_t size,
                                                         bool autoIncrement)>& columnType = {});

// The table of a SELECT ... INTO statement as written in `text` (a name SQLite reads too,
// e.g. "[Neu Tab]"); empty for any other statement or a text that cannot be read.
std::string SelectIntoTable(std::string_view text);

}  // namespace bontaro::dao

// The options of "bontaro query" that work on the loaded rows: stacked filters, full-text
// search, sorting, one record per value, sum and average. Each maps onto the DataLayer member
// a client would call, so the tool prints what a client gets.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "tools/bontaro/row_output.h"

namespace CLI {
class App;
}

namespace bontaro::tool {

struct FilterOption {
  std::string field;
  std::string op;  // one of "=", "<>", ">", "<", ">=", "<="
  std::string value;
};

// One --sort key with the --desc / --numeric that follow it.
struct SortKey {
  std::string field;
  bool desc = false;
  bool numeric = false;  // --numeric: by the leading number even in a text column
};

struct QueryOptions {
  std::vector<FilterOption> filters;  // --filter, in order; the first plain, the rest stacked
  std::string search;                 // --search WORDS
  std::string searchIn;               // --in F1;F2 (with --search)
  std::vector<SortKey> sortKeys;      // --sort FIELD [--desc] [--numeric], outermost first
  std::string distinct;               // --distinct FIELD
  std::string sum;                    // --sum FIELD
  std::string avg;                    // --avg FIELD
  bool rows = false;                  // --rows: print the rows also with --sum / --avg

  // True when any option was given.
  bool Any() const;
};

// Reads "FIELD OP VALUE": the operator is the first run of "<", ">" and "=" characters; the
// field is the text before it and the value the text after it, both trimmed of blanks. False
// with `error` set for a missing field or operator or an operator outside the six; the error
// begins with `context` and ": ", how the caller names what was typed (empty: the query
// option, --filter "TEXT").
bool ParseFilterText(const std::string& text, FilterOption& parsed, std::string& error,
                     const std::string& context = "");

// Declares the options above on `app` (the "query" subcommand), parsed into `options` in the
// order given: each --desc / --numeric belongs to the --sort before it. A bad filter, a
// --desc/--numeric without a --sort before it or twice for one key, or a combination that
// does not fit (--in without --search, --sum/--avg with --search, --rows without --sum/--avg)
// is a usage error. Takes the final callback of `app`.
void AddQueryOptions(CLI::App& app, QueryOptions& options);

// Opens `dbPath`, loads `sql` through a DataLayer, checks that every field an option names is
// a column of the query, applies the options (filters, then --distinct, --sort, --search) and
// prints the rows (only the hits of --search) followed by "(N rows)". With --sum / --avg only
// the figures are printed, one a line (with --rows: the rows, then "sum FIELD: X" and
// "avg FIELD: X"). Sorting follows the column's type: numbers as numbers, dates as dates,
// other columns as text, Null first. Component errors go to `err`. Returns the exit code: 0
// on success, 1 when the database, the query, a field name or an option's step failed.
// In a machine `format` the rows are printed as PrintRows writes them (no row count).
int RunQueryWithOptions(const std::string& dbPath, const std::string& sql,
                        const QueryOptions& options, std::ostream& out, std::ostream& err,
                        OutputFormat format = OutputFormat::Table);

}  // namespace bontaro::tool

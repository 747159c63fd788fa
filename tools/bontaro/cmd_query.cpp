// "bontaro query DB SQL [options]": runs a SELECT on any database file and prints its rows,
// optionally filtered, searched, sorted, thinned and summed on the offline copy.
#include <CLI/CLI.hpp>

#include <ostream>

#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/query_options.h"
#include "tools/bontaro/query_output.h"
#include "tools/bontaro/row_output.h"
#include "tools/bontaro/value_input.h"

namespace bontaro::tool {
namespace {

// Runs one SELECT and prints its rows, or figures computed from them. DeclareQuery fills a
// QueryArgs from the command line; RunQuery then checks one combination of options and hands the
// work to one of two helpers, depending on whether any query option was given. It opens no
// database itself, and the helper's return value becomes the exit code.
struct QueryArgs {
  std::string db;
  std::string sql;
  QueryOptions options;
  OutputFormat format = OutputFormat::Table;
};

void DeclareQuery(CLI::App& app, QueryArgs& args) {
  app.add_option("DB", args.db, "the database file")->required();
  app.add_option("SELECT", args.sql, "the SELECT statement")->required();
  // The query options bind to the nested args.options, which RunQuery later passes on as a whole;
  // the output format stays outside it because both ways of running need it.
  AddQueryOptions(app, args.options);
  AddOutputFormatOptions(app, args.format);
  AddLocaleOption(app, LocaleDefault::Environment);
  app.footer(
      "Opens the database file DB, runs the SELECT statement through a DataLayer and prints\n"
      "the rows as an aligned table, followed by the row count. INSERT and UPDATE statements\n"
      "are refused. The options work on the loaded rows in this order: --filter, --distinct,\n"
      "--sort, --search. --sum and --avg print only the figures, one a line (with --rows the\n"
      "rows first). Options other than --filter, --sort, --desc and --numeric may be given\n"
      "once. Every value printed is cleaned of control characters (line breaks show as \\n).\n"
      "\n"
      "Output: the aligned table by default, numbers and dates in the regional form; --csv,\n"
      "--tsv and --json print the rows for scripts, numbers with a point as decimal separator\n"
      "and ISO dates (yyyy-mm-dd) unless --locale names a preset.\n"
      "\n"
      "Exit code 0 on success, 1 when the database, the query or an option fails, 2 for bad\n"
      "arguments.\n"
      "\n"
      "Examples:\n"
      "  bontaro query shop.mdb \"SELECT * FROM Kunden\" --filter \"Ort = K*\" --sort Umsatz "
      "--desc\n"
      "  bontaro query shop.mdb \"SELECT * FROM Kunden\" --csv > kunden.csv");
}

int RunQuery(const QueryArgs& args, std::ostream& out, std::ostream& err) {
  const QueryOptions& options = args.options;
  // Checked here because the two sides are declared by separate helpers, AddQueryOptions and
  // AddOutputFormatOptions. It comes before anything is opened, so a call such as --csv --sum
  // Netto ends as a usage error without touching the database.
  if (args.format != OutputFormat::Table && (!options.sum.empty() || !options.avg.empty()))
    throw UsageError("--csv, --tsv and --json print rows; --sum and --avg print a figure");
  // The plain path takes no options argument, so it may be used only when there is nothing to
  // apply; with even one option set, the call has to go through RunQueryWithOptions below.
  if (!options.Any()) return RunQueryAndPrint("query", args.db, args.sql, out, err, args.format);
  return RunQueryWithOptions(args.db, args.sql, options, out, err, args.format);
}

const CommandRegistrar reg{MakeCommand<QueryArgs>(
    "query", "run a SELECT on a database and print the rows as a table", DeclareQuery, RunQuery)};

}  // namespace
}  // namespace bontaro::tool

// "bontaro query DB SQL [options]": runs a SELECT on any database file and prints its rows,
// optionally filtered, searched, sorted, thinned and summed on the offline copy.
#include <ostream>

#include "tools/bontaro/command.h"
#include "tools/bontaro/query_options.h"
#include "tools/bontaro/query_output.h"
#include "tools/bontaro/row_output.h"
#include "tools/bontaro/value_input.h"

namespace bontaro::tool {
namespace {

int RunQuery(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  QueryOptions options;
  OutputFormat format = OutputFormat::Table;
  std::string error;
  if (!TakeRegionalLocaleOption(args, error) || !TakeOutputFormatOption(args, format, error) ||
      !ParseQueryArguments(args, positional, options, error)) {
    err << "bontaro query: " << error << "\n";
    return 2;
  }
  if (format != OutputFormat::Table && (!options.sum.empty() || !options.avg.empty())) {
    err << "bontaro query: --csv, --tsv and --json print rows; --sum and --avg print a figure\n";
    return 2;
  }
  if (positional.size() != 2) {
    err << "usage: bontaro query DB \"SELECT ...\" [options]\n";
    return 2;
  }
  if (!options.Any()) return RunQueryAndPrint(positional[0], positional[1], out, err, format);
  return RunQueryWithOptions(positional[0], positional[1], options, out, err, format);
}

static CommandRegistrar reg{LegacyCommand(
    "query", "run a SELECT on a database and print the rows as a table",
    "usage: bontaro query DB \"SELECT ...\" [options]\n"
    "\n"
    "Opens the database file DB, runs the SELECT statement through a DataLayer and prints\n"
    "the rows as an aligned table, followed by the row count. INSERT and UPDATE statements\n"
    "are refused. Exit code 0 on success, 1 when the database, the query or an option fails,\n"
    "2 for bad arguments.\n"
    "\n"
    "Options, applied to the loaded rows in this order:\n"
    "  --filter \"FIELD OP VALUE\"  keep rows whose FIELD satisfies OP (= <> > < >= <=) against\n"
    "                            VALUE; letter case is ignored, a leading or trailing * in\n"
    "                            VALUE is a wildcard. Repeat to narrow further.\n"
    "  --distinct FIELD          keep one row per value of FIELD (sorted by it)\n"
    "  --sort FIELD [--desc] [--numeric]\n"
    "                            sort by FIELD: a number column by value, a date column by\n"
    "                            date, others as text (letter case ignored); Null first.\n"
    "                            --desc reverses it, --numeric sorts a text column by the\n"
    "                            leading number of each value. Repeat --sort for further\n"
    "                            keys, the first outermost; --desc and --numeric belong to\n"
    "                            the --sort before them.\n"
    "  --search \"WORDS\" [--in F1;F2]\n"
    "                            print only rows containing one of the words (any case),\n"
    "                            in all columns but ID, or in the columns named\n"
    "  --sum FIELD, --avg FIELD  print only the sum / average of FIELD's numeric values\n"
    "                            (one figure a line; with --rows the rows first)\n"
    "\n"
    "Output (the aligned table by default, numbers and dates in the regional form):\n"
    "  --csv                     CSV (RFC 4180): a header line, all rows, CRLF line ends,\n"
    "                            Null as an empty field, an empty text as \"\"\n"
    "  --tsv                     tab-separated: a header line, all rows, \\t \\n \\r \\\\\n"
    "                            escaped, Null as an empty field\n"
    "  --json                    an array of one object per row: numbers as numbers,\n"
    "                            Null as null, dates and texts as strings\n"
    "  --locale P                the regional preset (ISO, en-US, de-DE) for the table and\n"
    "                            for --csv/--tsv/--json; without it the machine forms write\n"
    "                            a point as decimal separator and ISO dates (yyyy-mm-dd)\n"
    "\n"
    "Options other than --filter and --sort may be given once. Every value printed is\n"
    "cleaned of control characters (line breaks show as \\n).\n"
    "\n"
    "Example:\n"
    "  bontaro query shop.mdb \"SELECT * FROM Kunden\" --filter \"Ort = K*\" --sort Umsatz "
    "--desc\n"
    "  bontaro query shop.mdb \"SELECT * FROM Kunden\" --csv > kunden.csv\n",
    RunQuery)};

}  // namespace
}  // namespace bontaro::tool

// "bontaro pivot DB SELECT --criteria FIELD (--values A;B | --count-only)": sums value fields,
// or counts rows, per criteria value into a new DataLayer and prints it as a table.
#include <CLI/CLI.hpp>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bontaro/calc/analyzer.h"
#include "bontaro/core/offline_recordset.h"

#include "bontaro/datalayer/data_layer.h"
#include "tools/bontaro/calc_tool_support.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/record_edit_support.h"
#include "tools/bontaro/schema_tool_support.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"
#include "tools/bontaro/value_input.h"

namespace bontaro::tool {
namespace {

// Sums value fields or counts rows per value of one criteria field and prints the resulting
// records. DeclarePivot binds the command line to a PivotArgs, and RunPivot loads the SELECT into
// a DataLayer, checks the field names, lets the layer's analyzer build a second layer and prints
// that one's rows. Messages raised during the pivot are read back from the source layer, not from
// the result. The exit code is 1 if loading, the field check or the pivot reports a problem.
struct PivotArgs {
  std::string db;
  std::string sql;
  std::string criteria;
  std::string values;
  bool countOnly = false;
  OutputFormat format = OutputFormat::Table;
};

// The options write straight into args, and the callback keeps a reference to it, so args has to
// outlive the parse of app.
void DeclarePivot(CLI::App& app, PivotArgs& args) {
  app.add_option("DB", args.db, "the database file")->required();
  app.add_option("SELECT", args.sql, "the SELECT statement")->required();
  app.add_option("--criteria", args.criteria, "the field whose values make the rows")
      ->type_name("FIELD")
      ->required()
      ->check(NonEmpty("a field name"));
  CLI::Option* values =
      app.add_option("--values", args.values, "the \";\"-separated fields to sum per value")
          ->type_name("\"A;B\"")
          ->check(NonEmpty("field names"));
  CLI::Option* countOnly =
      app.add_flag("--count-only", args.countOnly, "count the rows per value instead");
  // This refuses --values together with --count-only, and the callback below refuses a call with
  // neither, so RunPivot can count on exactly one of the two modes.
  values->excludes(countOnly);
  AddOutputFormatOptions(app, args.format);
  AddLocaleOption(app, LocaleDefault::Environment);
  app.callback([&args] {
    if (!args.countOnly && args.values.empty())
      throw UsageError("give --values \"A;B\" or --count-only");
  });
  app.footer(
      "Loads the rows of the SELECT from the database file DB and prints a new table with one\n"
      "row per value of the criteria FIELD: with --values, the sums of the \";\"-separated value\n"
      "fields (each value read by its leading number, at most 100 fields), one row per distinct\n"
      "criteria text in sort order (letter case folded, then exact text); with --count-only, the\n"
      "distinct values (numbers before texts, capitals first) and how many rows hold each,\n"
      "letter case and blanks around ignored. Each row has a new identifier in column ID (ID_1\n"
      "when a field is named ID; likewise Count_1 for the counts). Rows whose criteria text is\n"
      "empty are not summed. --csv, --tsv or --json print the rows for\n"
      "scripts (see \"bontaro query --help\").\n"
      "\n"
      "Exit code 0 on success, 1 when the database or the query fails or the pivot reported\n"
      "messages (on standard error), 2 for bad arguments.\n"
      "\n"
      "Examples:\n"
      "  bontaro pivot shop.mdb \"SELECT * FROM Umsatz\" --criteria Ort --values "
      "\"Netto;Brutto\"\n"
      "  bontaro pivot shop.mdb \"SELECT * FROM Umsatz\" --criteria Ort --count-only --csv");
}

int RunPivot(const PivotArgs& args, std::ostream& out, std::ostream& err) {
  const OutputFormat format = args.format;
  const std::string& criteria = args.criteria;
  const std::string& values = args.values;
  const bool countOnly = args.countOnly;
  ToolMessageBoxes boxes(err);
  auto layer = LoadQuery(args.db, args.sql, "pivot", err);
  // LoadQuery is handed err and the command name for its messages, so an empty layer only needs
  // the exit code here.
  if (!layer) return 1;
  // The analyzer passes over a field the query lacks without a word: name it here instead.
  std::vector<std::string> named{criteria};
  if (!countOnly) {
    // Splits at each ";" and drops pieces that are empty or only blanks: "Netto; ;Brutto" adds
    // Netto and Brutto to the criteria field already in the list. Kept pieces are checked as
    // typed, without trimming.
    std::stringstream list(values);
    for (std::string piece; std::getline(list, piece, ';');)
      if (piece.find_first_not_of(' ') != std::string::npos) named.push_back(piece);
  }
  for (const std::string& field : named) {
    if (!layer->CheckContainsFieldName(field)) {
      err << "bontaro pivot: the query has no field '" << CellText(field) << "'\n";
      return 1;
    }
  }
  auto analyzer = layer->Analyzer();
  // Pivot gets the whole --values string and not the pieces split above; those serve only the name
  // check.
  auto result = countOnly ? analyzer->PivotCountOnly(criteria)
                          : analyzer->Pivot(values, criteria, ProgressOnTerminal());
  // Taken before the result is printed, so the decision on the exit code rests on what the pivot
  // itself reported.
  const std::string messages = layer->ErrorStatus();
  std::vector<std::shared_ptr<clsOfflineRecord>> rows;
  // A result without a recordset leaves rows empty, and PrintRecords still runs with the empty
  // list.
  if (auto recordset = result->GetOfflineRecordset()) rows = recordset->RecordListRef().Items();
  PrintRecords(out, rows, format);
  // The check comes after the printing on purpose: a pivot with messages still puts its rows on
  // out, then the messages on err, and returns 1. Scripts have to look at the exit code, not at
  // whether rows arrived.
  if (!messages.empty()) {
    ReportComponentErrors(err, "pivot", "the pivot failed", ErrorListEntries(messages));
    return 1;
  }
  return 0;
}

const CommandRegistrar reg{
    MakeCommand<PivotArgs>("pivot", "sum value fields or count rows per value of a criteria field",
                           DeclarePivot, RunPivot)};

}  // namespace
}  // namespace bontaro::tool

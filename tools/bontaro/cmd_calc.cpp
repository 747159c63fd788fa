// "bontaro calc DB SELECT --set TARGET FORMULA [--round N] [--save]": computes a field of every
// loaded row from a formula with <Field> references, through the component's analyzer.
#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "bontaro/calc/analyzer.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/regional_settings.h"
#include "tools/bontaro/calc_tool_support.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/record_edit_support.h"
#include "tools/bontaro/schema_tool_support.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/value_input.h"

namespace bontaro::tool {
namespace {

// Evaluates a formula for every row a SELECT loads, prints the rows whose target field changed
// and, on request, saves them. DeclareCalc fills CalcArgs while the command line is parsed, and
// RunCalc then works from it. Changes are found by comparing the target values taken before the
// calculation with those after it, matched by row index. Calculation messages do not stop the
// printing or the save, but they make the exit code 1.
struct CalcArgs {
  std::string db;
  std::string sql;
  std::vector<std::string> set;  // TARGET and FORMULA
  int32_t round = 99;            // no rounding
  bool save = false;
  OutputFormat format = OutputFormat::Table;
};

void DeclareCalc(CLI::App& app, CalcArgs& args) {
  app.add_option("DB", args.db, "the database file")->required();
  app.add_option("SELECT", args.sql, "the SELECT statement")->required();
  app.add_option("--set", args.set, "the field to write and the formula of its value")
      ->type_name("TARGET \"FORMULA\"")
      ->expected(2)
      ->required();
  app.add_option("--round", args.round, "round the results half to even to N decimals (0 to 22)")
      ->type_name("N")
      ->check(WholeNumber(0, 22));
  app.add_flag("--save", args.save,
               "save the changed rows to the database through the DataLayer,\n"
               "so the session log records every value written");
  AddOutputFormatOptions(app, args.format);
  AddLocaleOption(app, LocaleDefault::Environment);
  // RunCalc reads set[0] and set[1] without checking, so any other count has to end here as a
  // usage error.
  app.callback([&args] {
    if (args.set.size() != 2) throw UsageError("--set needs TARGET and \"FORMULA\"");
  });
  app.footer(
      "Loads the rows of the SELECT from the database file DB and, for every row, evaluates\n"
      "FORMULA with each <Field> replaced by the text of that row's value (see \"bontaro eval\n"
      "--help\" for the formula language), writing the result into the field TARGET. Prints the\n"
      "rows whose TARGET changed. A row whose formula cannot be evaluated gets 0.\n"
      "\n"
      "Numbers are read in the regional form: when the regional decimal separator is a comma\n"
      "(LC_ALL / LC_NUMERIC / LANG de...), \"1,5\" takes part as 1.5 (the analyzer's\n"
      "GermanKeyboard option); otherwise a text like \"1,5\" takes part as its leading number 1.\n"
      "--csv, --tsv or --json print the rows for scripts (see \"bontaro query --help\"); with\n"
      "one of them the \"saved N rows\" line goes to standard error.\n"
      "\n"
      "Exit code 0 on success, 1 when the database, the query, a field or the save fails or the\n"
      "calculation reported messages (printed on standard error), 2 for bad arguments.\n"
      "\n"
      "Example:\n"
      "  bontaro calc shop.mdb \"SELECT * FROM Posten\" --set Brutto \"<Netto> * 1.19\" "
      "--round 2 --save");
}

int RunCalc(const CalcArgs& args, std::ostream& out, std::ostream& err) {
  const OutputFormat format = args.format;
  const std::string& target = args.set[0];
  const std::string& formula = args.set[1];
  const int32_t round = args.round;
  const bool save = args.save;
  // With --csv, --tsv or --json the output stream carries only the rows, so a script can parse it;
  // the "saved" line then goes to err.
  std::ostream& status = format == OutputFormat::Table ? out : err;
  ToolMessageBoxes boxes(err);
  auto layer = LoadQuery(args.db, args.sql, "calc", err);
  if (!layer) return 1;
  // Checked before FieldID is asked for the column, so that an unknown target ends with a message
  // naming it and nothing is calculated.
  if (!layer->CheckContainsFieldName(target)) {
    err << "bontaro calc: the query has no field '" << CellText(target) << "'\n";
    return 1;
  }
  auto recordset = layer->GetOfflineRecordset();
  const int32_t column = layer->FieldID(target);
  // One entry per record, in list order, taken before the formula overwrites the field. A record
  // without the field still adds an empty Variant; skipping it would shift the later entries
  // against their records.
  std::vector<Variant> before;
  for (const auto& record : recordset->RecordListRef().Items())
    before.push_back(record->FieldAt(column) ? record->FieldAt(column)->Value() : Variant());

  // A comma as the regional decimal separator: values like "1,5" take part as 1.5.
  const bool german = CurrentRegionalSettings().decimalSeparator == ',';
  // The analyzer writes the results into the loaded rows themselves, so the old values can be had
  // only from the list taken above.
  layer->Analyzer()->CalculateFormula(formula, target, round, false, german);
  // Kept as a copy because the save step clears the status, while the exit code at the end still
  // depends on these messages.
  const std::string messages = layer->ErrorStatus();

  std::vector<std::shared_ptr<clsOfflineRecord>> changed;
  // Positions count from 1 for MoveSpecific, while the loop index counts from 0: when the first
  // and third rows change, this holds 1 and 3.
  std::vector<int32_t> positions;
  const auto& records = recordset->RecordListRef().Items();
  for (size_t i = 0; i < records.size(); ++i) {
    const clsOfflineField* field = records[i]->FieldAt(column);
    // A row whose formula gives the value it already had is neither printed nor saved.
    if (field && !VariantEquals(before[i], field->Value())) {
      changed.push_back(records[i]);
      positions.push_back(static_cast<int32_t>(i + 1));
    }
  }
  // Printed before the save, so the computed rows are shown even when saving fails.
  PrintRecords(out, changed, format);
  if (!messages.empty())
    ReportComponentErrors(err, "calc", "the calculation failed", ErrorListEntries(messages));

  // Without a changed row there is nothing to write, so Save is not called and no "saved" line
  // appears. Messages from the calculation do not prevent saving; the changed rows are written and
  // the command still returns 1.
  if (save && !changed.empty()) {
    // The analyzer writes without change marks; writing the values again through the
    // DataLayer marks them, so Save writes and logs them.
    layer->ErrorStatus("");
    for (int32_t position : positions) {
      // The field calls take no row argument, so the layer has to be moved to the changed row
      // first.
      layer->MoveSpecific(position);
      layer->SetFieldValue(target, layer->FieldValue(target));
    }
    if (!layer->Save()) {
      ReportComponentErrors(err, "calc", "saving failed", ErrorListEntries(layer->ErrorStatus()));
      return 1;
    }
    status << "saved " << changed.size() << (changed.size() == 1 ? " row\n" : " rows\n");
  }
  // Reached after a successful save too, so 1 here can mean that rows were saved but the
  // calculation reported messages.
  return messages.empty() ? 0 : 1;
}

const CommandRegistrar reg{MakeCommand<CalcArgs>(
    "calc", "compute a field of every row from a formula with <Field> references", DeclareCalc,
    RunCalc)};

}  // namespace
}  // namespace bontaro::tool

// "bontaro set DB SELECT --id N FIELD=VALUE ...": changes fields of one record through a
// DataLayer and saves, so the change goes through the session log like a client's.
#include <CLI/CLI.hpp>

#include <ostream>

#include "bontaro/core/offline_field.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/conversions.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/record_edit_support.h"
#include "tools/bontaro/schema_tool_support.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/value_input.h"

namespace bontaro::tool {
namespace {

struct Assignment {
  std::string field;
  std::string text;
  Variant value;
};

// The text form of a field value for printing ("" for no value), cleaned for the terminal.
std::string Shown(const Variant& v) {
  try {
    return v.IsNull() ? std::string() : CellText(CStr(v));
  } catch (const std::exception&) {
    return "?";
  }
}

// Moves to the record whose id is `id`; false when there is none.
bool MoveToId(DataLayer& layer, const std::string& idField, int32_t id) {
  for (int32_t i = 1; i <= layer.RecordCount(); ++i) {
    layer.MoveSpecific(i);
    const Variant v = layer.FieldValue(idField);
    if (IsNumeric(v) && !CStr(v).empty() && CDbl(v) == static_cast<double>(id)) return true;
  }
  return false;
}

struct SetArgs {
  RecordEditArgs record;
  std::vector<std::string> assignments;  // FIELD=VALUE, in order
};

void DeclareSet(CLI::App& app, SetArgs& args) {
  AddRecordEditArgs(app, args.record);
  app.add_option("FIELD=VALUE", args.assignments, "the fields to set and their new values");
  AddLocaleOption(app, LocaleDefault::Iso);
  app.footer(
      "Opens the database file DB, loads the rows of the SELECT through a DataLayer, moves to\n"
      "the record whose id is N, sets each FIELD to VALUE and saves, so the session log\n"
      "records every value written. VALUE is read by the column's type: numbers with a point\n"
      "as decimal separator (2.75), dates as 2024-05-31 or 2024-05-31 14:30:00, Yes/No as\n"
      "true or false, an empty VALUE as NULL; text columns take VALUE as it is. A value that\n"
      "does not fit its column is refused before anything is saved. --locale de-DE (or en-US)\n"
      "reads numbers and dates in that regional form instead (2,75; 31.05.2024).\n"
      "After the save the record is read back and one line per field is printed:\n"
      "\"id N: FIELD: 'OLD' -> 'NEW'\", NEW as the database holds it.\n"
      "The SELECT must include the id column.\n"
      "\n"
      "Exit code 0 when saved and logged, 1 when the database, the query, the id, a field, a\n"
      "value, the save or its session log fails, 2 for bad arguments.\n"
      "\n"
      "Example:\n"
      "  bontaro set shop.mdb \"SELECT * FROM Kunden\" --id 2 Umsatz=8500.25 Ort=Bonn");
}

int RunSet(const SetArgs& args, std::ostream& out, std::ostream& err) {
  const RecordEditArgs& parsed = args.record;
  std::string error;
  std::vector<Assignment> assignments;
  for (const auto& a : args.assignments) {
    const size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0)
      throw UsageError("'" + CellText(a) + "' is not FIELD=VALUE");
    assignments.push_back({a.substr(0, eq), a.substr(eq + 1), Variant()});
  }
  if (assignments.empty()) throw UsageError("nothing to set (FIELD=VALUE ...)");

  ToolMessageBoxes boxes(err);
  auto layer = OpenAtRecord(parsed, "set", err);
  if (!layer) return 1;
  std::vector<std::string> before;
  for (auto& a : assignments) {
    if (!layer->CheckContainsFieldName(a.field)) {
      err << "bontaro set: the query has no field '" << CellText(a.field) << "'\n";
      return 1;
    }
    const auto field = layer->FieldObject(a.field);
    if (!ReadInputValue(field ? field->lngFieldType() : 0, a.field, a.text, a.value, error)) {
      err << "bontaro set: " << CellText(error) << "\n";
      return 1;
    }
    before.push_back(Shown(layer->FieldValue(a.field)));
  }
  for (const auto& a : assignments) layer->SetFieldValue(a.field, a.value);
  if (!layer->Save()) {
    ReportComponentErrors(err, "set", "the record was not saved",
                          ErrorListEntries(layer->ErrorStatus()));
    return 1;
  }
  // Saved, but what the component reports now (a session log it could not write) counts as
  // a failure: the change is in the database without its log entry.
  const std::string afterSave = layer->ErrorStatus();
  layer->ErrorStatus("");
  // Read the record back so the line shows what the database holds, not what was typed.
  layer->Refresh(false);
  const bool found = layer->ErrorStatus().empty() && MoveToId(*layer, parsed.idField, parsed.id);
  for (size_t i = 0; i < assignments.size(); ++i) {
    const std::string now = found ? Shown(layer->FieldValue(assignments[i].field)) : "?";
    out << "id " << parsed.id << ": " << CellText(assignments[i].field) << ": '" << before[i]
        << "' -> '" << now << "'\n";
  }
  if (!afterSave.empty()) {
    ReportComponentErrors(err, "set", "saved, but the session log may be incomplete",
                          ErrorListEntries(afterSave));
    return 1;
  }
  if (!found) {
    ReportComponentErrors(err, "set", "saved, but the record could not be read back",
                          ErrorListEntries(layer->ErrorStatus()));
    return 1;
  }
  return 0;
}

const CommandRegistrar reg{MakeCommand<SetArgs>(
    "set", "change fields of one record and save them (logged)", DeclareSet, RunSet)};

}  // namespace
}  // namespace bontaro::tool

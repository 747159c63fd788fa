// Arguments and record lookup shared by "bontaro set" and "bontaro delete".
#include "tools/bontaro/record_edit_support.h"

#include <CLI/CLI.hpp>

#include <ostream>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/conversions.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {

// CLI11 writes into `args` while it parses, so `args` must live at least until `app` has parsed
// the command line.
void AddRecordEditArgs(CLI::App& app, RecordEditArgs& args) {
  app.add_option("DB", args.db, "the database file")->required();
  app.add_option("SELECT", args.sql, "the SELECT statement; it must include the id column")
      ->required();
  app.add_option("--id", args.id, "the id of the record")
      ->type_name("N")
      ->required()
      ->check(WholeNumber());
  app.add_option("--id-field", args.idField, "the column --id N is looked up in (default id)")
      ->type_name("NAME")
      ->check(NonEmpty("a field name"));
}

// The position of the returned layer is part of the result: the caller works on the current record
// without searching again. Each failure writes one reason and ends the search.
std::shared_ptr<DataLayer> OpenAtRecord(const RecordEditArgs& args, const std::string& command,
                                        std::ostream& err) {
  auto layer = CreateToolDataLayer();
  layer->bolCloseDBOnExit(true);
  layer->ErrorStatus("");
  layer->SetDatabaseByPath(args.db);
  if (!layer->ErrorStatus().empty()) {
    ReportComponentErrors(err, command, "the database could not be opened",
                          ErrorListEntries(layer->ErrorStatus()));
    return nullptr;
  }
  const bool loaded = layer->GetRecordset(args.sql);
  if (!layer->ErrorStatus().empty()) {
    ReportComponentErrors(err, command, "the query failed", ErrorListEntries(layer->ErrorStatus()));
    return nullptr;
  }
  // Cancelled at the component's Retry/Cancel box: no rows, so no record to look for.
  if (!loaded) {
    err << "bontaro " << command << ": the query failed: no rows were loaded\n";
    return nullptr;
  }
  // The column is looked for only when rows were loaded. An empty result passes on to the loop,
  // which does nothing, and ends in "no record with".
  if (layer->RecordCount() > 0 && !layer->CheckContainsFieldName(args.idField)) {
    layer->ErrorStatus("");
    err << "bontaro " << command << ": the query has no field '" << args.idField
        << "' to find the record by (name it with --id-field)\n";
    return nullptr;
  }
  // MoveSpecific makes row i the current one, so returning at once leaves the layer on the match.
  // With duplicate ids the first row in query order is taken.
  for (int32_t i = 1; i <= layer->RecordCount(); ++i) {
    layer->MoveSpecific(i);
    const Variant id = layer->FieldValue(args.idField);
    // The order matters: CDbl is reached only for values that are numeric and have a text. Both
    // sides are compared as doubles, which hold every 32-bit integer exactly, so 7 matches --id 7
    // and 7.5 does not.
    if (IsNumeric(id) && !CStr(id).empty() && CDbl(id) == static_cast<double>(args.id))
      return layer;
  }
  err << "bontaro " << command << ": no record with " << args.idField << " " << args.id
      << " in the rows of the query\n";
  return nullptr;
}

}  // namespace bontaro::tool

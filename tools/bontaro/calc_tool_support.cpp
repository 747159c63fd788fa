// Loading a query and printing records for the calculation commands.
#include "tools/bontaro/calc_tool_support.h"

#include <exception>
#include <ostream>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/automation_error.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/record_edit_support.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {

// Opens a database file, runs one SELECT on it and hands the filled DataLayer to the caller, or
// nullptr once the errors are written to err. Opening is checked before the query runs, so each
// failure gets its own headline. PrintRecords passes its records on to PrintRows.
std::shared_ptr<DataLayer> LoadQuery(const std::string& db, const std::string& sql,
                                     const std::string& command, std::ostream& err) {
  auto layer = CreateToolDataLayer();
  layer->bolCloseDBOnExit(true);
  // Cleared so that the check after SetDatabaseByPath sees only what opening the file reported.
  layer->ErrorStatus("");
  layer->SetDatabaseByPath(db);
  if (!layer->ErrorStatus().empty()) {
    ReportComponentErrors(err, command, "the database could not be opened",
                          ErrorListEntries(layer->ErrorStatus()));
    return nullptr;
  }
  try {
    layer->GetRecordset(sql);
  } catch (const std::exception& e) {
    ReportComponentErrors(err, command, "the query failed", RaisedErrorEntry(e));
    return nullptr;
  }
  // GetRecordset can fail by throwing or by leaving text in ErrorStatus, so both ways are checked.
  if (!layer->ErrorStatus().empty()) {
    ReportComponentErrors(err, command, "the query failed", ErrorListEntries(layer->ErrorStatus()));
    return nullptr;
  }
  return layer;
}

void PrintRecords(std::ostream& out, const std::vector<std::shared_ptr<clsOfflineRecord>>& records,
                  OutputFormat format) {
  PrintRows(out, format, records);
}

}  // namespace bontaro::tool

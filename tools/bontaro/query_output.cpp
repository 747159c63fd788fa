// Opens a database through a DataLayer, runs one SELECT and prints the rows.
#include "tools/bontaro/query_output.h"

#include <ostream>

#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/automation_error.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {

// Records are numbered from 1, and a number that yields no record is skipped, so the result can be
// shorter than RecordCount. The pointers are shared, so the list keeps its records alive by
// itself.
std::vector<std::shared_ptr<clsOfflineRecord>> RecordsOf(const clsOfflineRecordset& recordset) {
  std::vector<std::shared_ptr<clsOfflineRecord>> records;
  for (int32_t r = 1; r <= recordset.RecordCount(); ++r)
    if (auto record = recordset.Records(r)) records.push_back(std::move(record));
  return records;
}

int RunQueryAndPrint(const std::string& command, const std::string& dbPath, const std::string& sql,
                     std::ostream& out, std::ostream& err, OutputFormat format) {
  auto layer = CreateToolDataLayer();
  // Emptied first, so that any text found after the open comes from the open itself.
  layer->ErrorStatus("");
  layer->SetDatabaseByPath(dbPath);
  if (!layer->ErrorStatus().empty()) {
    ReportComponentErrors(err, command, "the database could not be opened",
                          ErrorListEntries(layer->ErrorStatus()));
    return 1;
  }
  bool realtime = false;
  bool loaded = false;
  try {
    loaded = layer->GetRecordset(sql, realtime);
  } catch (const AutomationError& e) {
    ReportComponentErrors(err, command, "the query failed", RaisedErrorEntry(e));
    return 1;
  }
  // Both ways of failing are covered: an AutomationError raised by the load is caught above, and
  // one only noted in the status is found here. The status is tested before `loaded`, so the
  // component's own message is preferred to the general one.
  const std::string errors = layer->ErrorStatus();
  auto rs = layer->GetOfflineRecordset();
  if (!errors.empty()) {
    ReportComponentErrors(err, command, "the query failed", ErrorListEntries(errors));
    return 1;
  }
  if (!loaded || !rs) {  // cancelled at the Retry/Cancel box, or the rows could not be read
    err << "bontaro " << command << ": the query failed: no rows were loaded\n";
    return 1;
  }
  // Leaves before the row count is looked at: a script must get an empty CSV or "[]", not the
  // words "(no rows)".
  if (format != OutputFormat::Table) {
    PrintRows(out, format, RecordsOf(*rs));
    return 0;
  }
  const int32_t count = layer->RecordCount();
  if (count == 0) {
    out << "(no rows)\n";
    return 0;
  }
  PrintTable(out, TableFromRecordset(*rs));
  out << "(" << count << (count == 1 ? " row)\n" : " rows)\n");
  return 0;
}

}  // namespace bontaro::tool

// "bontaro delete DB SELECT --id N": removes one record through a DataLayer, in the database
// too, so the removal goes through the session log like a client's.
#include <CLI/CLI.hpp>

#include <ostream>

#include "bontaro/datalayer/data_layer.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/record_edit_support.h"
#include "tools/bontaro/schema_tool_support.h"

namespace bontaro::tool {
namespace {

void DeclareDelete(CLI::App& app, RecordEditArgs& args) {
  AddRecordEditArgs(app, args);
  app.footer(
      "Opens the database file DB, loads the rows of the SELECT through a DataLayer, moves to\n"
      "the record whose id is N and removes it, also from the database; the session log keeps\n"
      "the deleted values. Only that row is deleted. The SELECT must include the id column.\n"
      "--id-field NAME looks N up in the field NAME instead of the id column.\n"
      "\n"
      "Exit code 0 when deleted and logged, 1 when the database, the query, the id or the\n"
      "deletion fails, 2 for bad arguments.\n"
      "\n"
      "Example:\n"
      "  bontaro delete shop.mdb \"SELECT * FROM Kunden\" --id 5");
}

int RunDelete(const RecordEditArgs& parsed, std::ostream& out, std::ostream& err) {
  ToolMessageBoxes boxes(err);
  auto layer = OpenAtRecord(parsed, "delete", err);
  if (!layer) return 1;
  if (!layer->RemoveRecord(true)) {
    ReportComponentErrors(err, "delete", "the record was not deleted",
                          ErrorListEntries(layer->ErrorStatus()));
    return 1;
  }
  out << "deleted id " << parsed.id << "\n";
  // Deleted, but an entry in the error list now (a session log that could not be written)
  // means the removal is not logged.
  if (!layer->ErrorStatus().empty()) {
    ReportComponentErrors(err, "delete", "deleted, but the session log may be incomplete",
                          ErrorListEntries(layer->ErrorStatus()));
    return 1;
  }
  return 0;
}

const CommandRegistrar reg{MakeCommand<RecordEditArgs>(
    "delete", "delete one record in the database (logged)", DeclareDelete, RunDelete)};

}  // namespace
}  // namespace bontaro::tool

// "bontaro delete DB SELECT --id N": removes one record through a DataLayer, in the database
// too, so the removal goes through the session log like a client's.
#include <ostream>

#include "bontaro/datalayer/data_layer.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/record_edit_support.h"
#include "tools/bontaro/schema_tool_support.h"

namespace bontaro::tool {
namespace {

int RunDelete(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  RecordEditArgs parsed;
  std::string error;
  if (!ParseRecordEditArgs(args, parsed, error) || !parsed.rest.empty()) {
    if (error.empty()) error = "unexpected argument '" + parsed.rest.front() + "'";
    err << "bontaro delete: " << error << "\nusage: bontaro delete DB \"SELECT ...\" --id N\n";
    return 2;
  }
  ToolMessageBoxes boxes(err);
  auto layer = OpenAtRecord(parsed, "delete", err);
  if (!layer) return 1;
  if (!layer->RemoveRecord(true)) {
    err << "bontaro delete: " << ErrorText(layer->ErrorStatus()) << "\n";
    return 1;
  }
  out << "deleted id " << parsed.id << "\n";
  // Deleted, but an entry in the error list now (a session log that could not be written)
  // means the removal is not logged.
  if (!layer->ErrorStatus().empty()) {
    err << "bontaro delete: deleted, but the component reported errors (the session log may "
           "be incomplete)\n"
        << ErrorText(layer->ErrorStatus()) << "\n";
    return 1;
  }
  return 0;
}

static CommandRegistrar reg{LegacyCommand(
    "delete", "delete one record in the database (logged)",
    "usage: bontaro delete DB \"SELECT ...\" --id N [--id-field NAME]\n"
    "\n"
    "Opens the database file DB, loads the rows of the SELECT through a DataLayer, moves to\n"
    "the record whose id is N and removes it, also from the database; the session log keeps\n"
    "the deleted values. Only that row is deleted. The SELECT must include the id column.\n"
    "--id-field NAME looks N up in the field NAME instead of the id column.\n"
    "\n"
    "Example:\n"
    "  bontaro delete shop.mdb \"SELECT * FROM Kunden\" --id 5\n"
    "\n"
    "Exit code 0 when deleted and logged, 1 when the database, the query, the id or the deletion "
    "fails,\n"
    "2 for bad arguments.\n",
    RunDelete)};

}  // namespace
}  // namespace bontaro::tool

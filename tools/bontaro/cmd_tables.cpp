// "bontaro tables DB": lists the tables of a database with their fields and field types.
#include <CLI/CLI.hpp>

#include <ostream>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/schema/table_manager.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/schema_tool_support.h"
#include "tools/bontaro/table_printer.h"

namespace bontaro::tool {
namespace {

// A server database: its tables, fields and types read through the backend interface.
int RunServerTables(const std::string& uri, std::ostream& out, std::ostream& err) {
  try {
    dao::backend::OpenOptions o;
    // Listing needs no write access, so the server database is opened read-only.
    o.readOnly = true;
    auto c = dao::backend::Open(uri, o);
    Table table;
    table.header = {"table", "field", "type"};
    // Runs parallel to header, one entry per column; a new column needs an entry in both.
    table.rightAligned = {false, false, false};
    for (const auto& object : c->Objects()) {
      // Objects() returns views along with tables, and only tables are to be listed.
      if (object.view) continue;
      bool found = false;
      for (const auto& field : c->TableColumns(object.name, found))
        table.rows.push_back({object.name, field.name, FieldTypeName(field.type)});
    }
    // Printing waits until everything has been read, so a server error halfway through the tables
    // leaves only the error message and no partial table on out.
    PrintTable(out, table);
    return 0;
  } catch (const dao::DaoError& e) {
    ReportComponentErrors(err, "tables", "the database could not be read", RaisedErrorEntry(e));
    return 1;
  }
}

struct TablesArgs {
  std::string db;
};

void DeclareTables(CLI::App& app, TablesArgs& args) {
  app.add_option("DB", args.db, "the database file or a postgresql:// URI")->required();
  app.footer(
      "Opens the database file DB (or the server database of a postgresql:// URI) and prints\n"
      "one line per field of every table (the engine's own tables included): table name, field\n"
      "name and field type. Names are cleaned of control characters.\n"
      "\n"
      "Exit code 0 on success, 1 when the database cannot be opened, 2 for bad arguments.\n"
      "\n"
      "Example:\n"
      "  bontaro tables shop.mdb");
}

int RunTables(const TablesArgs& args, std::ostream& out, std::ostream& err) {
  // The table manager below takes a file path, so a server URI has to branch off before it is
  // created. Both ways build the same three columns, so a change to the output has to be made in
  // both.
  if (dao::IsServerUri(args.db)) return RunServerTables(args.db, out, err);
  ToolMessageBoxes boxes(err);
  auto manager = clsTableManager::Create();
  manager->SetDatabaseByPath(args.db);
  // The open database is kept in the shared State(), not returned by the manager. This test guards
  // the use of State().database further down, and the manager's ErrorStatus explains the failure.
  if (!State().databaseSet) {
    ReportComponentErrors(err, "tables", "the database could not be opened",
                          TextEntries(manager->ErrorStatus()));
    return 1;
  }
  Table table;
  table.header = {"table", "field", "type"};
  table.rightAligned = {false, false, false};
  auto tables = State().database->TableDefs();
  // The names come from the manager and the definitions from the database, so each table is looked
  // up by name. The list is held in a local variable to keep it alive for the whole loop.
  auto names = manager->TableList();
  for (const std::string& name : *names) {
    auto def = tables->Item(name);
    // Each field becomes one row that repeats the table name, so a table with three fields gives
    // three rows and one without fields does not appear. The lookup uses the raw name; only the
    // printed copy goes through CellText.
    for (const auto& field : *def->Fields())
      table.rows.push_back({CellText(name), CellText(field->Name()), FieldTypeName(field->Type())});
  }
  PrintTable(out, table);
  return 0;
}

const CommandRegistrar reg{
    MakeCommand<TablesArgs>("tables", "list the tables of a database with their fields and types",
                            DeclareTables, RunTables)};

}  // namespace
}  // namespace bontaro::tool

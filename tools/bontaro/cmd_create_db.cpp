// "bontaro create-db PATH": creates a new, empty database file.
#include <ostream>

#include "bontaro/schema/table_manager.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/schema_tool_support.h"
#include "tools/bontaro/table_printer.h"

namespace bontaro::tool {
namespace {

int RunCreateDb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "usage: bontaro create-db PATH\n";
    return 2;
  }
  ToolMessageBoxes boxes(err);
  auto manager = clsTableManager::Create();
  const bool created = manager->CreateDatabase(args[0]);
  // An existing file counts as success for the component, but the tool created nothing.
  if (!created || !manager->ErrorStatus().empty()) {
    err << "bontaro create-db: " << CleanLines(manager->ErrorStatus()) << "\n";
    if (manager->ErrorStatus() == "CreateDatabase: No filename stated")
      err << "bontaro create-db: the file name must end in a dot and a three-letter extension "
             "(\"shop.mdb\", \"data.db3\"); '"
          << CellText(args[0]) << "' does not\n";
    return 1;
  }
  out << "created " << CellText(args[0]) << "\n";
  return 0;
}

static CommandRegistrar reg{LegacyCommand(
    "create-db", "create a new, empty database file",
    "usage: bontaro create-db PATH\n"
    "\n"
    "Creates a new database file PATH (an SQLite file). The file name must end in a dot and\n"
    "a three-letter extension (\"shop.mdb\", \"data.db3\"; \"x.sqlite\" or \"x\" are refused);\n"
    "\"bontaro compact\" works only on names ending in \".mdb\". An existing file is never\n"
    "touched.\n"
    "\n"
    "Example:\n"
    "  bontaro create-db ~/data/shop.mdb\n"
    "\n"
    "Exit code 0 when the file was created, 1 when the name is refused, the file exists\n"
    "already or the engine fails, 2 for bad arguments.\n",
    RunCreateDb)};

}  // namespace
}  // namespace bontaro::tool

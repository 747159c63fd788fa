// "bontaro create-db PATH": creates a new, empty database file.
#include <ostream>

#include "bontaro/schema/table_manager.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/schema_tool_support.h"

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
    err << "bontaro create-db: " << manager->ErrorStatus() << "\n";
    return 1;
  }
  out << "created " << args[0] << "\n";
  return 0;
}

static CommandRegistrar reg{Command{
    "create-db", "create a new, empty database file",
    "usage: bontaro create-db PATH\n"
    "\n"
    "Creates a new database file PATH. The name needs a three-letter extension (\"x.mdb\").\n"
    "An existing file is never touched. Exit code 0 when the file was created, 1 when the\n"
    "name is refused, the file exists already or the engine fails.\n",
    RunCreateDb}};

}  // namespace
}  // namespace bontaro::tool

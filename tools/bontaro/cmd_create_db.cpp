// "bontaro create-db PATH": creates a new, empty database file.
#include <CLI/CLI.hpp>

#include <ostream>

#include "bontaro/schema/table_manager.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/schema_tool_support.h"
#include "tools/bontaro/table_printer.h"

namespace bontaro::tool {
namespace {

// Creates an empty database file through clsTableManager and confirms it with one line.
// RunCreateDb counts the run as a success only when CreateDatabase returns true and also leaves
// ErrorStatus empty; anything else is reported and gives exit code 1.
struct CreateDbArgs {
  std::string path;
};

void DeclareCreateDb(CLI::App& app, CreateDbArgs& args) {
  app.add_option("PATH", args.path, "the new database file")->required();
  app.footer(
      "Creates a new database file PATH (an SQLite file). The file name must end in a dot and\n"
      "a three-letter extension (\"shop.mdb\", \"data.db3\"; \"x.sqlite\" or \"x\" are refused);\n"
      "\"bontaro compact\" works only on names ending in \".mdb\". An existing file is never\n"
      "touched.\n"
      "\n"
      "Exit code 0 when the file was created, 1 when the name is refused, the file exists\n"
      "already or the engine fails, 2 for bad arguments.\n"
      "\n"
      "Example:\n"
      "  bontaro create-db ~/data/shop.mdb");
}

int RunCreateDb(const CreateDbArgs& args, std::ostream& out, std::ostream& err) {
  ToolMessageBoxes boxes(err);
  auto manager = clsTableManager::Create();
  // The result alone does not settle the outcome, so it is kept and judged together with
  // ErrorStatus.
  const bool created = manager->CreateDatabase(args.path);
  // An existing file counts as success for the component, but the tool created nothing.
  if (!created || !manager->ErrorStatus().empty()) {
    ReportComponentErrors(err, "create-db", "the database was not created",
                          TextEntries(manager->ErrorStatus()));
    // The component's message speaks of a missing filename even when one was given, so this adds
    // the rule for the extension and the name that broke it. The match is on the exact text: if
    // the component's wording changes, the hint no longer appears, though the error is still
    // reported.
    if (manager->ErrorStatus() == "CreateDatabase: No filename stated")
      err << "bontaro create-db: the file name must end in a dot and a three-letter extension "
             "(\"shop.mdb\", \"data.db3\"); '"
          << CellText(args.path) << "' does not\n";
    return 1;
  }
  out << "created " << CellText(args.path) << "\n";
  return 0;
}

const CommandRegistrar reg{MakeCommand<CreateDbArgs>(
    "create-db", "create a new, empty database file", DeclareCreateDb, RunCreateDb)};

}  // namespace
}  // namespace bontaro::tool

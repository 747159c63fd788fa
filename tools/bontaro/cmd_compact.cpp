// "bontaro compact DB": compacts a database file that no other program holds open.
#include <CLI/CLI.hpp>

#include <ostream>

#include "bontaro/schema/db_compacter.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/schema_tool_support.h"
#include "tools/bontaro/table_printer.h"

namespace bontaro::tool {
namespace {

// Compacts one database file through DBCompacter and prints the file's name and the name under
// which the uncompacted original was kept. RunCompact leaves the work and its checks to the
// component, and on failure reports the component's errors and returns 1.
struct CompactArgs {
  std::string db;
};

void DeclareCompact(CLI::App& app, CompactArgs& args) {
  app.add_option("DB", args.db, "the database file (its name must end in \".mdb\")")->required();
  app.footer(
      "Compacts the database file DB (its name must end in \".mdb\"). Refuses while any other\n"
      "program has it open (an SQLite connection of any kind); a stale lock file is removed.\n"
      "Committed changes still in the write-ahead log are written into the file first. The\n"
      "compacted file keeps the original's owner, group and mode; the uncompacted file is kept\n"
      "beside it under a fresh name, which is printed.\n"
      "\n"
      "Exit code 0 on success, 1 otherwise, 2 for bad arguments.\n"
      "\n"
      "Example:\n"
      "  bontaro compact ~/data/shop.mdb");
}

int RunCompact(const CompactArgs& args, std::ostream& out, std::ostream& err) {
  ToolMessageBoxes boxes(err);
  auto compacter = DBCompacter::Create();
  std::string path = args.db;
  if (!compacter->CompactAndRepair(path)) {
    ReportComponentErrors(err, "compact", "compacting failed",
                          ErrorListEntries(compacter->ErrorStatus()));
    // The hint follows the component's own errors and appears only when the name is the likely
    // cause. The length is tested first because size() - 4 would wrap around for a shorter name.
    // The comparison is case-sensitive, so "shop.MDB" gets the hint as well.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".mdb") != 0)
      err << "bontaro compact: only database files whose name ends in \".mdb\" are compacted\n";
    return 1;
  }
  // The kept file's name comes from the component, so it can be asked for only after
  // CompactAndRepair has succeeded.
  out << "compacted " << CellText(path) << "\n"
      << "uncompacted original kept as " << CellText(compacter->RenamedOriginalDatabaseName())
      << "\n";
  return 0;
}

const CommandRegistrar reg{MakeCommand<CompactArgs>(
    "compact", "compact a database file, keeping the original aside", DeclareCompact, RunCompact)};

}  // namespace
}  // namespace bontaro::tool

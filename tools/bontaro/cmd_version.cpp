// "bontaro version" (also "bontaro --version"): the tool's version and the SQLite library it
// runs on, so a bug report names both.
#include <CLI/CLI.hpp>

#include <sqlite3.h>

#include <ostream>

#include "tools/bontaro/command.h"

namespace bontaro::tool {
namespace {

struct VersionArgs {};

void DeclareVersion(CLI::App& app, VersionArgs&) {
  app.footer(
      "Prints \"bontaro X.Y.Z\" and, on a second line, the version of the SQLite library in\n"
      "use; \"bontaro --version\" does the same. Exit code 0.\n"
      "\n"
      "Examples:\n"
      "  bontaro version\n"
      "  bontaro --version");
}

int RunVersion(const VersionArgs&, std::ostream& out, std::ostream&) {
  out << "bontaro " << BONTARO_VERSION << "\n"
      << "SQLite " << sqlite3_libversion() << "\n";
  return 0;
}

const CommandRegistrar reg{MakeCommand<VersionArgs>(
    "version", "print the version of bontaro and of SQLite", DeclareVersion, RunVersion)};

}  // namespace
}  // namespace bontaro::tool

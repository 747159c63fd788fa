// "bontaro version" (also "bontaro --version"): the tool's version and the SQLite library it
// runs on, so a bug report names both.
#include <sqlite3.h>

#include <ostream>

#include "tools/bontaro/command.h"

namespace bontaro::tool {
namespace {

int RunVersion(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (!args.empty()) {
    err << "usage: bontaro version\n";
    return 2;
  }
  out << "bontaro " << BONTARO_VERSION << "\n"
      << "SQLite " << sqlite3_libversion() << "\n";
  return 0;
}

static CommandRegistrar reg{LegacyCommand("version", "print the version of bontaro and of SQLite",
                                    "usage: bontaro version\n"
                                    "       bontaro --version\n"
                                    "\n"
                                    "Prints \"bontaro X.Y.Z\" and, on a second line, the version "
                                    "of the SQLite\n"
                                    "library in use. Exit code 0.\n"
                                    "\n"
                                    "Examples:\n"
                                    "  bontaro version\n"
                                    "  bontaro --version\n",
                                    RunVersion)};

}  // namespace
}  // namespace bontaro::tool

// "bontaro query DB SQL": runs a SELECT on any database file and prints its rows.
#include <ostream>

#include "tools/bontaro/command.h"
#include "tools/bontaro/query_output.h"

namespace bontaro::tool {
namespace {

int RunQuery(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) {
    err << "usage: bontaro query DB \"SELECT ...\"\n";
    return 2;
  }
  return RunQueryAndPrint(args[0], args[1], out, err);
}

static CommandRegistrar reg{Command{
    "query", "run a SELECT on a database and print the rows as a table",
    "usage: bontaro query DB \"SELECT ...\"\n"
    "\n"
    "Opens the database file DB, runs the SELECT statement through a DataLayer and prints\n"
    "the rows as an aligned table, followed by the row count. INSERT and UPDATE statements\n"
    "are refused. Exit code 0 on success, 1 when the database or the query fails.\n",
    RunQuery}};

}  // namespace
}  // namespace bontaro::tool

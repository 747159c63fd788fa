// "bontaro sql DB STATEMENT [--explain]": one statement of the engine's dialect, either shown
// as the SQLite SQL it becomes (--explain, nothing runs) or run as an action statement
// through the table manager's DBExecute.
#include <ostream>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/jet_translate.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/schema/table_manager.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/count_text.h"
#include "tools/bontaro/schema_tool_support.h"

namespace bontaro::tool {
namespace {

int RunSql(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  bool explain = false;
  for (const std::string& a : args) {
    if (a == "--explain")
      explain = true;
    else
      positional.push_back(a);
  }
  if (positional.size() != 2) {
    err << "usage: bontaro sql DB \"STATEMENT\" [--explain]\n";
    return 2;
  }
  const std::string& statement = positional[1];
  std::string translated;
  try {
    translated = dao::TranslateSql(statement);
  } catch (const AutomationError& e) {
    err << "bontaro sql: " << e.Description() << " (error " << e.Number() << ")\n";
    return 1;
  }
  if (explain) {
    // The database's own translation: comparisons of columns that hold no texts in any of its
    // tables are written without the letter case rule, as they run.
    try {
      auto db = dao::DBEngine().OpenDatabase(positional[0]);
      translated = db->Translate(statement);
      db->Close();
    } catch (const AutomationError& e) {
      err << "bontaro sql: " << e.Description() << " (error " << e.Number() << ")\n";
      return 1;
    }
    out << translated << "\n";
    return 0;
  }
  ToolMessageBoxes boxes(err);
  auto manager = clsTableManager::Create();
  manager->SetDatabaseByPath(positional[0]);
  if (!State().databaseSet) {
    err << "bontaro sql: " << manager->ErrorStatus() << "\n";
    return 1;
  }
  manager->DBExecute(statement);
  if (!manager->ErrorStatus().empty()) {
    err << "bontaro sql: " << manager->ErrorStatus() << "\n";
    return 1;
  }
  out << Counted(State().database->RecordsAffected(), "row", "rows") << " affected\n";
  return 0;
}

static CommandRegistrar reg{Command{
    "sql", "run an action statement of the engine's SQL dialect, or show its translation",
    "usage: bontaro sql DB \"STATEMENT\" [--explain]\n"
    "\n"
    "STATEMENT is one statement in the engine's SQL dialect (Jet style: #12/31/2025# dates,\n"
    "Like 'M*', &, True/False, TOP n, DISTINCTROW, DELETE * FROM, SELECT ... INTO, IIf, Nz,\n"
    "Left, Format, ...; plain SQLite SQL works as well). Texts are compared ignoring letter\n"
    "case.\n"
    "\n"
    "  --explain   print the SQLite SQL the statement becomes on DB (only read);\n"
    "              nothing runs\n"
    "\n"
    "Without --explain the statement runs on DB as the table manager's DBExecute runs it (an\n"
    "action statement: INSERT, UPDATE, DELETE, SELECT ... INTO, CREATE ...; a SELECT is\n"
    "refused, use \"bontaro query\") and the number of changed rows is printed. A second\n"
    "statement in the text is refused before anything runs. Exit code 0 on success, 1 when\n"
    "the statement is refused or fails, 2 for bad arguments.\n"
    "\n"
    "Examples:\n"
    "  bontaro sql shop.mdb \"DELETE * FROM Kunden WHERE Ort Like 'K*'\"\n"
    "  bontaro sql shop.mdb \"UPDATE Posten SET Tag = #12/31/2025#\" --explain\n",
    RunSql}};

}  // namespace
}  // namespace bontaro::tool

// "bontaro sql DB STATEMENT [--explain]": one statement of the engine's dialect, either shown
// as the SQLite SQL it becomes (--explain, nothing runs) or run as an action statement
// through the table manager's DBExecute.
#include <CLI/CLI.hpp>

#include <ostream>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/jet_translate.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/schema/table_manager.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/count_text.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/schema_tool_support.h"

namespace bontaro::tool {
namespace {

// Translates one statement and either prints the SQL it becomes or runs it as an action statement.
// RunSql starts with a translation that needs no database, so a statement refused there fails the
// same way in both modes before DB is opened. With --explain it then opens the database directly
// and asks it for its own translation; otherwise it works through the table manager, which leaves
// the open database and its status in the shared State().
struct SqlArgs {
  std::string db;
  std::string statement;
  bool explain = false;
};

void DeclareSql(CLI::App& app, SqlArgs& args) {
  app.add_option("DB", args.db, "the database file")->required();
  app.add_option("STATEMENT", args.statement, "one statement of the engine's SQL dialect")
      ->required();
  app.add_flag("--explain", args.explain,
               "print the SQLite SQL the statement becomes on DB (only\nread); nothing runs");
  app.footer(
      "STATEMENT is one statement in the engine's SQL dialect (Jet style: #12/31/2025# dates,\n"
      "Like 'M*', &, True/False, TOP n, DISTINCTROW, DELETE * FROM, SELECT ... INTO, IIf, Nz,\n"
      "Left, Format, ...; plain SQLite SQL works as well). Texts are compared ignoring letter\n"
      "case.\n"
      "\n"
      "Without --explain the statement runs on DB as the table manager's DBExecute runs it (an\n"
      "action statement: INSERT, UPDATE, DELETE, SELECT ... INTO, CREATE ...; a SELECT is\n"
      "refused, use \"bontaro query\") and the number of changed rows is printed. A second\n"
      "statement in the text is refused before anything runs.\n"
      "\n"
      "Exit code 0 on success, 1 when the statement is refused or fails, 2 for bad arguments.\n"
      "\n"
      "Examples:\n"
      "  bontaro sql shop.mdb \"DELETE * FROM Kunden WHERE Ort Like 'K*'\"\n"
      "  bontaro sql shop.mdb \"UPDATE Posten SET Tag = #12/31/2025#\" --explain");
}

int RunSql(const SqlArgs& args, std::ostream& out, std::ostream& err) {
  const std::string& statement = args.statement;
  const bool explain = args.explain;
  std::string translated;
  try {
    // When the statement is to run, this result is not used any further: DBExecute gets the
    // original text, and the call serves as an early check. With --explain the value is replaced
    // by the database's own translation.
    translated = dao::TranslateSql(statement);
  } catch (const AutomationError& e) {
    ReportComponentErrors(err, "sql", "the statement could not be translated", RaisedErrorEntry(e));
    return 1;
  }
  if (explain) {
    // The database's own translation: comparisons of columns that hold no texts in any of its
    // tables are written without the letter case rule, as they run.
    std::shared_ptr<dao::Database> db;
    // Opening and translating have separate try blocks so that each failure gets its own message,
    // and so that db is known to be open wherever Close is called.
    try {
      db = dao::DBEngine().OpenDatabase(args.db);
    } catch (const AutomationError& e) {
      ReportComponentErrors(err, "sql", "the database could not be opened", RaisedErrorEntry(e));
      return 1;
    }
    try {
      translated = db->Translate(statement);
      db->Close();
    } catch (const AutomationError& e) {
      // The exception skipped the Close in the try block, so the database is closed here before
      // the error is reported.
      db->Close();
      ReportComponentErrors(err, "sql", "the statement could not be translated",
                            RaisedErrorEntry(e));
      return 1;
    }
    out << translated << "\n";
    return 0;
  }
  ToolMessageBoxes boxes(err);
  auto manager = clsTableManager::Create();
  manager->SetDatabaseByPath(args.db);
  // SetDatabaseByPath gives no result that is checked here; success shows in the shared state,
  // while the reason for a failure is in the manager's ErrorStatus. State().database may be used
  // only after this test.
  if (!State().databaseSet) {
    ReportComponentErrors(err, "sql", "the database could not be opened",
                          TextEntries(manager->ErrorStatus()));
    return 1;
  }
  manager->DBExecute(statement);
  // DBExecute reports failure through ErrorStatus, so an empty text is the only sign of success,
  // and the row count must not be printed before this check.
  if (!manager->ErrorStatus().empty()) {
    ReportComponentErrors(err, "sql", "the statement failed", TextEntries(manager->ErrorStatus()));
    return 1;
  }
  // RecordsAffected belongs to the most recently executed statement, so nothing else may run on
  // this database between DBExecute and this line.
  out << Counted(State().database->RecordsAffected(), "row", "rows") << " affected\n";
  return 0;
}

const CommandRegistrar reg{MakeCommand<SqlArgs>(
    "sql", "run an action statement of the engine's SQL dialect, or show its translation",
    DeclareSql, RunSql)};

}  // namespace
}  // namespace bontaro::tool

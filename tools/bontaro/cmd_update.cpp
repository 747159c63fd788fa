// "bontaro update DB SCRIPT": applies the numbered update actions of a script file to a
// database through clsUpdateDB, each action once per database.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "bontaro/datalayer/saving_helpers.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/schema/sql_identifier.h"
#include "bontaro/schema/table_manager.h"
#include "bontaro/schema/update_db.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/schema_tool_support.h"
#include "tools/bontaro/table_printer.h"

namespace bontaro::tool {
namespace {

struct ScriptAction {
  int32_t number = 0;
  int32_t action = 0;
  std::string options[3];
};

bool ParseWholeNumber(const std::string& text, int32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::stoi(text);
  return true;
}

// Reads the script: one "number;action;option1;option2;option3" per line (options 2 and 3
// may be left out); blank lines and lines starting with "#" are skipped. False, with the
// line named in `error`, for a line that does not have this form.
bool ReadScript(const std::string& path, std::vector<ScriptAction>& actions, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t pos; (pos = line.find(';', start)) != std::string::npos; start = pos + 1)
      parts.push_back(line.substr(start, pos - start));
    parts.push_back(line.substr(start));
    const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    ScriptAction a;
    if (parts.size() < 3 || parts.size() > 5) {
      error = where +
              "expected number;action;option1[;option2[;option3]] (an option must not "
              "contain \";\")";
      return false;
    }
    if (!ParseWholeNumber(parts[0], a.number) || !ParseWholeNumber(parts[1], a.action)) {
      error = where + "the update number and the action code must be whole numbers";
      return false;
    }
    for (size_t i = 2; i < parts.size(); ++i) a.options[i - 2] = parts[i];
    actions.push_back(a);
  }
  return true;
}

// Rows of the bookkeeping table, -1 when it does not exist yet.
int32_t BookkeepingRows(clsTableManager& manager, const std::string& table) {
  auto names = manager.TableList();
  for (const std::string& name : *names) {
    if (name != table) continue;
    auto rs = State().database->OpenRecordset("SELECT COUNT(*) FROM " + QuoteIdentifier(table));
    const int32_t rows = CLng(rs->Fields(0)->Value());
    rs->Close();
    return rows;
  }
  return -1;
}

// The highest update number recorded in the bookkeeping table, 0 when it does not exist yet.
int32_t HighestRecorded(clsTableManager& manager, const std::string& table) {
  if (BookkeepingRows(manager, table) < 0) return 0;
  auto rs = State().database->OpenRecordset("SELECT MAX(UpdateID) FROM " + QuoteIdentifier(table));
  const Variant highest = rs->Fields(0)->Value();
  rs->Close();
  return highest.IsNull() ? 0 : CLng(highest);
}

struct UpdateArgs {
  std::string db;
  std::string script;
  std::string table = kUpdateTableName;
};

void DeclareUpdate(CLI::App& app, UpdateArgs& args) {
  app.add_option("DB", args.db, "the database file")->required();
  app.add_option("SCRIPT", args.script, "the text file of update actions")->required();
  app.add_option("--table", args.table,
                 "the table recording the applied actions\n(default sys_bontarodatalayer)")
      ->type_name("NAME")
      ->check(NonEmpty("a table name"));
  app.footer(
      "Applies the update actions of the text file SCRIPT to the database file DB. One action\n"
      "per line:  number;action;option1;option2;option3  (option2 and option3 may be left\n"
      "out; blank lines and lines starting with # are skipped). Actions:\n"
      "  1  create table option1 (with an auto-numbered \"id\")\n"
      "  2  delete table option1\n"
      "  3  append field option2 to table option1, type option3 (engine type code, default\n"
      "     10 = Text; 1 Boolean, 4 Long, 7 Double, 8 Date/Time, 12 Memo, 32 Long)\n"
      "  4  remove field option2 from table option1\n"
      "  5  index field option2 of table option1, primary when option3 is True\n"
      "Every applied action is recorded in the table sys_bontarodatalayer (or NAME); actions\n"
      "whose number is not greater than the highest recorded one are skipped, so running a\n"
      "script again applies only its new actions. The first failing action stops the run.\n"
      "\n"
      "Exit code 0 on success, 1 when an action or the database failed, 2 for a bad script.\n"
      "\n"
      "Example (a script with the line \"1;1;Kunden\" and \"2;3;Kunden;Name;10\"):\n"
      "  bontaro update shop.mdb shop-updates.txt");
}

int RunUpdate(const UpdateArgs& args, std::ostream& out, std::ostream& err) {
  const std::string& table = args.table;
  std::vector<ScriptAction> actions;
  std::string error;
  if (!ReadScript(args.script, actions, error)) {
    err << "bontaro update: " << error << "\n";
    return 2;
  }

  // The boxes the update shows are its error report: kept, and printed after the summary.
  ToolMessageBoxes boxes(err, /*collectOnly=*/true);
  auto manager = clsTableManager::Create();
  manager->SetDatabaseByPath(args.db);
  if (!State().databaseSet) {
    ReportComponentErrors(err, "update", "the database could not be opened",
                          TextEntries(manager->ErrorStatus()));
    return 1;
  }
  const int32_t before = BookkeepingRows(*manager, table);
  const int32_t highest = HighestRecorded(*manager, table);
  auto update = manager->DBUpdate();
  for (auto& a : actions)
    update->AppendUpdateAction(a.number, a.action, a.options[0], a.options[1], a.options[2]);
  update->UpdateDatabase(table);
  const int32_t after = BookkeepingRows(*manager, table);
  // A new bookkeeping table starts with its first row, which records no action.
  const int32_t applied = after - (before < 0 ? (after > 0 ? 1 : 0) : before);
  out << applied << " update action" << (applied == 1 ? "" : "s") << " applied, "
      << (after > 0 ? after - 1 : 0) << " recorded in " << table << "\n";
  if (boxes.Count() == 0) return 0;
  // The actions run are those above the highest recorded number, in script order; the first
  // of them that is not recorded now is the one that failed.
  std::vector<int32_t> run;
  for (const auto& a : actions)
    if (a.number > highest) run.push_back(a.number);
  std::string summary = "the update failed";
  if (after < 0)
    summary = "the bookkeeping table " + CellText(table) + " could not be prepared";
  else if (applied >= 0 && static_cast<size_t>(applied) < run.size())
    summary = "the update script failed at step " + std::to_string(run[applied]);
  std::vector<std::string> entries;
  // The table manager's failure text (an action it could not carry out) comes before the boxes.
  const std::string failure = manager->ErrorStatus();
  if (!failure.empty()) entries.push_back(failure);
  for (const std::string& text : boxes.Texts()) entries.push_back(text);
  ReportComponentErrors(err, "update", summary, NumberedEntries(entries));
  return 1;
}

const CommandRegistrar reg{MakeCommand<UpdateArgs>(
    "update", "apply numbered update actions from a script file, each once per database",
    DeclareUpdate, RunUpdate)};

}  // namespace
}  // namespace bontaro::tool

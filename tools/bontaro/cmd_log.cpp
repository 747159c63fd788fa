// "bontaro log FILE [--verify DB]": prints a session log as a table, checks that it is a
// well-formed session log, and with --verify reports the entries whose new value the
// database no longer holds.
#include <CLI/CLI.hpp>

#include <cmath>
#include <map>
#include <ostream>
#include <set>
#include <tuple>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/record_edit_support.h"
#include "tools/bontaro/schema_tool_support.h"
#include "tools/bontaro/session_log_reader.h"
#include "tools/bontaro/session_log_table.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {
namespace {

// True when the loaded value is what the log says was written: the same text, or for a
// number the same number (the log holds the offline value's text).
bool Holds(const Variant& stored, const std::string& written) {
  if (stored.IsNull() || stored.IsEmpty()) return written.empty();
  std::string text;
  try {
    text = CStr(stored);
  } catch (const std::exception&) {
    return false;
  }
  if (text == written) return true;
  double number = 0;
  if (stored.IsNumber() && ParseNumericText(written, number)) {
    const double held = CDbl(stored);
    return std::fabs(held - number) <= 1e-9 * std::max(1.0, std::fabs(number));
  }
  return false;
}

// The rows of one logged query, by the text of their id.
struct LoadedQuery {
  std::shared_ptr<DataLayer> layer;
  std::map<std::string, int32_t> positionById;
  std::string failure;  // why the query could not be loaded
};

LoadedQuery Load(const std::string& db, const std::string& sql) {
  LoadedQuery q;
  // The query text comes from a file: only a SELECT is run, and only to read.
  if (UCase(Trim(sql)).rfind("SELECT", 0) != 0) {
    q.failure = "not a SELECT, not run";
    return q;
  }
  q.layer = CreateToolDataLayer();
  q.layer->ErrorStatus("");
  q.layer->SuppressAllMessages(true);
  q.layer->SetDatabaseByPath(db);
  if (q.layer->ErrorStatus().empty()) q.layer->GetRecordset(sql);
  if (!q.layer->ErrorStatus().empty() || !q.layer->GetOfflineRecordset()) {
    q.failure = CellText(ErrorListEntries(q.layer->ErrorStatus()));
    if (q.failure.empty()) q.failure = "no rows were loaded";
    q.layer.reset();
    return q;
  }
  for (int32_t i = 1; i <= q.layer->RecordCount(); ++i) {
    q.layer->MoveSpecific(i);
    const Variant id = q.layer->FieldValue("id");
    if (!id.IsNull() && !id.IsEmpty()) q.positionById[CStr(id)] = i;
  }
  return q;
}

// Checks every entry against `db`; prints one line per entry that is no longer held and
// returns how many there were.
int Verify(const SessionLog& log, const std::string& db, std::ostream& out) {
  std::map<std::string, LoadedQuery> queries;
  // Only the last value written to a field of a record counts; earlier ones were replaced.
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  int checked = 0, missing = 0;
  for (auto it = log.actions.rbegin(); it != log.actions.rend(); ++it) {
    const LogAction& a = *it;
    const std::string kind = a.Kind();
    if (kind != "UPDATE" && kind != "NEWRECORD" && kind != "DELETE_inDB") continue;
    const std::string id = a.Id();
    if (kind == "UPDATE" && !seen.insert({a.query, id, UCase(a.field)}).second) continue;
    auto found = queries.find(a.query);
    if (found == queries.end()) found = queries.emplace(a.query, Load(db, a.query)).first;
    LoadedQuery& q = found->second;
    ++checked;
    const std::string what = CellText(a.type) + (a.field.empty() ? "" : " " + CellText(a.field));
    auto report = [&](const std::string& why) {
      ++missing;
      out << "not held: " << CellText(a.time) << " " << what << ": " << why << "\n";
    };
    if (!q.layer) {
      report("its query cannot be loaded (" + q.failure + ")");
      continue;
    }
    const auto row = q.positionById.find(id);
    if (kind == "DELETE_inDB") {
      if (row != q.positionById.end()) report("the record is in the database again");
      continue;
    }
    if (row == q.positionById.end()) {
      report("no record with id " + CellText(id) + " any more");
      continue;
    }
    if (kind == "NEWRECORD") continue;
    if (!q.layer->CheckContainsFieldName(a.field)) {
      q.layer->ErrorStatus("");
      report("the query has no field of that name any more");
      continue;
    }
    q.layer->MoveSpecific(row->second);
    const Variant stored = q.layer->FieldValue(a.field);
    if (!Holds(stored, a.newValue)) {
      std::string text = stored.IsNull() ? "NULL" : "?";
      try {
        if (!stored.IsNull()) text = CStr(stored);
      } catch (const std::exception&) {
      }
      report("written '" + CellText(a.newValue) + "', the database holds '" + CellText(text) + "'");
    }
  }
  out << "verified " << checked << (checked == 1 ? " entry" : " entries") << " against "
      << CellText(db) << ": " << (checked - missing) << " held, " << missing << " not\n";
  return missing;
}

struct LogArgs {
  std::string file;
  std::string verifyDb;  // --verify DB
};

void DeclareLog(CLI::App& app, LogArgs& args) {
  app.add_option("FILE", args.file, "the session log file")->required();
  app.add_option("--verify", args.verifyDb,
                 "load each logged SELECT from the database file DB and\n"
                 "report every entry the database no longer holds: a field\n"
                 "whose last logged value differs from the stored one, an\n"
                 "inserted record that is gone, a record deleted in the\n"
                 "database that is there again")
      ->type_name("DB")
      ->check(NonEmpty("a database file"));
  app.footer(
      "Reads the session log FILE (the Windows-1252 XML file a DataLayer writes for every\n"
      "save, in ${XDG_STATE_HOME:-~/.local/state}/bontaro/logs unless the settings name a\n"
      "\"LogPath\"), checks that it is well-formed, and prints its head and one line per\n"
      "entry: time, type, record id, field and \"old \u2192 new\" (for removals the removed\n"
      "record's fields).\n"
      "\n"
      "Exit code 0 when the file is well-formed (and, with --verify, every entry is held), 1\n"
      "for a malformed file, a --verify DB that cannot be opened or entries no longer held, 2\n"
      "for bad arguments.\n"
      "\n"
      "Example:\n"
      "  bontaro log ~/.local/state/bontaro/logs/2F...xml --verify shop.mdb");
}

int RunLog(const LogArgs& args, std::ostream& out, std::ostream& err) {
  const bool haveVerify = !args.verifyDb.empty();
  const std::string& verifyDb = args.verifyDb;
  SessionLog log;
  std::string problem;
  if (!ReadSessionLog(args.file, log, problem)) {
    err << "bontaro log: " << CellText(args.file)
        << " is not a well-formed session log: " << CellText(problem) << "\n";
    return 1;
  }
  PrintSessionLog(log, out);
  if (!log.closed)
    err << "bontaro log: the session was not closed (its program is still running, or ended "
           "without closing it)\n";
  if (!haveVerify) return 0;
  ToolMessageBoxes boxes(err);
  {
    // A database that cannot be opened is reported once, not as a failure of every entry.
    auto layer = CreateToolDataLayer();
    layer->ErrorStatus("");
    layer->SuppressAllMessages(true);
    layer->SetDatabaseByPath(verifyDb);
    if (!layer->ErrorStatus().empty()) {
      ReportComponentErrors(err, "log", "the database could not be opened",
                            ErrorListEntries(layer->ErrorStatus()));
      return 1;
    }
  }
  return Verify(log, verifyDb, out) == 0 ? 0 : 1;
}

const CommandRegistrar reg{MakeCommand<LogArgs>(
    "log", "print a session log as a table; --verify checks it against the database", DeclareLog,
    RunLog)};

}  // namespace
}  // namespace bontaro::tool

// The shell's commands, each one line onto a DataLayer member (or the analyzer and extract
// manager it hands out).
#include "tools/bontaro/shell_session.h"

#include <algorithm>
#include <charconv>
#include <ostream>

#include "bontaro/calc/analyzer.h"
#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/extract/extract.h"
#include "bontaro/extract/extract_manager.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"
#include "bontaro/ui/event_loop.h"
#include "tools/bontaro/calc_tool_support.h"
#include "tools/bontaro/count_text.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/query_options.h"
#include "tools/bontaro/record_edit_support.h"
#include "tools/bontaro/session_log_reader.h"
#include "tools/bontaro/session_log_table.h"
#include "tools/bontaro/shell_words.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"
#include "tools/bontaro/typed_sort.h"
#include "tools/bontaro/value_input.h"

namespace bontaro::tool {
namespace {

// Carries out typed command lines on one data layer, with results going to one stream and
// complaints to another. Run splits a line, ends the shell on quit or exit and passes other
// commands to Dispatch, which checks the arguments and calls the layer, its analyzer or its
// extract manager. The layer gathers its errors in a list; ReportErrors prints and empties it, so
// that an old error does not turn up under a later command. shownRows_ holds the recordset the
// user last knew of, and Idle, run between commands, compares against it to notice a reload.
struct ShellCommand {
  const char* name;
  // An empty string for a command without arguments, never null: Help reads its first character.
  const char* args;
  const char* what;
};

// The one list behind "help", completion and the manual page.
constexpr ShellCommand kCommands[] = {
    {"query", "SELECT ...", "load the rows of a SELECT (DataLayer::GetRecordset)"},
    {"list", "", "print the loaded rows as a table"},
    {"next", "", "move to the next record (MoveNext)"},
    {"prev", "", "move to the previous record (MovePrevious)"},
    {"first", "", "move to the first record (MoveFirst)"},
    {"last", "", "move to the last record (MoveLast)"},
    {"goto", "N", "move to record N (MoveSpecific)"},
    {"show", "", "print the fields of the current record"},
    {"set", "FIELD VALUE",
     "set a field of the current record (SetFieldValue); numbers 2.75, "
     "dates 2024-05-31, an empty VALUE is NULL (an empty text in a text field)"},
    {"add", "", "append an empty record and make it current (AddNew)"},
    {"copy", "", "append a copy of the current record (CopyCurrentRecord)"},
    {"remove", "[db]",
     "remove the current record offline, with db also in the database at "
     "once (RemoveRecord)"},
    {"filter", "FIELD OP VALUE",
     "keep the records that satisfy the condition; narrows an "
     "active filter (Filter)"},
    {"unfilter", "", "end the filter: all records again (DeleteFilter)"},
    {"sort", "KEY...",
     "sort by the keys, the first outermost; a key is FIELD [desc] [numeric]: numbers "
     "as numbers, dates as dates, text otherwise, Null first; a field name with blanks in \"...\""},
    {"search", "WORDS",
     "positions of the records containing one of the words "
     "(FullTextSearch); moves to the first"},
    {"find", "FIELD VALUE", "move to the first record whose FIELD equals VALUE (FindRecord)"},
    {"calc", "TARGET FORMULA",
     "compute TARGET of every record from a formula with <Field> "
     "references (analyzer CalculateFormula)"},
    {"pivot", "CRITERIA [VALUES]",
     "sum the ;-separated VALUES fields per CRITERIA value, or "
     "count the records per value (analyzer Pivot)"},
    {"extract", "FIELD OP VALUE",
     "the records that satisfy the condition, as an extract "
     "(ExtractRecords)"},
    {"save", "", "write all changes to the database, logged (Save)"},
    {"refresh", "", "reload the rows of the query (Refresh)"},
    {"errors", "", "print and clear the component's error list (ErrorStatus)"},
    {"log", "", "print this session's log file"},
    {"help", "[COMMAND]", "this list, or one command"},
    {"quit", "", "end the shell (also exit, or Ctrl-D); unsaved changes are lost"},
};

// Lets a value of several words go unquoted: for set City New York, joining from word 2 gives "New
// York". When `from` is past the last word the result is "", which is how "set FIELD" alone comes
// to mean an empty value.
std::string Join(const std::vector<std::string>& words, size_t from) {
  std::string text;
  for (size_t i = from; i < words.size(); ++i) {
    if (i > from) text += ' ';
    text += words[i];
  }
  return text;
}

// Null is handled first so that it stays distinct from an empty text. A value CStr cannot convert
// shows as "?", so one such field does not abort the whole listing.
std::string Shown(const Variant& v) {
  if (v.IsNull()) return "NULL";
  try {
    return CellText(CStr(v));
  } catch (const std::exception&) {
    return "?";
  }
}

}  // namespace

const std::vector<std::string>& ShellSession::CommandNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& c : kCommands) n.push_back(c.name);
    // Run accepts "exit" but kCommands has no row for it, so it is added here to be offered by
    // completion.
    n.push_back("exit");
    return n;
  }();
  return names;
}

ShellSession::ShellSession(const std::string& db, std::ostream& out, std::ostream& err)
    : out_(out), err_(err) {
  layer_ = CreateToolDataLayer();
  layer_->bolCloseDBOnExit(true);
  // Emptied before the database is opened: whatever the list holds afterwards is put down to the
  // opening, and opened_ rests on that.
  layer_->ErrorStatus("");
  layer_->SetDatabaseByPath(db);
  opened_ = layer_->ErrorStatus().empty();
  if (!opened_)
    ReportComponentErrors(err_, "shell", "the database could not be opened",
                          ErrorListEntries(layer_->ErrorStatus()));
}

ShellSession::~ShellSession() {
  // Only a warning; nothing is saved here.
  if (layer_ && layer_->DataChanged()) err_ << "bontaro shell: unsaved changes were dropped\n";
}

// Returns true when there was something to report, which callers use to hold back their success
// line. The text is copied before the list is emptied, so a second call straight after finds
// nothing and returns false.
bool ShellSession::ReportErrors(const char* command) {
  const std::string errors = layer_->ErrorStatus();
  if (errors.empty()) return false;
  err_ << command << ": the component reported errors:\n" << ErrorListEntries(errors) << "\n";
  layer_->ErrorStatus("");
  return true;
}

bool ShellSession::NeedRows() {
  // A loaded recordset with no records passes too, so commands that need a record check the count
  // or position themselves.
  if (layer_->GetOfflineRecordset()) return true;
  err_ << "no rows loaded: run query SELECT ... first\n";
  return false;
}

void ShellSession::PrintPosition() {
  const int32_t count = layer_->RecordCount();
  if (count == 0)
    out_ << "no records\n";
  else
    out_ << "record " << layer_->ActualPosition() << " of " << count << "\n";
}

void ShellSession::Show() {
  auto rs = layer_->GetOfflineRecordset();
  const int32_t position = layer_->ActualPosition();
  // Positions count from 1. An empty recordset ends up here as well, since no position can be both
  // at least 1 and at most 0.
  if (!rs || position < 1 || position > rs->RecordCount()) {
    out_ << "no current record\n";
    return;
  }
  auto record = rs->Records(position);
  Table table;
  table.header = {"field", "value"};
  table.rightAligned = {false, false};
  for (const auto& f : record->FieldListRef().Items())
    table.rows.push_back({CellText(f->Description()), Shown(f->ValueRef())});
  PrintTable(out_, table);
  out_ << "record " << position << " of " << rs->RecordCount()
       << (record->NewlyAdded() ? ", new" : "") << (record->HasChanged() ? ", changed" : "")
       << "\n";
}

void ShellSession::Query(const std::string& sql) {
  bool realtime = false;
  layer_->GetRecordset(sql, realtime);
  if (ReportErrors("query") || !layer_->GetOfflineRecordset()) return;
  shownRows_ = layer_->GetOfflineRecordset().get();
  out_ << Counted(layer_->RecordCount(), "row", "rows") << "\n";
  // Other clients' insertions: the DataLayer's timer, run between commands (Idle).
  layer_->RefreshTimer(true, refreshMinutes_, false);
  // Errors from starting the timer are shown now, under the command that started it.
  ReportErrors("query");
}

// DoEvents lets the layer's timer run, and a reload shows up as a different recordset object from
// the one in shownRows_. Remembering the new one makes the notice appear once per reload. Before
// the first query both pointers are null and nothing is announced.
void ShellSession::Idle(std::ostream& notice) {
  ui::DoEvents();
  auto rs = layer_->GetOfflineRecordset();
  if (rs && shownRows_ && rs.get() != shownRows_) {
    shownRows_ = rs.get();
    notice << "(another client inserted records: reloaded, "
           << Counted(rs->RecordCount(), "row", "rows") << ")\n";
  }
  ReportErrors("refresh timer");
}

// "sort KEY...": each key a field with the desc / numeric words after it, the first key
// outermost, as "bontaro query --sort" takes them. A quoted word is always a field name.
void ShellSession::Sort(const std::vector<std::string>& w, const std::vector<bool>& quoted) {
  std::vector<SortKey> keys;
  for (size_t i = 1; i < w.size(); ++i) {
    // For sort Shelf desc "numeric" the keys are Shelf, descending, and a field called numeric,
    // because the quotes keep the last word from being read as a flag.
    if (!quoted[i] && (w[i] == "desc" || w[i] == "numeric")) {
      if (keys.empty()) {
        err_ << "sort: " << w[i] << " needs a field before it\n";
        return;
      }
      // A reference into the last key, so a flag affects only the field just before it: in "sort
      // Shelf Price desc" Shelf stays ascending.
      bool& flag = w[i] == "desc" ? keys.back().desc : keys.back().numeric;
      if (flag) {
        err_ << "sort: " << w[i] << " given twice for " << CellText(keys.back().field) << "\n";
        return;
      }
      flag = true;
    } else {
      keys.push_back(SortKey{w[i]});
    }
  }
  if (keys.empty()) {
    err_ << "usage:";
    return Help("sort", err_);
  }
  // All keys are checked before any sorting, so a wrong name in the last key leaves the order as
  // it was.
  for (const SortKey& key : keys) {
    if (!layer_->CheckContainsFieldName(key.field)) {
      layer_->ErrorStatus("");
      err_ << "sort: no field '" << CellText(key.field) << "'\n";
      return;
    }
  }
  if (SortByKeys(*layer_, keys, err_))
    PrintPosition();
  else
    ReportErrors("sort");
}

void ShellSession::Help(const std::string& topic, std::ostream& to) {
  for (const auto& c : kCommands) {
    if (!topic.empty() && topic != c.name) continue;
    std::string head = std::string(c.name) + (c.args[0] ? " " : "") + c.args;
    // Pads the command and its arguments to 26 characters: "goto N" has 6 and gets 20 blanks. A
    // head of 26 or more still gets one blank, which also keeps the subtraction from wrapping
    // below zero.
    to << "  " << head << std::string(head.size() < 26 ? 26 - head.size() : 1, ' ') << c.what
       << "\n";
    if (!topic.empty()) return;
  }
  // A matching topic has already returned from the loop, so a topic that is still set here matched
  // nothing.
  if (!topic.empty()) err_ << "no command '" << CellText(topic) << "'\n";
}

// The result tells the caller whether to go on: false comes only from quit or exit, while a bad
// line or a failed command is reported and still returns true.
bool ShellSession::Run(const std::string& line) {
  std::vector<std::string> words;
  std::vector<bool> quoted;
  std::string error;
  if (!SplitShellWords(line, words, error, &quoted)) {
    err_ << CellText(error) << "\n";
    return true;
  }
  if (words.empty()) return true;
  if (words[0] == "quit" || words[0] == "exit") return false;
  // The query keeps its text as typed (quotes inside a SELECT are SQL).
  std::string rest = Trim(line);
  // Cuts off the command word: "query SELECT Name FROM Parts" leaves "SELECT Name FROM Parts". The
  // min keeps substr from throwing when the word is longer than the text.
  rest = Trim(rest.substr(std::min(rest.size(), words[0].size())));
  try {
    Dispatch(words, quoted, rest);
    // Without this, Idle would take a recordset that the command itself swapped in for another
    // client's reload.
    shownRows_ = layer_->GetOfflineRecordset().get();  // what this command left is seen
  } catch (const AutomationError& e) {
    // Prints what the layer recorded before the throw and empties the list, so the next command
    // starts without it.
    ReportErrors(words[0].c_str());
    err_ << CellText(words[0]) << ": error " << e.Number() << ": " << CellText(e.Description())
         << "\n";
  } catch (const std::exception& e) {
    ReportErrors(words[0].c_str());
    err_ << CellText(words[0]) << ": " << CellText(e.what()) << "\n";
  }
  return true;
}

// help, query, errors and log come first because they work with no rows loaded. The commands after
// the NeedRows check can rely on a recordset being there, though it may be empty.
void ShellSession::Dispatch(const std::vector<std::string>& w, const std::vector<bool>& quoted,
                            const std::string& rest) {
  const std::string& c = w[0];
  const size_t n = w.size();
  auto usage = [&]() {
    err_ << "usage:";
    Help(c, err_);
  };
  if (c == "help") return Help(n > 1 ? w[1] : "", out_);
  if (c == "query") {
    if (rest.empty()) return usage();
    return Query(rest);
  }
  if (c == "errors") {
    const std::string errors = layer_->ErrorStatus();
    out_ << (errors.empty() ? "no errors" : ErrorListEntries(errors)) << "\n";
    layer_->ErrorStatus("");
    return;
  }
  if (c == "log") {
    const std::string path = layer_->SessionLogPath();
    if (path.empty()) {
      out_ << "nothing logged yet in this session (saves and removals are logged)\n";
      return;
    }
    out_ << CellText(path) << "\n";
    SessionLog log;
    std::string problem;
    if (!ReadSessionLog(path, log, problem)) {
      err_ << "log: " << CellText(problem) << "\n";
      return;
    }
    return PrintSessionLog(log, out_);
  }
  bool known = false;
  // Tested before NeedRows, so a mistyped command is called unknown even when no rows are loaded.
  for (const auto& k : kCommands) known = known || c == k.name;
  if (!known) {
    err_ << "unknown command '" << CellText(c) << "' (help lists them)\n";
    return;
  }
  if (!NeedRows()) return;

  if (c == "list") {
    auto rs = layer_->GetOfflineRecordset();
    PrintRecords(out_, rs->RecordListRef().Items());
  } else if (c == "next" || c == "prev" || c == "first" || c == "last") {
    if (c == "next") layer_->MoveNext();
    if (c == "prev") layer_->MovePrevious();
    if (c == "first") layer_->MoveFirst();
    if (c == "last") layer_->MoveLast();
    PrintPosition();
  } else if (c == "goto") {
    int32_t position = 0;
    // A missing or extra argument becomes an invalid_argument result, and the test below then
    // stops at ec without touching w[1]. "goto 12x" parses 12 but ends before the x, so it gets
    // the usage line, as does a number too large for int32_t.
    const auto [end, ec] = n == 2
                               ? std::from_chars(w[1].data(), w[1].data() + w[1].size(), position)
                               : std::from_chars_result{nullptr, std::errc::invalid_argument};
    if (ec != std::errc() || end != w[1].data() + w[1].size()) return usage();
    layer_->MoveSpecific(position);
    PrintPosition();
  } else if (c == "show") {
    Show();
  } else if (c == "set") {
    if (n < 2) return usage();
    const int32_t position = layer_->ActualPosition();
    if (position < 1 || position > layer_->RecordCount()) {
      err_ << "set: no current record\n";
      return;
    }
    if (!layer_->CheckContainsFieldName(w[1])) {
      layer_->ErrorStatus("");
      err_ << "set: no field '" << CellText(w[1]) << "'\n";
      return;
    }
    const auto field = layer_->FieldObject(w[1]);
    Variant value;
    std::string error;
    // The field's type decides how the typed text is read; type 0 is passed when there is no field
    // object.
    if (!ReadInputValue(field ? field->lngFieldType() : 0, w[1], Join(w, 2), value, error)) {
      err_ << "set: " << CellText(error) << "\n";
      return;
    }
    layer_->SetFieldValue(w[1], value);
    // The value is read back from the layer, so the line shows what the field now holds, not what
    // was typed.
    if (!ReportErrors("set"))
      out_ << CellText(w[1]) << " = " << Shown(layer_->FieldValue(w[1])) << " (not saved yet)\n";
  } else if (c == "add") {
    layer_->AddNew();
    if (!ReportErrors("add")) PrintPosition();
  } else if (c == "copy") {
    const int32_t position = layer_->ActualPosition();
    if (position < 1 || position > layer_->RecordCount()) {
      err_ << "copy: no current record\n";
      return;
    }
    layer_->CopyCurrentRecord("ID");
    if (!ReportErrors("copy")) PrintPosition();
  } else if (c == "remove") {
    const bool inDb = n == 2 && w[1] == "db";
    // Any second word other than db is refused, so a typo such as "remove bd" does not remove the
    // record offline.
    if (n > 2 || (n == 2 && !inDb)) return usage();
    if (layer_->RecordCount() == 0) {
      err_ << "remove: no records\n";
      return;
    }
    if (layer_->RemoveRecord(inDb) && !ReportErrors("remove")) {
      out_ << (inDb ? "removed, also in the database\n" : "removed offline\n");
      PrintPosition();
    } else {
      ReportErrors("remove");
    }
  } else if (c == "filter") {
    FilterOption f;
    std::string error;
    // Parses the text as typed, not the split words, because the field name runs up to the
    // operator and may contain blanks.
    if (!ParseFilterText(rest, f, error, "filter")) {
      err_ << CellText(error) << "\n";
      return;
    }
    // The last argument is true while a filter is active, so a second filter narrows the first
    // one; with none active it starts from all records.
    layer_->Filter(f.field, f.op, Variant(f.value), layer_->FilterActive());
    if (!ReportErrors("filter")) out_ << Counted(layer_->RecordCount(), "row", "rows") << "\n";
  } else if (c == "unfilter") {
    layer_->DeleteFilter();
    if (!ReportErrors("unfilter")) out_ << Counted(layer_->RecordCount(), "row", "rows") << "\n";
  } else if (c == "sort") {
    Sort(w, quoted);
  } else if (c == "search") {
    if (rest.empty()) return usage();
    auto hits = layer_->FullTextSearch(rest);
    // Checked before `hits` is dereferenced below.
    if (ReportErrors("search")) return;
    std::string list;
    for (const Variant& p : *hits) list += (list.empty() ? "" : " ") + CStr(p);
    // Hits at positions 2, 5 and 9 print "3 hits: 2 5 9" and move to record 2. With no hits it
    // prints "0 hits" and the current record stays.
    out_ << hits->Count() << (hits->Count() == 1 ? " hit" : " hits")
         << (list.empty() ? "" : ": " + list) << "\n";
    if (hits->Count() > 0) {
      layer_->MoveSpecific(CLng(hits->Item(1)));
      PrintPosition();
    }
  } else if (c == "find") {
    if (n < 3) return usage();
    if (!layer_->CheckContainsFieldName(w[1])) {
      layer_->ErrorStatus("");
      err_ << "find: no field '" << CellText(w[1]) << "'\n";
      return;
    }
    // The field type is taken from record 1 below, so an empty recordset has to be answered first.
    // Using record 1 also means that find does not depend on a current record.
    if (layer_->RecordCount() == 0) {
      out_ << "not found\n";
      return;
    }
    const auto field = layer_->GetOfflineRecordset()->Records(1)->FieldAt(layer_->FieldID(w[1]));
    Variant value;
    std::string error;
    if (!ReadInputValue(field ? field->lngFieldType() : 0, w[1], Join(w, 2), value, error)) {
      err_ << "find: " << CellText(error) << "\n";
      return;
    }
    if (layer_->FindRecord(w[1], value))
      PrintPosition();
    else
      out_ << "not found\n";
  } else if (c == "calc") {
    if (n < 3) return usage();
    if (!layer_->CheckContainsFieldName(w[1])) {
      layer_->ErrorStatus("");
      err_ << "calc: no field '" << CellText(w[1]) << "'\n";
      return;
    }
    layer_->Analyzer()->CalculateFormula(Join(w, 2), w[1]);
    if (!ReportErrors("calc"))
      out_ << "calculated " << CellText(w[1]) << " for "
           << Counted(layer_->RecordCount(), "row", "rows")
           << " (not saved; the analyzer writes without change marks)\n";
  } else if (c == "pivot") {
    if (n < 2 || n > 3) return usage();
    auto analyzer = layer_->Analyzer();
    // The user types the criteria field first, but Pivot takes the value fields first, hence w[2]
    // before w[1]. Several value fields share one word, joined by semicolons, so more than three
    // words is a usage error.
    auto result =
        n == 3 ? analyzer->Pivot(w[2], w[1], ProgressOnTerminal()) : analyzer->PivotCountOnly(w[1]);
    if (ReportErrors("pivot")) return;
    // Covers both a null result and a result without a recordset.
    if (auto rs = result ? result->GetOfflineRecordset() : nullptr)
      PrintRecords(out_, rs->RecordListRef().Items());
    else
      out_ << "(no rows)\n";
  } else if (c == "extract") {
    FilterOption f;
    std::string error;
    if (!ParseFilterText(rest, f, error, "extract")) {
      err_ << CellText(error) << "\n";
      return;
    }
    auto manager = layer_->Extract();
    const int32_t handle = manager->ExtractRecords(f.field, f.op, Variant(f.value));
    if (ReportErrors("extract")) return;
    // Handle 0 means no extract was made, so it must not be looked up in Extracts.
    if (handle == 0) {
      out_ << "no records match\n";
      return;
    }
    auto extract = manager->Extracts(handle);
    out_ << "extract " << handle << ": " << Counted(extract->RecordCount(), "record", "records")
         << "\n";
    PrintRecords(out_, extract->RecordCollection()->Items());
  } else if (c == "save") {
    // Read before Save, which may change the answer. It separates "not saved", where changes were
    // waiting, from "nothing to save".
    const bool changed = layer_->DataChanged();
    const bool saved = layer_->Save();
    if (ReportErrors("save")) return;
    out_ << (saved ? "saved\n" : changed ? "not saved\n" : "nothing to save\n");
    shownRows_ = layer_->GetOfflineRecordset().get();
  } else if (c == "refresh") {
    layer_->Refresh(false);
    // Refresh may put a new recordset in place, and the user asked for this one, so Idle should
    // not announce it.
    shownRows_ = layer_->GetOfflineRecordset().get();
    if (!ReportErrors("refresh")) out_ << Counted(layer_->RecordCount(), "row", "rows") << "\n";
  }
}

}  // namespace bontaro::tool

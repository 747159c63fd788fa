// The interpreter behind "bontaro shell": one DataLayer, one command line at a time. Kept
// apart from the terminal (readline) so that every command is one call here.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace bontaro {
class DataLayer;
}

namespace bontaro::tool {

// What Tab completes: each candidate replaces the text of the line from `start` to the cursor.
struct ShellCompletion {
  size_t start = 0;
  std::vector<std::string> candidates;
  bool appendBlank = true;  // a blank follows a single candidate (not after a <Field> reference)
};

class ShellSession {
 public:
  // A session on the database file `db` (opened at once; errors go to `err` and to
  // Opened()).
  ShellSession(const std::string& db, std::ostream& out, std::ostream& err);
  ~ShellSession();
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  // True when the database could be opened.
  bool Opened() const { return opened_; }

  // Runs one command line; false for "quit" / "exit" (the session should end).
  bool Run(const std::string& line);

  // Runs the timers that are due (the refresh check) and prints a line to `notice` when the
  // rows were reloaded because another client inserted records.
  void Idle(std::ostream& notice);

  // Starts the periodic check for other clients' insertions of the loaded query every
  // `minutes` (0: at every timer tick).
  void WatchEvery(int minutes) { refreshMinutes_ = minutes; }

  // The command names, for completion.
  static const std::vector<std::string>& CommandNames();

  // The completions at `point` of `line`: command names for the first word (and after help);
  // the loaded query's field names, matched ignoring letter case, where a command takes a
  // field, written as that command reads them: a name with blanks in "..." for the commands
  // that split words (set, find, calc, sort, pivot), as it is for filter and extract (whose
  // field is the text before the operator); <Field> references inside a calc formula.
  ShellCompletion Complete(const std::string& line, size_t point);

 private:
  void Query(const std::string& sql);
  void PrintPosition();
  void Show();
  bool NeedRows();
  bool ReportErrors(const char* command);
  // The list of commands, or the line of `topic`, on `to` (the error stream for a usage).
  void Help(const std::string& topic, std::ostream& to);
  void Dispatch(const std::vector<std::string>& words, const std::vector<bool>& quoted,
                const std::string& rest);
  void Sort(const std::vector<std::string>& words, const std::vector<bool>& quoted);
  std::vector<std::string> FieldNames();

  std::shared_ptr<DataLayer> layer_;
  std::ostream& out_;
  std::ostream& err_;
  bool opened_ = false;
  int refreshMinutes_ = 1;
  const void* shownRows_ = nullptr;  // the recordset the user last saw, to notice reloads
};

}  // namespace bontaro::tool

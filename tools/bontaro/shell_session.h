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

// Splits a command line into words: blanks separate, "..." and '...' group (the quotes are
// dropped), a backslash inside double quotes escapes the next character. False with `error`
// for an unclosed quote.
bool SplitShellWords(const std::string& line, std::vector<std::string>& words, std::string& error);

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

 private:
  void Query(const std::string& sql);
  void PrintPosition();
  void Show();
  bool NeedRows();
  bool ReportErrors(const char* command);
  void Help(const std::string& topic);
  void Dispatch(const std::vector<std::string>& words, const std::string& rest);

  std::shared_ptr<DataLayer> layer_;
  std::ostream& out_;
  std::ostream& err_;
  bool opened_ = false;
  int refreshMinutes_ = 1;
  const void* shownRows_ = nullptr;  // the recordset the user last saw, to notice reloads
};

}  // namespace bontaro::tool

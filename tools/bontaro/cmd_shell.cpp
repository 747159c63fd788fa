// "bontaro shell DB": an interactive session on one DataLayer, with line editing, history
// and completion from GNU readline; without a terminal on standard input it reads plain lines,
// so a script can pipe commands in.
#include <CLI/CLI.hpp>

#include <readline/history.h>
#include <readline/readline.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "bontaro/ui/event_loop.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/shell_completion.h"
#include "tools/bontaro/shell_session.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {
namespace {

// Reads commands line by line and runs each on one ShellSession, from a terminal through readline
// or from plain standard input. Between commands, and on a terminal also while readline waits for
// a key, the session's Idle gets a chance to run its timers and report a reload. The readline hook
// takes no arguments, so it reaches the session through this global pointer, which is set only
// while RunShell works on a terminal.
ShellSession* activeSession = nullptr;

// While readline waits for a key: run the due timers; a reload notice goes above the prompt.
int IdleWhileReading() {
  // The hook stays installed in readline after RunShell has ended, so a null session has to be
  // harmless here.
  if (!activeSession) return 0;
  std::ostringstream notice;
  activeSession->Idle(notice);
  if (!notice.str().empty()) {
    // The cursor stands somewhere in the prompt line, so the notice starts on a line of its own.
    // rl_on_new_line then tells readline that it is at the start of a fresh line, and rl_redisplay
    // draws the prompt and the half-typed text again.
    std::cout << "\r\n" << notice.str() << std::flush;
    rl_on_new_line();
    rl_redisplay();
  }
  return 0;
}

std::string HistoryPath() {
  return XdgFolder("XDG_STATE_HOME", ".local/state") + "/bontaro/shell_history";
}

struct ShellArgs {
  std::string db;
  int minutes = 1;
  bool everyCommand = false;
};

void DeclareShell(CLI::App& app, ShellArgs& args) {
  app.add_option("DB", args.db, "the database file")->required();
  app.add_option("--refresh-minutes", args.minutes,
                 "check every N minutes (default 1; 0 at every timer tick)")
      ->type_name("N")
      ->check(WholeNumber(0));
  app.add_flag("--refresh-every-command", args.everyCommand,
               "check after every command instead of by the clock");
  AddLocaleOption(app, LocaleDefault::Iso);
  app.footer(
      "Opens the database file DB and reads commands, one a line, each one call onto a\n"
      "DataLayer: query SELECT ..., list, next, prev, first, last, goto N, show,\n"
      "set FIELD VALUE, add, copy, remove [db], filter FIELD OP VALUE, unfilter,\n"
      "sort FIELD [desc] [numeric] ... (several keys, the first outermost), search WORDS,\n"
      "find FIELD VALUE, calc TARGET FORMULA, pivot CRITERIA [VALUES], extract FIELD OP VALUE,\n"
      "save, refresh, errors, log, help, quit. \"...\" makes one word of a name with blanks.\n"
      "On a terminal the line can be edited, Tab completes command names and the query's\n"
      "field names, and the history is kept in\n"
      "${XDG_STATE_HOME:-~/.local/state}/bontaro/shell_history; otherwise lines are read\n"
      "from standard input as they come.\n"
      "\n"
      "After a query the DataLayer's refresh timer watches for other clients' insertions: it\n"
      "runs between commands and while the shell waits for input, and reloads the rows when\n"
      "another program saved new records of the same query. --locale P reads the numbers and\n"
      "dates typed for set and find in the regional form P (de-DE, en-US); default 2.75 and\n"
      "2024-05-31.\n"
      "\n"
      "Exit code 0 when the session ended, 1 when DB could not be opened, 2 for bad\n"
      "arguments. Unsaved changes are dropped at the end (the shell says so).\n"
      "\n"
      "Example:\n"
      "  bontaro shell shop.mdb\n"
      "  bontaro> query SELECT * FROM Kunden\n"
      "  bontaro> find Name \"J\u00fcrgen Wei\u00df\"\n"
      "  bontaro> set Umsatz 2100.5\n"
      "  bontaro> save");
}

int RunShell(const ShellArgs& args, std::ostream& out, std::ostream& err) {
  const std::string& db = args.db;
  int minutes = args.minutes;
  const bool everyCommand = args.everyCommand;

  // With --refresh-every-command the clock of this thread moves one timer period per
  // command, so the check for other clients' insertions runs after every command.
  int64_t ticks = 0;
  if (everyCommand) {
    // The clock is replaced before the session is created, so the session does not start on real
    // time and then jump. It stands still until ticks changes: after the third command it reads
    // start plus 3 minutes, however long the user took.
    const auto start = std::chrono::steady_clock::now();
    ui::SetClock([start, &ticks] { return start + std::chrono::minutes(ticks); });
    // Overrides whatever --refresh-minutes gave; with 0 the check is due at every timer tick.
    minutes = 0;
  }

  ShellSession session(db, out, err);
  if (!session.Opened()) return 1;
  session.WatchEvery(minutes);

  const bool terminal = isatty(STDIN_FILENO) != 0;
  std::string history;
  if (terminal) {
    rl_readline_name = "bontaro";
    CompleteShellLines(&session);
    rl_event_hook = IdleWhileReading;
    activeSession = &session;
    history = HistoryPath();
    std::error_code ec;
    // The error_code overload does not throw, so a folder that cannot be created costs only the
    // history, not the session. The same holds for read_history, whose result is ignored because
    // the file is missing on first use.
    std::filesystem::create_directories(std::filesystem::path(history).parent_path(), ec);
    using_history();
    read_history(history.c_str());
    out << "bontaro shell on " << CellText(db) << " (help lists the commands, quit ends)\n";
  }
  for (;;) {
    std::string line;
    if (terminal) {
      // readline writes the prompt through C stdio, not through out, so pending output has to be
      // flushed first to appear above it.
      out.flush();
      char* typed = readline("bontaro> ");
      // readline returns null at end of input (Ctrl-D on an empty line). The line break keeps the
      // caller's next prompt off this one.
      if (!typed) {
        out << "\n";
        break;
      }
      line = typed;
      // readline allocates the line with malloc and leaves it to the caller, hence the copy into
      // line and free instead of delete.
      std::free(typed);
      if (!line.empty()) add_history(line.c_str());
    } else if (!std::getline(std::cin, line)) {
      break;
    }
    const bool more = session.Run(line);
    out.flush();
    if (!more) break;
    // Moved on before Idle, so the check that follows this command already sees the later time. A
    // command that ends the session leaves the loop before this point and triggers no further
    // check.
    ++ticks;
    session.Idle(out);
    out.flush();
  }
  // session is a local object, so both the hook's pointer and the completion must let go of it
  // before it is destroyed.
  activeSession = nullptr;
  CompleteShellLines(nullptr);
  if (terminal) {
    write_history(history.c_str());
    // Keeps only the last 1000 lines of the file, so it does not grow with every session.
    history_truncate_file(history.c_str(), 1000);
    ::chmod(history.c_str(), 0600);  // the history holds values typed into the shell
  }
  // The installed clock holds a reference to the local variable ticks and must not be called after
  // this function returns.
  if (everyCommand) ui::SetClock({});
  return 0;
}

const CommandRegistrar reg{MakeCommand<ShellArgs>(
    "shell", "an interactive session on one database (query, move, edit, save, ...)", DeclareShell,
    RunShell)};

}  // namespace
}  // namespace bontaro::tool

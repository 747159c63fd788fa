// Subcommands of the bontaro tool. Each cmd_*.cpp registers its command with a static
// CommandRegistrar: a function that declares the command's positionals and options on its
// CLI11 subcommand, bound to a struct of the command's own, and the function that runs the
// command on that struct. Adding a command never touches the dispatcher.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace bontaro::tool {

// Runs a command on the arguments parsed into its struct; returns the exit code.
using CommandRun = std::function<int(std::ostream& out, std::ostream& err)>;

struct Command {
  std::string name;     // "query"
  std::string summary;  // one line for the command list
  // Declares the command's arguments, help text and examples on `app` (its subcommand) and
  // returns the function that runs the command on the values parsed into them.
  std::function<CommandRun(CLI::App& app)> configure;
  // True when the command chooses its log folder itself (the demo keeps its logs in its own
  // folder); the dispatcher then does not set up the tool's log folder first.
  bool choosesLogFolder = false;
};

// A command whose arguments are parsed into a fresh `Args` per run: `declare` binds the
// options of `app` to the struct, `run` then works on it.
template <class Args>
Command MakeCommand(std::string name, std::string summary,
                    void (*declare)(CLI::App& app, Args& args),
                    int (*run)(const Args& args, std::ostream& out, std::ostream& err),
                    bool choosesLogFolder = false) {
  Command command{std::move(name), std::move(summary), nullptr, choosesLogFolder};
  command.configure = [declare, run](CLI::App& app) -> CommandRun {
    auto args = std::make_shared<Args>();
    declare(app, *args);
    return [args, run](std::ostream& out, std::ostream& err) { return run(*args, out, err); };
  };
  return command;
}

// All registered commands, sorted by name.
std::vector<const Command*> Commands();

struct CommandRegistrar {
  explicit CommandRegistrar(Command command);
};

// A usage error found after parsing (a bad combination or value): the dispatcher prints
// "bontaro COMMAND: MESSAGE" and the command's usage line on standard error, exit code 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Marks an option that may be given more than once (every other option is a usage error
// when repeated). Returns `option`.
CLI::Option* Repeatable(CLI::Option* option);

// Parses `args` (the words after "bontaro") and runs the command they name; returns the exit
// code: the command's, 0 after --help, 2 for a usage error (printed on `err` with the usage
// line), 1 when the command raised an exception. With `useToolLogFolder` the session logs go
// to the tool's log folder unless the command chooses its own.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool useToolLogFolder = false);

}  // namespace bontaro::tool

// Subcommands of the bontaro tool. Each cmd_*.cpp registers its command with a static
// CommandRegistrar, so adding a command never touches the dispatcher.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace bontaro::tool {

struct Command {
  std::string name;     // "query"
  std::string summary;  // one line for the command list
  std::string usage;    // full --help text
  // Runs with the arguments after the command name; returns the exit code.
  std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)>
      run;
  // True when the command chooses its log folder itself (the demo keeps its logs in its own
  // folder); the dispatcher then does not set up the tool's log folder first.
  bool choosesLogFolder = false;
};

// All registered commands, sorted by name.
std::vector<const Command*> Commands();
const Command* FindCommand(const std::string& name);

struct CommandRegistrar {
  explicit CommandRegistrar(Command command);
};

// True when args contain "--help" or "-h".
bool WantsHelp(const std::vector<std::string>& args);

}  // namespace bontaro::tool

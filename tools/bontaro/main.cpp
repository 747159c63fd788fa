// The bontaro command-line tool: dispatches to the registered subcommands.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "tools/bontaro/command.h"
#include "tools/bontaro/progress_bar.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {
namespace {

std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

void PrintOverview(std::ostream& out) {
  out << "usage: bontaro COMMAND [ARGS...]\n"
         "       bontaro COMMAND --help\n"
         "       bontaro --version\n\ncommands:\n";
  size_t width = 0;
  for (const Command* c : Commands()) width = std::max(width, c->name.size());
  for (const Command* c : Commands())
    out << "  " << c->name << std::string(width - c->name.size() + 2, ' ') << c->summary << "\n";
}

}  // namespace

CommandRegistrar::CommandRegistrar(Command command) {
  Registry().push_back(std::move(command));
}

std::vector<const Command*> Commands() {
  std::vector<const Command*> list;
  for (const Command& c : Registry()) list.push_back(&c);
  std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->name < b->name; });
  return list;
}

const Command* FindCommand(const std::string& name) {
  for (const Command& c : Registry())
    if (c.name == name) return &c;
  return nullptr;
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

}  // namespace bontaro::tool

int main(int argc, char** argv) {
  using namespace bontaro::tool;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintOverview(std::cout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") args[0] = "version";
  const Command* cmd = FindCommand(args[0]);
  if (!cmd) {
    std::cerr << "bontaro: unknown command '" << args[0] << "'\n";
    PrintOverview(std::cerr);
    return 2;
  }
  args.erase(args.begin());
  if (WantsHelp(args)) {
    std::cout << cmd->usage;
    return 0;
  }
  const TerminalProgressBar progressBar;  // the library's long work, on a terminal only
  try {
    if (!cmd->choosesLogFolder) UseToolLogFolder();
    return cmd->run(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "bontaro " << cmd->name << ": " << e.what() << "\n";
    return 1;
  }
}

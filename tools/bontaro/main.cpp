// The bontaro command-line tool: parses the command line and runs the command it names.
#include <iostream>
#include <string>
#include <vector>

#include "tools/bontaro/command.h"
#include "tools/bontaro/progress_bar.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bontaro::tool::TerminalProgressBar progressBar;  // the library's long work, on a terminal
  return bontaro::tool::RunCommandLine(args, std::cout, std::cerr, /*useToolLogFolder=*/true);
}

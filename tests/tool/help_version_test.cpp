// "bontaro --help" lists every subcommand in one line each, each subcommand's --help starts
// with its usage and shows an example, --version names the tool's and SQLite's versions, and
// every command refuses unknown options, repeated options that cannot repeat and surplus
// arguments the same way: exit code 2, the problem named, the command's usage line.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/tool/tool_runner.h"

namespace {

using bontaro::testing::RunTool;
using bontaro::testing::ToolResult;

// Derives the list of commands from the cmd_*.cpp names in the source tree and holds the built
// tool to it, so the help test covers a new command without an edit here. The argument test also
// needs a row in its shapes table for each command and fails when one is missing. The source tree
// must therefore be reachable at the path compiled into the test. The refusal checks use paths
// that do not exist, to show that arguments are judged before a file is touched.
class HelpVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bontaro_help_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // The command names of the tool's sources: tools/bontaro/cmd_create_db.cpp is "create-db".
  static std::vector<std::string> SourceCommands() {
    // From tests/tool/help_version_test.cpp the three parent steps lead to tests/tool, to tests
    // and to the root of the source tree. If the compiler was given a relative path, the folder is
    // found only when the test runs from that root.
    const auto folder = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                        "tools" / "bontaro";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("cmd_", 0) != 0 || entry.path().extension() != ".cpp") continue;
      // Cuts "cmd_" and ".cpp", four characters each: "cmd_create_db.cpp" has 17, so substr(4, 9)
      // leaves "create_db", and the loop below turns it into "create-db".
      name = name.substr(4, name.size() - 4 - 4);
      for (char& c : name)
        if (c == '_') c = '-';
      names.push_back(name);
    }
    return names;
  }

  std::string home_;
};

TEST_F(HelpVersionTest, OverviewListsEverySubcommandAndEachHelpHasAnExample) {
  const std::vector<std::string> commands = SourceCommands();
  // Guards the loop below, which would pass without checking a single command if the folder gave
  // an empty list.
  ASSERT_GE(commands.size(), 15u);
  const ToolResult overview = RunTool(home_, {"--help"});
  EXPECT_EQ(overview.exitCode, 0);
  for (const std::string& name : commands) {
    SCOPED_TRACE(name);
    // "  NAME  summary" on a line of its own.
    const std::regex line("\n  " + name + " +[a-z][^\n]+\n");
    // The pattern wants at least one space after the name, so a longer name with the same
    // beginning does not count, and a summary that starts with a lower-case letter.
    EXPECT_TRUE(std::regex_search(overview.out, line)) << overview.out;
    const ToolResult help = RunTool(home_, {name, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind with position 0 looks only at the start of the text, so the usage has to be the first
    // thing printed.
    EXPECT_EQ(help.out.rfind("usage: bontaro " + name, 0), 0u) << help.out;
    const size_t example = help.out.find("\nExample");
    ASSERT_NE(example, std::string::npos) << help.out;
    // The search starts at the "Example" heading, so an earlier mention of the command cannot pass
    // for the example.
    EXPECT_NE(help.out.find("\n  bontaro " + name, example), std::string::npos) << help.out;
  }
}

TEST_F(HelpVersionTest, VersionNamesTheToolAndTheSqliteInUse) {
  const ToolResult option = RunTool(home_, {"--version"});
  const ToolResult command = RunTool(home_, {"version"});
  EXPECT_EQ(option.exitCode, 0);
  EXPECT_EQ(option.out, command.out);
  // regex_match has to cover the whole output, and "." does not match a line break, so this allows
  // exactly two lines, the first with a three-part version number.
  EXPECT_TRUE(std::regex_match(option.out, std::regex("bontaro [0-9]+\\.[0-9]+\\.[0-9]+\n.*\n")))
      << option.out;
  // Compares with the SQLite library this test runs with, so the tool and the test must use the
  // same version of it.
  EXPECT_NE(option.out.find(std::string("\nSQLite ") + sqlite3_libversion() + "\n"),
            std::string::npos)
      << option.out;
  EXPECT_EQ(RunTool(home_, {"version", "extra"}).exitCode, 2);
}

TEST_F(HelpVersionTest, EveryCommandRefusesUnknownRepeatedAndSurplusArgumentsAlike) {
  // This file is never created. A command that opened its database before checking its arguments
  // would fail with another message than the one expected.
  const std::string db = home_ + "/never-opened.mdb";
  const std::string sql = "SELECT * FROM t";
  // Per command: arguments that parse, and a word or option it takes at most once.
  struct Shape {
    // Must be complete and correct, so that the word added later is the only thing wrong with the
    // command line.
    std::vector<std::string> valid;
    // Holds the option and, where it takes one, its value. For "export" and "pivot" the option is
    // already among the valid arguments, so it appears three times in all.
    std::vector<std::string> once;  // given twice below; empty: a surplus argument instead
  };
  const std::map<std::string, Shape> shapes = {
      {"calc", {{db, sql, "--set", "T", "1"}, {"--round", "1"}}},
      {"compact", {{db}, {}}},
      {"copy", {{db, home_ + "/b.mdb"}, {"--create"}}},
      {"create-db", {{db}, {}}},
      {"delete", {{db, sql, "--id", "1"}, {"--id-field", "Nr"}}},
      {"demo", {{}, {"--db", db}}},
      {"eval", {{"1+1"}, {"--parts"}}},
      {"export", {{db, sql, "--csv", home_ + "/x.csv"}, {"--csv", home_ + "/y.csv"}}},
      {"import", {{home_ + "/a.csv"}, {"--into", db}}},
      {"log", {{home_ + "/a.xml"}, {"--verify", db}}},
      {"pivot", {{db, sql, "--criteria", "F", "--count-only"}, {"--criteria", "G"}}},
      {"query", {{db, sql}, {"--sum", "F"}}},
      {"set", {{db, sql, "--id", "1", "F=1"}, {"--locale", "ISO"}}},
      {"shell", {{db}, {"--refresh-every-command"}}},
      {"sql", {{db, "DELETE FROM t"}, {"--explain"}}},
      {"tables", {{db}, {}}},
      {"update", {{db, home_ + "/s.txt"}, {"--table", "T"}}},
      {"version", {{}, {}}},
      {"workgroup", {{"create", home_ + "/w.mdw"}, {"--user", "Anna"}}},
  };
  for (const std::string& name : SourceCommands()) {
    SCOPED_TRACE(name);
    const auto shape = shapes.find(name);
    // Ends the test at the first command without a row, since the lines below read through the
    // iterator.
    ASSERT_NE(shape, shapes.end()) << "a command without a row here";
    // For calc this gives: calc DB SELECT --set T 1. For workgroup, base[1] is the action
    // "create", which its usage line names as well.
    std::vector<std::string> base = {name};
    base.insert(base.end(), shape->second.valid.begin(), shape->second.valid.end());
    // The usage line of the command (of the workgroup action).
    const std::string usage =
        "usage: bontaro " + name + (name == "workgroup" ? " " + base[1] : std::string());

    std::vector<std::string> unknown = base;
    unknown.push_back("--frobnicate");
    ToolResult r = RunTool(home_, unknown);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("unknown option '--frobnicate'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;

    std::vector<std::string> twice = base;
    const std::vector<std::string>& once = shape->second.once;
    // With calc this adds "--round 1 --round 1", and the message names once[0], the option without
    // its value. A command with an empty list, such as tables, gets the word "surplus" instead.
    for (int i = 0; i < 2; ++i) twice.insert(twice.end(), once.begin(), once.end());
    if (once.empty()) twice.push_back("surplus");
    r = RunTool(home_, twice);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    const std::string message =
        once.empty() ? "unexpected argument 'surplus'" : "option " + once[0] + " given twice";
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;
    // A refused command must keep standard output empty, so that a script reading it does not take
    // the usage for data.
    EXPECT_EQ(r.out, "");
  }
  // Nothing ran: no database, no demo file, no workgroup file was made.
  EXPECT_FALSE(std::filesystem::exists(db));
  EXPECT_FALSE(std::filesystem::exists(home_ + "/w.mdw"));
  EXPECT_FALSE(std::filesystem::exists(home_ + "/data"));
}

TEST_F(HelpVersionTest, MissingOrUnknownCommandsAreUsageErrors) {
  const ToolResult none = RunTool(home_, {});
  EXPECT_EQ(none.exitCode, 2);
  // Without a command the list goes to standard error with exit code 2, whereas --help prints it
  // to standard output with 0.
  EXPECT_NE(none.err.find("\n  query "), std::string::npos) << none.err;  // the command list
  const ToolResult unknown = RunTool(home_, {"frobnicate", "x"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown command 'frobnicate'"), std::string::npos) << unknown.err;
  const ToolResult action = RunTool(home_, {"workgroup", "rename", "x"});
  EXPECT_EQ(action.exitCode, 2);
  EXPECT_NE(action.err.find("unknown action 'rename'"), std::string::npos) << action.err;
  // The named database does not exist, yet the complaint is about the absent SELECT, so the
  // arguments are checked first.
  const ToolResult missing = RunTool(home_, {"query", "db.mdb"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("SELECT is required\nusage: bontaro query DB SELECT"),
            std::string::npos)
      << missing.err;
}

}  // namespace

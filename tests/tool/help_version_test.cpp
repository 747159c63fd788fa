// "bontaro --help" lists every subcommand in one line each, each subcommand's --help starts
// with its usage and shows an example, and --version names the tool's and SQLite's versions.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/tool/tool_runner.h"

namespace {

using bontaro::testing::RunTool;
using bontaro::testing::ToolResult;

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
    const auto folder = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                        "tools" / "bontaro";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("cmd_", 0) != 0 || entry.path().extension() != ".cpp") continue;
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
  ASSERT_GE(commands.size(), 15u);
  const ToolResult overview = RunTool(home_, {"--help"});
  EXPECT_EQ(overview.exitCode, 0);
  for (const std::string& name : commands) {
    SCOPED_TRACE(name);
    // "  NAME  summary" on a line of its own.
    const std::regex line("\n  " + name + " +[a-z][^\n]+\n");
    EXPECT_TRUE(std::regex_search(overview.out, line)) << overview.out;
    const ToolResult help = RunTool(home_, {name, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: bontaro " + name, 0), 0u) << help.out;
    const size_t example = help.out.find("\nExample");
    ASSERT_NE(example, std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\n  bontaro " + name, example), std::string::npos) << help.out;
  }
}

TEST_F(HelpVersionTest, VersionNamesTheToolAndTheSqliteInUse) {
  const ToolResult option = RunTool(home_, {"--version"});
  const ToolResult command = RunTool(home_, {"version"});
  EXPECT_EQ(option.exitCode, 0);
  EXPECT_EQ(option.out, command.out);
  EXPECT_TRUE(std::regex_match(option.out, std::regex("bontaro [0-9]+\\.[0-9]+\\.[0-9]+\n.*\n")))
      << option.out;
  EXPECT_NE(option.out.find(std::string("\nSQLite ") + sqlite3_libversion() + "\n"),
            std::string::npos)
      << option.out;
  EXPECT_EQ(RunTool(home_, {"version", "extra"}).exitCode, 2);
}

}  // namespace

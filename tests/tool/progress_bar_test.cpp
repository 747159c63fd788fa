// The progress bar of long work (sorting, pivoting, XML files): drawn on standard error when
// that is a terminal, and never written into a captured error output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
#include "tests/tool/pty_session.h"
#include "tests/tool/tool_home_fixture.h"
#include "tests/tool/tool_runner.h"

namespace {

using bontaro::testing::PtySession;
using bontaro::testing::RunTool;
using bontaro::testing::ToolResult;

class ProgressBarTest : public bontaro::testing::ToolHomeTest {
 protected:
  void SetUp() override {
    ToolHomeTest::SetUp();
    db_ = MakeDatabase(
        "many.sqlite",
        "CREATE TABLE Many (ID INTEGER PRIMARY KEY, Name TEXT(20), City TEXT(20), N INTEGER);"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1500) "
        "INSERT INTO Many SELECT x, 'n' || ((x * 7919) % 1500), 'c' || (x % 5), x FROM c;");
  }

  std::string db_;
};

TEST_F(ProgressBarTest, LongWorkDrawsTheBarOnATerminalOnly) {
  const std::string xml = home_ + "/out.xml";
  struct Case {
    std::vector<std::string> args;
    const char* description;  // the bar's caption the library writes
  };
  const std::vector<Case> cases = {
      {{"query", db_, "SELECT * FROM Many", "--sort", "Name"}, "Sortiere..."},
      {{"pivot", db_, "SELECT * FROM Many", "--criteria", "City", "--values", "N"},
       "Pivotieren...."},
      {{"export", db_, "SELECT * FROM Many", "--xml", xml}, "XML-Datei wird geschrieben..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::filesystem::remove(xml);
    PtySession terminal(home_, c.args);
    ASSERT_TRUE(terminal.Started());
    EXPECT_EQ(terminal.Wait(), 0) << terminal.All();
    const std::string shown = terminal.All();
    EXPECT_NE(shown.find(c.description), std::string::npos) << shown;
    EXPECT_NE(shown.find("[##############################]"), std::string::npos) << shown;

    std::filesystem::remove(xml);
    const ToolResult captured = RunTool(home_, c.args);
    EXPECT_EQ(captured.exitCode, 0) << captured.err;
    EXPECT_EQ(captured.err, "");  // no bar in a file or a pipe
    EXPECT_EQ(captured.out.find(c.description), std::string::npos);
  }
}

}  // namespace

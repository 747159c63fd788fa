// The tool with a server database: copy a file onto the server and back, list the server's
// tables, compact it; passwords never appear in the output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "tests/support/pg_server.h"
#include "tests/tool/tool_runner.h"

namespace bontaro::testing {
namespace {

// Runs the tool against a PostgreSQL test server, with a new database and a temporary folder for
// each test. A demo file made by the tool is the source, and what "tables" prints for it is the
// yardstick for the copy on the server and for the copy back into a file. The password test checks
// the combined output for the server's refusal and for the absence of the secret.
class ServerCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BONTARO_REQUIRE_PG();
    char tmpl[] = "/tmp/bontaro_toolpg_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    db_ = PgTestServer::Get().NewDatabase("tool");
  }
  void TearDown() override {
    // SetUp can end early, so both names are checked before anything is dropped or removed.
    if (!db_.empty()) PgTestServer::Get().DropDatabase(db_);
    std::error_code ec;
    if (!home_.empty()) std::filesystem::remove_all(home_, ec);
  }
  std::string home_;
  std::string db_;
};

TEST_F(ServerCommandsTest, CopyOntoTheServerListAndCompact) {
  const std::string file = home_ + "/demo.mdb";
  ASSERT_EQ(RunTool(home_, {"demo", "--db", file}).exitCode, 0);
  const ToolResult fileTables = RunTool(home_, {"tables", file});
  ASSERT_EQ(fileTables.exitCode, 0) << fileTables.err;

  const std::string uri = PgTestServer::Get().Uri(db_);
  const ToolResult copy = RunTool(home_, {"copy", file, uri});
  ASSERT_EQ(copy.exitCode, 0) << copy.err;
  EXPECT_NE(copy.out.find("copied "), std::string::npos) << copy.out;

  // The same tables, fields and type names as the file shows.
  const ToolResult serverTables = RunTool(home_, {"tables", uri});
  ASSERT_EQ(serverTables.exitCode, 0) << serverTables.err;
  EXPECT_EQ(serverTables.out, fileTables.out);

  // A repeated copy must fail and not overwrite or append.
  const ToolResult again = RunTool(home_, {"copy", file, uri});
  EXPECT_EQ(again.exitCode, 1) << "the tables exist on the server now";

  const ToolResult compact = RunTool(home_, {"compact", uri});
  EXPECT_EQ(compact.exitCode, 0) << compact.err;

  // The way back has to give the same listing, so field types survive both directions.
  const std::string back = home_ + "/back.mdb";
  ASSERT_EQ(RunTool(home_, {"copy", uri, back}).exitCode, 0);
  EXPECT_EQ(RunTool(home_, {"tables", back}).out, fileTables.out);
}

TEST_F(ServerCommandsTest, AWrongPasswordIsReportedWithoutIt) {
  const std::string file = home_ + "/demo.mdb";
  ASSERT_EQ(RunTool(home_, {"demo", "--db", file}).exitCode, 0);
  const std::string secret = "Tool-Secret-42";
  // The host parameter names a directory, which makes the PostgreSQL client connect through the
  // Unix socket there.
  const std::string uri =
      "postgresql://bontaro_pw:" + secret + "@/" + db_ + "?host=" + PgTestServer::Get().SocketDir();
  for (const auto& args :
       {std::vector<std::string>{"copy", file, uri}, std::vector<std::string>{"tables", uri},
        std::vector<std::string>{"compact", uri}}) {
    SCOPED_TRACE(args[0]);
    const ToolResult r = RunTool(home_, args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE((r.out + r.err).find("password authentication failed"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find(secret), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
}  // namespace bontaro::testing

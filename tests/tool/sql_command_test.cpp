// "bontaro sql": the translation shown with --explain, action statements of the dialect run
// through DBExecute, refusals, and "bontaro query" reading the same dialect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/conversions.h"
#include "tests/tool/tool_runner.h"

namespace {

using ::testing::HasSubstr;

// Runs the built tool on a three-row Kunden table and checks exit code, output and the rows left
// afterwards. SetUp makes a private home folder with settings, log folder and database, and closes
// the database before a test starts the tool through Run. Count then opens the file again in the
// test process, so it sees what the tool stored and not what it reported.
class SqlCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bontaro_sql_tool_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    ::setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    // The folder must exist before the tool logs there, as the component does not create it.
    std::filesystem::create_directories(home_ + "/logs");
    bontaro::SaveSetting(bontaro::kSettingsApp, bontaro::kSettingsSection, "LogPath",
                         home_ + "/logs");
    db_ = home_ + "/kunden.mdb";
    auto db = bontaro::dao::DBEngine().CreateDatabase(db_);
    // The names Müller and müller differ in letter case only, and two of the three dates lie after
    // 2025-12-31; the row counts expected below rest on this.
    db->ExecuteScript(
        "CREATE TABLE Kunden (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(40), Seit "
        "DATETIME);"
        "INSERT INTO Kunden (Name, Seit) VALUES ('Müller', '2026-01-15 00:00:00'), "
        "('müller', '2025-12-01 00:00:00'), ('Meier', '2026-02-01 00:00:00');");
    db->Close();
  }
  void TearDown() override {
    // With an error code remove_all does not throw, so a failed cleanup cannot fail the test.
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  bontaro::testing::ToolResult Run(const std::vector<std::string>& args) {
    return bontaro::testing::RunTool(home_, args, "");
  }
  // The condition is pasted into the SQL as it stands; "1 = 1" counts the whole table.
  int32_t Count(const std::string& where) {
    auto db = bontaro::dao::DBEngine().OpenDatabase(db_);
    auto rs = db->OpenRecordset("SELECT COUNT(*) FROM Kunden WHERE " + where);
    const int32_t n = bontaro::CLng(rs->Fields(0)->Value());
    rs->Close();
    db->Close();
    return n;
  }

  std::string home_;
  std::string db_;
};

TEST_F(SqlCommandTest, ExplainPrintsTheTranslationAndRunsNothing) {
  const auto r = Run({"sql", db_, "DELETE * FROM Kunden WHERE Seit > #12/31/2025#", "--explain"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The star is dropped, which leaves two spaces, and the month/day/year date becomes quoted
  // year-month-day text with a time.
  EXPECT_EQ(r.out, "DELETE  FROM Kunden WHERE Seit > '2025-12-31 00:00:00'\n");
  EXPECT_EQ(Count("1 = 1"), 3);
}

TEST_F(SqlCommandTest, ExplainShowsTheTranslationOfThisDatabase) {
  // Columns that hold no texts in any table of the file are compared and sorted without the
  // letter case rule, as the statement runs on it; a text column keeps it.
  const std::string before = bontaro::testing::ReadWholeFile(db_);
  const auto r = Run({"sql", db_,
                      "SELECT TOP 2 Name FROM Kunden WHERE ID IN (1, 2) AND Name = 'x' ORDER BY "
                      "Seit, Name",
                      "--explain"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // TOP 2 becomes a LIMIT that counts the rows ranked 2 or better. RANK gives equal rows the same
  // number, so ranks 1, 2, 2 yield a limit of 3 and ties for the last place are kept.
  EXPECT_EQ(r.out,
            "SELECT  Name FROM Kunden WHERE ID IN (1, 2) AND Name COLLATE BONTARO_TEXT = 'x' "
            "ORDER BY Seit, Name COLLATE BONTARO_TEXT LIMIT (SELECT COUNT(*) FROM (SELECT RANK() "
            "OVER (ORDER BY Seit, Name COLLATE BONTARO_TEXT) AS bontaro_rank FROM Kunden WHERE ID "
            "IN (1, 2) AND Name COLLATE BONTARO_TEXT = 'x' ) WHERE bontaro_rank <= 2)\n");
  EXPECT_EQ(bontaro::testing::ReadWholeFile(db_), before);
  EXPECT_FALSE(std::filesystem::exists(db_ + "-wal"));

  // Explaining needs the database for its column types, so a missing file is an error even for
  // SELECT 1, and it must not be created by the attempt.
  const auto missing = Run({"sql", home_ + "/none.mdb", "SELECT 1", "--explain"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("bontaro sql: the database could not be opened; the component "
                                     "reported:\n3024) Could not find file '" +
                                     home_ + "/none.mdb'."));
  EXPECT_FALSE(std::filesystem::exists(home_ + "/none.mdb"));
}

TEST_F(SqlCommandTest, ActionStatementsOfTheDialectRun) {
  // Text compares without letter case, so 'MÜLLER' finds both Müller and müller.
  auto r = Run({"sql", db_, "UPDATE Kunden SET Name = Name & '!' WHERE Name = 'MÜLLER'"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "2 rows affected\n");
  EXPECT_EQ(Count("Name LIKE '%!'"), 2);
  // Müller! and Meier go; müller! matches the pattern but its date, 2025-12-01, is too early.
  r = Run({"sql", db_, "DELETE * FROM Kunden WHERE Seit > #12/31/2025# AND Name Like 'M*'"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "2 rows affected\n");
  EXPECT_EQ(Count("1 = 1"), 1);
  r = Run({"sql", db_, "DELETE * FROM Kunden"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "1 row affected\n");
  r = Run({"sql", db_, "DELETE * FROM Kunden"});
  EXPECT_EQ(r.out, "0 rows affected\n");
}

TEST_F(SqlCommandTest, RefusalsChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // Exit code 1 is a refused statement, 2 a wrong command line. In the first case a DELETE run
  // before the second statement was noticed would empty the table. In the second, 31 is no month,
  // and the date is not reread as day first.
  const Case cases[] = {
      {{"sql", db_, "DELETE FROM Kunden; DROP TABLE Kunden"}, 1, "Characters found after end"},
      {{"sql", db_, "DELETE FROM Kunden WHERE Seit = #31/12/2025#"}, 1, "Syntax error in date"},
      {{"sql", db_, "SELECT * FROM Kunden"}, 1, "Cannot execute a select query."},
      {{"sql", db_}, 2, "usage: bontaro sql"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  EXPECT_EQ(Count("1 = 1"), 3);
}

TEST_F(SqlCommandTest, QueryReadsTheSameDialect) {
  const auto r =
      Run({"query", db_, "SELECT Name FROM Kunden WHERE Seit > #12/31/2025# AND Name Like 'm*'"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Müller"));
  EXPECT_THAT(r.out, HasSubstr("Meier"));
  // HasSubstr does respect letter case. The row müller is left out by its date, since 'm*' matches
  // capital M as well.
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("müller")));
}

}  // namespace

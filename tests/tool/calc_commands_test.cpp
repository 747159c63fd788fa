// The "eval", "calc" and "pivot" commands, run as the built binary with HOME and the XDG
// folders in a temporary folder; the database is checked through the engine afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/conversions.h"
#include "tests/tool/tool_home_fixture.h"
#include "tests/tool/tool_runner.h"

namespace {

namespace fs = std::filesystem;

using Result = bontaro::testing::ToolResult;

// Tests what the commands print, which exit code they return and what they leave in the database
// file. SetUp fills the small table s, a test hands its path to Run, and ColumnT and Logs read the
// stored values and the session logs back. T starts as 0, 0, 4, so finding those values again
// shows that a command wrote nothing to that column. Exit code 1 goes with a formula or field name
// that fails, 2 with incomplete or malformed arguments.
class CalcCommandsTest : public bontaro::testing::ToolHomeTest {
 protected:
  void SetUp() override {
    ToolHomeTest::SetUp();
    db_ = MakeDatabase(
        "shop.mdb",
        "CREATE TABLE s (ID INTEGER PRIMARY KEY AUTOINCREMENT, Art TEXT(10), A DOUBLE, "
        "B DOUBLE, T DOUBLE);"
        "INSERT INTO s (Art, A, B, T) VALUES ('x', 1.5, 2, 0), ('y', -5, 3, 0), ('x', 2, 2, 4)");
  }
  // Opens a connection of its own on each call, so it sees what the tool's process left in the
  // file. Ordering by ID keeps the texts in insert order, which the expected lists rely on.
  std::vector<std::string> ColumnT() {
    std::vector<std::string> out;
    auto db = bontaro::dao::DBEngine().OpenDatabase(db_);
    auto rs = db->OpenRecordset("SELECT T FROM s ORDER BY ID", bontaro::dao::dbOpenSnapshot);
    while (!rs->IsEOF()) {
      out.push_back(bontaro::CStr(rs->Fields(0)->Value()));
      rs->MoveNext();
    }
    rs->Close();
    db->Close();
    return out;
  }
  std::string Logs() {
    std::string all;
    const fs::path dir = home_ + "/state/bontaro/logs";
    // A missing folder counts as no logs, because directory_iterator would throw on it. The files
    // are joined in no fixed order, so search the result only for text that lies within one file.
    if (!fs::exists(dir)) return all;
    for (const auto& entry : fs::directory_iterator(dir))
      all += bontaro::testing::ReadWholeFile(entry.path().string());
    return all;
  }
  std::string db_;
};

TEST_F(CalcCommandsTest, EvalPrintsValueAndErrorState) {
  // The division by zero is ignored and yields 0, so 0 + 1 prints 1 and the exit code stays 0.
  // "abc" below is not ignored: it sets HasErrors and exit code 1.
  Result r = Run({"eval", "10/0+1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "value: 1\nHasErrors: False\nErrorInfo: Cannot divide by 0\nIgnoredErrorCount: 1\n");
  r = Run({"eval", "abc"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "value: 0\nHasErrors: True\nErrorInfo: Type mismatch\nIgnoredErrorCount: 0\n");
  r = Run({"eval", "2+3", "--parts"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("marked: 2\\+\\3\\\npart 1: '2' VL 0\npart 2: '+' OP 1\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Run({"eval"}).exitCode, 2);
}

TEST_F(CalcCommandsTest, CalcPrintsChangedRowsAndSavesOnlyWhenAsked) {
  // The products are 3, -15 and 4. Only the first two differ from the stored T, and without --save
  // the column must stay as it was.
  Result r = Run({"calc", db_, "SELECT * FROM s", "--set", "T", "<A>*<B>"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("-15"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(2 rows)"), std::string::npos) << r.out;  // row 3 already held 4
  EXPECT_EQ(ColumnT(), (std::vector<std::string>{"0", "0", "4"}));

  r = Run({"calc", db_, "SELECT * FROM s", "--set", "T", "<A>/3", "--round", "2", "--save"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("saved 3 rows"), std::string::npos) << r.out;
  // 1.5/3 is 0.5, -5/3 rounds to -1.67 and 2/3 to 0.67. All three differ from the stored T, hence
  // the three saved rows.
  EXPECT_EQ(ColumnT(), (std::vector<std::string>{"0.5", "-1.67", "0.67"}));
  EXPECT_NE(Logs().find("-1.67"), std::string::npos);
}

TEST_F(CalcCommandsTest, PivotNamesAFieldTheQueryLacks) {
  // The last case has a valid criteria field and the bad name second in the list, so checking only
  // the first value field would not be enough.
  const std::vector<std::vector<std::string>> cases = {
      {"--criteria", "Nope", "--values", "A"},
      {"--criteria", "Nope", "--count-only"},
      {"--criteria", "A", "--values", "B;Nope"},
  };
  for (const auto& options : cases) {
    std::vector<std::string> args = {"pivot", db_, "SELECT * FROM s"};
    args.insert(args.end(), options.begin(), options.end());
    const Result r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << options[1];
    EXPECT_NE(r.err.find("the query has no field 'Nope'"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << r.out;
  }
}

TEST_F(CalcCommandsTest, CalcReportsBadFieldsAndFormulas) {
  Result r = Run({"calc", db_, "SELECT * FROM s", "--set", "Nope", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no field 'Nope'"), std::string::npos) << r.err;
  r = Run({"calc", db_, "SELECT * FROM s", "--set", "T", "<A", "--save"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("closing bracket > is missing"), std::string::npos) << r.err;
  // The formula failed although --save was given, so no row may have been written.
  EXPECT_EQ(ColumnT(), (std::vector<std::string>{"0", "0", "4"}));
  EXPECT_EQ(Run({"calc", db_, "SELECT * FROM s", "--set", "T"}).exitCode, 2);
  EXPECT_EQ(Run({"calc", db_, "SELECT * FROM s", "--set", "T", "1", "--round", "x"}).exitCode, 2);
}

TEST_F(CalcCommandsTest, PivotSumsAndCounts) {
  Result r = Run({"pivot", db_, "SELECT * FROM s", "--criteria", "Art", "--values", "A;T"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Group x adds rows 1 and 3: A gives 1.5 + 2 = 3.5 and T gives 0 + 4 = 4. Group y is row 2
  // alone.
  EXPECT_NE(r.out.find("| x   | 3.5 | 4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("| y   |  -5 | 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(2 rows)"), std::string::npos);
  r = Run({"pivot", db_, "SELECT * FROM s", "--criteria", "Art", "--count-only"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("| x   |     2"), std::string::npos) << r.out;
  EXPECT_EQ(Run({"pivot", db_, "SELECT * FROM s", "--criteria", "Art"}).exitCode, 2);
  EXPECT_EQ(ColumnT(), (std::vector<std::string>{"0", "0", "4"}));
  // A value field named ID keeps its sums; the identifier column takes the next free name.
  r = Run({"pivot", db_, "SELECT * FROM s", "--criteria", "Art", "--values", "ID", "--csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("\r\n")), "ID_1,Art,ID");
  // The IDs of group x are 1 and 3, which sum to 4; group y has only ID 2.
  EXPECT_NE(r.out.find(",x,4\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",y,2\r\n"), std::string::npos) << r.out;
}

}  // namespace

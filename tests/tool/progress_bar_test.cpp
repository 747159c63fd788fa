// The progress bar of long work (loading, saving, sorting, pivoting, import and export): drawn
// on standard error when that is a terminal, and never written into a captured error output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
#include "tests/tool/pty_session.h"
#include "tests/tool/tool_home_fixture.h"
#include "tests/tool/tool_runner.h"
#include "tools/bontaro/progress_bar.h"

namespace {

using bontaro::testing::PtySession;
using bontaro::testing::RunTool;
using bontaro::testing::ToolResult;
using bontaro::tool::ProgressBar;

// Checks the progress bar from two sides. The fixture test runs the built tool twice per command,
// once on a pseudo-terminal where the full bar must appear and once captured, where no trace of it
// may. The ProgressBarLine tests need no tool or database: they drive the class directly, with a
// string stream as the terminal, and compare the exact characters, the redraw interval and the
// rounding. SetUp provides 1500 rows both as a database table and as a CSV file.
class ProgressBarTest : public bontaro::testing::ToolHomeTest {
 protected:
  void SetUp() override {
    ToolHomeTest::SetUp();
    // 7919 shares no factor with 1500, so the names are all different but out of order: ID 1 gets
    // n419 and ID 2 gets n838. Sorting by Name therefore has real work to do.
    db_ = MakeDatabase(
        "many.sqlite",
        "CREATE TABLE Many (ID INTEGER PRIMARY KEY, Name TEXT(20), City TEXT(20), N INTEGER);"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1500) "
        "INSERT INTO Many SELECT x, 'n' || ((x * 7919) % 1500), 'c' || (x % 5), x FROM c;");
    csv_ = home_ + "/many.csv";
    std::ofstream csv(csv_);
    csv << "Name;City;N\n";
    for (int i = 1; i <= 1500; ++i) csv << "n" << i << ";c" << i % 5 << ";" << i << "\n";
  }

  std::string db_;
  std::string csv_;
};

TEST_F(ProgressBarTest, LongWorkDrawsTheBarOnATerminalOnly) {
  const std::string out = home_ + "/out";  // each export's file, removed before each run
  const std::string xlsx = home_ + "/many.xlsx";
  // Made once before the loop, as the input of the import case that reads a workbook.
  ASSERT_EQ(RunTool(home_, {"export", db_, "SELECT * FROM Many", "--xlsx", xlsx}).exitCode, 0);
  // Two cases import into table T of this database and each runs twice, so only the first of the
  // four runs finds no T; the others must succeed with the table already there.
  const std::string into = MakeDatabase("into.sqlite", "");
  struct Case {
    std::vector<std::string> args;
    const char* description;  // the bar's caption the library writes
  };
  // The order within a case matters for "set": record 7 starts with N=7, so the terminal run,
  // which comes first, has a real change to save.
  const std::vector<Case> cases = {
      {{"query", db_, "SELECT * FROM Many", "--sort", "Name"}, "Sortiere..."},
      {{"query", db_, "SELECT * FROM Many", "--sort", "N", "--desc"}, "Sortiere..."},
      {{"query", db_, "SELECT * FROM Many"}, "Datensätze werden geladen..."},
      {{"set", db_, "SELECT * FROM Many", "--id", "7", "N=8"}, "Änderungen werden gespeichert..."},
      {{"pivot", db_, "SELECT * FROM Many", "--criteria", "City", "--values", "N"},
       "Pivotieren...."},
      {{"import", csv_}, "CSV-Datei wird gelesen..."},
      {{"import", csv_, "--into", into, "--table", "T"}, "Änderungen werden gespeichert..."},
      {{"import", csv_, "--into", into, "--table", "T"}, "Datensätze werden übernommen..."},
      {{"import", xlsx}, "Tabelle wird importiert..."},
      {{"export", db_, "SELECT * FROM Many", "--xml", out}, "XML-Datei wird geschrieben..."},
      {{"export", db_, "SELECT * FROM Many", "--csv", out}, "Datei wird geschrieben..."},
      {{"export", db_, "SELECT * FROM Many", "--text", out}, "Datei wird geschrieben..."},
      {{"export", db_, "SELECT * FROM Many", "--xlsx", out}, "Arbeitsmappe wird geschrieben..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    std::filesystem::remove(out);
    PtySession terminal(home_, c.args);
    ASSERT_TRUE(terminal.Started());
    EXPECT_EQ(terminal.Wait(), 0) << terminal.All();
    const std::string shown = terminal.All();
    // The bar reached its end under the caption of this work.
    EXPECT_NE(shown.find(std::string(c.description) + " [##############################]"),
              std::string::npos)
        << shown;

    std::filesystem::remove(out);
    const ToolResult captured = RunTool(home_, c.args);
    EXPECT_EQ(captured.exitCode, 0) << captured.err;
    EXPECT_EQ(captured.err, "");  // no bar in a file or a pipe
    EXPECT_EQ(captured.out.find(c.description), std::string::npos);
  }
}

const std::string kFullBar = "[" + std::string(30, '#') + "]";
const std::string kEmptyBar = "[" + std::string(30, '.') + "]";

TEST(ProgressBarLine, ShowsTheShareOrTheCountAndClearsTheLineAtTheEnd) {
  std::ostringstream out;
  // An interval of zero lets every update draw, so the whole output can be compared.
  ProgressBar bar(out, std::chrono::milliseconds(0));
  // A total of -1 means the size is unknown: the bar stays empty and the bare count stands in
  // place of a percentage.
  bar.Update("Lesen", 0, -1);
  bar.Update("Lesen", 4096, -1);
  bar.Update("Lesen", 5000, 5000);
  // Each drawing returns to the line start and clears what is left of the longer text before it.
  // Reaching the total adds one more return and clear, which wipes the bar.
  EXPECT_EQ(out.str(), "\rLesen " + kEmptyBar + " 0\x1b[K\rLesen " + kEmptyBar + " 4096\x1b[K" +
                           "\rLesen " + kFullBar + " 100%\x1b[K\r\x1b[K");
}

TEST(ProgressBarLine, RedrawsAtMostOncePerIntervalButAlwaysTheStartAndTheEnd) {
  std::ostringstream out;
  // With an hour between drawings, the steps from 10 to 90 fall inside the interval and stay
  // unseen; just 0% and 100% get through.
  ProgressBar bar(out, std::chrono::hours(1));
  for (int64_t done = 0; done < 100; done += 10) bar.Update("Schreiben", done, 100);
  bar.Update("Schreiben", 100, 100);
  bar.Update("Lesen", 0, 4);  // the next work starts on a fresh line
  const std::string shown = out.str();
  EXPECT_NE(shown.find("Schreiben " + kEmptyBar + " 0%"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("10%"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Schreiben " + kFullBar + " 100%\x1b[K\r\x1b[K"), std::string::npos);
  EXPECT_NE(shown.find("\rLesen " + kEmptyBar + " 0%"), std::string::npos) << shown;
}

TEST(ProgressBarLine, TheShareIsRoundedDownSoThatAFullBarMeansDone) {
  struct Case {
    int64_t done, total;
    const char* percent;
    double barTwips;
  };
  // 999 of 1000 is 99.9%, shown as 99%, while the width stays unrounded: 0.999 * 6615 = 6608.385.
  // A total of 0 counts as done, with a full bar; a total of -1 gives the count 7 and no width.
  const Case cases[] = {
      {999, 1000, "99%", 6608.385}, {1, 3, "33%", 2205}, {0, 0, "100%", 6615}, {7, -1, "7", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    const auto view = ProgressBar::ViewFor("x", c.done, c.total);
    EXPECT_EQ(view.percent, c.percent);
    EXPECT_NEAR(view.barTwips, c.barTwips, 1e-6);
    EXPECT_EQ(view.description, "x");
  }
}

}  // namespace

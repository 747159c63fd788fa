// The "demo" and "query" commands, run as the built binary with HOME and the XDG folders in a
// temporary folder, no display and stdin from /dev/null.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tool/tool_runner.h"
#include "tools/bontaro/table_printer.h"

namespace {

using Result = bontaro::testing::ToolResult;

// Runs the demo and query commands against a home folder made for each test and removed after it.
// The demo database serves as test data: a test first lets "demo" create it, then queries it or
// checks the printed table. TableLines picks the table out of the output and SeparatorColumns
// turns each of its lines into column positions, so alignment can be compared as numbers. The
// TablePrinterTest cases below call the width and cell text functions directly, without starting
// the tool.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/bontaro_tool_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::filesystem::remove_all(home_, ec);
  }

  // Runs the tool with `args`; stdout and stderr go to temporary files (no pipe can fill up).
  Result Run(const std::vector<std::string>& args) {
    return bontaro::testing::RunTool(home_, args);
  }

  // The lines of the table in `out` (header, rule, rows): every line with " | " or "-+-".
  static std::vector<std::string> TableLines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(start, end - start);
      // Messages and the row count carry no separator and drop out here. So would a table with a
      // single column, so use this only for tables with two or more.
      if (line.find(" | ") != std::string::npos || line.find("-+-") != std::string::npos)
        lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }

  // Display columns at which the column separators (" | ", or "-+-" in the rule) start.
  static std::vector<int> SeparatorColumns(const std::string& line) {
    std::vector<int> columns;
    const std::string sep = line.find("-+-") != std::string::npos ? "-+-" : " | ";
    // Each search resumes after the three characters of the last separator. The byte offset is
    // turned into a display width, because "Müller" takes 7 bytes but 6 columns and byte offsets
    // would differ between aligned lines.
    for (size_t at = line.find(sep); at != std::string::npos; at = line.find(sep, at + 3))
      columns.push_back(bontaro::tool::DisplayWidth(line.substr(0, at)));
    return columns;
  }

  std::string home_;
};

TEST_F(ToolTest, DemoCreatesDatabaseAndPrintsAlignedTable) {
  const Result r = Run({"demo"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(home_ + "/data/bontaro/demo.mdb"));
  EXPECT_TRUE(std::filesystem::is_directory(home_ + "/state/bontaro/logs"));
  EXPECT_NE(r.out.find("Created the example database"), std::string::npos);
  for (const char* text : {"Müller GmbH", "Bäckerei Schön", "Café Ångström", "Köln", "2015-03-02",
                           "True", "False", "(5 rows)"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
  }
  const auto lines = TableLines(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;  // header, rule, five rows
  const auto columns = SeparatorColumns(lines[0]);
  // Five separators mean six columns. The header's positions are the measure for the rule and for
  // each row.
  ASSERT_EQ(columns.size(), 5u);
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(SeparatorColumns(line), columns);
  }
  EXPECT_EQ(lines[0].rfind("ID", 0), 0u);
  // Sorted by name: "Bäckerei Schön" comes before "Café Ångström".
  EXPECT_LT(r.out.find("Bäckerei"), r.out.find("Café"));

  // The second run finds the file of the first and must use it as it is: still five rows, not ten.
  const Result again = Run({"demo"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("Using the example database"), std::string::npos);
  EXPECT_NE(again.out.find("(5 rows)"), std::string::npos);
}

TEST_F(ToolTest, DemoWithDbPathAndQueryOnIt) {
  // The folder is made here, so the test does not depend on the tool creating missing parent
  // folders.
  std::filesystem::create_directory(home_ + "/eigene");
  const std::string db = home_ + "/eigene/beispiel.mdb";
  ASSERT_EQ(Run({"demo", "--db", db}).exitCode, 0);
  ASSERT_TRUE(std::filesystem::exists(db));
  const Result r =
      Run({"query", db, "SELECT Artikel, Menge FROM Bestellungen WHERE KundenID = 1 ORDER BY ID"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Schraubenschlüssel"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(2 rows)"), std::string::npos);
  const auto lines = TableLines(r.out);
  // Header, rule and two rows, so the rows are lines[2] and lines[3]. A left-aligned number column
  // would pad the shorter value with spaces at the end.
  ASSERT_EQ(lines.size(), 4u);
  // The number column is right-aligned: both rows end at the same column with a digit.
  EXPECT_EQ(lines[2].back(), '0');
  EXPECT_EQ(lines[3].back(), '3');

  // A query that finds nothing is a success: exit code 0 and a note in place of the rows.
  const Result none = Run({"query", db, "SELECT * FROM Kunden WHERE ID = 0"});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_NE(none.out.find("(no rows)"), std::string::npos);
}

TEST_F(ToolTest, QueryErrorsAreReportedWithExitCode1) {
  const std::string db = home_ + "/d.mdb";
  ASSERT_EQ(Run({"demo", "--db", db}).exitCode, 0);
  struct Case {
    std::vector<std::string> args;
    const char* errText;
  };
  // The second case passes a folder as the database and expects only the general opening text.
  // INSERT has a refusal text of its own, while DELETE reports the same query error as a misspelt
  // statement.
  const Case cases[] = {
      {{"query", home_ + "/missing.mdb", "SELECT 1"},
       "Fehler beim Öffnen der angegebenen Datenbank: Could not find file"},
      {{"query", home_, "SELECT 1"}, "Fehler beim Öffnen der angegebenen Datenbank: "},
      {{"query", db, "INSERT INTO Kunden (Name) VALUES ('x')"},
       "UPDATE or INSERT Statements are not allowed for the Method GetRecordset"},
      {{"query", db, "SELEC broken"}, "Es ist ein Datenbank-Abfragefehler entstanden."},
      {{"query", db, "DELETE FROM Kunden"}, "Es ist ein Datenbank-Abfragefehler entstanden."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.errText), std::string::npos) << r.err;
  }
  // The demo table holds five rows. An INSERT that got through would add one, and a DELETE would
  // leave none.
  const Result count = Run({"query", db, "SELECT COUNT(*) AS n FROM Kunden"});
  EXPECT_NE(count.out.find("5"), std::string::npos) << count.out;  // nothing was changed
}

TEST_F(ToolTest, HelpAndUsage) {
  for (const char* cmd : {"demo", "query"}) {
    SCOPED_TRACE(cmd);
    const Result help = Run({cmd, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Position 0 requires the usage text to open standard output, with nothing printed before it.
    EXPECT_EQ(help.out.rfind(std::string("usage: bontaro ") + cmd, 0), 0u) << help.out;
  }
  // Wrong usage gives 2, which keeps it apart from the 1 of a command that ran and failed.
  EXPECT_EQ(Run({"query", "only-one-argument"}).exitCode, 2);
  EXPECT_EQ(Run({"demo", "--unknown"}).exitCode, 2);
}

TEST(TablePrinterTest, DisplayWidthCountsColumnsNotBytes) {
  struct Case {
    const char* text;
    int width;
  };
  // The two wide characters count 2 columns each. The combining accent after "e" adds none, and
  // the byte \xFF, which is not valid UTF-8, counts as one.
  const Case cases[] = {{"", 0},     {"abc", 3},       {"Müller", 6}, {"Ångström", 8},
                        {"日本", 4}, {"e\xCC\x81", 1}, {"\xFF", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bontaro::tool::DisplayWidth(c.text), c.width);
  }
}

TEST(TablePrinterTest, CellTextNeutralisesControlCharacters) {
  // A raw line break would split a table row, so it becomes a backslash and a letter. The escape
  // character becomes "?" and the rest of its sequence stays as plain text, while the bytes of "ü"
  // and "ß" must not be taken for control characters.
  EXPECT_EQ(bontaro::tool::CellText("a\nb\tc\r"), "a\\nb\\tc\\r");
  EXPECT_EQ(bontaro::tool::CellText("\x1b[31mrot"), "?[31mrot");
  EXPECT_EQ(bontaro::tool::CellText("Grüße"), "Grüße");
}

}  // namespace

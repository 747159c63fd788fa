// Every command reports an error of the component in the same form: exit code 1, the tool's
// summary "bontaro COMMAND: ...; the component reported:" as the first line of standard error,
// then the component's entries with its own numbers and texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "tests/tool/tool_home_fixture.h"

namespace {

namespace fs = std::filesystem;

// Provokes one failure after another in the tool and compares standard error line by line with the
// expected report. The first test prepares files that make the commands fail, then runs a table of
// cases through one loop that checks the exit code, the summary and the start of the first entry.
// The second test looks at failures with more than one entry and checks their numbering and order.
// Both split the text with Lines, and place their files under the fixture's home folder through
// Path and Write.
class ComponentErrorReportTest : public bontaro::testing::ToolHomeTest {
 protected:
  std::string Path(const std::string& name) const { return home_ + "/" + name; }
  // The temporary stream is closed at the end of its statement, so the text is on disk before the
  // path is returned. Folders in `name` must exist already, since the stream does not create them.
  // Binary mode keeps the line ends as given.
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
};

// The lines of `text`, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line end is still kept. A final line end adds no empty line, but an
    // empty line in the middle stays: "a\n\nb" gives "a", "" and "b".
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST_F(ComponentErrorReportTest, EveryCommandPutsItsSummaryBeforeTheComponentsEntries) {
  const std::string db = MakeDatabase(
      "shop.mdb",
      "CREATE TABLE Kunden (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(50), Umsatz DOUBLE);"
      "INSERT INTO Kunden (Name, Umsatz) VALUES ('Anna', 10), ('Ben', 20);");
  const std::string missing = Path("missing.mdb");
  // The entry expected from most commands that open a missing file. The "sql" case with --explain
  // expects number 3024 and a shorter text for the same file, so it spells out its own entry.
  const std::string cannotOpen =
      "1) Fehler beim Öffnen der angegebenen Datenbank: Could not find file '" + missing + "'.";
  // The first two lines differ only in their leading number. The repeat is what fails, so the case
  // below expects step 2 in the summary.
  const std::string script = Write("update.txt", "1;1;Neu\n2;1;Neu\n3;1;Danach\n");
  // A session log to verify against a database that is not there.
  ASSERT_EQ(Run({"set", db, "SELECT * FROM Kunden", "--id", "1", "Name=Anna B."}).exitCode, 0);
  std::string log;
  // The "set" run above must come first, as it leaves the log this loop picks up. With several
  // files the last one visited is used.
  for (const auto& entry : fs::directory_iterator(home_ + "/state/bontaro/logs"))
    log = entry.path().string();
  ASSERT_FALSE(log.empty());
  // Has to succeed here so that the same command in the cases finds the file in place and fails,
  // and so that "add-user" has a workgroup file to work on.
  ASSERT_EQ(Run({"workgroup", "create", Path("shop.mdw")}, "geheim\n").exitCode, 0);
  // Where the demo keeps its example database: a file that is no database.
  fs::create_directories(home_ + "/data/bontaro");
  Write("data/bontaro/demo.mdb", "no database\n");
  // Compacting is refused while another connection holds the file open.
  auto holder = bontaro::dao::DBEngine().OpenDatabase(db);

  struct Case {
    std::vector<std::string> args;
    std::string input;    // standard input
    std::string summary;  // after "bontaro COMMAND: ", before "; the component reported:"
    std::string entry;    // how the next line starts: the component's number and text
  };
  const std::vector<Case> cases = {
      {{"tables", missing}, "", "the database could not be opened", cannotOpen},
      {{"compact", db},
       "",
       "compacting failed",
       "1) " + db + " is in use. Compacting cannot proceed"},
      {{"create-db", db},
       "",
       "the database was not created",
       "1) CreateDatabase: Database exists already"},
      {{"sql", db, "DELETE FROM Nowhere"}, "", "the statement failed", "1) no such table: Nowhere"},
      {{"sql", missing, "SELECT 1", "--explain"},
       "",
       "the database could not be opened",
       "3024) Could not find file '" + missing + "'."},
      {{"update", db, script},
       "",
       "the update script failed at step 2",
       "1) Fehler im Database-Update: Ein Fehler wurde im Datenbank-Update festgestellt."},
      {{"calc", db, "SELECT * FROM Kunden", "--set", "Umsatz", "<Nope> * 2"},
       "",
       "the calculation failed",
       "1) Analyzer.CalcFormulaField: "},
      {{"pivot", missing, "SELECT * FROM Kunden", "--criteria", "Name", "--count-only"},
       "",
       "the database could not be opened",
       cannotOpen},
      {{"export", db, "SELECT * FROM Kunden", "--csv", Path("no/such/folder.csv")},
       "",
       "the file " + Path("no/such/folder.csv") + " could not be written",
       "76) Path not found"},
      {{"export", db, "SELECT * FROM Kunden", "--xml", Path("no/such/folder.xml")},
       "",
       "the file " + Path("no/such/folder.xml") + " could not be written",
       "1) WriteXML: Path not found"},
      {{"copy", missing, Path("copy.mdb")}, "", "the tables were not copied", "3051) "},
      {{"log", log, "--verify", missing}, "", "the database could not be opened", cannotOpen},
      {{"workgroup", "create", Path("shop.mdw")},
       "geheim\n",
       "the workgroup file was not created",
       "3204) Database already exists."},
      {{"workgroup", "add-user", Path("shop.mdw"), "Admin"},
       "geheim\n",
       "the user was not added",
       "3012) Object 'Admin' already exists."},
      {{"demo"},
       "",
       "the example database " + home_ + "/data/bontaro/demo.mdb could not be prepared",
       "3343) Unrecognized database format '" + home_ + "/data/bontaro/demo.mdb'."},
      {{"shell", missing}, "quit\n", "the database could not be opened", cannotOpen},
      {{"eval", "abc"}, "", "the formula could not be evaluated", "1) Type mismatch"},
      {{"query", missing, "SELECT * FROM Kunden"},
       "",
       "the database could not be opened",
       cannotOpen},
      {{"set", missing, "SELECT * FROM Kunden", "--id", "1", "Name=x"},
       "",
       "the database could not be opened",
       cannotOpen},
      {{"delete", missing, "SELECT * FROM Kunden", "--id", "1"},
       "",
       "the database could not be opened",
       cannotOpen},
  };
  for (const Case& c : cases) {
    // Several cases share a command, such as the two "export" ones, so the trace adds the summary
    // to tell them apart.
    SCOPED_TRACE(c.args[0] + " " + c.summary);
    const bontaro::testing::ToolResult r = Run(c.args, c.input);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    // Stops before lines[0] and lines[1] are read from a report that is too short.
    ASSERT_GE(lines.size(), 2u) << r.err;
    // Only the first argument names the command, so "workgroup add-user" also reports as "bontaro
    // workgroup: ".
    EXPECT_EQ(lines[0], "bontaro " + c.args[0] + ": " + c.summary + "; the component reported:");
    // Compares only the start of the line, which lets an entry such as "3051) " check the number
    // alone.
    EXPECT_EQ(lines[1].substr(0, c.entry.size()), c.entry) << r.err;
  }
  holder->Close();
  // Many cases were given this path, and none of them may have created the file while trying to
  // open it.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ComponentErrorReportTest, EntriesKeepTheComponentsNumbersInOrder) {
  const std::string db = MakeDatabase("f.mdb", "CREATE TABLE T (ID INTEGER PRIMARY KEY, A TEXT);");
  // An action on a table that is not there: the table manager's failure, then the box.
  const bontaro::testing::ToolResult r =
      Run({"update", db, Write("update.txt", "1;3;Nowhere;Feld;10\n")});
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_GE(lines.size(), 3u) << r.err;
  EXPECT_EQ(lines[0],
            "bontaro update: the update script failed at step 1; the component reported:");
  EXPECT_EQ(lines[1], "1) Item not found in this collection.");
  // rfind with position 0 tests for a prefix: it can match only at the start of the line. The
  // entry above is compared in full.
  EXPECT_EQ(lines[2].rfind("2) Fehler im Database-Update: ", 0), 0u) << r.err;
  // The calculation's two entries, numbered by the component's error list.
  MakeDatabase("c.mdb",
               "CREATE TABLE P (ID INTEGER PRIMARY KEY, N DOUBLE); INSERT INTO P VALUES (1, 2);");
  // Path("c.mdb") relies on MakeDatabase placing its file directly in the home folder. The formula
  // names a field that P lacks, which gives one entry for the formula and a second for the stopped
  // calculation.
  const bontaro::testing::ToolResult calc =
      Run({"calc", Path("c.mdb"), "SELECT * FROM P", "--set", "N", "<Nope> * 2"});
  const std::vector<std::string> calcLines = Lines(calc.err);
  ASSERT_GE(calcLines.size(), 3u) << calc.err;
  EXPECT_EQ(calcLines[1].rfind("1) Analyzer.CalcFormulaField: ", 0), 0u) << calc.err;
  EXPECT_EQ(calcLines[2],
            "2) Analyzer.CalculateFields: Stopped due to errors in CalcFormulaField function");
}

}  // namespace

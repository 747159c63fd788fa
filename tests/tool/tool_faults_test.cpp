// What a user means, for the query, set, tables, demo and create-db commands: typed sorting,
// several sort keys, --id-field, locale-neutral values read back as stored, control characters
// cleaned from output, figures only for --sum, repeated options refused, a save whose log
// cannot be written failing, and clear messages for bad names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/conversions.h"
#include "tests/tool/tool_home_fixture.h"
#include "tests/tool/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using Result = bontaro::testing::ToolResult;

// Runs the built tool on a five-row Sales table and checks exit codes, messages and what is stored
// afterwards. Query adds options to one fixed SELECT, and Ids reduces the printed table to its
// ids, so that row order can be compared. Value reads the database again in the test process,
// which shows whether a refused command left the data alone or a reported change really arrived.
// GoogleTest builds a new fixture for each test, so changes made by one test do not reach the
// next.
class ToolFaultsTest : public bontaro::testing::ToolHomeTest {
 protected:
  void SetUp() override {
    // The base class has to go first: it creates home_, in which MakeDatabase puts the file.
    ToolHomeTest::SetUp();
    // The ids run from 1 to 5 in this order and Nr is the id plus 1000. Row 3 has Null in Amount,
    // Sold and Code. The Code texts sort differently as text and as numbers, and '2x' is not a
    // number at all.
    db_ = MakeDatabase(
        "sales.mdb",
        "CREATE TABLE Sales (ID INTEGER PRIMARY KEY AUTOINCREMENT, Nr LONG, Region TEXT(20), "
        "Amount CURRENCY, Sold DATETIME, Code TEXT(10));"
        "INSERT INTO Sales (Nr, Region, Amount, Sold, Code) VALUES "
        "(1001, 'North', 100, '2024-03-01 00:00:00', '10'),"
        "(1002, 'South', 9.5, '2023-12-24 00:00:00', '9'),"
        "(1003, 'North', NULL, NULL, NULL),"
        "(1004, 'South', 1000, '2024-01-15 00:00:00', '100'),"
        "(1005, 'North', 20, '2022-07-07 00:00:00', '2x');");
  }

  Result Query(std::vector<std::string> options) {
    // ID is the first column selected because Ids reads the text before the first separator.
    std::vector<std::string> args = {"query", db_,
                                     "SELECT ID, Region, Amount, Sold, Code FROM Sales"};
    args.insert(args.end(), options.begin(), options.end());
    return Run(args);
  }
  std::string Value(const std::string& sql) {
    auto db = bontaro::dao::DBEngine().OpenDatabase(db_);
    auto rs = db->OpenRecordset(sql, bontaro::dao::dbOpenSnapshot);
    // The marker tells a query without rows from one whose value is an empty text.
    std::string v = rs->IsEOF() ? "<none>" : bontaro::CStr(rs->Fields(0)->Value());
    rs->Close();
    db->Close();
    return v;
  }
  // The ids of the printed table rows, in order.
  static std::vector<std::string> Ids(const std::string& out) {
    std::vector<std::string> ids;
    // Lines count as rows only after the rule under the headings, recognised by "-+-"; otherwise
    // the heading line would give an id too. Lines without " | ", such as the row count, are
    // passed over.
    bool rows = false;
    size_t start = 0;
    while (start < out.size()) {
      const size_t end = out.find('\n', start);
      // On a last line without a line break end is npos; the length is then huge and substr cuts
      // it at the end of the text.
      const std::string line = out.substr(start, end - start);
      if (line.find("-+-") != std::string::npos) {
        rows = true;
      } else if (rows && line.find(" | ") != std::string::npos) {
        std::string id = line.substr(0, line.find(" | "));
        // Removes the padding in front of the id, so that it compares equal to plain digits.
        id.erase(0, id.find_first_not_of(' '));
        ids.push_back(id);
      }
      // Without this exit npos + 1 would wrap to 0 and the loop would start again from the top.
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return ids;
  }

  std::string db_;
};

TEST_F(ToolFaultsTest, SortFollowsTheColumnTypeWithNullFirst) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> ids;
  };
  // A --desc belongs to the --sort before it. With Region, then Amount descending, North comes
  // first with Null, 100, 20 (ids 3, 1, 5), then South with 1000, 9.5 (ids 4, 2). Null stays in
  // front in both directions. Under --numeric '2x' sorts as 2.
  const std::vector<Case> cases = {
      {{"--sort", "Amount"}, {"3", "2", "5", "1", "4"}},            // 9.5 < 20 < 100 < 1000
      {{"--sort", "Amount", "--desc"}, {"3", "4", "1", "5", "2"}},  // Null first still
      {{"--sort", "Sold"}, {"3", "5", "2", "4", "1"}},              // by date
      {{"--sort", "Code"}, {"3", "1", "4", "5", "2"}},  // text: "10" < "100" < "2x" < "9"
      {{"--sort", "Code", "--numeric"}, {"3", "5", "2", "1", "4"}},  // 2 < 9 < 10 < 100
      // Several keys, the first outermost: Region, then Amount descending inside it.
      {{"--sort", "Region", "--sort", "Amount", "--desc"}, {"3", "1", "5", "4", "2"}},
      {{"--sort", "Region", "--desc", "--sort", "Sold"}, {"2", "4", "3", "5", "1"}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& o : c.options) label += o + " ";
    SCOPED_TRACE(label);
    const Result r = Query(c.options);
    // ASSERT leaves the whole test at the first failed run, so later cases are not tried; the
    // EXPECT below lets them go on.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Ids(r.out), c.ids) << r.out;
  }
  // A filter that leaves no rows: nothing to sort, no error.
  const Result none = Query({"--filter", "Amount > 5000", "--sort", "Amount", "--sort", "Region"});
  EXPECT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out, "(no rows)\n");
  // The same options ended with exit code 0 in the loop above, so this message is a remark beside
  // the result and not a refusal.
  const Result numericText = Query({"--sort", "Code", "--numeric"});
  EXPECT_NE(numericText.err.find("--numeric: 'Code' is not a number column"), std::string::npos)
      << numericText.err;
  EXPECT_EQ(Query({"--sort", "Amount", "--numeric"}).err, "");  // a number column: no remark
}

TEST_F(ToolFaultsTest, SumAndAveragePrintOnlyTheFigure) {
  const Result sum = Query({"--sum", "Amount"});
  ASSERT_EQ(sum.exitCode, 0) << sum.err;
  // 100 + 9.5 + 1000 + 20; the Null amount adds nothing. Without --rows the figure stands alone,
  // with no label or table.
  EXPECT_EQ(sum.out, "1129.5\n");
  const Result rows = Query({"--avg", "Amount", "--rows"});
  EXPECT_EQ(Ids(rows.out).size(), 5u);
  // 225.9 is 1129.5 / 5, so the row with the Null amount counts in the divisor; over the four
  // filled rows it would be 282.375. With --rows the figure follows the table and carries a label.
  EXPECT_NE(rows.out.find("(5 rows)\navg Amount: 225.9\n"), std::string::npos) << rows.out;
}

TEST_F(ToolFaultsTest, RepeatedOptionsThatCannotRepeatAreUsageErrors) {
  const std::string sql = "SELECT * FROM Sales";
  // Repeating an option is refused even with the same value, as in --sum Amount twice. --sort is
  // missing here because it may repeat, but a second --desc for one key may not.
  const std::vector<std::vector<std::string>> cases = {
      {"query", db_, sql, "--search", "a", "--search", "b"},
      {"query", db_, sql, "--distinct", "Region", "--distinct", "Code"},
      {"query", db_, sql, "--sum", "Amount", "--sum", "Amount"},
      {"query", db_, sql, "--avg", "Amount", "--avg", "Amount"},
      {"query", db_, sql, "--sort", "Amount", "--desc", "--desc"},
      {"query", db_, sql, "--sum", "Amount", "--rows", "--rows"},
      {"set", db_, sql, "--id", "1", "--id", "2", "Region=X"},
      {"set", db_, sql, "--id", "1", "--id-field", "Nr", "--id-field", "ID", "Region=X"},
      {"set", db_, sql, "--id", "1", "--locale", "de-DE", "--locale", "ISO", "Region=X"},
      {"delete", db_, sql, "--id", "1", "--id", "2"},
      {"demo", "--db", home_ + "/a.mdb", "--db", home_ + "/b.mdb"},
      {"log", "x.xml", "--verify", db_, "--verify", db_},
  };
  for (const auto& args : cases) {
    std::string label;
    for (size_t i = 3; i < args.size(); ++i) label += args[i] + " ";
    SCOPED_TRACE(args[0] + " " + label);
    const Result r = Run(args);
    // Exit code 2 marks a usage error, in contrast to 1 for a command that was understood but
    // failed.
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("twice"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Value("SELECT Region FROM Sales WHERE ID = 1"), "North");
  EXPECT_FALSE(fs::exists(home_ + "/a.mdb"));
}

TEST_F(ToolFaultsTest, SetReadsLocaleNeutralValuesAndPrintsThemAsStored) {
  const std::string sql = "SELECT * FROM Sales";
  // "2,75" is refused: with a point as decimal separator it would be 275.
  const Result comma = Run({"set", db_, sql, "--id", "2", "Amount=2,75"});
  EXPECT_EQ(comma.exitCode, 1);
  EXPECT_NE(comma.err.find("'2,75' is not a number for Amount"), std::string::npos) << comma.err;
  // The refused assignment left the old amount, which the report of the next run shows as its
  // starting value.
  EXPECT_EQ(Value("SELECT Amount FROM Sales WHERE ID = 2"), "9.5");

  // 2024 is a leap year, so February 29 is a valid date; February 30 is among the refused values
  // below.
  const Result point = Run({"set", db_, sql, "--id", "2", "Amount=2.75", "Sold=2024-02-29"});
  ASSERT_EQ(point.exitCode, 0) << point.err;
  // There is one line for each assigned field, with old and new value. The stored time is midnight
  // and is not printed.
  EXPECT_EQ(point.out, "id 2: Amount: '9.5' -> '2.75'\nid 2: Sold: '2023-12-24' -> '2024-02-29'\n");
  EXPECT_EQ(Value("SELECT Amount FROM Sales WHERE ID = 2"), "2.75");

  // With a regional preset the comma is the decimal separator.
  const Result german = Run({"set", db_, sql, "--id", "2", "--locale", "de-DE", "Amount=3,5"});
  ASSERT_EQ(german.exitCode, 0) << german.err;
  EXPECT_EQ(Value("SELECT Amount FROM Sales WHERE ID = 2"), "3.5");

  struct Bad {
    const char* assignment;
    const char* err;
  };
  // A number must be readable as a whole: neither a grouping comma nor trailing letters are
  // accepted, although sorting with --numeric does take '2x' as 2.
  constexpr Bad bad[] = {
      {"Sold=2024-02-30", "is not a date for Sold"},
      {"Sold=yesterday", "is not a date for Sold"},
      {"Amount=1,000.5", "is not a number for Amount"},
      {"Amount=12abc", "is not a number for Amount"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.assignment);
    const Result r = Run({"set", db_, sql, "--id", "2", b.assignment});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(b.err), std::string::npos) << r.err;
  }
  // A locale the tool does not offer is a usage error, so the exit code is 2 and not the 1 of a
  // bad value.
  EXPECT_EQ(Run({"set", db_, sql, "--id", "2", "--locale", "fr-FR", "Amount=1"}).exitCode, 2);
  // An empty value is NULL in a number column.
  ASSERT_EQ(Run({"set", db_, sql, "--id", "2", "Amount="}).exitCode, 0);
  // The test for Null is made in SQL, so a stored zero or empty text would not pass.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM Sales WHERE ID = 2 AND Amount IS NULL"), "1");
}

TEST_F(ToolFaultsTest, IdFieldFindsTheRecordByAnotherColumn) {
  // 1004 is the Nr of the record with ID 4, and no record has the ID 1004, so a search in the
  // wrong column would find nothing. The report repeats the id as given on the command line.
  const Result r =
      Run({"set", db_, "SELECT * FROM Sales", "--id-field", "Nr", "--id", "1004", "Region=East"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "id 1004: Region: 'South' -> 'East'\n");
  EXPECT_EQ(Value("SELECT Region FROM Sales WHERE Nr = 1004"), "East");
  const Result none =
      Run({"set", db_, "SELECT * FROM Sales", "--id-field", "Nope", "--id", "1", "Region=East"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("no field 'Nope' to find the record by"), std::string::npos) << none.err;
}

TEST_F(ToolFaultsTest, ControlCharactersNeverReachTheTerminal) {
  {
    auto db = bontaro::dao::DBEngine().OpenDatabase(db_);
    // Character 27 is escape and 7 is the bell; a terminal would take escape with '[2J' as an
    // order to clear the screen.
    db->Execute("UPDATE Sales SET Region = 'X' || char(27) || '[2J' || char(7) WHERE ID = 1");
    // The names of a table and of its column carry escape characters too, since the tables command
    // prints names and not row values.
    db->Execute(
        "CREATE TABLE \"t"
        "\x1b"
        "[31m\" (ID INTEGER PRIMARY KEY, \"f"
        "\x1b"
        "]0;x\" TEXT)");
    db->Close();
  }
  // The cases cover stored values, table names, a new value repeated in the report of set, and an
  // unknown field name repeated in an error message.
  const std::vector<std::vector<std::string>> cases = {
      {"query", db_, "SELECT * FROM Sales"},
      {"tables", db_},
      {"set", db_, "SELECT * FROM Sales", "--id", "1", "Code=a\x1b[1mb"},
      {"set", db_, "SELECT * FROM Sales", "--id", "1", "Nope\x1b[1m=1"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    const Result r = Run(args);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find('\a'), std::string::npos) << r.out;
    // A run that printed nothing would pass the three checks above, so some output is required.
    EXPECT_FALSE(r.out.empty() && r.err.empty());
  }
  EXPECT_EQ(Value("SELECT Code FROM Sales WHERE ID = 1"), "a\x1b[1mb");  // stored as given
}

TEST_F(ToolFaultsTest, ASaveWhoseSessionLogCannotBeWrittenFails) {
  // The settings name a log folder that does not exist; the component does not create it.
  fs::create_directories(home_ + "/config/Bontaro DataLayer");
  // The unnamed stream is destroyed at the end of this statement, which writes and closes the file
  // before the tool reads it.
  std::ofstream(home_ + "/config/Bontaro DataLayer/settings.ini")
      << "[Settings]\nLogPath=" << home_ << "/no/such/folder\n";
  // The exit code is 1 although the record is saved: the data is written even when the log cannot
  // be, and the message has to say both. Running the command again is therefore not needed to
  // store the value.
  const Result r = Run({"set", db_, "SELECT * FROM Sales", "--id", "1", "Region=West"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("bontaro set: saved, but the session log may be incomplete; the component "
                       "reported:\n1) Fehler beim Loggen in Pfad "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Value("SELECT Region FROM Sales WHERE ID = 1"), "West");
  // Deleting follows the same rule: the record is gone although the command reports failure.
  const Result removed = Run({"delete", db_, "SELECT * FROM Sales", "--id", "5"});
  EXPECT_EQ(removed.exitCode, 1) << removed.out << removed.err;
  EXPECT_NE(removed.err.find("bontaro delete: deleted, but the session log may be incomplete; the "
                             "component reported:\n1) Fehler beim Loggen in Pfad "),
            std::string::npos)
      << removed.err;
  EXPECT_EQ(Value("SELECT COUNT(*) FROM Sales WHERE ID = 5"), "0");
  EXPECT_FALSE(fs::exists(home_ + "/no"));
}

TEST_F(ToolFaultsTest, ClearMessagesForBadNames) {
  const Result sqlite = Run({"create-db", home_ + "/x.sqlite"});
  EXPECT_EQ(sqlite.exitCode, 1);
  EXPECT_NE(sqlite.err.find("must end in a dot and a three-letter extension"), std::string::npos)
      << sqlite.err;
  EXPECT_FALSE(fs::exists(home_ + "/x.sqlite"));
  const Result help = Run({"create-db", "--help"});
  EXPECT_NE(help.out.find("three-letter extension"), std::string::npos);

  // The message lists the fields of the query, in SELECT order, and not those of the table; Nr is
  // therefore not among them.
  const Result distinct = Query({"--distinct", "Nope"});
  EXPECT_EQ(distinct.exitCode, 1);
  EXPECT_NE(distinct.err.find("the query has no field 'Nope' (its fields: ID, Region, Amount"),
            std::string::npos)
      << distinct.err;
  EXPECT_EQ(distinct.err.find("error 91"), std::string::npos);

  // The copy has the content of a working database, so its name alone is the reason for the
  // refusal.
  fs::copy_file(db_, home_ + "/plain.db");
  const Result compact = Run({"compact", home_ + "/plain.db"});
  EXPECT_EQ(compact.exitCode, 1);
  EXPECT_NE(compact.err.find("only database files whose name ends in \".mdb\""), std::string::npos)
      << compact.err;
}

TEST_F(ToolFaultsTest, DemoWritesOnlyIntoAFileItCreates) {
  const std::string before = bontaro::testing::ReadWholeFile(db_);
  const Result existing = Run({"demo", "--db", db_});
  EXPECT_EQ(existing.exitCode, 1);
  EXPECT_NE(existing.err.find("the file exists"), std::string::npos) << existing.err;
  // Comparing the bytes shows that the refused demo changed nothing in the file, not even outside
  // the Sales table.
  EXPECT_EQ(bontaro::testing::ReadWholeFile(db_), before);

  // Two folder levels are missing, and the check on the upper one shows that neither was created.
  const Result deep = Run({"demo", "--db", home_ + "/x/y/demo.mdb"});
  EXPECT_EQ(deep.exitCode, 1);
  EXPECT_NE(deep.err.find("does not exist (the demo creates no folders)"), std::string::npos)
      << deep.err;
  EXPECT_FALSE(fs::exists(home_ + "/x"));

  const Result fresh = Run({"demo", "--db", home_ + "/demo.mdb"});
  EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
  EXPECT_NE(fresh.out.find("Created the example database"), std::string::npos);
  // Run twice: the file is now there and is refused like any other.
  EXPECT_EQ(Run({"demo", "--db", home_ + "/demo.mdb"}).exitCode, 1);
}

}  // namespace

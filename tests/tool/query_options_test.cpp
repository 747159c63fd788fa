// "bontaro query" with --filter, --search/--in, --sort/--desc/--numeric, --distinct, --sum and
// --avg, run as the built binary with HOME and the XDG folders in a temporary folder; the rows
// it prints are compared with what a client gets from the same DataLayer calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "tests/tool/tool_runner.h"

namespace {

using Result = bontaro::testing::ToolResult;

// Checks the tool's query options by the ids of the rows it prints. SetUp writes seven orders into
// a fresh database file, Query runs the binary on it with a fixed SELECT plus the options under
// test, and PrintedIds cuts the ids out of the printed table. The expected ids come either from
// ClientIds, which makes the DataLayer calls in the test process, or from literal lists worked out
// from those seven rows, so a changed row in SetUp also changes the lists and figures below.
// ClientIds leaves values in the shared component state, which TearDown resets.
class QueryOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/bontaro_qopt_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    db_ = home_ + "/orders.mdb";
    auto db = bontaro::dao::DBEngine().CreateDatabase(db_);
    // The ids run from 1 to 7 in the order of the rows below, and the tests name the rows by them.
    // The amounts tell a number sort from a text sort: as text, 1000 would come before 150.
    db->ExecuteScript(
        "CREATE TABLE Orders (ID INTEGER PRIMARY KEY AUTOINCREMENT, City TEXT(50), Amount "
        "DOUBLE, Note TEXT(50));"
        "INSERT INTO Orders (City, Amount, Note) VALUES ('Berlin', 50, 'smith'),"
        "('Köln', 150, 'x'), ('Berlin', 250, 'London calling'), ('berlin', 120, NULL),"
        "('Hamburg', 90, ''), ('Bern', 9, 'Smithers'), ('Köln', 1000, 'a;b');");
    db->Close();
  }
  void TearDown() override {
    auto& s = bontaro::State();
    // The database is closed before its folder is removed, and the state is replaced so that the
    // log folder set by ClientIds does not reach the next test.
    if (s.database) s.database->Close();
    s = bontaro::ComponentState{};
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // Runs the tool with `args`; stdout and stderr go to files, stdin is /dev/null.
  Result Run(const std::vector<std::string>& args) {
    return bontaro::testing::RunTool(home_, args);
  }

  // The fixed ORDER BY ID makes the order predictable: without a sort option, the expected ids
  // below are in ascending order.
  Result Query(std::vector<std::string> options) {
    std::vector<std::string> args = {"query", db_, "SELECT * FROM Orders ORDER BY ID"};
    args.insert(args.end(), options.begin(), options.end());
    return Run(args);
  }

  // The first column of every table row printed in `out` (the lines after the rule).
  static std::vector<std::string> PrintedIds(const std::string& out) {
    std::vector<std::string> ids;
    bool rows = false;
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      // A last line without a newline still counts; start then moves past the end and the loop
      // stops.
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(start, end - start);
      // The header also contains " | ", so lines count as rows only once the rule has been seen.
      // The closing "(n rows)" line has no " | " and is passed over.
      if (line.find("-+-") != std::string::npos) {
        rows = true;
      } else if (rows && line.find(" | ") != std::string::npos) {
        std::string id = line.substr(0, line.find(" | "));
        // Strips the padding on the left: "  3 | Berlin" is cut to "  3" and then to "3".
        id.erase(0, id.find_first_not_of(' '));
        ids.push_back(id);
      }
      start = end + 1;
    }
    return ids;
  }

  // A client's view: the ids of the records after `steps` ran on a DataLayer over the file.
  std::vector<std::string> ClientIds(const std::function<void(bontaro::DataLayer&)>& steps) {
    auto dl = bontaro::DataLayer::Create();
    bontaro::State().logFolder = home_;
    dl->SetDatabaseByPath(db_);
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(dl->GetRecordset("SELECT * FROM Orders ORDER BY ID"));
    steps(*dl);
    std::vector<std::string> ids;
    auto rs = dl->GetOfflineRecordset();
    // Records and FieldAt count from 1; field 1 is ID, the first column of the table.
    for (int32_t i = 1; i <= rs->RecordCount(); ++i)
      ids.push_back(bontaro::CStr(rs->Records(i)->FieldAt(1)->Value()));
    return ids;
  }

  std::string home_;
  std::string db_;
};

TEST_F(QueryOptionsTest, PrintsWhatTheDataLayerCallsGiveAClient) {
  using bontaro::DataLayer;
  using bontaro::Variant;
  struct Case {
    std::vector<std::string> options;
    std::function<void(DataLayer&)> client;
  };
  // Each entry pairs the options with the DataLayer calls they should equal. No ids are written
  // out, so a change in the DataLayer that moves both sides alike passes here; the tests with
  // literal lists are the ones that pin the results.
  const std::vector<Case> cases = {
      {{"--filter", "Amount > 100"},
       [](DataLayer& dl) { dl.Filter("Amount", ">", Variant("100"), false); }},
      {{"--filter", "Amount >= 120", "--filter", "City=berlin"},
       [](DataLayer& dl) {
         dl.Filter("Amount", ">=", Variant("120"), false);
         // The second filter passes true where the first passes false, to match two --filter
         // options that both have to hold.
         dl.Filter("City", "=", Variant("berlin"), true);
       }},
      {{"--filter", "City <> *er*"},
       [](DataLayer& dl) { dl.Filter("City", "<>", Variant("*er*"), false); }},
      {{"--distinct", "City"}, [](DataLayer& dl) { dl.RemoveMultipleEntries("City"); }},
      {{"--sort", "Amount", "--numeric", "--desc"},
       [](DataLayer& dl) {
         bool asc = false, desc = true, num = true;
         dl.SortRecordset("Amount", asc, desc, num);
       }},
      {{"--sort", "City"},  // a text column: the DataLayer's text sort
       [](DataLayer& dl) {
         bool asc = true, desc = false, num = false;
         dl.SortRecordset("City", asc, desc, num);
       }},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& o : c.options) label += o + " ";
    SCOPED_TRACE(label);
    const Result r = Query(c.options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto expected = ClientIds(c.client);
    EXPECT_EQ(PrintedIds(r.out), expected) << r.out;
    EXPECT_NE(r.out.find("(" + std::to_string(expected.size()) + " rows)"), std::string::npos)
        << r.out;
  }
}

TEST_F(QueryOptionsTest, EachDescAndNumericBelongsToTheSortBeforeIt) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> ids;
  };
  // The first --sort is the outer key. In the first case the cities ascend, with "Berlin" and
  // "berlin" counted as equal, and the amounts descend within a city: 250, 120, 50 give 3, 4, 1,
  // then come Bern (6), Hamburg (5) and Köln with 1000 and 150 (7, 2). The amounts compare as
  // numbers although --numeric is not given; as text, 150 would precede 1000 in descending order.
  const std::vector<Case> cases = {
      {{"--sort", "City", "--sort", "Amount", "--desc"}, {"3", "4", "1", "6", "5", "7", "2"}},
      {{"--sort", "City", "--desc", "--sort", "Amount"}, {"2", "7", "5", "6", "1", "4", "3"}},
      {{"--sort", "City", "--desc", "--sort", "Amount", "--desc"},
       {"7", "2", "5", "6", "3", "4", "1"}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& o : c.options) label += o + " ";
    SCOPED_TRACE(label);
    const Result r = Query(c.options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PrintedIds(r.out), c.ids) << r.out;
  }
  // The first --desc belongs to City and the next two to Amount, so the message has to name
  // Amount. It is a mistake in the command line, hence exit code 2.
  const Result twice = Query({"--sort", "City", "--desc", "--sort", "Amount", "--desc", "--desc"});
  EXPECT_EQ(twice.exitCode, 2);
  EXPECT_NE(twice.err.find("option --desc given twice for --sort Amount"), std::string::npos)
      << twice.err;
}

TEST_F(QueryOptionsTest, ComponentErrorsFollowTheToolsSummary) {
  struct Case {
    std::vector<std::string> args;
    const char* summary;
    const char* listed;  // from the component's error list
  };
  const Case cases[] = {
      {{"query", home_ + "/missing.mdb", "SELECT * FROM Orders"},
       "the database could not be opened; the component reported:\n",
       "missing.mdb"},
      // The component asks Retry/Cancel first (no one answers: Cancel), then the tool sums up.
      {{"query", db_, "SELECT * FROM Nowhere"}, "the query failed", "no such table: Nowhere"},
      {{"query", db_, "SELECT * FROM Nowhere", "--sort", "City"},
       "bontaro query: the query failed",
       "no such table: Nowhere"},
      {{"set", db_, "SELECT * FROM Nowhere", "--id", "1", "City=x"},
       "bontaro set: the query failed",
       "no such table: Nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.summary), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.listed), std::string::npos) << r.err;
  }
  // A failed open must not leave a new, empty database behind.
  EXPECT_FALSE(std::filesystem::exists(home_ + "/missing.mdb"));
}

TEST_F(QueryOptionsTest, SearchPrintsTheHitsOnly) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> ids;
  };
  // A row is a hit when one of the words occurs anywhere in a searched field, in either letter
  // case: "SMITH london" finds "smith" (1), "London calling" (3) and "Smithers" (6). With --in
  // City, row 6 drops out of "berlin smith", because its match is in Note.
  const std::vector<Case> cases = {
      {{"--search", "SMITH london"}, {"1", "3", "6"}},
      {{"--search", "köln"}, {"2", "7"}},
      {{"--search", "berlin smith", "--in", "City"}, {"1", "3", "4"}},
      {{"--search", "berlin smith", "--in", "Note; City"}, {"1", "3", "4", "6"}},
      {{"--filter", "Amount < 200", "--search", "smith"}, {"1", "6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1]);
    const Result r = Query(c.options);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PrintedIds(r.out), c.ids) << r.out;
  }
  // No hits is a success and not an error, and the output is that one line without a table header.
  const Result none = Query({"--search", "nobody"});
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, "(no rows)\n");
}

TEST_F(QueryOptionsTest, SumAndAverageFollowTheRows) {
  // Lower-case "köln" matches rows 2 and 7: 150 + 1000 = 1150, and 1150 / 2 = 575.
  const Result figures = Query({"--filter", "City = köln", "--sum", "Amount", "--avg", "Amount"});
  ASSERT_EQ(figures.exitCode, 0) << figures.err;
  EXPECT_EQ(figures.out, "1150\n575\n");  // only the figures, for scripts
  // With --rows the table comes first and the figures follow the row count, now labelled with
  // function and column.
  const Result r =
      Query({"--filter", "City = köln", "--sum", "Amount", "--avg", "Amount", "--rows"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(PrintedIds(r.out), (std::vector<std::string>{"2", "7"}));
  EXPECT_NE(r.out.find("(2 rows)\nsum Amount: 1150\navg Amount: 575\n"), std::string::npos)
      << r.out;
}

TEST_F(QueryOptionsTest, BadOptionsAndUnknownColumnsFailClearly) {
  struct Case {
    std::vector<std::string> options;
    int exitCode;
    std::string err;
  };
  // Exit code 2 stands for a command line that is wrong in itself. An unknown column gives 1,
  // since it shows only when the fields of the query are known.
  const std::vector<Case> cases = {
      {{"--filter", "City == x"}, 2, "unknown operator '=='"},
      {{"--filter", "City"}, 2, "no operator"},
      {{"--filter", "= x"}, 2, "no field name"},
      {{"--filter"}, 2, "option --filter needs a value"},
      {{"--bogus"}, 2, "unknown option '--bogus'"},
      {{"--in", "City"}, 2, "--in needs --search"},
      {{"--desc"}, 2, "--desc and --numeric need --sort"},
      {{"--search", "x", "--sum", "Amount"}, 2, "cannot be combined with --search"},
      {{"--rows"}, 2, "--rows goes with --sum or --avg"},
      {{"--filter", "Town = x"}, 1, "the query has no field 'Town' (its fields: ID, City"},
      {{"--sort", "Town"}, 1, "the query has no field 'Town'"},
      {{"--distinct", "Town"}, 1, "the query has no field 'Town'"},
      {{"--search", "x", "--in", "Note;Town"}, 1, "the query has no field 'Town'"},
      {{"--sum", "Town"}, 1, "the query has no field 'Town'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const Result r = Query(c.options);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

}  // namespace

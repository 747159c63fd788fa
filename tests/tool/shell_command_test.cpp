// "bontaro shell" on a pseudo-terminal: commands typed as a user types them, line editing and
// history through readline, and two shells on one database seeing each other's insertions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/conversions.h"
#include "tests/tool/pty_session.h"
#include "tests/tool/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using bontaro::testing::PtySession;

class ShellCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bontaro_shell_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    db_ = home_ + "/shop.mdb";
    auto db = bontaro::dao::DBEngine().CreateDatabase(db_);
    db->Execute(
        "CREATE TABLE items (ID INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT(30), qty LONG, "
        "price CURRENCY)");
    db->Execute(
        "INSERT INTO items (title, qty, price) VALUES ('Tea', 3, 4.5), ('Rice', 10, 2.25), "
        "('Salt', 1, 0.99)");
    // Field names with blanks, and keys for sorting by several fields.
    db->Execute(
        "CREATE TABLE stock (ID INTEGER PRIMARY KEY AUTOINCREMENT, City TEXT(20), Name TEXT(20), "
        "\"Shelf Place\" TEXT(10), \"Shelf Row\" LONG)");
    db->Execute(
        "INSERT INTO stock (City, Name, \"Shelf Place\", \"Shelf Row\") VALUES "
        "('Bonn', 'Zoe', 'A1', 3), ('Aachen', 'Max', 'B2', 10), ('Bonn', 'Anna', 'C3', 2), "
        "('Aachen', 'Lea', 'D4', 10)");
    db->Close();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  std::string Value(const std::string& sql) {
    auto db = bontaro::dao::DBEngine().OpenDatabase(db_);
    auto rs = db->OpenRecordset(sql, bontaro::dao::dbOpenSnapshot);
    std::string v = rs->IsEOF() ? "<none>" : bontaro::CStr(rs->Fields(0)->Value());
    rs->Close();
    db->Close();
    return v;
  }

  std::string home_;
  std::string db_;
};

TEST_F(ShellCommandTest, EachCommandDoesWhatItsDataLayerMemberDoes) {
  PtySession shell(home_, {"shell", db_});
  ASSERT_TRUE(shell.Started());
  ASSERT_NE(shell.ReadUntil(PtySession::kPrompt), "");
  struct Step {
    const char* line;
    const char* expected;  // a part of the output
  };
  constexpr Step steps[] = {
      {"show", "no rows loaded"},
      {"query SELECT * FROM items ORDER BY ID", "3 rows"},
      {"next", "record 2 of 3"},
      {"last", "record 3 of 3"},
      {"prev", "record 2 of 3"},
      {"first", "record 1 of 3"},
      {"goto 3", "record 3 of 3"},
      {"show", "title | Salt"},
      {"sort qty desc", "record 1 of 3"},
      {"show", "title | Rice"},  // 10 before 3 before 1: numbers, not text
      {"find title Salt", "record 3 of 3"},
      {"search rice", "1 hit: 1"},
      {"filter qty >= 3", "2 rows"},
      {"filter title = T*", "1 row\n"},  // narrows the active filter
      {"unfilter", "3 rows"},
      {"extract qty < 5", "extract 1: 2 records"},
      {"extract title = Salt", "extract 2: 1 record\n"},
      // A malformed condition is named as the command that was typed.
      {"filter title", "filter: no operator (use one of = <> > < >= <=)\n"},
      {"filter = Tea", "filter: no field name before the operator\n"},
      {"extract qty == 1", "extract: unknown operator '=='"},
      {"pivot title", "Count"},
      {"calc qty <qty>*2", "calculated qty for 3 rows"},
      {"copy", "record 4 of 4"},
      {"refresh", "3 rows"},  // reloaded: the unsaved copy is gone
      {"filter qty > 100", "0 rows"},
      {"sort qty", "no records"},
      {"set qty 1", "no current record"},
      {"unfilter", "3 rows"},
      {"set price 2,5", "is not a number for price"},
      {"set nope 1", "no field 'nope'"},
      {"goto x", "usage"},
      {"frobnicate", "unknown command 'frobnicate'"},
      {"help goto", "move to record N"},
      {"errors", "no errors"},
      {"log", "nothing logged yet"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    const std::string out = shell.Command(step.line);
    EXPECT_NE(out.find(step.expected), std::string::npos) << out;
  }
  shell.Type("quit\r");
  EXPECT_EQ(shell.Wait(), 0);
}

TEST_F(ShellCommandTest, EditsAreSavedLoggedAndReadBack) {
  PtySession shell(home_, {"shell", db_});
  ASSERT_NE(shell.ReadUntil(PtySession::kPrompt), "");
  shell.Command("query SELECT * FROM items ORDER BY ID");
  shell.Command("find title Rice");
  EXPECT_NE(shell.Command("set price 3.75").find("price = 3.75"), std::string::npos);
  EXPECT_NE(shell.Command("set title Basmati \"rice\"").find("Basmati rice"), std::string::npos);
  EXPECT_NE(shell.Command("add").find("record 4 of 4"), std::string::npos);
  shell.Command("set title Sugar");
  shell.Command("set qty 12");
  EXPECT_NE(shell.Command("save").find("saved"), std::string::npos);
  EXPECT_EQ(Value("SELECT price FROM items WHERE ID = 2"), "3.75");
  EXPECT_EQ(Value("SELECT title FROM items WHERE ID = 2"), "Basmati rice");
  EXPECT_EQ(Value("SELECT qty FROM items WHERE title = 'Sugar'"), "12");
  const std::string log = shell.Command("log");
  EXPECT_NE(log.find("2.25 \u2192 3.75"), std::string::npos) << log;
  EXPECT_NE(log.find("NEWRECORD"), std::string::npos) << log;
  shell.Command("goto 1");
  EXPECT_NE(shell.Command("remove db").find("removed, also in the database"), std::string::npos);
  EXPECT_EQ(Value("SELECT title FROM items WHERE ID = 1"), "<none>");
  shell.Type("quit\r");
  EXPECT_EQ(shell.Wait(), 0);
}

TEST_F(ShellCommandTest, LineEditingHistoryAndCompletion) {
  {
    PtySession shell(home_, {"shell", db_});
    ASSERT_NE(shell.ReadUntil(PtySession::kPrompt), "");
    shell.Command("query SELECT * FROM items ORDER BY ID");
    // Two wrong letters rubbed out with Backspace, then the right ones.
    shell.Type(
        "gotxx\x7f\x7f"
        "o 2\r");
    EXPECT_NE(shell.ReadUntil(PtySession::kPrompt).find("record 2 of 3"), std::string::npos);
    // Ctrl-A moves to the start of the line: "3" typed, then "goto " put before it.
    shell.Type("3\x01goto \r");
    EXPECT_NE(shell.ReadUntil(PtySession::kPrompt).find("record 3 of 3"), std::string::npos);
    // Tab completes a command name.
    shell.Type("fir\t\r");
    EXPECT_NE(shell.ReadUntil(PtySession::kPrompt).find("record 1 of 3"), std::string::npos);
    // Ctrl-P brings back the line before ("first" -> "goto 3").
    shell.Type("\x10\x10\r");
    EXPECT_NE(shell.ReadUntil(PtySession::kPrompt).find("record 3 of 3"), std::string::npos);
    shell.Type("\x04");  // Ctrl-D on an empty line ends the shell
    EXPECT_EQ(shell.Wait(), 0);
  }
  const std::string history = home_ + "/state/bontaro/shell_history";
  const std::string text = bontaro::testing::ReadWholeFile(history);
  EXPECT_NE(text.find("query SELECT * FROM items ORDER BY ID"), std::string::npos) << text;
  EXPECT_NE(text.find("goto 2"), std::string::npos) << text;
  struct stat st {};
  ASSERT_EQ(::stat(history.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The next session starts with that history.
  PtySession again(home_, {"shell", db_});
  ASSERT_NE(again.ReadUntil(PtySession::kPrompt), "");
  again.Type("\x10\r");  // the last line of the session before: "goto 3"
  EXPECT_NE(again.ReadUntil(PtySession::kPrompt).find("no rows loaded"), std::string::npos);
  again.Type("quit\r");
  EXPECT_EQ(again.Wait(), 0);
}

// The names in `names` in the order they appear in `text` ("" when one is missing).
std::string OrderOf(const std::string& text, const std::vector<std::string>& names) {
  std::vector<std::pair<size_t, std::string>> found;
  for (const std::string& n : names) {
    const size_t at = text.find(" " + n + " ");
    if (at == std::string::npos) return "";
    found.emplace_back(at, n);
  }
  std::sort(found.begin(), found.end());
  std::string order;
  for (const auto& f : found) order += (order.empty() ? "" : ",") + f.second;
  return order;
}

TEST_F(ShellCommandTest, SortTakesSeveralKeysTheFirstOutermost) {
  const std::vector<std::string> names = {"Zoe", "Max", "Anna", "Lea"};
  struct Case {
    const char* sort;
    const char* order;  // of the names after the sort
  };
  constexpr Case cases[] = {
      {"sort City Name", "Lea,Max,Anna,Zoe"},
      {"sort City desc Name", "Anna,Zoe,Lea,Max"},
      {"sort \"Shelf Row\" desc Name", "Lea,Max,Zoe,Anna"},  // 10 before 3: numbers
      {"sort 'shelf row' Name desc", "Anna,Zoe,Max,Lea"},
      {"sort Name", "Anna,Lea,Max,Zoe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sort);
    const auto r = bontaro::testing::RunTool(
        home_, {"shell", db_},
        std::string("query SELECT * FROM stock ORDER BY ID\n") + c.sort + "\nlist\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(OrderOf(r.out.substr(r.out.find("record 1 of 4")), names), c.order) << r.out;
  }
  struct Refusal {
    const char* sort;
    const char* message;
  };
  constexpr Refusal refusals[] = {
      {"sort desc City", "sort: desc needs a field before it"},
      {"sort City desc desc", "sort: desc given twice for City"},
      {"sort City Nope", "sort: no field 'Nope'"},
      {"sort \"desc\"", "sort: no field 'desc'"},   // quoted: a field name, not the flag
      {"sort", "a key is FIELD [desc] [numeric]"},  // the usage line
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.sort);
    const auto r = bontaro::testing::RunTool(
        home_, {"shell", db_},
        std::string("query SELECT * FROM stock ORDER BY ID\n") + c.sort + "\nlist\n");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The rows keep their order.
    EXPECT_EQ(OrderOf(r.out, names), "Zoe,Max,Anna,Lea") << r.out;
  }
}

TEST_F(ShellCommandTest, TabCompletesFieldNamesAsEachCommandReadsThem) {
  PtySession shell(home_, {"shell", db_});
  ASSERT_NE(shell.ReadUntil(PtySession::kPrompt), "");
  shell.Command("query SELECT * FROM stock ORDER BY ID");
  struct Case {
    const char* keys;
    const char* line;    // the completed line as the terminal shows it
    const char* result;  // a part of what the command printed
  };
  constexpr Case cases[] = {
      {"so\t", "sort ", "usage"},
      // Letter case ignored; two names share "Shelf ": completed up to there, then one.
      {"set CI\tOslo", "set City Oslo", "City = Oslo"},
      {"set shel\tp\tB7", "set \"Shelf Place\" B7", "Shelf Place = B7"},
      {"find \"shelf r\t10", "find \"Shelf Row\" 10", "record 2 of 4"},
      {"find 'shelf p\tC3", "find 'Shelf Place' C3", "record 3 of 4"},
      // filter and extract take the field before the operator as it stands, blanks and all.
      {"filter Shelf R\t>= 3", "filter Shelf Row >= 3", "3 rows"},
      {"unfilter", "unfilter", "4 rows"},
      {"extract shelf p\t= C3", "extract Shelf Place = C3", "extract 1: 1 record\n"},
      {"sort ci\tdesc sh\tr\t", "sort City desc \"Shelf Row\" ", "record 1 of 4"},
      {"calc \"Shelf Row\" <Shelf R\t+1", "calc \"Shelf Row\" <Shelf Row>+1",
       "calculated Shelf Row"},
      {"pivot ci\t\"shelf r\t\"", "pivot City \"Shelf Row\"", "Aachen"},
      {"help fil\t", "help filter ", "FIELD OP VALUE"},
      {"show\t", "show ", "record"},  // nothing to complete after show
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    shell.Type(std::string(c.keys) + "\r");
    const std::string out = shell.ReadUntil(PtySession::kPrompt);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_NE(out.find(c.result), std::string::npos) << out;
  }
  // Two Tabs list the candidates, whole, and show the line again below them.
  shell.Type("set \"Shelf \t\t");
  EXPECT_NE(shell.ReadUntil(PtySession::kPrompt).find("\"Shelf Place\"  \"Shelf Row\""),
            std::string::npos);
  shell.Type("R\t3\r");
  EXPECT_NE(shell.ReadUntil(PtySession::kPrompt).find("Shelf Row = 3"), std::string::npos);
  // After "sort City desc "Shelf Row"": Bonn first, the higher row first within it.
  EXPECT_NE(shell.Command("show").find("Name        | Zoe"), std::string::npos);
  shell.Type("quit\r");
  EXPECT_EQ(shell.Wait(), 0);
}

TEST_F(ShellCommandTest, TwoShellsSeeEachOthersInsertions) {
  const std::vector<std::string> args = {"shell", db_, "--refresh-every-command"};
  PtySession a(home_, args), b(home_, args);
  ASSERT_NE(a.ReadUntil(PtySession::kPrompt), "");
  ASSERT_NE(b.ReadUntil(PtySession::kPrompt), "");
  const std::string query = "query SELECT * FROM items ORDER BY ID";
  EXPECT_NE(b.Command(query).find("3 rows"), std::string::npos);
  EXPECT_NE(a.Command(query).find("3 rows"), std::string::npos);
  b.Command("first");  // b's timer has read the change token once
  a.Command("add");
  a.Command("set title Coffee");
  EXPECT_NE(a.Command("save").find("saved"), std::string::npos);
  const std::string seen = b.Command("last");
  EXPECT_NE(seen.find("another client inserted records: reloaded, 4 rows"), std::string::npos)
      << seen;
  b.Command("last");  // the reload starts again at record 1
  EXPECT_NE(b.Command("show").find("Coffee"), std::string::npos);
  // a's own insertion does not make a reload itself.
  EXPECT_EQ(a.Command("first").find("another client"), std::string::npos);
  // And the other way round.
  b.Command("add");
  b.Command("set title Milk");
  b.Command("save");
  EXPECT_NE(a.Command("first").find("reloaded, 5 rows"), std::string::npos);
  a.Type("quit\r");
  b.Type("quit\r");
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
}

TEST_F(ShellCommandTest, ReadsPlainLinesWithoutATerminal) {
  const auto r = bontaro::testing::RunTool(
      home_, {"shell", db_}, "query SELECT * FROM items ORDER BY ID\ngoto 2\nshow\nquit\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("title | Rice"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("bontaro>"), std::string::npos);  // no prompt for a script
  const auto bad = bontaro::testing::RunTool(home_, {"shell", home_ + "/missing.mdb"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bontaro::testing::RunTool(home_, {"shell"}).exitCode, 2);
}

}  // namespace

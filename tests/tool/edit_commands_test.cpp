// The "set" and "delete" commands, run as the built binary with HOME and the XDG folders in a
// temporary folder and stdin from /dev/null; the database is checked through the engine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "tests/tool/tool_runner.h"

namespace {

namespace fs = std::filesystem;

using Result = bontaro::testing::ToolResult;

// Makes a fresh three-row items table through the engine for each test, runs the tool on it and
// judges the exit code, the printed text, the rows and the session logs. SetUp closes its own
// connection before a run starts, and Value and Logs open the database and the log files anew
// afterwards, so the checks see what reached the disk. home_ holds the database as well as the
// tool's own folders, and TearDown removes it as a whole.
class EditCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bontaro_edit_XXXXXX";
    // mkdtemp writes the final name into pattern, so it has to be a writable array and home_ can
    // be set only afterwards.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    db_ = home_ + "/shop.mdb";
    auto db = bontaro::dao::DBEngine().CreateDatabase(db_);
    db->Execute(
        "CREATE TABLE items (ID INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT(30), qty LONG)");
    // The tests rest on this order: AUTOINCREMENT numbers the rows Tea 1, Rice 2 and Salt 3.
    db->Execute("INSERT INTO items (title, qty) VALUES ('Tea', 3), ('Rice', 5), ('Salt', 1)");
    db->Close();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  Result Run(const std::vector<std::string>& args) {
    return bontaro::testing::RunTool(home_, args);
  }

  std::string Value(const std::string& sql) {
    auto db = bontaro::dao::DBEngine().OpenDatabase(db_);
    auto rs = db->OpenRecordset(sql, bontaro::dao::dbOpenSnapshot);
    std::string v = rs->IsEOF() ? "<none>" : bontaro::CStr(rs->Fields(0)->Value());
    rs->Close();
    db->Close();
    return v;
  }

  // Joins the log files in directory order, which is unspecified, so callers may search for pieces
  // but not rely on their sequence. Without a log folder the result is empty.
  std::string Logs() {
    std::string all;
    const fs::path dir = home_ + "/state/bontaro/logs";
    if (!fs::exists(dir)) return all;
    for (const auto& entry : fs::directory_iterator(dir))
      all += bontaro::testing::ReadWholeFile(entry.path().string());
    return all;
  }

  std::string home_;
  std::string db_;
};

TEST_F(EditCommandsTest, SetChangesFieldsSavesAndLogs) {
  const Result r = Run({"set", db_, "SELECT * FROM items", "--id", "2", "title=Basmati", "qty=7"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Comparing the whole output proves one line per changed field, in the order of the arguments,
  // and no further text.
  EXPECT_EQ(r.out, "id 2: title: 'Rice' -> 'Basmati'\nid 2: qty: '5' -> '7'\n");
  EXPECT_EQ(Value("SELECT title FROM items WHERE ID = 2"), "Basmati");
  EXPECT_EQ(Value("SELECT qty FROM items WHERE ID = 2"), "7");
  // A neighbour row is read as well, because a change applied to the whole SELECT would pass the
  // two checks above.
  EXPECT_EQ(Value("SELECT title FROM items WHERE ID = 1"), "Tea");
  const std::string logs = Logs();
  EXPECT_NE(logs.find("<ACTION TYPE=\"UPDATE ID=2\">"), std::string::npos);
  EXPECT_NE(logs.find("<OldValue>Rice</OldValue>"), std::string::npos);
}

TEST_F(EditCommandsTest, SetShowsTheValueAsStored) {
  // A fraction into a whole-number column: the line shows what the database made of it.
  const Result r = Run({"set", db_, "SELECT * FROM items", "--id", "3", "qty=2.75"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The expected text is built from a fresh read, so the test does not settle how 2.75 is rounded,
  // only that the printed and the stored value agree.
  EXPECT_EQ(r.out, "id 3: qty: '1' -> '" + Value("SELECT qty FROM items WHERE ID = 3") + "'\n");
  // A text that is no number is refused before anything is saved.
  const Result bad = Run({"set", db_, "SELECT * FROM items", "--id", "3", "qty=12abc"});
  // Exit code 1 and not 2: "qty=12abc" is well formed as FIELD=VALUE and fails only against the
  // type of the field.
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("'12abc' is not a number for qty"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out, "");
}

TEST_F(EditCommandsTest, DeleteRemovesOnlyThatRowAndLogsIt) {
  // Sorted by title the rows are Rice, Salt, Tea, so id 1 comes last. Taking --id for a position
  // would delete Rice instead.
  const Result r = Run({"delete", db_, "SELECT * FROM items ORDER BY title", "--id", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "deleted id 1\n");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM items"), "2");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM items WHERE ID = 1"), "0");
  const std::string logs = Logs();
  EXPECT_NE(logs.find("<ACTION TYPE=\"DELETE_inDB\">"), std::string::npos);
  EXPECT_NE(logs.find("<title>Tea</title>"), std::string::npos);
}

TEST_F(EditCommandsTest, FailuresAndBadArguments) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* err;
  };
  const std::string missing = home_ + "/missing.mdb";
  // Exit code 2 stands for a command line that is wrong in itself, 1 for one that fails against
  // the database. The long title has 32 characters, two more than TEXT(30) takes.
  const Case cases[] = {
      {{"set", db_, "SELECT * FROM items", "title=X"}, 2, "--id is required"},
      {{"set", db_, "SELECT * FROM items", "--id", "x2", "title=X"}, 2, "whole number"},
      {{"set", db_, "SELECT * FROM items", "--id", "2"}, 2, "nothing to set"},
      {{"set", db_, "SELECT * FROM items", "--id", "2", "title"}, 2, "is not FIELD=VALUE"},
      {{"set", db_, "SELECT * FROM items", "--id", "9", "title=X"}, 1, "no record with id 9"},
      {{"set", db_, "SELECT * FROM items", "--id", "2", "colour=red"}, 1, "no field 'colour'"},
      {{"set", db_, "SELECT * FROM items", "--id", "2", "title=a title longer than thirty chars"},
       1,
       "too small"},
      {{"set", missing, "SELECT * FROM items", "--id", "2", "title=X"}, 1, "missing.mdb"},
      {{"delete", db_, "SELECT * FROM items", "--id", "9"}, 1, "no record with id 9"},
      {{"delete", db_, "SELECT * FROM items", "--id", "1", "extra"}, 2, "unexpected argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The cases share one database, so one check after the loop covers them all: row 2 is the target
  // of the refused changes, and three rows mean that neither delete took effect.
  EXPECT_EQ(Value("SELECT title FROM items WHERE ID = 2"), "Rice");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM items"), "3");
  // Opening a database that does not exist must fail without creating the file.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(EditCommandsTest, HelpDescribesTheCommands) {
  for (const char* command : {"set", "delete"}) {
    SCOPED_TRACE(command);
    const Result r = Run({command, "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find(std::string("usage: bontaro ") + command + " DB"), std::string::npos);
  }
}

}  // namespace

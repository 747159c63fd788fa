// "bontaro demo --tour DIR": the whole road in one run, every file inside DIR, the database
// read back through a plain SQLite connection, and the refusals that protect existing paths.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/tool/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using bontaro::testing::ReadWholeFile;
using bontaro::testing::RunTool;
using bontaro::testing::ToolResult;

class DemoTourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bontaro_tour_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  // Every path below `folder`, relative to it.
  static std::set<std::string> Tree(const fs::path& folder) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      paths.insert(fs::relative(entry.path(), folder).string());
    return paths;
  }

  // The single text result of `sql` on `db` through a plain SQLite connection.
  static std::string SqliteValue(const std::string& db, const std::string& sql) {
    sqlite3* connection = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    std::string value = "<none>";
    if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      value = text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return value;
  }

  std::string home_;
};

TEST_F(DemoTourTest, WalksTheWholeRoadAndWritesOnlyIntoItsFolder) {
  const std::string dir = home_ + "/tour";
  const std::set<std::string> before = Tree(home_);
  const ToolResult r = RunTool(home_, {"demo", "--tour", dir});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(r.err, "");

  // Each step shows the command it runs, in order.
  size_t at = 0;
  for (const char* step :
       {"$ bontaro create-db ", "$ bontaro update ", "$ bontaro import ", "$ bontaro query ",
        "--filter 'Ort = Köln'", "$ bontaro calc ", "$ bontaro pivot ", "$ bontaro export ",
        "--xlsx ", "$ bontaro log ", "verified 6 entries", "Try next:"}) {
    SCOPED_TRACE(step);
    const size_t found = r.out.find(step, at);
    ASSERT_NE(found, std::string::npos) << r.out;
    at = found;
  }

  // Nothing but the tour folder (and the tool runner's own files) appeared in HOME.
  std::set<std::string> added;
  for (const auto& path : Tree(home_))
    if (!before.count(path) && path.rfind("tour", 0) != 0) added.insert(path);
  EXPECT_EQ(added, (std::set<std::string>{"stderr", "stdin", "stdout"}));

  const std::set<std::string> files = Tree(dir);
  for (const char* name :
       {"shop.mdb", "shop-updates.txt", "kunden.csv", "kunden-export.csv", "kunden.xlsx", "logs"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(files.count(name));
    EXPECT_NE(r.out.find(dir + "/" + name), std::string::npos);
  }
  const auto logs = std::count_if(files.begin(), files.end(),
                                  [](const std::string& f) { return f.rfind("logs/", 0) == 0; });
  EXPECT_GE(logs, 3);  // the update script, the import and the formula each saved

  // What another SQLite program sees: the update script's table, the imported rows and the
  // formula field saved.
  const std::string db = dir + "/shop.mdb";
  EXPECT_EQ(SqliteValue(db, "SELECT COUNT(*) FROM sys_bontarodatalayer WHERE UpdateID > 0"), "7");
  EXPECT_EQ(SqliteValue(db, "SELECT COUNT(*) FROM Kunden"), "6");
  EXPECT_EQ(SqliteValue(db, "SELECT Brutto FROM Kunden WHERE Name = 'Kiosk Süd'"), "1130.5");
  EXPECT_NE(ReadWholeFile(dir + "/kunden-export.csv").find("Kiosk Süd"), std::string::npos);
}

TEST_F(DemoTourTest, RefusesAnExistingPathAndAMissingParent) {
  const std::string existing = home_ + "/mine";
  fs::create_directory(existing);
  const ToolResult taken = RunTool(home_, {"demo", "--tour", existing});
  EXPECT_EQ(taken.exitCode, 1);
  EXPECT_NE(taken.err.find("exists; the tour writes only into a new folder"), std::string::npos)
      << taken.err;
  EXPECT_TRUE(fs::is_empty(existing));

  const ToolResult deep = RunTool(home_, {"demo", "--tour", home_ + "/x/y"});
  EXPECT_EQ(deep.exitCode, 1);
  EXPECT_NE(deep.err.find("does not exist (the demo creates no folders"), std::string::npos)
      << deep.err;
  EXPECT_FALSE(fs::exists(home_ + "/x"));

  EXPECT_EQ(RunTool(home_, {"demo", "--tour", home_ + "/a", "--db", home_ + "/b.mdb"}).exitCode, 2);
  EXPECT_FALSE(fs::exists(home_ + "/a"));
}

}  // namespace

// The tool and other programs' files: "query" leaves a database byte for byte as it was, and
// "compact" refuses while the sqlite3 shell holds a write transaction on the file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "tests/schema/plain_connection.h"
#include "tests/tool/tool_runner.h"

namespace {

using bontaro::testing::PlainConnection;
using bontaro::testing::ReadWholeFile;

// Sets the tool against a database that belongs to another SQLite program, made here through the C
// API with two rows. One test compares the file's bytes around a read; the other lets a second
// connection hold the write lock, expects a refusal, and repeats the same command once the lock is
// gone.
class FileSafetyCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bontaro_tool_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    db_ = home_ + "/fremd.mdb";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE people (ID INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);"
                           "INSERT INTO people (name) VALUES ('Ada'), ('Bob')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  std::string home_;
  std::string db_;
};

TEST_F(FileSafetyCommandsTest, QueryLeavesTheFileAsItWas) {
  const std::string before = ReadWholeFile(db_);
  const auto r = bontaro::testing::RunTool(home_, {"query", db_, "SELECT * FROM people"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Ada"), std::string::npos) << r.out;
  EXPECT_EQ(ReadWholeFile(db_), before);
  // A switch to write-ahead logging would leave its mark in the file's header and could leave this
  // companion file behind.
  EXPECT_FALSE(std::filesystem::exists(db_ + "-wal"));
}

TEST_F(FileSafetyCommandsTest, CompactRefusesWhileAnotherProgramWrites) {
  // BEGIN IMMEDIATE takes the write lock at once instead of at the first write. The ready() check
  // has to come before compact, or the tool could run before the lock is held.
  PlainConnection other(db_, "BEGIN IMMEDIATE; INSERT INTO people (name) VALUES ('Cy')", "COMMIT");
  ASSERT_TRUE(other.ready());
  auto r = bontaro::testing::RunTool(home_, {"compact", db_});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(db_ + " is in use. Compacting cannot proceed"), std::string::npos) << r.err;
  ASSERT_TRUE(other.Release());
  // The same command on the same file now succeeds, which ties the refusal above to the open
  // transaction.
  r = bontaro::testing::RunTool(home_, {"compact", db_});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  sqlite3* db = nullptr;
  sqlite3_open_v2(db_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM people WHERE name = 'Cy'", -1, &st, nullptr);
  // If the prepare fails, st stays null and sqlite3_step returns an error instead of SQLITE_ROW,
  // so this assertion catches that too.
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 1) << "the other program's write is kept";
  sqlite3_finalize(st);
  sqlite3_close(db);
}

}  // namespace

// Compaction against other programs: a plain SQLite connection of another program (the sqlite3
// shell), idle or inside a write transaction, in both journal modes, blocks it; the
// write-ahead log is folded into both files; the compacted file keeps owner, group and mode;
// a failed compaction leaves no new file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "bontaro/schema/db_compacter.h"
#include "bontaro/schema/table_manager.h"
#include "tests/schema/plain_connection.h"
#include "tests/schema/schema_fixture.h"

namespace bontaro::schema_test {
namespace {

using testing::PlainConnection;

constexpr const char* kGermanInUse =
    "Die Datenbank kann nicht komprimiert werden, da sie in einem anderen Programm noch offen "
    "ist!";

class CompactionSharingTest : public SchemaTest {
 protected:
  // A database with ten rows in journal mode `journal` ("wal" or "delete").
  std::string Database(const std::string& name, const std::string& journal) {
    const std::string path = MakeDatabase(name);
    Exec(path,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
         "INSERT INTO t (name) SELECT 'row' || i FROM n");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, ("PRAGMA journal_mode=" + journal).c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
  }
  // The ".mdb" files of the folder.
  std::vector<std::string> Databases() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string n = e.path().filename().string();
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".mdb") == 0) names.push_back(n);
    }
    return names;
  }
  std::string Count(const std::string& path, const std::string& where) {
    return Column(path, "SELECT count(*) FROM t WHERE " + where).at(0);
  }
  // The first value of a PRAGMA, read through a plain connection.
  static std::string Pragma(const std::string& path, const std::string& pragma) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, ("PRAGMA " + pragma).c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
  }
};

struct HolderCase {
  const char* journal;
  const char* sql;        // what the other program has done when compaction is tried
  const char* onRelease;  // what it does afterwards, before closing
};
constexpr HolderCase kHolders[] = {
    {"wal", "SELECT count(*) FROM t", "INSERT INTO t (name) VALUES ('late')"},
    {"delete", "SELECT count(*) FROM t", "INSERT INTO t (name) VALUES ('late')"},
    {"wal", "BEGIN IMMEDIATE; INSERT INTO t (name) VALUES ('late')", "COMMIT"},
    {"delete", "BEGIN IMMEDIATE; INSERT INTO t (name) VALUES ('late')", "COMMIT"},
};

TEST_F(CompactionSharingTest, CompactAndRepairWaitsForEveryOtherProgram) {
  int n = 0;
  for (const auto& c : kHolders) {
    SCOPED_TRACE(std::string(c.journal) + ": " + c.sql);
    std::string path = Database("plain" + std::to_string(++n) + ".mdb", c.journal);
    const auto before = Databases();
    PlainConnection other(path, c.sql, c.onRelease);
    ASSERT_TRUE(other.ready());
    auto compacter = DBCompacter::Create();
    EXPECT_FALSE(compacter->CompactAndRepair(path));
    EXPECT_EQ(compacter->ErrorStatus(), "1) " + path + " is in use. Compacting cannot proceed");
    EXPECT_EQ(compacter->RenamedOriginalDatabaseName(), "");
    EXPECT_THAT(Databases(), ::testing::UnorderedElementsAreArray(before)) << "no new file";
    ASSERT_TRUE(other.Release());

    // Once the other program has closed, its write is in both files.
    ASSERT_TRUE(compacter->CompactAndRepair(path)) << compacter->ErrorStatus();
    const std::string aside = compacter->RenamedOriginalDatabaseName();
    EXPECT_FALSE(Exists(aside + "-wal"));
    EXPECT_EQ(Count(aside, "name = 'late'"), "1");
    EXPECT_EQ(Count(path, "name = 'late'"), "1");
    EXPECT_EQ(Pragma(path, "integrity_check"), "ok");
    EXPECT_EQ(Pragma(path, "journal_mode"), c.journal) << "journal mode kept";
  }
}

TEST_F(CompactionSharingTest, CompactDBWaitsForAnIdlePlainConnection) {
  for (const char* journal : {"wal", "delete"}) {
    SCOPED_TRACE(journal);
    const std::string path = Database(std::string("idle_") + journal + ".mdb", journal);
    auto tm = clsTableManager::Create();
    tm->SetDatabaseByPath(path);
    PlainConnection other(path, "SELECT count(*) FROM t", "INSERT INTO t (name) VALUES ('late')");
    ASSERT_TRUE(other.ready());
    const auto before = Databases();
    tm->CompactDB();
    EXPECT_EQ(tm->ErrorStatus(), kGermanInUse);
    EXPECT_TRUE(State().databaseSet);  // reopened
    EXPECT_THAT(Databases(), ::testing::UnorderedElementsAreArray(before));
    ASSERT_TRUE(other.Release());
    tm.reset();
    ResetState();
    EXPECT_EQ(Count(path, "name = 'late'"), "1");
  }
}

TEST_F(CompactionSharingTest, CommittedChangesLeftInTheLogReachBothFiles) {
  std::string path = Database("crashed.mdb", "wal");
  // A writer that dies after its commit leaves the change in the write-ahead log only.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const int rc =
        sqlite3_exec(db, "INSERT INTO t (name) VALUES ('logged')", nullptr, nullptr, nullptr);
    _exit(rc == SQLITE_OK ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(Exists(path + "-wal"));
  auto compacter = DBCompacter::Create();
  ASSERT_TRUE(compacter->CompactAndRepair(path)) << compacter->ErrorStatus();
  const std::string aside = compacter->RenamedOriginalDatabaseName();
  ASSERT_FALSE(Exists(aside + "-wal")) << "the kept original holds everything by itself";
  EXPECT_EQ(Count(aside, "name = 'logged'"), "1");
  EXPECT_EQ(Count(path, "name = 'logged'"), "1");
}

TEST_F(CompactionSharingTest, CompactedFileKeepsOwnerGroupAndMode) {
  std::string path = Database("owned.mdb", "wal");
  ASSERT_EQ(chmod(path.c_str(), 0660), 0);
  // As root the file can belong to someone else; otherwise it stays the user's own.
  const uid_t owner = geteuid() == 0 ? 65534 : geteuid();
  const gid_t group = geteuid() == 0 ? 65534 : getegid();
  ASSERT_EQ(chown(path.c_str(), owner, group), 0);
  auto compacter = DBCompacter::Create();
  ASSERT_TRUE(compacter->CompactAndRepair(path)) << compacter->ErrorStatus();
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);

  auto tm = clsTableManager::Create();
  tm->SetDatabaseByPath(path);
  tm->CompactDB();
  ASSERT_EQ(tm->ErrorStatus(), "");
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
}

TEST_F(CompactionSharingTest, FailedCompactionLeavesNoNewFile) {
  std::string path = MakeDatabase("broken.mdb");
  Exec(path,
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
       "INSERT INTO t (name, note) SELECT 'row' || i, hex(randomblob(300)) FROM n");
  {
    // Garbage over the pages behind the schema: the file opens, copying it fails.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(8 * 4096);
    const std::string junk(64 * 4096, '\x5A');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  auto compacter = DBCompacter::Create();
  EXPECT_FALSE(compacter->CompactAndRepair(path));
  EXPECT_THAT(compacter->ErrorStatus(),
              ::testing::StartsWith("1) Error when compacting database (DAO.Compactdatabase) '"));
  EXPECT_THAT(Databases(), ::testing::ElementsAre("broken.mdb"));
}

}  // namespace
}  // namespace bontaro::schema_test

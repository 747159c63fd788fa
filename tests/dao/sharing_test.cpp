// Several connections and processes on one file: WAL and the busy timeout let them write in
// turn; the lock file shows who has the database open.
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>

#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

using SharingTest = DaoTest;

// Opens one database file through two handles or from a forked child, then checks the rows, the
// lock file and IsDatabaseInUse. Parent and child meet through waitpid, a pipe or a marker file,
// so a state is checked only once the other side has reached it. A database is closed before a
// fork and opened anew on each side, because an SQLite connection must not be carried into a child
// process.
TEST_F(SharingTest, TwoConnectionsSeeEachOthersWrites) {
  auto a = NewDb("s.mdb");
  a->Execute("CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, who TEXT(5))");
  auto b = DBEngine().OpenDatabase(Path("s.mdb"));
  auto reader = b->OpenRecordset("SELECT * FROM t");  // an open reader does not block a writer
  a->Execute("INSERT INTO t (who) VALUES ('a')");
  b->Execute("INSERT INTO t (who) VALUES ('b')");
  auto rs = a->OpenRecordset("SELECT who FROM t ORDER BY ID", dbOpenSnapshot);
  rs->MoveLast();
  // Connection a sees its own row and the one b wrote; in ID order the last is b's.
  EXPECT_EQ(rs->RecordCount(), 2);
  EXPECT_EQ(rs->Collect("who").AsString(), "b");
  EXPECT_TRUE(std::filesystem::exists(Path("s.mdb-wal"))) << "WAL journal";
}

TEST_F(SharingTest, TwoProcessesWriteTheSameFile) {
  {
    // The braces close this handle before the fork below.
    auto db = NewDb("p.mdb");
    db->Execute("CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, who LONG)");
  }
  constexpr int kRows = 200;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    try {
      auto db = DBEngine().OpenDatabase(Path("p.mdb"));
      auto rs = db->OpenRecordset("t");
      for (int i = 0; i < kRows; ++i) {
        rs->AddNew();
        rs->Collect("who", Variant(2));
        rs->Update();
      }
      db->Close();
    } catch (...) {
      // An exception must not leave the child's branch, or the child would carry on inside the
      // test framework. It becomes an exit code that the parent checks.
      code = 1;
    }
    _exit(code);
  }
  auto db = DBEngine().OpenDatabase(Path("p.mdb"));
  // Runs while the child inserts its own rows, so the two compete for the write lock; a write that
  // failed on a busy file would raise here.
  for (int i = 0; i < kRows; ++i) db->Execute("INSERT INTO t (who) VALUES (1)");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto rs = db->OpenRecordset("SELECT who, count(*) AS n FROM t GROUP BY who ORDER BY who",
                              dbOpenSnapshot);
  // Sorted by who, the parent's rows (1) come first and the child's (2) second. Each group must
  // have 200, so a lost insert would show.
  EXPECT_EQ(rs->Collect("n").AsLong(), kRows);
  rs->MoveNext();
  EXPECT_EQ(rs->Collect("n").AsLong(), kRows);
}

TEST_F(SharingTest, LockFileLivesWhileTheDatabaseIsOpen) {
  const std::string db = Path("Kasse.mdb");
  const std::string lock = Path("Kasse.ldb");
  EXPECT_EQ(LockFilePath(db), lock);
  EXPECT_EQ(LockFilePath(Path("noext")), Path("noext.ldb"));
  auto first = NewDb("Kasse.mdb");
  EXPECT_TRUE(std::filesystem::exists(lock));
  EXPECT_TRUE(IsDatabaseInUse(db));
  EXPECT_FALSE(RemoveStaleLockFile(db)) << "a held lock file stays";
  auto second = DBEngine().OpenDatabase(db);
  first->Close();
  // Closing one handle must not take the lock file from another, even within the same process.
  EXPECT_TRUE(std::filesystem::exists(lock)) << "the second user still holds it";
  EXPECT_TRUE(IsDatabaseInUse(db));
  second.reset();  // dropping the last reference closes too
  EXPECT_FALSE(std::filesystem::exists(lock));
  EXPECT_FALSE(IsDatabaseInUse(db));
}

TEST_F(SharingTest, LockHeldByAnotherProcessIsSeen) {
  auto db = NewDb("x.mdb");
  // With the parent's handle closed, a lock seen later can be the child's alone.
  db->Close();
  int pipeFd[2];
  ASSERT_EQ(pipe(pipeFd), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child drops its own copy of the write end; otherwise its read would wait forever, since
    // the pipe would still have a writer.
    close(pipeFd[1]);
    auto held = DBEngine().OpenDatabase(Path("x.mdb"));
    char c;
    // Tell the parent, then wait for it to close the pipe.
    const int ready = open(Path("ready").c_str(), O_CREAT | O_WRONLY, 0600);
    close(ready);
    // Blocks until the parent closes its write end, when read gives 0 and the loop ends.
    while (read(pipeFd[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(pipeFd[0]);
  while (!std::filesystem::exists(Path("ready"))) usleep(1000);
  EXPECT_TRUE(IsDatabaseInUse(Path("x.mdb")));
  // Lets the child go; the wait below makes sure that its lock has gone before the last check.
  close(pipeFd[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_FALSE(IsDatabaseInUse(Path("x.mdb")));
}

TEST_F(SharingTest, StaleLockFileBlocksNothing) {
  { auto db = NewDb("alt.mdb"); }
  // A process that dies with the database open leaves its lock file, unlocked.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto db = DBEngine().OpenDatabase(Path("alt.mdb"));
    // Skips the destructor of db, so the lock file is left behind.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(std::filesystem::exists(Path("alt.ldb")));
  EXPECT_FALSE(IsDatabaseInUse(Path("alt.mdb")));
  {
    auto db = DBEngine().OpenDatabase(Path("alt.mdb"));
    // The leftover file does not stop a new user from opening the database and taking the lock
    // again.
    EXPECT_TRUE(IsDatabaseInUse(Path("alt.mdb")));
  }
  EXPECT_FALSE(std::filesystem::exists(Path("alt.ldb"))) << "the last user removes it";
}

}  // namespace
}  // namespace bontaro::dao::testing

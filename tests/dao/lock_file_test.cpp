// The lock file is never the database, and only a lock file this component made, still the
// very file that was locked, is ever removed.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

// Puts plain files beside a database, opens and closes the database through DBEngine, and judges
// the outcome on disk. Read, Write and Inode go straight to the file system, so they show what a
// close really did, and CrashWhileOpen supplies a leftover lock file from a dead process. Closing
// is what triggers removal, either by Close or when the last shared_ptr goes, so the inner braces
// in the tests decide when the disk is checked.
class LockFileTest : public DaoTest {
 protected:
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  // Gives 0 when the file can't be examined, so a removed file compares unequal to the inode of
  // one that exists.
  static ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // A process that dies with `name` open and so leaves its lock file behind.
  void CrashWhileOpen(const std::string& name) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto db = DBEngine().OpenDatabase(Path(name));
      // _exit runs no destructors, so db is not closed and its lock file stays, while the system
      // drops the lock with the process.
      _exit(0);
    }
    int status = 0;
    // Waiting makes sure the child is gone, and its lock with it, before the caller looks.
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
};

TEST_F(LockFileTest, LockFilePathIsNeverTheDatabase) {
  struct Case {
    const char* database;
    const char* lock;
  };
  // An .mdb extension is replaced, but a name already ending in .ldb in any letter case gets
  // another .ldb added. Replacing there would turn data.ldb into itself and make the database its
  // own lock file.
  constexpr Case kCases[] = {
      {"Kasse.mdb", "Kasse.ldb"},   {"noext", "noext.ldb"},     {"data.ldb", "data.ldb.ldb"},
      {"DATA.LDB", "DATA.LDB.ldb"}, {"a.b.Ldb", "a.b.Ldb.ldb"}, {".ldb", ".ldb.ldb"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.database);
    EXPECT_EQ(LockFilePath(Path(c.database)), Path(c.lock));
  }
}

TEST_F(LockFileTest, DatabaseNamedLdbSurvivesItsClose) {
  for (const char* name : {"data.ldb", "DATA.LDB"}) {
    SCOPED_TRACE(name);
    {
      auto db = NewDb(name);
      db->Execute("CREATE TABLE t (v LONG)");
      db->Execute("INSERT INTO t VALUES (42)");
    }
    ASSERT_TRUE(std::filesystem::exists(Path(name)));
    auto db = DBEngine().OpenDatabase(Path(name));
    EXPECT_EQ(db->OpenRecordset("SELECT v FROM t")->Collect("v").AsLong(), 42);
    db->Close();
    EXPECT_TRUE(std::filesystem::exists(Path(name)));
    EXPECT_FALSE(std::filesystem::exists(LockFilePath(Path(name))));
  }
}

TEST_F(LockFileTest, UnrelatedFileOfTheLockNameIsLeftAlone) {
  { auto db = NewDb("notes.mdb"); }
  const std::string notes = "the user's own notes";
  Write("notes.ldb", notes);
  {
    auto db = DBEngine().OpenDatabase(Path("notes.mdb"));
    EXPECT_TRUE(IsDatabaseInUse(Path("notes.mdb"))) << "the file is locked all the same";
    db->OpenRecordset("SELECT count(*) FROM sqlite_master");
  }
  EXPECT_EQ(Read("notes.ldb"), notes);
  // The result says that nobody holds the lock, not that a file was deleted: it is true here
  // although the file stays.
  EXPECT_TRUE(RemoveStaleLockFile(Path("notes.mdb"))) << "nobody holds it";
  EXPECT_EQ(Read("notes.ldb"), notes);
}

TEST_F(LockFileTest, LockFileReplacedWhileOpenIsNotRemoved) {
  auto db = NewDb("swap.mdb");
  const std::string lock = LockFilePath(Path("swap.mdb"));
  // Another file with the very same bytes takes the lock file's name.
  Write("other", Read("swap.ldb"));
  // The rename swaps the name to another inode while db still has the first file open. Since the
  // bytes are equal, content can't tell the two apart, only the file's identity can.
  ASSERT_EQ(std::rename(Path("other").c_str(), lock.c_str()), 0);
  // Taken before Close; had Close removed the file, the later Inode call would give 0.
  const ino_t replacement = Inode(lock);
  db->Close();
  EXPECT_EQ(Inode(lock), replacement) << "not the file that was locked";
}

TEST_F(LockFileTest, StaleLockFileOfOursIsRemoved) {
  { auto db = NewDb("crash.mdb"); }
  CrashWhileOpen("crash.mdb");
  ASSERT_TRUE(std::filesystem::exists(Path("crash.ldb")));
  EXPECT_FALSE(IsDatabaseInUse(Path("crash.mdb")));
  EXPECT_TRUE(RemoveStaleLockFile(Path("crash.mdb")));
  EXPECT_FALSE(std::filesystem::exists(Path("crash.ldb")));
}

}  // namespace
}  // namespace bontaro::dao::testing

// DBCompacter.CompactAndRepair and clsTableManager.CompactDB: the extension check, stale and
// live lock files (a second connection in this process and one in another process), the
// compacted file, the uncompacted file kept aside under its fresh name, and the error texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "bontaro/schema/db_compacter.h"
#include "bontaro/schema/table_manager.h"
#include "tests/schema/schema_fixture.h"

namespace bontaro::schema_test {
namespace {

using ::testing::ElementsAre;

// Another process that holds a database open until it is released.
class OtherProcessConnection {
 public:
  // Two pipes link the processes: the child sends one byte on the first to say whether the open
  // succeeded, and the parent ends the wait by closing the second. The constructor returns after
  // that byte, so opened() is settled by then.
  explicit OtherProcessConnection(const std::string& path) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // Without this the child would itself hold a write end of the release pipe, and its read
      // below would never see the end of the input.
      close(release[1]);
      char byte = 'n';
      try {
        // If the open throws, the byte is still 'n' and the handler sends it.
        auto db = dao::DBEngine().OpenDatabase(path);
        byte = 'y';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);  // until the parent closes its end
        db->Close();
      } catch (...) {
        (void)!write(ready[1], &byte, 1);
      }
      // Ends the child here, so that it neither returns into the test nor runs the exit handlers
      // copied from the parent.
      _exit(0);
    }
    // With the parent's write end closed, the read below returns 0 instead of hanging if the child
    // dies without answering.
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char byte = 'n';
    opened_ = read(ready[0], &byte, 1) == 1 && byte == 'y';
    close(ready[0]);
  }
  ~OtherProcessConnection() { Release(); }
  bool opened() const { return opened_; }
  // Waits until the child has ended, so its hold on the database is gone on return. Both members
  // are reset to -1, which makes a second call, such as the destructor's, do nothing.
  void Release() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool opened_ = false;
};

class CompactionTest : public SchemaTest {
 protected:
  // A database that grew: many rows written, most of them deleted again.
  std::string GrownDatabase(const std::string& name) {
    const std::string path = MakeDatabase(name);
    auto db = dao::DBEngine().OpenDatabase(path);
    db->Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO t (name, note) SELECT 'row' || i, hex(randomblob(200)) FROM n");
    // Ids run from 1 to 3000, so ten rows remain. The pages of the deleted rows stay in the file
    // as free space, which is what compaction gives back.
    db->Execute("DELETE FROM t WHERE id > 10");
    db->Close();
    return path;
  }
  static uintmax_t Size(const std::string& path) { return std::filesystem::file_size(path); }
  // Sorted, since a directory is listed in no fixed order and ElementsAre compares by position.
  // Lock files are listed too.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CompactionTest, CompactAndRepairRefusesOtherExtensions) {
  auto compacter = DBCompacter::Create();
  const std::string path = MakeDatabase("upper.MDB");
  std::string expected;
  int n = 0;
  // The check is case-sensitive: upper.MDB exists and is refused all the same. The other three do
  // not exist, yet the extension error is what gets reported.
  for (const std::string& p : {path, Path("data.accdb"), Path("data"), Path("x.mdb.bak")}) {
    SCOPED_TRACE(p);
    std::string arg = p;
    EXPECT_FALSE(compacter->CompactAndRepair(arg));
    // The errors pile up in one object: the first pass writes "1) " with no line break, the second
    // adds a break and "2) ".
    if (n++ > 0) expected += "\r\n";
    expected += std::to_string(n) + ") " + p +
                " has no .mdb extention and is therefore not reckognized as database";
    EXPECT_EQ(compacter->ErrorStatus(), expected);
    EXPECT_EQ(compacter->RenamedOriginalDatabaseName(), "");
  }
  EXPECT_THAT(Files(), ElementsAre("upper.MDB"));
}

TEST_F(CompactionTest, CompactAndRepairShrinksAndKeepsTheOriginalAside) {
  std::string path = GrownDatabase("grown.mdb");
  const uintmax_t before = Size(path);
  // Taken before compaction, to compare with the file that is set aside.
  const std::string original = ReadFile(path);
  auto compacter = DBCompacter::Create();
  ASSERT_TRUE(compacter->CompactAndRepair(path)) << compacter->ErrorStatus();
  EXPECT_EQ(compacter->ErrorStatus(), "");
  EXPECT_LT(Size(path), before);
  EXPECT_EQ(Column(path, "SELECT COUNT(*) FROM t"), std::vector<std::string>{"10"});

  const std::string aside = compacter->RenamedOriginalDatabaseName();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  ASSERT_EQ(aside.rfind(Path("grown_"), 0), 0u) << aside;
  EXPECT_TRUE(
      std::regex_match(aside.substr(Path("grown_").size()), std::regex("[0-9A-F]{32}\\.mdb")))
      << aside;
  ASSERT_TRUE(Exists(aside));
  EXPECT_EQ(ReadFile(aside), original);  // the uncompacted file, untouched
  // Nothing else is left behind: the database, the aside file, no copy, no lock file.
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(CompactionTest, CompactAndRepairRemovesAStaleLockFile) {
  std::string path = GrownDatabase("stale.mdb");
  // A program that dies with the database open leaves its lock file, unlocked.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto db = dao::DBEngine().OpenDatabase(path);
    // Leaving this way runs no destructors, so the database is not closed and its lock file stays,
    // while the system drops the locks of the ended process.
    _exit(0);
  }
  // The child must have ended first, or its lock would still be live when compaction is tried.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  ASSERT_TRUE(Exists(Path("stale.ldb")));
  auto compacter = DBCompacter::Create();
  EXPECT_TRUE(compacter->CompactAndRepair(path)) << compacter->ErrorStatus();
  EXPECT_FALSE(Exists(Path("stale.ldb")));
  EXPECT_TRUE(Exists(compacter->RenamedOriginalDatabaseName()));
}

TEST_F(CompactionTest, CompactAndRepairRefusesADatabaseHeldOpenInThisProcess) {
  std::string path = GrownDatabase("held.mdb");
  const std::string original = ReadFile(path);
  auto holder = dao::DBEngine().OpenDatabase(path);
  auto compacter = DBCompacter::Create();
  EXPECT_FALSE(compacter->CompactAndRepair(path));
  EXPECT_EQ(compacter->ErrorStatus(), "1) " + path + " is in use. Compacting cannot proceed");
  EXPECT_EQ(compacter->RenamedOriginalDatabaseName(), "");
  EXPECT_TRUE(Exists(Path("held.ldb")));
  for (const auto& f : Files()) EXPECT_EQ(f.rfind("held.", 0), 0u) << f;  // no copy, no aside
  // Closed before the bytes are read again, so the comparison is with a file at rest.
  holder->Close();
  EXPECT_EQ(ReadFile(path), original);
}

TEST_F(CompactionTest, CompactAndRepairRefusesADatabaseHeldOpenByAnotherProcess) {
  std::string path = GrownDatabase("other.mdb");
  OtherProcessConnection other(path);
  ASSERT_TRUE(other.opened());
  auto compacter = DBCompacter::Create();
  EXPECT_FALSE(compacter->CompactAndRepair(path));
  EXPECT_EQ(compacter->ErrorStatus(), "1) " + path + " is in use. Compacting cannot proceed");
  other.Release();
  // Once the other program has closed it, compaction goes through.
  EXPECT_TRUE(compacter->CompactAndRepair(path));
  // A later success does not clear the list; the earlier refusal is still there.
  EXPECT_EQ(compacter->ErrorStatus(), "1) " + path + " is in use. Compacting cannot proceed");
}

TEST_F(CompactionTest, CompactAndRepairReportsTheEngineFailureOfTheCompactPhase) {
  // The name passes the extension check, so the failure comes from the engine, and no file may be
  // created by the attempt.
  std::string path = Path("missing.mdb");
  auto compacter = DBCompacter::Create();
  EXPECT_FALSE(compacter->CompactAndRepair(path));
  EXPECT_THAT(compacter->ErrorStatus(),
              ::testing::StartsWith("1) Error when compacting database (DAO.Compactdatabase) '" +
                                    path + "': "));
  EXPECT_THAT(compacter->ErrorStatus(), ::testing::HasSubstr("missing.mdb'"));
  EXPECT_TRUE(Files().empty());

  // A second failure is numbered 2 on its own line.
  std::string bad = Path("bad.txt");
  EXPECT_FALSE(compacter->CompactAndRepair(bad));
  const std::string status = compacter->ErrorStatus();
  EXPECT_NE(status.find("\r\n2) " + bad + " has no .mdb extention"), std::string::npos);
}

TEST_F(CompactionTest, ErrorStatusLetAppendsNumberedEntries) {
  auto compacter = DBCompacter::Create();
  compacter->ErrorStatus(std::string("first"));
  // An empty text takes a number here, unlike in AppendError, where it clears the list.
  compacter->ErrorStatus(std::string(""));
  compacter->ErrorStatus(std::string("third"));
  EXPECT_EQ(compacter->ErrorStatus(), "1) first\r\n2) \r\n3) third");
}

TEST_F(CompactionTest, CompactDBWithoutDatabaseRaises40000) {
  auto tm = clsTableManager::Create();
  // RaisedBy returns number 0 when nothing is raised, so a missing error shows up as a failed
  // comparison.
  const Raised r = RaisedBy([&] { tm->CompactDB(); });
  EXPECT_EQ(r.number, 40000);
  EXPECT_EQ(r.source, "BontaroDataLayser.clsTableManager");
  EXPECT_EQ(r.description,
            "BontaroDataLayser.clsTableManager: You must first set the DB in the Datalayer "
            "class. Then you can use this method!");
}

TEST_F(CompactionTest, CompactDBCompactsAndReopensTheSharedDatabase) {
  const std::string path = GrownDatabase("shared.mdb");
  const uintmax_t before = Size(path);
  const std::string original = ReadFile(path);
  auto tm = clsTableManager::Create();
  tm->SetDatabaseByPath(path);
  // Holding the old object keeps its address from being reused, so the comparison below is
  // meaningful, and lets the test ask whether it was closed.
  auto old = State().database;
  tm->CompactDB();
  EXPECT_EQ(tm->ErrorStatus(), "");
  EXPECT_TRUE(boxes_.empty());
  ASSERT_TRUE(State().databaseSet);
  ASSERT_TRUE(State().database);
  EXPECT_NE(State().database, old);
  EXPECT_FALSE(old->IsOpen());
  EXPECT_TRUE(State().database->IsOpen());
  // A query through the manager shows that the reopened database is usable.
  EXPECT_EQ(tm->ListQueryFields("SELECT id FROM t")->Count(), 1);

  std::string aside;
  // The name looked for has 48 characters: 12 for the prefix, 32 for the digits and 4 for the
  // extension. If none is found, aside stays empty and the pattern below fails.
  for (const auto& f : Files())
    if (f.rfind("shared_orig_", 0) == 0 && f.size() == std::string("shared_orig_.mdb").size() + 32)
      aside = f;

  ASSERT_TRUE(std::regex_match(aside, std::regex("shared_orig_[0-9A-F]{32}\\.mdb"))) << aside;
  EXPECT_EQ(ReadFile(Path(aside)), original);
  tm.reset();  // closes the database
  EXPECT_LT(Size(path), before);
  EXPECT_EQ(Column(path, "SELECT COUNT(*) FROM t"), std::vector<std::string>{"10"});
  EXPECT_THAT(Files(), ::testing::UnorderedElementsAre(aside, "shared.mdb"));
}

TEST_F(CompactionTest, CompactDBRefusesWhileAnotherConnectionHoldsTheFile) {
  const std::string path = GrownDatabase("busy.mdb");
  const std::string original = ReadFile(path);
  auto tm = clsTableManager::Create();
  tm->SetDatabaseByPath(path);
  // The manager has the file open as well, so CompactDB must give up its own connection, notice
  // the other one and then open the database again.
  OtherProcessConnection other(path);
  ASSERT_TRUE(other.opened());
  tm->CompactDB();
  EXPECT_EQ(tm->ErrorStatus(),
            "Die Datenbank kann nicht komprimiert werden, da sie in einem anderen Programm noch "
            "offen ist!");
  EXPECT_TRUE(State().databaseSet);  // reopened
  EXPECT_TRUE(State().database && State().database->IsOpen());
  // The refusal is told through ErrorStatus alone, without a message box.
  EXPECT_TRUE(boxes_.empty());
  other.Release();
  // Both connections are closed before the comparison, so that no lock file is left in the folder
  // listing.
  tm.reset();
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_THAT(Files(), ElementsAre("busy.mdb"));
}

TEST_F(CompactionTest, CompactDBRefusesWhileASecondDatabaseObjectHoldsTheFile) {
  const std::string path = GrownDatabase("second.mdb");
  auto tm = clsTableManager::Create();
  tm->SetDatabaseByPath(path);
  // A second connection in the same process blocks compaction just like one in another program,
  // with the same text.
  auto second = dao::DBEngine().OpenDatabase(path);
  tm->CompactDB();
  EXPECT_EQ(tm->ErrorStatus(),
            "Die Datenbank kann nicht komprimiert werden, da sie in einem anderen Programm noch "
            "offen ist!");
  EXPECT_TRUE(State().databaseSet);
  second->Close();
  tm.reset();
  for (const auto& f : Files()) EXPECT_EQ(f.find("_orig_"), std::string::npos) << f;
}

}  // namespace
}  // namespace bontaro::schema_test

namespace bontaro::schema_test {
namespace {

TEST_F(CompactionTest, CompactDBShowsTheOpenFailureWhenReopeningFails) {
  const std::string workgroup = Path("system.mdw");
  // The order matters: the workgroup file must exist before the database is secured with it, and
  // the securing connection is closed before the manager opens the file.
  dao::CreateWorkgroup(workgroup, "anna", "pw");
  const std::string path = GrownDatabase("secured.mdb");
  {
    auto db = dao::DBEngine().OpenDatabase(path);
    dao::SecureDatabase(*db, workgroup, "anna", "pw");
    db->Close();
  }
  auto tm = clsTableManager::Create();
  tm->SetDatabaseByPathAndWorkgroup(path, workgroup, "anna", "pw");
  ASSERT_TRUE(State().databaseSet);
  // Changed after the first open succeeded, so only the reopening at the end of CompactDB fails.
  State().workgroupPassword = "changed meanwhile";  // the remembered credentials no longer fit
  State().messagesSuppressed = true;                // the box is shown all the same
  tm->CompactDB();
  EXPECT_FALSE(State().databaseSet);
  // An assertion rather than an expectation, because the lines below index the first box.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Konnte die Datenbank nicht erneut öffnen!");
  EXPECT_EQ(boxes_[0].buttons, ui::vbCritical);
  EXPECT_EQ(boxes_[0].prompt, tm->ErrorStatus());
  EXPECT_THAT(tm->ErrorStatus(),
              ::testing::StartsWith("Fehler beim Öffnen der angegebenen Datenbank: "));
  EXPECT_TRUE(Exists(path));  // compacted all the same
}

}  // namespace
}  // namespace bontaro::schema_test

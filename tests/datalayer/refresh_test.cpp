// Change notification: the refresh table, RefreshTimer on this thread's timer, the periodic
// check, Refresh, and two DataLayer objects / two processes seeing each other's insertions.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "bontaro/datalayer/refresh_notification.h"
#include "bontaro/datalayer/refresh_table.h"
#include "save_fixture.h"

namespace bontaro::testing {
namespace {

// A fixture with a fixed clock that tests move by hand.
class RefreshTest : public OnBothBackends<SaveFixture> {
 public:
  void SetUp() override {
    OnBothBackends<SaveFixture>::SetUp();
    now_ = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
    ui::SetClock([this] { return now_; });
  }
  // Moves the clock by whole minutes, one timer tick per minute.
  void Minutes(int n) {
    for (int i = 0; i < n; ++i) {
      now_ += std::chrono::minutes(1);
      ui::DoEvents();
    }
  }
  std::shared_ptr<DataLayer> Watching(const std::string& sql = "SELECT * FROM people ORDER BY ID",
                                      int32_t minutes = 1) {
    auto dl = Load(sql);
    dl->RefreshTimer(true, minutes);
    return dl;
  }
  void Insert(DataLayer& dl, const std::string& name) {
    dl.AddNew();
    dl.SetFieldValue("name", Variant(name));
    ASSERT_TRUE(dl.Save()) << dl.ErrorStatus();
  }
  std::chrono::steady_clock::time_point now_;
};

TEST_P(RefreshTest, TheOtherObjectReloadsAndTheInsertingOneDoesNot) {
  auto a = Watching();
  auto b = Watching();
  Minutes(1);  // the first check only learns the token
  EXPECT_EQ(a->RecordCount(), 3);
  EXPECT_EQ(b->RecordCount(), 3);
  EXPECT_EQ(CLng(Scalar("SELECT COUNT(*) FROM sys_bontarodatalayer_refresh")), 1);

  Insert(*a, "Dora");
  const auto aRows = a->GetOfflineRecordset();
  const auto bRows = b->GetOfflineRecordset();
  Minutes(1);
  EXPECT_EQ(b->RecordCount(), 4);
  EXPECT_NE(b->GetOfflineRecordset(), bRows);
  EXPECT_EQ(b->ActualPosition(), 1);
  EXPECT_EQ(a->GetOfflineRecordset(), aRows);  // the inserting one kept its rows
  EXPECT_EQ(a->ErrorStatus(), "");
}

TEST_P(RefreshTest, AnInsertionBeforeTheFirstCheckMakesTheTableAndItsToken) {
  auto a = Watching();
  auto b = Watching();
  Insert(*a, "Dora");  // no check has run yet: the refresh table does not exist
  EXPECT_EQ(a->ErrorStatus(), "");
  EXPECT_EQ(CLng(Scalar("SELECT COUNT(*) FROM sys_bontarodatalayer_refresh")), 1);
  Minutes(1);  // b learns that token
  Insert(*a, "Emil");
  Minutes(1);
  EXPECT_EQ(b->RecordCount(), 5);
  EXPECT_EQ(b->ErrorStatus(), "");
}

TEST_P(RefreshTest, UpdatesCauseNoReload) {
  auto a = Watching();
  auto b = Watching();
  Minutes(1);
  a->MoveSpecific(1);
  a->SetFieldValue("name", Variant("Anja"));
  ASSERT_TRUE(a->Save());
  const auto bRows = b->GetOfflineRecordset();
  Minutes(3);
  EXPECT_EQ(b->GetOfflineRecordset(), bRows);
}

TEST_P(RefreshTest, ChecksFollowTheInterval) {
  auto a = Watching("SELECT * FROM people ORDER BY ID", 5);
  auto writer = Watching();
  Minutes(1);  // both learn the token
  Insert(*writer, "Dora");
  const auto rows = a->GetOfflineRecordset();
  Minutes(4);  // a's next check is due five minutes after its first
  EXPECT_EQ(a->GetOfflineRecordset(), rows);
  Minutes(1);
  EXPECT_EQ(a->RecordCount(), 4);
}

TEST_P(RefreshTest, QueryKeyIgnoresDoubleQuotes) {
  auto a = Watching("SELECT * FROM \"people\" ORDER BY ID");
  auto b = Watching("SELECT * FROM people ORDER BY ID");
  Minutes(1);
  Insert(*b, "Dora");
  Minutes(1);
  EXPECT_EQ(a->RecordCount(), 4);
  EXPECT_EQ(CLng(Scalar("SELECT COUNT(*) FROM sys_bontarodatalayer_refresh")), 1);
}

TEST_P(RefreshTest, QueryKeyIgnoresLetterCase) {
  auto a = Watching("SELECT * FROM People WHERE Name <> 'Zoë' ORDER BY ID");
  auto b = Watching("select * from people where name <> 'ZOË' order by id");
  Minutes(1);
  Insert(*b, "Dora");
  Minutes(1);
  EXPECT_EQ(a->RecordCount(), 4);
  EXPECT_EQ(CLng(Scalar("SELECT COUNT(*) FROM sys_bontarodatalayer_refresh")), 1);
}

TEST_P(RefreshTest, RefreshReloadsAndSavesFirstWhenAsked) {
  auto dl = Load();
  db_->Execute("INSERT INTO people (name) VALUES ('Dora')");
  dl->MoveSpecific(2);
  dl->SetFieldValue("name", Variant("Berta"));
  dl->Refresh(true);
  EXPECT_EQ(dl->RecordCount(), 4);
  EXPECT_EQ(dl->ActualPosition(), 1);
  EXPECT_EQ(Text("SELECT name FROM people WHERE ID = 2"), "Berta");
  dl->MoveSpecific(2);
  EXPECT_EQ(CStr(dl->FieldValue("name")), "Berta");

  auto unloaded = DataLayer::Create();
  unloaded->Refresh(false);
  EXPECT_NE(unloaded->ErrorStatus().find("Recordset not Loaded!"), std::string::npos);
}

TEST_P(RefreshTest, RefreshKeepsChangesThatCouldNotBeSaved) {
  auto dl = Load();
  db_->Execute("INSERT INTO people (name) VALUES ('Dora')");
  const auto rows = dl->GetOfflineRecordset();
  dl->MoveSpecific(2);
  dl->SetFieldValue("name", Variant("a name far longer than twenty characters"));
  dl->Refresh(true);
  EXPECT_NE(dl->ErrorStatus().find("too small"), std::string::npos) << dl->ErrorStatus();
  EXPECT_EQ(dl->GetOfflineRecordset(), rows);
  EXPECT_EQ(dl->RecordCount(), 3);
  EXPECT_TRUE(dl->DataChanged());
  EXPECT_EQ(CStr(dl->FieldValue("name")), "a name far longer than twenty characters");
  // Without saving, the client chose to drop its changes.
  dl->Refresh(false);
  EXPECT_EQ(dl->RecordCount(), 4);
}

TEST_P(RefreshTest, ThePeriodicCheckRetriesAfterAFailedSaveOnRefresh) {
  auto a = Load();
  a->RefreshTimer(true, 1, true);
  auto writer = Watching();
  Minutes(1);
  Insert(*writer, "Dora");
  a->MoveSpecific(2);
  a->SetFieldValue("name", Variant("a name far longer than twenty characters"));
  Minutes(1);  // the save fails: no reload, the change stays
  EXPECT_EQ(a->RecordCount(), 3);
  EXPECT_TRUE(a->DataChanged());
  a->SetFieldValue("name", Variant("Berta"));
  Minutes(1);  // the next check saves and reloads
  EXPECT_EQ(a->RecordCount(), 4);
  EXPECT_FALSE(a->DataChanged());
  EXPECT_EQ(Text("SELECT name FROM people WHERE ID = 2"), "Berta");
}

TEST_P(RefreshTest, RefreshTimerNeedsADatabase) {
  auto dl = DataLayer::Create();
  dl->RefreshTimer(true);
  EXPECT_NE(dl->ErrorStatus().find(
                "RefreshTimer: You cannot use this method when you have no database set"),
            std::string::npos);
}

TEST_P(RefreshTest, SwitchedOffOrDestroyedObjectsAreNotCalled) {
  auto a = Watching();
  auto b = Watching();
  Minutes(1);
  b->RefreshTimer(false);
  Insert(*a, "Dora");
  Minutes(2);
  EXPECT_EQ(b->RecordCount(), 3);
  a.reset();  // its timer must go with it
  Minutes(2);
  EXPECT_EQ(b->ErrorStatus(), "");
}

TEST_P(RefreshTest, AFailingCheckIsReportedAndNeverEndsTheHost) {
  auto a = Watching();
  Minutes(1);
  db_->Close();  // the database goes away
  EXPECT_NO_THROW(Minutes(2));
  EXPECT_NE(a->ErrorStatus().find("DataLayer.RefreshTimerForm_TimerCall: "), std::string::npos)
      << a->ErrorStatus();
}

TEST_P(RefreshTest, MissingRefreshTableThatCannotBeCreatedStopsTheTimer) {
  // A query holding the table's name: the table cannot be created.
  db_->CreateQueryDef("sys_bontarodatalayer_refresh", "SELECT 1 AS x");
  auto a = Watching();
  Minutes(1);
  EXPECT_NE(
      a->ErrorStatus().find("Could not create or update table sys_bontarodatalayer_refresh! "),
      std::string::npos)
      << a->ErrorStatus();
  AppendError("");
  Minutes(2);  // the timer stopped: no further checks, no further reports
  EXPECT_EQ(a->ErrorStatus(), "");
  // Switching it on again restarts the checks.
  db_->QueryDefs()->Delete("sys_bontarodatalayer_refresh");
  a->RefreshTimer(true, 1);
  Minutes(1);
  EXPECT_EQ(a->ErrorStatus(), "");
  EXPECT_EQ(CLng(Scalar("SELECT COUNT(*) FROM sys_bontarodatalayer_refresh")), 1);
}

// Writes one byte to `fd` / waits for one byte from it.
void Signal(int fd) {
  const char c = 'x';
  ASSERT_EQ(::write(fd, &c, 1), 1);
}
bool Await(int fd) {
  char c = 0;
  return ::read(fd, &c, 1) == 1;
}

// On a server the insertion's announcement reaches the watching connection shortly after
// the commit, not at once: the check that should see it runs once it has arrived, so the
// tests wait for the socket (never for a clock). Nothing to wait for on a file.
class AnnouncementWait {
 public:
  explicit AnnouncementWait(bool onServer)
      : onServer_(onServer),
        channel_(RefreshChannel(RefreshQueryKey("SELECT * FROM people ORDER BY ID"))) {
    if (!onServer_) return;
    bool lost = false;
    State().database->Listen(channel_);
    State().database->NotificationsSince(channel_, seen_, lost);  // only later ones count
  }
  // True once `count` announcements arrived since the construction (at once on a file).
  bool Await(size_t count) {
    if (!onServer_) return true;
    bool lost = false;
    for (int i = 0; i < 5000 && heard_ < count; ++i) {
      heard_ += State().database->NotificationsSince(channel_, seen_, lost).size();
      if (heard_ < count) ::usleep(2000);
    }
    return heard_ >= count;
  }

 private:
  bool onServer_;
  std::string channel_;
  uint64_t seen_ = 0;
  size_t heard_ = 0;
};

TEST_P(RefreshTest, TwoProcessesSeeEachOthersInsertions) {
  auto a = Watching();
  Minutes(1);
  AnnouncementWait parentHears(DatabaseKind() == Backend::Postgres);
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other client: its own connection and timer. The parent's objects are left alone
    // (their connection belongs to the parent); only the parent's timer copy is stopped.
    a->RefreshTimer(false);
    auto db = dao::DBEngine().OpenDatabase(dbPath_);
    auto dl = DataLayer::Create();
    dl->SetDatabase(db);
    dl->GetRecordset("SELECT * FROM people ORDER BY ID");
    dl->RefreshTimer(true, 1);
    Minutes(1);
    AnnouncementWait childHears(DatabaseKind() == Backend::Postgres);
    dl->AddNew();
    dl->SetFieldValue("name", Variant("From child"));
    bool ok = dl->Save();
    const char c = 'x';
    ok = ::write(toParent[1], &c, 1) == 1 && ok;
    ok = Await(toChild[0]) && ok;
    ok = childHears.Await(2) && ok;  // its own insertion's, then the parent's
    Minutes(1);
    dl->MoveLast();
    ok = ok && dl->RecordCount() == 5 && CStr(dl->FieldValue("name")) == "From parent" &&
         dl->ErrorStatus().empty();
    ::_exit(ok ? 0 : 1);
  }
  ASSERT_TRUE(Await(toParent[0]));
  ASSERT_TRUE(parentHears.Await(1));
  Minutes(1);
  EXPECT_EQ(a->RecordCount(), 4);
  a->MoveLast();
  EXPECT_EQ(CStr(a->FieldValue("name")), "From child");
  Insert(*a, "From parent");
  Signal(toChild[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

BONTARO_ON_BOTH_BACKENDS(RefreshTest);

}  // namespace
}  // namespace bontaro::testing

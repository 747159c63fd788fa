// Change notification between DataLayer objects on both backends: on a server database an
// insertion is announced and a watching object reads the refresh table only when an
// announcement of another token arrived; on a file every check reads the table, as before.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "bontaro/datalayer/refresh_notification.h"
#include "bontaro/datalayer/refresh_table.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/ui/event_loop.h"
#include "tests/datalayer/datalayer_fixture.h"
#include "tests/pg/backend_fixture.h"

namespace bontaro::testing {
namespace {

using dao::testing::Backend;
using dao::testing::BackendName;

constexpr const char* kPeople = "SELECT * FROM people ORDER BY ID";

class RefreshNotifyTest : public DataLayerTest, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    if (GetParam() == Backend::kPostgres) {
      BONTARO_REQUIRE_PG();
      static std::atomic<int> counter{0};
      dbName_ = "dn_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
      location_ = PgTestServer::Get().Uri(dbName_);
    } else {
      location_ = dir_ + "/people.mdb";
    }
    auto db = dao::DBEngine().CreateDatabase(location_);
    auto t = db->CreateTableDef("people");
    auto id = t->CreateField("ID", dao::dbLong);
    id->Attributes(dao::dbAutoIncrField);
    t->Fields()->Append(id);
    t->Fields()->Append(t->CreateField("name", dao::dbText, 20));
    auto pk = t->CreateIndex("PrimaryKey");
    pk->Primary(true);
    pk->Fields("ID");
    t->Indexes()->Append(pk);
    db->TableDefs()->Append(t);
    db->Execute("INSERT INTO people (name) VALUES ('Anna'), ('Bert'), ('Cleo')");
    db->Close();
    now_ = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
    ui::SetClock([this] { return now_; });
  }
  void TearDown() override {
    ui::SetClock(nullptr);
    DataLayerTest::TearDown();
    if (!dbName_.empty()) PgTestServer::Get().DropDatabase(dbName_);
  }

  bool OnServer() const { return GetParam() == Backend::kPostgres; }
  // A DataLayer with the people loaded and its refresh check armed every minute.
  std::shared_ptr<DataLayer> Watching() {
    auto dl = NewLayer();
    dl->SetDatabaseByPath(location_);
    EXPECT_TRUE(State().databaseSet) << dl->ErrorStatus();
    dl->GetRecordset(kPeople);
    dl->RefreshTimer(true, 1);
    return dl;
  }
  void Insert(DataLayer& dl, const std::string& name) {
    dl.AddNew();
    dl.SetFieldValue("name", Variant(name));
    ASSERT_TRUE(dl.Save()) << dl.ErrorStatus();
  }
  // Inserts a person through a DataLayer with its refresh check armed on a thread of its own:
  // its own component state and its own connection.
  void InsertOnAnotherConnection(const std::string& name) {
    std::string errors;
    std::thread other([&] {
      ResetState();
      auto dl = Watching();
      dl->AddNew();
      dl->SetFieldValue("name", Variant(name));
      if (!dl->Save()) errors = dl->ErrorStatus();
      dl.reset();
      ResetState();
    });
    other.join();
    ASSERT_EQ(errors, "");
  }
  // Moves the clock by whole minutes, one timer tick per minute.
  void Minutes(int n) {
    for (int i = 0; i < n; ++i) {
      now_ += std::chrono::minutes(1);
      ui::DoEvents();
    }
  }
  // On a server, waits until this thread's connection has received an announcement for the
  // people query that was not there before: the server delivers them asynchronously after
  // the commit, so this waits for the socket, never for a clock.
  void AwaitAnnouncement() {
    if (!OnServer()) return;
    const std::string channel = RefreshChannel(RefreshQueryKey(kPeople));
    ASSERT_TRUE(State().database->Listen(channel));
    bool lost = false;
    for (int i = 0; i < 2000; ++i) {
      if (!State().database->NotificationsSince(channel, seen_, lost).empty()) return;
      usleep(2000);
    }
    FAIL() << "no announcement arrived";
  }
  // Drops the refresh table on a connection of its own: a check that reads it afterwards
  // reports the failure, one that trusts the announcements does not.
  void DropRefreshTable() {
    auto db = dao::DBEngine().OpenDatabase(location_);
    db->Execute(std::string("DROP TABLE ") + kRefreshTableName);
    db->Close();
  }
  // How many checks failed on reading the refresh table, from this thread's error list.
  static int FailedTableReads(const DataLayer& dl) {
    const std::string errors = dl.ErrorStatus();
    int n = 0;
    for (size_t p = errors.find(kCheckFailure); p != std::string::npos;
         p = errors.find(kCheckFailure, p + 1))
      ++n;
    return n;
  }
  static constexpr const char* kCheckFailure = "DataLayer.RefreshTimerForm_TimerCall";

  std::string location_;
  std::string dbName_;
  std::chrono::steady_clock::time_point now_;
  uint64_t seen_ = 0;
};

TEST_P(RefreshNotifyTest, AnInsertionOnAnotherConnectionIsLearnedAndQuietChecksReadNothing) {
  auto watcher = Watching();
  Minutes(1);  // the first check learns the token
  ASSERT_EQ(watcher->ErrorStatus(), "");

  InsertOnAnotherConnection("Dora");
  AwaitAnnouncement();
  Minutes(1);
  EXPECT_EQ(watcher->RecordCount(), 4);
  EXPECT_EQ(watcher->ErrorStatus(), "");

  DropRefreshTable();
  Minutes(1);
  // Only a file's check reads the table when nothing was announced.
  EXPECT_EQ(FailedTableReads(*watcher), OnServer() ? 0 : 1) << watcher->ErrorStatus();
  if (OnServer()) {
    // Announcements lost while the connection was made again are covered: after a run of
    // quiet checks the table is read once more.
    Minutes(RefreshSubscription::kQuietChecksTrusted - 2);
    EXPECT_EQ(FailedTableReads(*watcher), 0) << watcher->ErrorStatus();
    Minutes(1);
    EXPECT_EQ(FailedTableReads(*watcher), 1) << watcher->ErrorStatus();
  }
}

TEST_P(RefreshNotifyTest, ObjectsSharingAConnectionEachHearTheOthersInsertionButNotTheirOwn) {
  auto a = Watching();
  auto b = Watching();
  auto c = Watching();
  Minutes(1);
  const auto aRows = a->GetOfflineRecordset();
  Insert(*a, "Dora");
  AwaitAnnouncement();
  Minutes(1);
  EXPECT_EQ(b->RecordCount(), 4);
  EXPECT_EQ(c->RecordCount(), 4) << "one reader of the connection takes nothing from another";
  EXPECT_EQ(a->GetOfflineRecordset(), aRows) << "the inserting one kept its rows";

  Insert(*b, "Emil");
  AwaitAnnouncement();
  DropRefreshTable();
  Minutes(1);
  // The announcement of b's own token makes b read nothing; a and c must read the table.
  EXPECT_EQ(FailedTableReads(*b), OnServer() ? 2 : 3) << b->ErrorStatus();
}

TEST_P(RefreshNotifyTest, AnInsertionInAnotherProcessIsLearnedAtTheNextCheck) {
  // The child starts before this process opens anything, so it shares no connection.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(go[1]);
    char byte = 0;
    int code = read(go[0], &byte, 1) == 1 ? 0 : 3;
    try {
      auto dl = Watching();
      dl->AddNew();
      dl->SetFieldValue("name", Variant("Dora"));
      if (code == 0 && !dl->Save()) code = 1;
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  close(go[0]);
  auto watcher = Watching();
  Minutes(1);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  AwaitAnnouncement();
  Minutes(1);
  EXPECT_EQ(watcher->RecordCount(), 4);
  EXPECT_EQ(watcher->ErrorStatus(), "");
}

TEST_P(RefreshNotifyTest, ACheckArmedInsideARolledBackTransactionStillHears) {
  auto watcher = NewLayer();
  watcher->SetDatabaseByPath(location_);
  watcher->GetRecordset(kPeople);
  State().database->BeginTrans();
  watcher->RefreshTimer(true, 1);
  State().database->Rollback();
  Minutes(1);
  InsertOnAnotherConnection("Dora");
  AwaitAnnouncement();
  Minutes(1);
  EXPECT_EQ(watcher->RecordCount(), 4);
  EXPECT_EQ(watcher->ErrorStatus(), "");
}

INSTANTIATE_TEST_SUITE_P(Backends, RefreshNotifyTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

TEST(RefreshChannel, IsAnIdentifierOfFixedLengthThatTellsKeysApartButNotTheirCase) {
  const std::regex identifier("bontaro_refresh_[0-9a-f]{16}");
  const std::vector<std::string> keys = {"", "SELECT * FROM people", "SELECT * FROM places",
                                         "x\"; NOTIFY y; --", std::string(10000, 'k')};
  std::set<std::string> channels;
  for (const auto& key : keys) {
    const std::string channel = RefreshChannel(key);
    EXPECT_TRUE(std::regex_match(channel, identifier)) << channel;
    EXPECT_EQ(RefreshChannel(key), channel);
    channels.insert(channel);
  }
  EXPECT_EQ(channels.size(), keys.size());
  // The refresh table finds a key ignoring letter case: so does its channel.
  EXPECT_EQ(RefreshChannel("SELECT * FROM Zoë"), RefreshChannel("select * from ZOË"));
}

}  // namespace
}  // namespace bontaro::testing

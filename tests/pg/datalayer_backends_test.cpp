// The DataLayer on both backends: the database is named by a path or by a server URI where
// the component takes a database path, and loading, saving (updates, inserts with the new id,
// the recovery rules), removal and the session log behave alike on an SQLite file and on a
// PostgreSQL server database.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/server_uri.h"
#include "bontaro/platform/settings/protected_secret.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/schema/table_manager.h"
#include "bontaro/schema/update_db.h"
#include "bontaro/ui/event_loop.h"
#include "tests/datalayer/datalayer_fixture.h"
#include "tests/pg/backend_fixture.h"

namespace bontaro::testing {
namespace {

using dao::testing::Backend;
using dao::testing::BackendName;

// Runs the DataLayer against a small "people" table that SetUp creates through the DAO layer, in
// an SQLite file or in a PostgreSQL database, depending on the parameter. From then on the tests
// use only location_, a path or a URI, so the same steps serve both backends. Load opens it in a
// new layer, the test edits and saves, and Column reads the result back on a separate connection,
// which sees only what was committed. Three rows, Anna, Bert and Cleo with IDs 1 to 3, are the
// starting point for the expected texts.
class DataLayerBackendTest : public DataLayerTest, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    SetRegionalSettings(RegionalSettings::Preset("en-US"));
    if (GetParam() == Backend::kPostgres) {
      BONTARO_REQUIRE_PG();
      static std::atomic<int> counter{0};
      // The process id keeps test programs running side by side apart, the counter the tests
      // within one program.
      dbName_ = "dl_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
      location_ = PgTestServer::Get().Uri(dbName_);
    } else {
      location_ = dir_ + "/people.mdb";
    }
    auto db = dao::DBEngine().CreateDatabase(location_);
    auto t = db->CreateTableDef("people");
    auto id = t->CreateField("ID", dao::dbLong);
    id->Attributes(dao::dbAutoIncrField);
    t->Fields()->Append(id);
    auto name = t->CreateField("name", dao::dbText, 20);
    name->Required(true);
    t->Fields()->Append(name);
    t->Fields()->Append(t->CreateField("amount", dao::dbLong));
    t->Fields()->Append(t->CreateField("active", dao::dbBoolean));
    auto pk = t->CreateIndex("PrimaryKey");
    pk->Primary(true);
    pk->Fields("ID");
    t->Indexes()->Append(pk);
    db->TableDefs()->Append(t);
    db->Execute(
        "INSERT INTO people (name, amount, active) VALUES ('Anna', 10, True), ('Bert', 20, "
        "False), ('Cleo', 30, True)");
    // Closed so that each test opens the database by its location, as a caller would.
    db->Close();
  }
  void TearDown() override {
    // The drop comes last because PostgreSQL refuses a plain DROP DATABASE while sessions are
    // connected. The name is empty for SQLite and after a skipped SetUp, and then there is nothing
    // to drop.
    DataLayerTest::TearDown();
    if (!dbName_.empty()) PgTestServer::Get().DropDatabase(dbName_);
  }

  // A DataLayer on the test database (opened by its location) with the rows of `sql` loaded.
  std::shared_ptr<DataLayer> Load(const std::string& sql = "SELECT * FROM people ORDER BY ID") {
    auto dl = NewLayer();
    dl->SetDatabaseByPath(location_);
    // EXPECT, since ASSERT can only be used in functions returning void.
    EXPECT_TRUE(State().databaseSet) << dl->ErrorStatus();
    dl->GetRecordset(sql);
    return dl;
  }
  // The first column of every row of `sql`, joined with ";", read on a connection of its own.
  std::string Column(const std::string& sql) {
    auto db = dao::DBEngine().OpenDatabase(location_);
    auto rs = db->OpenRecordset(sql, dao::dbOpenSnapshot);
    std::string out;
    while (!rs->IsEOF()) {
      if (!out.empty()) out += ";";
      const Variant v = rs->Fields(0)->Value();
      out += v.IsNull() ? "<null>" : CStr(v);
      rs->MoveNext();
    }
    db->Close();
    return out;
  }
  // Joins all log files in whatever order the folder lists them, so callers should search the text
  // and not rely on its order.
  std::string LogText() const {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/logs")) {
      std::ifstream in(e.path());
      std::stringstream s;
      s << in.rdbuf();
      all += s.str();
    }
    return all;
  }

  std::string location_;
  std::string dbName_;
};

TEST_P(DataLayerBackendTest, LoadsTypedValues) {
  auto dl = Load();
  ASSERT_EQ(dl->RecordCount(), 3);
  // Positions count from 1, so 2 is Bert.
  dl->MoveSpecific(2);
  EXPECT_EQ(CStr(dl->FieldValue("name")), "Bert");
  EXPECT_EQ(dl->FieldValue("amount").VarType(), vbLong);
  EXPECT_EQ(dl->FieldValue("active").VarType(), vbBoolean);
  EXPECT_FALSE(dl->FieldValue("active").AsBoolean());
  EXPECT_EQ(dl->FieldValue("ID").VarType(), vbLong);
}

TEST_P(DataLayerBackendTest, SavesUpdatesAndInsertsWithTheNewId) {
  auto dl = Load();
  dl->MoveSpecific(2);
  dl->SetFieldValue("amount", Variant(int32_t{25}));
  dl->AddNew();
  dl->SetFieldValue("name", Variant("Dora"));
  dl->SetFieldValue("amount", Variant(int32_t{40}));
  ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
  // The layer still stands on the new record after Save and has taken over the number the database
  // gave it, 4 after the three starting rows.
  EXPECT_EQ(CLng(dl->FieldValue("ID")), 4);
  EXPECT_EQ(Column("SELECT name & '=' & amount FROM people ORDER BY ID"),
            "Anna=10;Bert=25;Cleo=30;Dora=40");
  EXPECT_FALSE(dl->Save()) << "nothing left to write";
}

TEST_P(DataLayerBackendTest, ARequiredFieldLeftEmptyIsSavedWithTheRecoveryText) {
  auto dl = Load();
  dl->MoveSpecific(1);
  dl->SetFieldValue("amount", Variant(int32_t{11}));
  dl->MoveSpecific(3);
  // Saving null into the required name does not fail: the row is written with "N/A" instead.
  // Record 1, changed in the same Save, must arrive as well.
  dl->SetFieldValue("name", Variant::Null());  // required: the server's error is the engine's
  ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
  EXPECT_EQ(Column("SELECT name & '=' & amount FROM people ORDER BY ID"), "Anna=11;Bert=20;N/A=30");
  EXPECT_FALSE(dl->DataChanged());
}

TEST_P(DataLayerBackendTest, RemovesRecordsFromTheDatabase) {
  auto dl = Load();
  dl->MoveSpecific(2);
  ASSERT_TRUE(dl->RemoveRecord(true)) << dl->ErrorStatus();
  // The row must be gone from the database as well as from the loaded records, which the count
  // below checks.
  EXPECT_EQ(Column("SELECT name FROM people ORDER BY ID"), "Anna;Cleo");
  EXPECT_EQ(dl->RecordCount(), 2);
}

TEST_P(DataLayerBackendTest, TheSessionLogNamesTheDatabaseWithoutItsPassword) {
  auto dl = Load();
  dl->MoveSpecific(1);
  dl->SetFieldValue("amount", Variant(int32_t{12}));
  ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
  // The layer is released before its log is read, so that whatever it writes on closing is in the
  // text too.
  dl.reset();
  const std::string log = LogText();
  std::string shown = GetParam() == Backend::kPostgres ? dao::RedactedUri(location_) : location_;
  // The log is XML, so an "&" between URI parameters appears there as "&amp;". The search goes on
  // at p + 1, behind the "&" just written; from p it would find that one again and never end.
  for (size_t p = shown.find('&'); p != std::string::npos; p = shown.find('&', p + 1))
    shown.replace(p, 1, "&amp;");
  EXPECT_NE(log.find("<DATABASE>" + shown + "</DATABASE>"), std::string::npos) << log;
}

TEST_P(DataLayerBackendTest, TwoProcessesSavingIntoOneTableLoseNothing) {
  constexpr int kEach = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    // Each child is a copy of the test process and adds 40 rows while the other does the same, so
    // the inserts and the new numbers really compete.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 0;
      try {
        // Drops the component state inherited from the parent, so that the child opens a
        // connection of its own instead of sharing one.
        ResetState();
        // IDs start at 1, so this loads no rows and the layer holds only what the child adds.
        auto dl = Load("SELECT * FROM people WHERE ID = 0");
        for (int i = 0; i < kEach && code == 0; ++i) {
          dl->AddNew();
          dl->SetFieldValue("name", Variant("p" + std::to_string(p)));
          dl->SetFieldValue("amount", Variant(int32_t{i}));
          if (!dl->Save()) code = 1;
        }
      } catch (...) {
        code = 2;
      }
      // Leaves at once: a normal return would run TearDown in the child and take the database away
      // from the others. The code tells the parent what happened: 1 for a failed save, 2 for an
      // exception.
      _exit(code);
    }
    children.push_back(pid);
  }
  // Both children must have ended before the rows are counted.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(Column("SELECT count(*) FROM people WHERE name = 'p0'"), std::to_string(kEach));
  EXPECT_EQ(Column("SELECT count(*) FROM people WHERE name = 'p1'"), std::to_string(kEach));
  // Three starting rows and 2 * 40 new ones make 83 different IDs; a number given out twice would
  // lower the count.
  EXPECT_EQ(Column("SELECT count(*) FROM (SELECT DISTINCT ID FROM people) AS d"),
            std::to_string(3 + 2 * kEach));
}

TEST_P(DataLayerBackendTest, TheStandardDatabaseOfTheSettingsOpens) {
  // This layer only stores the location as the standard database. The next one is given no path,
  // so its query works only if it finds the database through that setting.
  NewLayer()->SetStandardDBPathFile(location_, "", "", "");
  auto dl = NewLayer();
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM people ORDER BY ID")) << dl->ErrorStatus();
  EXPECT_EQ(dl->RecordCount(), 3);
}

TEST_P(DataLayerBackendTest, CompactionKeepsEveryRowAndTheDatabaseOpen) {
  auto dl = Load();
  auto manager = clsTableManager::Create();
  manager->CompactDB();
  EXPECT_EQ(manager->ErrorStatus(), "");
  ASSERT_TRUE(State().databaseSet);
  EXPECT_EQ(Column("SELECT name FROM people ORDER BY ID"), "Anna;Bert;Cleo");
  // The layer was loaded before the compaction and is used again without reloading, so its records
  // must still be able to reach the database.
  dl->MoveSpecific(1);
  dl->SetFieldValue("amount", Variant(int32_t{5}));
  ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
  EXPECT_EQ(Column("SELECT amount FROM people WHERE ID = 1"), "5");
}

TEST_P(DataLayerBackendTest, UpdateScriptsApplyEachActionOnceAndRecordIt) {
  auto manager = clsTableManager::Create();
  manager->SetDatabaseByPath(location_);
  ASSERT_TRUE(State().databaseSet);
  // Running the same script twice must give the same result as running it once, because actions
  // already recorded are passed over.
  auto run = [&] {
    auto up = manager->DBUpdate();
    up->AppendUpdateAction(1, 1, std::string("Kunden"));
    up->AppendUpdateAction(2, 3, std::string("Kunden"), std::string("Ort"));
    up->AppendUpdateAction(3, 3, std::string("Kunden"), std::string("Plz"), std::string("4"));
    up->AppendUpdateAction(4, 5, std::string("Kunden"), std::string("Ort"), std::string("false"));
    std::string table;
    up->UpdateDatabase(table);
  };
  run();
  run();  // nothing more
  EXPECT_TRUE(boxes_.empty()) << boxes_.front().prompt;
  // Each action is recorded as five fields joined by ";", empty ones included: action 1 gives
  // "1;1;Kunden;;" and action 4 "4;5;Kunden;Ort;false". Column joins the rows with ";" too. A
  // second application would add further entries.
  EXPECT_EQ(Column("SELECT UpdateString FROM sys_bontarodatalayer ORDER BY id"),
            "CreateTable;sys_bontarodatalayer;1;1;Kunden;;;2;3;Kunden;Ort;;3;3;Kunden;Plz;4;4;5;"
            "Kunden;Ort;false");
  // Ort was added without a type and becomes text, while the "4" given for Plz makes it a Long.
  EXPECT_EQ(manager->GetFieldTypeEnum("Kunden", "Ort"), dao::dbText);
  EXPECT_EQ(manager->GetFieldTypeEnum("Kunden", "Plz"), dao::dbLong);
}

TEST_P(DataLayerBackendTest, AnotherObjectSeesTheInsertionThroughTheRefreshTable) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
  // The timers read this clock instead of the real one, so a minute passes without waiting. The
  // lambda refers to the local "now" and must be taken out again before the test ends.
  ui::SetClock([&now] { return now; });
  auto minute = [&now] {
    now += std::chrono::minutes(1);
    // Moving the clock fires nothing by itself; timers that are due run when events are handled.
    ui::DoEvents();
  };
  auto a = Load();
  a->RefreshTimer(true, 1);
  auto b = Load();
  b->RefreshTimer(true, 1);
  minute();  // the first check only learns the token
  a->AddNew();
  a->SetFieldValue("name", Variant("Dora"));
  ASSERT_TRUE(a->Save()) << a->ErrorStatus();
  minute();
  // Layer b did not add the record or reload by hand; the fourth row can only have come through
  // its timer. Layer a must not count its own insertion twice.
  EXPECT_EQ(b->RecordCount(), 4);
  EXPECT_EQ(b->ErrorStatus(), "");
  EXPECT_EQ(a->RecordCount(), 4);
  // Both layers go before the clock is put back, so no timer of theirs is left when "now" goes out
  // of scope.
  a.reset();
  b.reset();
  ui::SetClock({});
}

INSTANTIATE_TEST_SUITE_P(Backends, DataLayerBackendTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

// What only a server does: its connection ends in the middle of a save.
using ServerGoneTest = DataLayerBackendTest;

TEST_P(ServerGoneTest, ASaveCutOffIsRolledBackAndTheNextSaveWritesEverything) {
  // The server ends the session when the second record is written (as when it is stopped).
  auto& server = PgTestServer::Get();
  ASSERT_EQ(server.Sql(dbName_,
                       "CREATE FUNCTION cut_off() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); "
                       "RETURN NEW; END $$; CREATE TRIGGER cut BEFORE UPDATE ON people FOR EACH "
                       "ROW WHEN (NEW.name = 'Cut') EXECUTE FUNCTION cut_off()"),
            "");
  auto dl = Load();
  dl->MoveSpecific(1);
  dl->SetFieldValue("amount", Variant(int32_t{11}));
  dl->MoveSpecific(2);
  // Record 1 is written first without trouble; the new name on record 2 then sets off the trigger,
  // so the connection ends with one update already made.
  dl->SetFieldValue("name", Variant("Cut"));
  EXPECT_FALSE(dl->Save());
  const std::string errors = dl->ErrorStatus();
  EXPECT_NE(errors.find("connection"), std::string::npos) << errors;
  // Record 1 still shows 10, not 11: both updates belong to one transaction, which the server
  // undoes when the session ends.
  EXPECT_EQ(Column("SELECT name & '=' & amount FROM people ORDER BY ID"),
            "Anna=10;Bert=20;Cleo=30");
  // The edits have to stay marked as unsaved, otherwise the next Save would have nothing to write.
  EXPECT_TRUE(dl->DataChanged());

  ASSERT_EQ(server.Sql(dbName_, "DROP TRIGGER cut ON people"), "");
  // The test opens nothing again itself, so Save has to get a working connection on its own and
  // write both records.
  ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
  EXPECT_EQ(Column("SELECT name & '=' & amount FROM people ORDER BY ID"), "Anna=11;Cut=20;Cleo=30");
}

// The alias gives these tests a suite name of their own, so they can be run for PostgreSQL alone.
INSTANTIATE_TEST_SUITE_P(Server, ServerGoneTest, ::testing::Values(Backend::kPostgres),
                         BackendName);

}  // namespace
}  // namespace bontaro::testing

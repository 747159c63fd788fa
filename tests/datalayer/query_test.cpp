// GetRecordset: refused statements, the Retry/Cancel dialog and error 17, the empty-result
// mark, loading once, the standard database from the settings and the realtime-save switch.
#include <gtest/gtest.h>

#include <functional>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/query_service.h"
#include "bontaro/platform/settings/protected_secret.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"
#include "tests/datalayer/datalayer_fixture.h"

namespace bontaro::testing {
namespace {

// Follows GetRecordset from the SQL text to a loaded layer and through the ways it can fail. A
// refused statement ends before the engine sees it; an engine error opens a Retry/Cancel box,
// whose answer decides between a quiet false, a second attempt and error 17. The fixture records
// boxes in boxes_ and takes the replies from answers_, so a test queues its reply before the call.
// The database, the realtime switch and the error list live in State(), shared by the layers,
// which is why tests look there as well as at the layer.
class QueryTest : public DataLayerTest {
 protected:
  // The base set-up has to come first, as MakeCustomers and UseDb work in the environment it
  // prepares.
  void SetUp() override {
    DataLayerTest::SetUp();
    path_ = MakeCustomers();
    UseDb(path_);
  }
  // Number of rows in Kunden, read through a fresh DataLayer.
  int32_t CustomerRows() {
    // A fresh layer is needed because a loaded one refuses a second query.
    auto dl = NewLayer();
    EXPECT_TRUE(dl->GetRecordset("SELECT ID FROM Kunden"));
    return dl->RecordCount();
  }
  std::string path_;
};

const char kBoxTitle[] = "Fehler bei der Datenbank-Kommunikation";
// Ends right where the engine's own description begins, so tests can match the fixed text before
// and after it without knowing the engine's wording.
const char kBoxHead[] =
    "Es ist ein Datenbank-Abfragefehler entstanden. Eine Abfrage ist nicht korrekt und hat "
    "einen Fehler erzeugt.\r\n\r\nInterner Fehler: ";

TEST_F(QueryTest, LoadsRowsAndSetsPositionAndText) {
  auto dl = NewLayer();
  const std::string sql = "SELECT * FROM Kunden ORDER BY ID";
  EXPECT_TRUE(dl->GetRecordset(sql));
  EXPECT_EQ(dl->RecordCount(), 3);
  EXPECT_EQ(dl->ActualPosition(), 1);
  EXPECT_EQ(dl->SQLStringInUse(), sql);
  EXPECT_FALSE(dl->ReadOnly());
  EXPECT_EQ(dl->FieldID("seit"), 6);
  EXPECT_EQ(dl->ErrorStatus(), "");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(QueryTest, InsertAndUpdateAtTheStartAreRefused) {
  // The mixed spellings show that the leading word is compared without regard to case.
  const char* statements[] = {"INSERT INTO Kunden (Name) VALUES ('x')",
                              "update Kunden SET Name = 'x'", "Insert into Kunden DEFAULT VALUES"};
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    // Every round expects its entry to be number 1, so no entry from the round before may remain.
    AppendError("");
    auto dl = NewLayer();
    EXPECT_FALSE(dl->GetRecordset(sql));
    EXPECT_EQ(dl->ErrorStatus(),
              "\r\n1) UPDATE or INSERT Statements are not allowed for the Method GetRecordset");
    EXPECT_EQ(dl->SQLStringInUse(), "");
    EXPECT_EQ(dl->GetOfflineRecordset(), nullptr);
  }
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(CustomerRows(), 3);
}

TEST_F(QueryTest, StatementsThatChangeDataGoToTheEngineAndChangeNothing) {
  // Not caught by the leading-word test; the engine refuses to open them as recordsets.
  const char* statements[] = {"  UPDATE Kunden SET Name = 'x'", "DELETE FROM Kunden",
                              "DROP TABLE Kunden", "INSERT INTO Kunden (Name) VALUES ('x')"};
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    boxes_.clear();
    auto dl = NewLayer();
    bool realtime = true;
    // The leading tab keeps even the INSERT from being recognised by its first word, so all four
    // statements reach the engine. The failure also has to switch the caller's realtime flag from
    // true to false.
    EXPECT_FALSE(dl->GetRecordset(std::string("\t") + sql, realtime));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].buttons, ui::vbRetryCancel);
    EXPECT_FALSE(realtime);
  }
  EXPECT_EQ(CustomerRows(), 3);
  auto dl = NewLayer();
  ASSERT_TRUE(dl->GetRecordset("SELECT Name FROM Kunden WHERE ID = 1"));
  EXPECT_EQ(dl->FieldValue("Name").AsString(), "Müller");
}

TEST_F(QueryTest, FailingStatementCancelEndsQuietly) {
  State().messagesSuppressed = true;  // the box is shown all the same
  auto dl = NewLayer();
  const std::string sql = "SELEC * FROM Kunden";
  bool realtime = true;
  answers_ = {ui::vbCancel};
  EXPECT_FALSE(dl->GetRecordset(sql, realtime));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, kBoxTitle);
  EXPECT_EQ(boxes_[0].buttons, 5);
  const std::string& prompt = boxes_[0].prompt;
  // rfind with start position 0 can match only at the beginning, so this is a starts-with test.
  ASSERT_EQ(prompt.rfind(kBoxHead, 0), 0u) << prompt;
  const std::string tail = "\r\nSQL-Abfrage: " + sql;
  // Guards the substr below: the sizes are unsigned, and a prompt shorter than the tail would wrap
  // around to a huge start position.
  ASSERT_GT(prompt.size(), std::string(kBoxHead).size() + tail.size());
  EXPECT_EQ(prompt.substr(prompt.size() - tail.size()), tail);
  // The engine's description stands between the two parts.
  EXPECT_GT(prompt.size() - tail.size() - std::string(kBoxHead).size(), 0u);
  EXPECT_FALSE(realtime);
  EXPECT_FALSE(State().realtimeSave);
  EXPECT_EQ(dl->RecordCount(), 0);
  // After Cancel the failed text stays in SQLStringInUse, unlike a refused INSERT, which leaves it
  // empty. The box has already told the user, so no error entry is added.
  EXPECT_EQ(dl->SQLStringInUse(), sql);
  EXPECT_EQ(dl->ErrorStatus(), "");
  // Not loaded: a later query on the same object is accepted.
  EXPECT_TRUE(dl->GetRecordset("SELECT * FROM Kunden"));
  EXPECT_EQ(dl->RecordCount(), 3);
}

TEST_F(QueryTest, FailedRetryRaises17) {
  auto dl = NewLayer();
  const std::string sql = "SELECT * FROM NoSuchTable";
  // Retry runs the same statement again. The table is still missing, so the second failure is
  // raised as error 17 instead of opening another box.
  answers_ = {ui::vbRetry};
  try {
    dl->GetRecordset(sql);
    FAIL() << "no error raised";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 17);
    EXPECT_EQ(e.Source(), "BontaroDataLayer.ModService.GetRecordset");
    const std::string head = "Datenbank-Abfragefehler. Interner Fehler: ";
    const std::string tail = " | SQL-Abfrage: " + sql;
    const std::string& d = e.Description();
    ASSERT_EQ(d.rfind(head, 0), 0u) << d;
    EXPECT_EQ(d.substr(d.size() - tail.size()), tail);
    // The engine's description is the same one the box showed.
    const std::string engine = d.substr(head.size(), d.size() - head.size() - tail.size());
    // What remains between head and tail is the engine's description. It must not be empty and
    // must be the text the user saw in the box.
    EXPECT_FALSE(engine.empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].prompt.find("Interner Fehler: " + engine + "\r\n"), std::string::npos);
  }
  EXPECT_EQ(boxes_.size(), 1u);  // asked once per call
}

TEST_F(QueryTest, RetryRunsTheFailingStepAgain) {
  // The user fixes the cause while the box is open (the table is created) and presses Retry:
  // the statement is opened again and its rows load without error 17.
  ui::SetMessageBoxHandler(
      [this](const std::string& prompt, int32_t buttons, const std::string& title) {
        // This handler replaces the fixture's, so it has to record the box itself for the count
        // below.
        boxes_.push_back({prompt, buttons, title});
        State().database->ExecuteScript(
            "CREATE TABLE Neu (ID INTEGER PRIMARY KEY AUTOINCREMENT, Wert TEXT(10));"
            "INSERT INTO Neu (Wert) VALUES ('eins'), ('zwei');");
        return ui::vbRetry;
      });
  auto dl = NewLayer();
  bool realtime = true;
  EXPECT_TRUE(dl->GetRecordset("SELECT * FROM Neu ORDER BY ID", realtime));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, kBoxTitle);
  EXPECT_EQ(dl->RecordCount(), 2);
  EXPECT_EQ(dl->FieldValue("Wert").AsString(), "eins");
  // A successful retry keeps the realtime request, whereas Cancel drops it.
  EXPECT_TRUE(realtime);
  EXPECT_TRUE(State().realtimeSave);
  EXPECT_EQ(dl->ErrorStatus(), "");
}

TEST_F(QueryTest, ModServiceGetRecordsetWritesBackDynasetType) {
  // Passed in as 0 and changed by the call: the caller learns the type actually used, 2 for a
  // dynaset.
  int32_t type = 0;
  auto rs = GetRecordset("SELECT * FROM Kunden", type);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(type, 2);
  rs->Close();
}

TEST_F(QueryTest, EmptyResultLeavesObjectUnloadedAndQuiet) {
  auto dl = NewLayer();
  // No rows is a success, yet the layer does not count as loaded: the position is 0 and a later
  // query is accepted, although an offline recordset exists.
  EXPECT_TRUE(dl->GetRecordset("SELECT * FROM Kunden WHERE ID = 0"));
  EXPECT_EQ(dl->RecordCount(), 0);
  EXPECT_EQ(dl->ActualPosition(), 0);
  EXPECT_NE(dl->GetOfflineRecordset(), nullptr);
  // With no current record, moving, reading and writing do nothing and report nothing. A write in
  // particular must not create a record.
  dl->MoveNext();
  dl->MoveFirst();
  dl->FieldValue("Name");
  dl->SetFieldValue("Name", Variant("x"));
  EXPECT_EQ(dl->ErrorStatus(), "");
  // The column names of the query are known even without rows.
  EXPECT_EQ(dl->FieldID("ort"), 3);
  // Another query is accepted.
  EXPECT_TRUE(dl->GetRecordset("SELECT * FROM Kunden"));
  EXPECT_EQ(dl->RecordCount(), 3);
}

TEST_F(QueryTest, SecondQueryOnLoadedObjectDoesNothing) {
  auto dl = NewLayer();
  const std::string first = "SELECT Name FROM Kunden ORDER BY ID";
  ASSERT_TRUE(dl->GetRecordset(first));
  auto rs = dl->GetOfflineRecordset();
  // Leaves position 1, so that a refused query which still reset the position would be noticed.
  dl->MoveLast();
  // The refusal returns false and keeps text, records and position. The recordset must be the same
  // object, not an equal copy.
  EXPECT_FALSE(dl->GetRecordset("SELECT ID FROM Kunden WHERE ID = 1"));
  EXPECT_EQ(dl->SQLStringInUse(), first);
  EXPECT_EQ(dl->GetOfflineRecordset(), rs);
  EXPECT_EQ(dl->RecordCount(), 3);
  EXPECT_EQ(dl->ActualPosition(), 3);
}

TEST_F(QueryTest, RealtimeSaveSwitchFollowsTheCall) {
  auto dl = NewLayer();
  bool realtime = true;
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM Kunden", realtime));
  EXPECT_TRUE(realtime);
  EXPECT_TRUE(State().realtimeSave);
  auto other = NewLayer();
  // Called without the flag, this query switches realtime saving off in the shared state, although
  // the first layer asked for it and is still loaded.
  ASSERT_TRUE(other->GetRecordset("SELECT * FROM Kunden"));
  EXPECT_FALSE(State().realtimeSave);
}

TEST_F(QueryTest, ReadOnlyFollowsTheEngine) {
  auto dl = NewLayer();
  ASSERT_TRUE(dl->GetRecordset(
      "SELECT a.Name, b.Name AS Other FROM Kunden a JOIN Kunden b ON a.ID = b.ID"));
  EXPECT_TRUE(dl->ReadOnly());
  EXPECT_EQ(dl->RecordCount(), 3);
}

// No test here calls UseDb, so GetRecordset has to find its database through the saved settings or
// report that there is none.
class NoDatabaseTest : public DataLayerTest {};

const char kNoDbText[] =
    "Interner Fehler, die Datenbank wurde nicht gesetzt. Bitte peitschen Sie den Programmierer "
    "aus, weil dieser nicht korrekt gearbeitet hat. \r\n\r\nUse Property SetDatabase and hand "
    "the Dao Database Object over to the Class!";

TEST_F(NoDatabaseTest, EmptyDbPathSuppressedGivesOneEntry) {
  auto dl = NewLayer();
  // Suppression turns the box into an error entry; the next test shows the reverse, a box and no
  // entry. The Retry/Cancel box for failing statements ignores this switch.
  dl->SuppressAllMessages(true);
  EXPECT_FALSE(dl->GetRecordset("SELECT 1"));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(dl->ErrorStatus(), std::string("\r\n1) ") + kNoDbText);
  EXPECT_EQ(dl->SQLStringInUse(), "");
}

TEST_F(NoDatabaseTest, EmptyDbPathShowsErrorBox) {
  auto dl = NewLayer();
  EXPECT_FALSE(dl->GetRecordset("SELECT 1"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].prompt, kNoDbText);
  EXPECT_EQ(boxes_[0].buttons, 16);
  EXPECT_EQ(boxes_[0].title, "Interner Fehler");
  EXPECT_EQ(dl->ErrorStatus(), "");
}

TEST_F(NoDatabaseTest, StandardDatabaseFromSettingsIsOpenedForEachQuery) {
  const std::string path = MakeCustomers();
  SaveSetting(kSettingsApp, kSettingsSection, "DBPath", path);
  auto dl = NewLayer();
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM Kunden"));
  EXPECT_EQ(dl->RecordCount(), 3);
  ASSERT_NE(State().database, nullptr);
  // The database is open but not marked as set. That is why the second query opens it again
  // instead of reusing it.
  EXPECT_FALSE(State().databaseSet);
  const auto first = State().database;
  auto other = NewLayer();
  ASSERT_TRUE(other->GetRecordset("SELECT * FROM Kunden"));
  EXPECT_NE(State().database, first);  // opened again
}

TEST_F(NoDatabaseTest, StandardDatabaseWithWorkgroupOpensThroughTheWorkgroup) {
  // With a "Workgroup" setting the standard database is opened as the shared database with the
  // stored user and password: the protected password first, else an old clear-text one.
  const std::string path = MakeCustomers();
  // Nothing in this test creates the file. Only the handing on of its path to the state and the
  // engine is checked.
  const std::string workgroup = dir_ + "/system.mdw";
  SaveSetting(kSettingsApp, kSettingsSection, "DBPath", path);
  SaveSetting(kSettingsApp, kSettingsSection, "Workgroup", workgroup);
  SaveSetting(kSettingsApp, kSettingsSection, "Username", "Otto");
  struct Case {
    const char* name;
    std::function<void()> storePassword;
    const char* expected;
  };
  // The order matters. The settings last through the loop, so the second case runs after "alt" was
  // saved under the same name and must still give "neu".
  const Case cases[] = {
      {"clear text of an earlier version",
       [] { SaveSetting(kSettingsApp, kSettingsSection, "Password", "alt"); }, "alt"},
      {"protected", [] { SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", "neu"); },
       "neu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the database that the previous round marked as set; otherwise the next query could
    // use it without reading the settings again. The path and user saved before the loop have to
    // survive this call.
    ResetState();
    c.storePassword();
    auto dl = NewLayer();
    ASSERT_TRUE(dl->GetRecordset("SELECT * FROM Kunden")) << ErrorList();
    EXPECT_EQ(dl->RecordCount(), 3);
    EXPECT_TRUE(State().databaseSet);  // set through SetDatabaseByPathAndWorkgroup
    EXPECT_EQ(State().workgroupFile, workgroup);
    EXPECT_EQ(State().workgroupUser, "Otto");
    EXPECT_EQ(State().workgroupPassword, c.expected);
    // The engine object is shared by the process, so workgroup and user must arrive there as well
    // as in State().
    EXPECT_EQ(dao::DBEngine().SystemDB(), workgroup);
    EXPECT_EQ(dao::DBEngine().DefaultUser(), "Otto");
    EXPECT_EQ(ErrorList(), "");
  }
}

TEST_F(NoDatabaseTest, MissingStandardDatabaseIsRaised) {
  SaveSetting(kSettingsApp, kSettingsSection, "DBPath", dir_ + "/missing.mdb");
  auto dl = NewLayer();
  try {
    dl->GetRecordset("SELECT 1");
    FAIL() << "no error raised";
  } catch (const AutomationError& e) {
    // 3024 is the engine's number for a file it cannot find. It reaches the caller as an error,
    // not as a false result.
    EXPECT_EQ(e.Number(), 3024);
  }
}

}  // namespace
}  // namespace bontaro::testing

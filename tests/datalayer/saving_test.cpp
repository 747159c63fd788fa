// Save: updates, inserts with the new id read back, the log entries, the recovery rules, the
// temporary saved query, failures that leave nothing half-written, and transactions.
#include <gtest/gtest.h>

#include "bontaro/runtime/text.h"
#include "save_fixture.h"

namespace bontaro::testing {
namespace {

using SaveTest = OnBothBackends<SaveFixture>;

// A save with nothing to write returns false just as a failed one does, so callers have to look at
// ErrorStatus as well: here it stays empty.
TEST_P(SaveTest, WithoutChangesDoesNothing) {
  auto dl = Load();
  EXPECT_FALSE(dl->Save());
  EXPECT_EQ(dl->ErrorStatus(), "");
  EXPECT_TRUE(ActionTypes().empty());
  EXPECT_EQ(Text("SELECT name FROM people WHERE ID = 1"), "Anna");
}

TEST_P(SaveTest, UpdatesChangedFieldsAndLogsTheOldDatabaseValue) {
  auto dl = Load();
  dl->MoveSpecific(2);
  dl->SetFieldValue("name", Variant("Berta"));
  // Moves off the edited record on purpose. Save then has to find the change in record 2 and still
  // leave the position at 3, which is checked below.
  dl->MoveSpecific(3);
  ASSERT_TRUE(dl->DataChanged());

  EXPECT_TRUE(dl->Save()) << dl->ErrorStatus();
  EXPECT_EQ(dl->ErrorStatus(), "");
  EXPECT_EQ(Text("SELECT name FROM people WHERE ID = 2"), "Berta");
  EXPECT_EQ(Text("SELECT amount FROM people WHERE ID = 2"), "20");
  EXPECT_EQ(dl->ActualPosition(), 3);
  EXPECT_FALSE(dl->DataChanged());
  // Both levels of marks have to be cleared, the record's and the field's. A leftover mark would
  // make the next Save write the same change again.
  auto record = RecordAt(*dl, 2);
  EXPECT_FALSE(record->HasChanged());
  EXPECT_FALSE(record->Fields(2)->HasChanged());

  // One changed field gives one UPDATE entry. The untouched amount of the same row is not logged.
  EXPECT_EQ(ActionTypes(), std::vector<std::string>{"UPDATE ID=2"});
  const std::string log = LogText();
  EXPECT_NE(log.find("<FieldName>name</FieldName>"), std::string::npos);
  EXPECT_NE(log.find("<OldValue>Bert</OldValue>"), std::string::npos);
  EXPECT_NE(log.find("<NewValue>Berta</NewValue>"), std::string::npos);
  EXPECT_NE(log.find("<QueryString>SELECT * FROM people ORDER BY ID</QueryString>"),
            std::string::npos);
  EXPECT_TRUE(ViewsStartingWith("DataLayer_").empty());
}

TEST_P(SaveTest, InsertsNewRecordAndReadsTheNewIdBack) {
  auto dl = Load();
  dl->AddNew();
  dl->SetFieldValue("name", Variant("Dora"));
  dl->SetFieldValue("amount", Variant(int32_t{40}));
  ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();

  const int32_t newId = CLng(Scalar("SELECT ID FROM people WHERE name = 'Dora'"));
  // The table starts with the ids 1 to 3, so the inserted row gets 4. The layer's own id field
  // must show the same number after the save, without a reload.
  EXPECT_EQ(newId, 4);
  EXPECT_EQ(CLng(dl->FieldValue("id")), newId);
  EXPECT_EQ(Text("SELECT amount FROM people WHERE ID = 4"), "40");
  auto record = RecordAt(*dl, 4);
  EXPECT_FALSE(record->NewlyAdded());
  EXPECT_FALSE(record->HasChanged());
  for (int32_t j = 1; j <= record->FieldCount(); ++j) EXPECT_FALSE(record->Fields(j)->HasChanged());

  // An insert logs the record first and then its fields: one NEWRECORD, followed by three UPDATE
  // entries that already carry the id read back, with the ID field itself among them.
  const std::vector<std::string> expected = {"NEWRECORD ID=4", "UPDATE ID=4", "UPDATE ID=4",
                                             "UPDATE ID=4"};
  EXPECT_EQ(ActionTypes(), expected);
  const std::string log = LogText();
  EXPECT_NE(log.find("<FieldName>ID</FieldName>"), std::string::npos);
  EXPECT_NE(log.find("<NewValue>Dora</NewValue>"), std::string::npos);
  // Saving again writes nothing more.
  EXPECT_FALSE(dl->Save());
  EXPECT_EQ(Count(), 4);
}

TEST_P(SaveTest, NewRecordWithoutSetValuesIsNotInserted) {
  // No row has the id 99, so the record added next is the only one in the recordset.
  auto dl = Load("SELECT * FROM people WHERE ID = 99");
  ASSERT_EQ(dl->RecordCount(), 0);
  dl->AddNew();
  // Raises the change flag by hand while no field has a value. Save therefore runs and returns
  // true, unlike a save without changes, yet the table keeps its 3 rows.
  dl->DataChanged(true);
  EXPECT_TRUE(dl->Save());
  EXPECT_EQ(Count(), 3);
  // The skipped record is still current and still new, so giving it one value is enough for the
  // next save to insert it.
  dl->SetFieldValue("name", Variant("Emil"));
  EXPECT_TRUE(dl->Save()) << dl->ErrorStatus();
  EXPECT_EQ(Count("name = 'Emil'"), 1);
}

TEST_P(SaveTest, AutoNumberedColumnIsSkippedSilently) {
  auto dl = Load();
  dl->MoveSpecific(1);
  // The copy carries 999 in its id field, but the database numbers the row itself. The save drops
  // the 999 without an entry in the error list, and the field then reads 4, while the copied
  // amount of 10 is stored.
  dl->CopyCurrentRecord("id", Variant(int32_t{999}));
  ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
  EXPECT_EQ(dl->ErrorStatus(), "");
  EXPECT_EQ(Count("ID = 999"), 0);
  EXPECT_EQ(Count("name = 'Anna'"), 2);
  EXPECT_EQ(CLng(dl->FieldValue("id")), 4);
  EXPECT_EQ(Text("SELECT amount FROM people WHERE ID = 4"), "10");
}

TEST_P(SaveTest, ConversionErrorStoresTheLeadingNumber) {
  struct Case {
    const char* text;
    const char* stored;
  };
  // The number at the start of the text is kept and the rest dropped: "12abc" gives 12, " 7 days"
  // gives 7 after its leading blank, and "abc" has no leading number and gives 0.
  const Case cases[] = {{"12abc", "12"}, {"abc", "0"}, {" 7 days", "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto dl = Load();
    dl->MoveSpecific(1);
    dl->SetFieldValue("amount", Variant(c.text));
    ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
    EXPECT_EQ(Text("SELECT amount FROM people WHERE ID = 1"), c.stored);
    // The layer must hold the number that was stored, not the text that was set, or it would
    // differ from the row until the next load.
    EXPECT_EQ(CStr(dl->FieldValue("amount")), c.stored);
  }
}

TEST_P(SaveTest, RequiredColumnsGetADefaultByType) {
  auto def = db_->CreateTableDef("strict");
  auto id = def->CreateField("ID", dao::dbLong);
  id->Attributes(dao::dbAutoIncrField);
  def->Fields()->Append(id);
  struct Column {
    const char* name;
    int32_t type;
  };
  const Column columns[] = {{"code", dao::dbText}, {"qty", dao::dbLong}, {"flag", dao::dbBoolean}};
  for (const Column& c : columns) {
    auto f = def->CreateField(c.name, c.type, c.type == dao::dbText ? 10 : 0);
    f->Required(true);
    // Together with Required this makes the text column refuse both Null and "", so each of the
    // two has a case of its own below.
    f->AllowZeroLength(false);
    def->Fields()->Append(f);
  }
  db_->TableDefs()->Append(def);
  db_->Execute("INSERT INTO strict (code, qty, flag) VALUES ('x', 1, True)");

  struct Case {
    const char* column;
    Variant value;
    const char* stored;
  };
  // All cases work on the row with ID 1, one after the other, and each changes a single column.
  // The default depends on the column type: "N/A" for text, 0 for a number, False for a yes/no
  // column.
  const Case cases[] = {{"code", Variant(""), "N/A"},
                        {"code", Variant::Null(), "N/A"},
                        {"qty", Variant::Null(), "0"},
                        {"flag", Variant::Null(), "False"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    auto dl = Load("SELECT * FROM strict");
    dl->SetFieldValue(c.column, c.value);
    ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
    EXPECT_EQ(Text(std::string("SELECT ") + c.column + " FROM strict WHERE ID = 1"), c.stored);
    EXPECT_EQ(CStr(dl->FieldValue(c.column)), c.stored);
  }
  // A new record that leaves the required columns empty gets the defaults too.
  auto dl = Load("SELECT * FROM strict");
  dl->AddNew();
  dl->SetFieldValue("code", Variant(""));
  ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
  // Its number is not asserted: a server's sequence may have moved on meanwhile.
  EXPECT_EQ(Text("SELECT code FROM strict WHERE ID > 1"), "N/A");
}

// Only the engine's own zero-length check makes a column refuse "" before the row is sent.
TEST_P(SaveTest, OnlyTheEnginesZeroLengthCheckRefusesEmptyTexts) {
  db_->Execute(
      "CREATE TABLE zl (ID integer PRIMARY KEY, a text CHECK (\"a\" <> ''), "
      "b text CHECK (\"b\" <> 'x'), c text CHECK (\"c\" <> '' AND \"c\" <> 'y'), d text)");
  auto rs = db_->OpenRecordset("SELECT * FROM zl", dao::dbOpenDynaset);
  // Column c is expected to allow "" although its constraint rejects it: the zero-length test
  // there is joined with a second condition, so it does not count as the engine's own form. Such a
  // text is refused only when the row reaches the database. Column b has a check of the same shape
  // as a, but against 'x'.
  const std::pair<const char*, bool> cases[] = {
      {"a", false}, {"b", true}, {"c", true}, {"d", true}};
  for (const auto& [column, allowed] : cases) {
    SCOPED_TRACE(column);
    EXPECT_EQ(rs->Fields(std::string_view(column))->AllowZeroLength(), allowed);
  }
  rs->Close();
}

// Each bad input fails the save with its text and leaves database and marks as they were.
TEST_P(SaveTest, BadInputFailsWithoutWritingAnything) {
  struct Case {
    const char* name;
    const char* sql;
    // Gets the fixture as well as the layer, because some cases alter the table behind a recordset
    // that is already loaded.
    std::function<void(SaveFixture&, DataLayer&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"too long for the column", "SELECT * FROM people ORDER BY ID",
       [](SaveFixture&, DataLayer& dl) {
         dl.SetFieldValue("name", Variant("a name far longer than twenty characters"));
       },
       "too small"},
      {"read-only recordset",
       "SELECT p.*, q.name AS other FROM people p, people q WHERE p.ID = q.ID",
       [](SaveFixture&, DataLayer& dl) { dl.SetFieldValue("amount", Variant(int32_t{5})); },
       "Recordset is readonly"},
      {"id is no number", "SELECT * FROM people ORDER BY ID",
       [](SaveFixture&, DataLayer& dl) {
         // Puts a text into the id through the offline record, not through SetFieldValue. The name
         // set next is an ordinary change, so the save has to look for its row with an id that is
         // no number.
         dl.GetOfflineRecordset()->Records(1)->Fields(1)->varValue(Variant("abc"));
         dl.SetFieldValue("name", Variant("Xaver"));
       },
       "Data type mismatch in criteria expression."},
      {"table dropped", "SELECT * FROM people ORDER BY ID",
       [](SaveFixture& f, DataLayer& dl) {
         dl.SetFieldValue("name", Variant("Xaver"));
         f.db_->Execute("ALTER TABLE people RENAME TO people_old");
       },
       "people"},
      {"column dropped", "SELECT ID, name, amount FROM people ORDER BY ID",
       [](SaveFixture& f, DataLayer& dl) {
         dl.SetFieldValue("amount", Variant(int32_t{5}));
         f.db_->Execute("ALTER TABLE people DROP COLUMN amount");
       },
       "amount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the database for each case. The cases rename the table or drop a column, so without
    // this the last one would find no people table to load.
    TearDown();
    SetUp();
    auto dl = Load(c.sql);
    dl->MoveSpecific(1);
    c.change(*this, *dl);
    // Makes sure the change was registered. Otherwise Save would return false merely because it
    // had nothing to do.
    ASSERT_TRUE(dl->DataChanged());
    EXPECT_FALSE(dl->Save());
    EXPECT_NE(dl->ErrorStatus().find(c.message), std::string::npos) << dl->ErrorStatus();
    EXPECT_TRUE(dl->DataChanged());
    EXPECT_TRUE(RecordAt(*dl, 1)->HasChanged());
    EXPECT_TRUE(ViewsStartingWith("DataLayer_").empty()) << dl->ErrorStatus();
    EXPECT_TRUE(ActionTypes().empty());
  }
}

// A default given to a required column after the record's marks were cleared, followed by a
// failure of the same record: the record gets its own values and marks back, not the
// default's.
TEST_P(SaveTest, RecordFailingAfterARequiredDefaultGetsItsValuesAndMarksBack) {
  db_->Execute(
      "CREATE TABLE checked (ID INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT(10) NOT NULL, "
      "qty LONG CHECK (qty > 0))");
  db_->Execute("INSERT INTO checked (code, qty) VALUES ('x', 1), ('y', 2)");
  // Each record read by id, and both rows read before the loop.
  for (const bool both : {false, true}) {
    SCOPED_TRACE(both ? "rows read before" : "row read by id");
    auto dl = Load("SELECT * FROM checked ORDER BY ID");
    if (both) dl->SetFieldValue("qty", Variant(int32_t{4}));
    dl->MoveSpecific(2);
    // The Null calls for the default "N/A", and the -5 set next breaks the CHECK on qty. The row
    // is therefore refused after the default has already been put in.
    dl->SetFieldValue("code", Variant::Null());
    dl->SetFieldValue("qty", Variant(int32_t{-5}));

    EXPECT_FALSE(dl->Save());
    EXPECT_EQ(Text("SELECT code || '/' || qty FROM checked WHERE ID = 2"), "y/2");
    auto record = RecordAt(*dl, 2);
    EXPECT_TRUE(record->HasChanged());
    EXPECT_TRUE(record->Fields(2)->HasChanged());
    // The Null has to be back. If "N/A" stayed in the field, the record would hold a value that
    // neither the user set nor the database stored.
    EXPECT_TRUE(record->Fields(2)->varValue().IsNull());
    EXPECT_TRUE(record->Fields(3)->HasChanged());
    EXPECT_EQ(CLng(record->Fields(3)->Value()), -5);

    // With a valid quantity the record is written, the default in place of the Null.
    dl->MoveSpecific(2);
    dl->SetFieldValue("qty", Variant(int32_t{3}));
    ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
    EXPECT_EQ(Text("SELECT code || '/' || qty FROM checked WHERE ID = 2"), "N/A/3");
    // Puts row 2 back to y/2, the state the next round expects when it checks that its failed save
    // changed nothing.
    db_->Execute("UPDATE checked SET code = 'y', qty = 2 WHERE ID = 2");
  }
}

TEST_P(SaveTest, RecordsBeforeAFailureStayWrittenAndTheFailingOneKeepsItsMarks) {
  auto dl = Load();
  dl->MoveSpecific(1);
  dl->SetFieldValue("name", Variant("Anja"));
  dl->MoveSpecific(2);
  // This value is valid by itself. It shares the record with a name that is too long, which shows
  // that a record is written whole or not at all: the amount in the database stays 20.
  dl->SetFieldValue("amount", Variant(int32_t{21}));
  dl->SetFieldValue("name", Variant("a name far longer than twenty characters"));
  dl->MoveSpecific(3);
  dl->SetFieldValue("name", Variant("Clara"));
  dl->AddNew();
  dl->SetFieldValue("name", Variant("Dora"));

  EXPECT_FALSE(dl->Save());
  EXPECT_EQ(Text("SELECT name FROM people WHERE ID = 1"), "Anja");
  EXPECT_EQ(Text("SELECT amount FROM people WHERE ID = 2"), "20");
  EXPECT_EQ(Text("SELECT name FROM people WHERE ID = 3"), "Cleo");
  EXPECT_EQ(Count(), 3);
  // AddNew had left the position on record 4. After the failure it is on record 2, the one that
  // needs correcting.
  EXPECT_EQ(dl->ActualPosition(), 2);
  EXPECT_TRUE(dl->DataChanged());
  EXPECT_FALSE(RecordAt(*dl, 1)->HasChanged());
  auto failing = RecordAt(*dl, 2);
  EXPECT_TRUE(failing->HasChanged());
  EXPECT_TRUE(failing->Fields(2)->HasChanged());
  EXPECT_TRUE(failing->Fields(3)->HasChanged());
  EXPECT_TRUE(RecordAt(*dl, 4)->NewlyAdded());
  // The log matches the database: an entry for record 1, which was written, and none for the
  // failing record or the two after it.
  EXPECT_EQ(ActionTypes(), std::vector<std::string>{"UPDATE ID=1"});
  EXPECT_TRUE(ViewsStartingWith("DataLayer_").empty());

  // Once the value fits, the rest is written.
  dl->MoveSpecific(2);
  dl->SetFieldValue("name", Variant("Berta"));
  ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
  // The 21 was not set again. It comes from the marks and values that the failed save left in
  // place.
  EXPECT_EQ(Text("SELECT amount FROM people WHERE ID = 2"), "21");
  EXPECT_EQ(Text("SELECT name FROM people WHERE ID = 3"), "Clara");
  EXPECT_EQ(Count("name = 'Dora'"), 1);
}

TEST_P(SaveTest, FailedInsertLeavesTheRecordNewAndUnwritten) {
  // A required column outside the query cannot be given a default: the insert fails whole.
  auto def = db_->CreateTableDef("needs");
  auto id = def->CreateField("ID", dao::dbLong);
  id->Attributes(dao::dbAutoIncrField);
  def->Fields()->Append(id);
  def->Fields()->Append(def->CreateField("label", dao::dbText, 20));
  auto req = def->CreateField("must", dao::dbLong);
  req->Required(true);
  def->Fields()->Append(req);
  db_->TableDefs()->Append(def);

  auto dl = Load("SELECT ID, label FROM needs");
  dl->AddNew();
  dl->SetFieldValue("label", Variant("x"));
  EXPECT_FALSE(dl->Save());
  EXPECT_NE(dl->ErrorStatus().find("must"), std::string::npos) << dl->ErrorStatus();
  EXPECT_EQ(CLng(Scalar("SELECT COUNT(*) FROM needs")), 0);
  auto record = RecordAt(*dl, 1);
  EXPECT_TRUE(record->NewlyAdded());
  EXPECT_TRUE(record->HasChanged());
  EXPECT_TRUE(record->Fields(2)->HasChanged());
  // No id may remain from the failed attempt, since the record is still new and gets its number
  // from a later insert.
  EXPECT_TRUE(CStr(dl->FieldValue("id")).empty());
  EXPECT_TRUE(ActionTypes().empty());
}

TEST_P(SaveTest, TemporaryQueryNameTakenInTheSameSecondGetsASuffix) {
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  const double fixed = DateSerial(2025, 12, 17) + TimeSerial(10, 10, 10);
  // The clock stands still at 10:10:10, so both saves below start from the same name,
  // DataLayer_101010, however much time passes between them.
  SetTempQueryClock([fixed] { return fixed; });
  // Another client's query of this second (and of its first suffix) stays untouched.
  db_->CreateQueryDef("DataLayer_101010", "SELECT name FROM people WHERE ID = 3");
  db_->CreateQueryDef("DataLayer_101010_1", "SELECT name FROM people WHERE ID = 2");

  auto first = Load();
  auto second = Load();
  first->MoveSpecific(1);
  first->SetFieldValue("name", Variant("Anja"));
  second->MoveSpecific(2);
  second->SetFieldValue("name", Variant("Berta"));
  EXPECT_TRUE(first->Save()) << first->ErrorStatus();
  EXPECT_TRUE(second->Save()) << second->ErrorStatus();

  EXPECT_EQ(Text("SELECT name FROM people WHERE ID = 1"), "Anja");
  EXPECT_EQ(Text("SELECT name FROM people WHERE ID = 2"), "Berta");
  // Only the two foreign queries are left, so each save took a further name and removed its own
  // query afterwards.
  const std::vector<std::string> left = {"DataLayer_101010", "DataLayer_101010_1"};
  EXPECT_EQ(ViewsStartingWith("DataLayer_"), left);
  EXPECT_EQ(Text("SELECT * FROM DataLayer_101010"), "Cleo");
  // The checks above are EXPECTs, which let the test go on after a failure, so the settings are
  // put back even then.
  SetRegionalSettings(RegionalSettings::Preset("ISO"));
}

TEST_P(SaveTest, RealtimeSaveWritesEachChangeAtOnce) {
  auto dl = DataLayer::Create();
  dl->SetDatabase(db_);
  bool realtime = true;
  dl->GetRecordset("SELECT * FROM people ORDER BY ID", realtime);
  dl->MoveSpecific(3);
  dl->SetFieldValue("amount", Variant(int32_t{33}));
  // There is no call to Save in this test: setting the field has already written the row, and the
  // change flag is down again.
  EXPECT_EQ(Text("SELECT amount FROM people WHERE ID = 3"), "33");
  EXPECT_FALSE(dl->DataChanged());
}

TEST_P(SaveTest, JoinsATransactionTheClientOpened) {
  // The client's own transaction is neither committed nor ended by Save.
  auto dl = Load();
  dl->MoveSpecific(1);
  dl->SetFieldValue("amount", Variant(int32_t{11}));
  // Opened after the edit and before Save, so the save finds a transaction already running on its
  // connection.
  db_->BeginTrans();
  ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
  EXPECT_TRUE(db_->InTransaction());
  EXPECT_EQ(Text("SELECT amount FROM people WHERE ID = 1"), "11");
  db_->Rollback();
  // The old 10 comes back only if Save left the commit to the client. Had it committed by itself,
  // the rollback could not undo the 11.
  EXPECT_EQ(Text("SELECT amount FROM people WHERE ID = 1"), "10");
}

// Tests written with TEST_P run only for the parameters their suite is instantiated with, so this
// line has to stay for any of the tests above to run.
BONTARO_ON_BOTH_BACKENDS(SaveTest);

}  // namespace
}  // namespace bontaro::testing

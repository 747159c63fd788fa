// Record editing: AddNew, CopyCurrentRecord, RemoveRecord (offline and in the database),
// FillField, TrimField, the auto GUID column, NewGUID and RepairRecords.
#include <gtest/gtest.h>

#include <regex>

#include "bontaro/runtime/text.h"

#include "save_fixture.h"

namespace bontaro::testing {
namespace {

using EditingTest = OnBothBackends<SaveFixture>;

// regex_match must cover the whole string, so exactly 32 upper-case hex digits pass; braces,
// hyphens, lower-case letters or an empty text fail. The empty case matters, because the tests use
// this to tell a filled GUID column from an unfilled one.
bool IsGuid(const std::string& s) {
  return std::regex_match(s, std::regex("[0-9A-F]{32}"));
}

// The names of the fields of a record, in order.
std::vector<std::string> Names(const clsOfflineRecord& record) {
  std::vector<std::string> names;
  for (const auto& f : record.FieldListRef().Items()) names.push_back(f->Description());
  return names;
}

// No row has ID 0, so there is no record whose layout AddNew could copy. The five field names must
// then come from the columns of the result itself, in their order.
TEST_P(EditingTest, AddNewOnAnEmptyResultNamesFieldsAfterTheColumns) {
  auto dl = Load("SELECT * FROM people WHERE ID = 0");
  dl->AddNew();
  EXPECT_EQ(dl->RecordCount(), 1);
  EXPECT_EQ(dl->ActualPosition(), 1);
  auto record = RecordAt(*dl, 1);
  const std::vector<std::string> expected = {"ID", "name", "amount", "active", "guid"};
  EXPECT_EQ(Names(*record), expected);
  // A blank new record is marked as new but not as changed, and it does not make the whole
  // DataLayer count as modified.
  EXPECT_TRUE(record->NewlyAdded());
  EXPECT_FALSE(record->HasChanged());
  EXPECT_FALSE(dl->DataChanged());
  EXPECT_EQ(dl->ErrorStatus(), "");
}

TEST_P(EditingTest, AddNewBeforeAnyQueryFailsAndLeavesTheObjectUnloaded) {
  auto dl = DataLayer::Create();
  dl->AddNew();
  EXPECT_NE(dl->ErrorStatus().find(
                "Error in AddNew Method: Object variable or With block variable not set"),
            std::string::npos)
      << dl->ErrorStatus();
  EXPECT_EQ(dl->GetOfflineRecordset(), nullptr);
  EXPECT_EQ(dl->ActualPosition(), 0);
  // The failed AddNew did not mark the object loaded: its first query still runs.
  dl->SetDatabase(db_);
  EXPECT_TRUE(dl->GetRecordset("SELECT * FROM people"));
  EXPECT_EQ(dl->RecordCount(), 3);
}

TEST_P(EditingTest, AddNewAfterRowsCopiesTheWidthAndFillsTheAutoGuidColumn) {
  auto dl = Load();
  ASSERT_TRUE(dl->SetAutoGuidColumn("GUID"));
  dl->AddNew();
  // The position moves to the added record: three rows were loaded, so the new one is number 4.
  EXPECT_EQ(dl->ActualPosition(), 4);
  auto record = RecordAt(*dl, 4);
  EXPECT_EQ(record->FieldCount(), 5);
  EXPECT_TRUE(IsGuid(CStr(dl->FieldValue("guid"))));
  // The generated GUID does not mark its field as changed, unlike a GUID filled into a record that
  // was already loaded.
  EXPECT_FALSE(record->Fields(5)->HasChanged());
  EXPECT_TRUE(CStr(dl->FieldValue("name")).empty());
  // The column is shared by every DataLayer of the thread.
  auto other = Load();
  // `other` never called SetAutoGuidColumn itself; its new record gets a GUID only through the
  // setting made by `dl`.
  other->AddNew();
  EXPECT_TRUE(IsGuid(CStr(other->FieldValue("guid"))));
}

TEST_P(EditingTest, SetAutoGuidColumnChecksTheNameAndFillsEmptyValuesNow) {
  auto dl = Load();
  EXPECT_FALSE(dl->SetAutoGuidColumn("nope"));
  EXPECT_NE(dl->ErrorStatus().find(
                "Fieldname nope is not listed as valid fieldname. Please correct your entry."),
            std::string::npos);
  // A refused name must not reach the shared state, or other DataLayers would go on with a column
  // that does not exist.
  EXPECT_EQ(State().autoGuidColumn, "");
  dl->MoveSpecific(2);
  // Record 2 gets a value before the fill, to show that only empty values receive a GUID.
  dl->SetFieldValue("guid", Variant("KEEP"));
  dl->MoveSpecific(3);
  // The second argument asks for the loaded records to be filled at once. The fill reaches records
  // 1 to 3, yet the position has to be 3 again afterwards.
  EXPECT_TRUE(dl->SetAutoGuidColumn("guid", true));
  EXPECT_EQ(dl->ActualPosition(), 3);
  dl->MoveSpecific(1);
  EXPECT_TRUE(IsGuid(CStr(dl->FieldValue("guid"))));
  EXPECT_TRUE(RecordAt(*dl, 1)->Fields(5)->HasChanged());
  dl->MoveSpecific(2);
  EXPECT_EQ(CStr(dl->FieldValue("guid")), "KEEP");
}

TEST_P(EditingTest, CopyCurrentRecordCopiesValuesAndSavesAsANewRow) {
  // A null in the source row, so that the copy shows how nulls are carried over.
  db_->Execute("UPDATE people SET amount = NULL WHERE ID = 2");
  auto dl = Load();
  dl->MoveSpecific(2);
  // The status mark is set on the source field only; finding it on the copy proves that marks are
  // copied along with values.
  RecordAt(*dl, 2)->Fields(4)->FieldStatus(true);
  dl->CopyCurrentRecord("id");
  EXPECT_EQ(dl->ActualPosition(), 4);
  auto copy = RecordAt(*dl, 4);
  EXPECT_TRUE(copy->NewlyAdded());
  EXPECT_TRUE(copy->HasChanged());
  EXPECT_TRUE(dl->DataChanged());
  EXPECT_EQ(CStr(dl->FieldValue("name")), "Bert");
  EXPECT_TRUE(copy->Fields(3)->varValue().IsString());  // null copied as ""
  EXPECT_TRUE(copy->Fields(4)->IsStatusSet());
  // Each field of the copy counts as changed, even where it equals its source, since none of the
  // values is in the database as part of this new row yet.
  for (int32_t j = 1; j <= copy->FieldCount(); ++j) EXPECT_TRUE(copy->Fields(j)->HasChanged());

  ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
  // The copy came from row 2, but Save inserts a row of its own. With IDs 1 to 3 taken the
  // database assigns 4, and Save writes that key back into the record.
  EXPECT_EQ(CLng(dl->FieldValue("id")), 4);
  EXPECT_EQ(Text("SELECT name FROM people WHERE ID = 4"), "Bert");
}

TEST_P(EditingTest, RemoveRecordOfflineOnlyLogsAndKeepsTheRow) {
  auto dl = Load();
  dl->MoveSpecific(2);
  // False removes the record from the offline set only: two records remain there while the table
  // still has three rows, and nothing is left to save.
  EXPECT_TRUE(dl->RemoveRecord(false));
  EXPECT_EQ(dl->RecordCount(), 2);
  EXPECT_EQ(Count(), 3);
  EXPECT_FALSE(dl->DataChanged());
  EXPECT_EQ(ActionTypes(), std::vector<std::string>{"DELETE_OFFLINE"});
  const std::string log = LogText();
  // The log keeps the values of the removed record as one element per column. The comparison
  // includes the ten blanks of indentation and the CRLF, so a change of the log layout breaks it.
  EXPECT_NE(log.find("          <name>Bert</name>\r\n"), std::string::npos);
  EXPECT_NE(log.find("          <ID>2</ID>\r\n"), std::string::npos);
}

TEST_P(EditingTest, RemoveRecordInTheDatabaseDeletesOnlyThatRow) {
  struct Case {
    const char* sql;
    int32_t position;
    int32_t deletedId;
  };
  // Each query is hard to narrow down to a single row: one ends in ORDER BY, one in a semicolon,
  // one contains OR. If a key condition were simply appended as AND ID = 2, the last would read
  // amount = 10 OR (amount = 20 AND ID = 2) and also hit the row with amount 10.
  const Case cases[] = {
      {"SELECT * FROM people ORDER BY amount DESC", 1, 3},
      {"select * from people where amount > 10;", 1, 2},
      {"SELECT * FROM people WHERE amount = 10 OR amount = 20 ORDER BY ID", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // The fixture is rebuilt for each case. Otherwise the row deleted by the case before would
    // still be missing, and both the count of 2 and the list of logged actions would be off.
    TearDown();
    SetUp();
    auto dl = Load(c.sql);
    dl->MoveSpecific(c.position);
    // Confirms that the position stands on the intended row, as a wrong start would make the
    // checks below meaningless.
    ASSERT_EQ(CLng(dl->FieldValue("id")), c.deletedId);
    EXPECT_TRUE(dl->RemoveRecord(true)) << dl->ErrorStatus();
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Count("ID = " + std::to_string(c.deletedId)), 0);
    EXPECT_EQ(ActionTypes(), std::vector<std::string>{"DELETE_inDB"});
  }
}

TEST_P(EditingTest, RemoveRecordWithAlternativeQuery) {
  auto dl = Load("SELECT p.ID, p.name FROM people p ORDER BY p.ID");
  // The loaded query uses an alias and only two columns; the deletion works on this plainer
  // statement instead. Its closing semicolon is gone in the logged query.
  dl->AlternativeSelectQueryForRemove("SELECT * FROM people;");
  dl->MoveSpecific(3);
  EXPECT_TRUE(dl->RemoveRecord(true)) << dl->ErrorStatus();
  EXPECT_EQ(Count("ID = 3"), 0);
  EXPECT_NE(LogText().find("<QueryString>SELECT * FROM people</QueryString>"), std::string::npos);
}

TEST_P(EditingTest, RemoveRecordFailuresChangeNothing) {
  auto dl = Load();
  dl->MoveSpecific(1);
  // The row vanishes behind the DataLayer's back, so the deletion finds nothing to delete and the
  // offline record has to stay.
  db_->Execute("DELETE FROM people WHERE ID = 1");
  EXPECT_FALSE(dl->RemoveRecord(true));
  EXPECT_NE(dl->ErrorStatus().find("Could not delete record: "), std::string::npos);
  EXPECT_EQ(dl->RecordCount(), 3);
  // The deletion was logged before it was tried, then marked as not kept.
  const std::vector<std::string> logged = {"DELETE_inDB", "ROLLBACK ENTRIES=1"};
  EXPECT_EQ(ActionTypes(), logged);

  // An id that is no number raises the conversion error; the record stays.
  RecordAt(*dl, 2)->Fields(1)->varValue(Variant("abc"));
  dl->MoveSpecific(2);
  EXPECT_THROW(dl->RemoveRecord(true), AutomationError);
  EXPECT_EQ(dl->RecordCount(), 3);
  // Two rows, because the test itself deleted ID 1; neither RemoveRecord call took one.
  EXPECT_EQ(Count(), 2);
}

TEST_P(EditingTest, FillFieldStoresWithoutMarks) {
  db_->Execute("UPDATE people SET name = '' WHERE ID = 2");
  auto dl = Load();
  // With false as third argument only empty values are filled. The name of record 2 is '', so X
  // lands there while Anna and Cleo stay.
  dl->FillField("name", Variant("X"), false);
  const char* expectedKeep[] = {"Anna", "X", "Cleo"};
  for (int32_t i = 1; i <= 3; ++i) {
    dl->MoveSpecific(i);
    EXPECT_EQ(CStr(dl->FieldValue("name")), expectedKeep[i - 1]);
    EXPECT_FALSE(RecordAt(*dl, i)->HasChanged());
  }
  EXPECT_FALSE(dl->DataChanged());
  // With true existing values are overwritten as well, and the field name is found regardless of
  // case.
  dl->FillField("NAME", Variant("Y"), true);
  dl->MoveSpecific(1);
  EXPECT_EQ(CStr(dl->FieldValue("name")), "Y");
  dl->FillField("missing", Variant("Y"), true);
  EXPECT_NE(dl->ErrorStatus().find("FillField: Fieldname 'missing' not reckkognized"),
            std::string::npos);
}

TEST_P(EditingTest, TrimFieldRemovesBlanksOnlyAndMarksEveryRecord) {
  db_->Execute("UPDATE people SET name = '  Anna  ' WHERE ID = 1");
  // The leading tab has to survive: only blanks are trimmed, not white space in general.
  db_->Execute("UPDATE people SET name = '\tBert ' WHERE ID = 2");
  auto dl = Load();
  dl->MoveSpecific(2);
  dl->TrimField("name");
  EXPECT_EQ(dl->ActualPosition(), 2);
  const std::string expected[] = {"Anna", "\tBert", "Cleo"};
  for (int32_t i = 1; i <= 3; ++i) {
    dl->MoveSpecific(i);
    EXPECT_EQ(CStr(dl->FieldValue("name")), expected[i - 1]);
    // Cleo had no blanks to lose, yet that record is marked as changed too.
    EXPECT_TRUE(RecordAt(*dl, i)->HasChanged());
  }
  dl->TrimField("missing");
  EXPECT_NE(dl->ErrorStatus().find("TrimField: Fieldname 'missing' not reckognized"),
            std::string::npos);
}

TEST_P(EditingTest, NewGuidIs32HexDigits) {
  auto dl = DataLayer::Create();
  const std::string a = dl->NewGUID();
  EXPECT_TRUE(IsGuid(a));
  EXPECT_NE(a, dl->NewGUID());
}

// A DataLayer whose records have the given field names (values are the names in lower case).
std::shared_ptr<DataLayer> WithRecords(const std::vector<std::vector<std::string>>& records) {
  auto dl = DataLayer::Create();
  std::string table = "T";
  std::string columns = "ID";
  dl->CreateNewVirtualOfflineTable(table, columns);  // an empty offline recordset to fill
  auto rs = dl->GetOfflineRecordset();
  for (const auto& names : records) {
    // The records are built directly and not from the table's column list, so they may differ in
    // width, repeat a name or have nameless fields, which RepairRecords needs as input.
    auto record = clsOfflineRecord::CreateWithFields(static_cast<int32_t>(names.size()));
    for (size_t j = 0; j < names.size(); ++j) {
      record->FieldAt(static_cast<int32_t>(j + 1))->Description(names[j]);
      // A value derived from the name reveals later whether it moved together with its field.
      record->FieldAt(static_cast<int32_t>(j + 1))->varValue(Variant(LCase(names[j])));
    }
    rs->AppendRecord(record);
  }
  return dl;
}

TEST_P(EditingTest, RepairRecordsOrdersFieldsAsTheReference) {
  struct Case {
    const char* name;
    std::vector<std::string> reference;
    std::vector<std::string> record;
    std::vector<std::string> repaired;
  };
  // In the second case D is missing, so a field D is added at its reference place and the extra B
  // moves behind it. In the third the nameless field takes the name D, so no field is added and
  // the width stays 2.
  const Case cases[] = {
      {"reordered", {"A", "B"}, {"B", "C", "A"}, {"A", "B", "C"}},
      {"missing field appended", {"A", "D"}, {"A", "B"}, {"A", "D", "B"}},
      {"nameless field used", {"A", "D"}, {"", "A"}, {"A", "D"}},
      {"already in order", {"A", "B", "C"}, {"A", "B", "C"}, {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dl = WithRecords({c.reference, c.record});
    // The argument is the 1-based number of the reference record; the other record is brought into
    // its order.
    EXPECT_TRUE(dl->RepairRecords(Variant(int32_t{1})));
    EXPECT_EQ(Names(*RecordAt(*dl, 2)), c.repaired);
    EXPECT_EQ(Names(*RecordAt(*dl, 1)), c.reference);
    EXPECT_EQ(dl->ActualPosition(), 2);
    // Values stay with their fields.
    auto repaired = RecordAt(*dl, 2);
    for (const auto& f : repaired->FieldListRef().Items()) {
      // D is left out because it stands for a field that was added or newly named by the repair
      // and so has no value derived from its name.
      if (!f->varValue().IsEmpty() && !CStr(f->varValue()).empty() && f->Description() != "D") {
        EXPECT_EQ(CStr(f->varValue()), LCase(f->Description()));
      }
    }
  }
}

TEST_P(EditingTest, RepairRecordsBeforeAnyQueryRaisesInsteadOfCrashing) {
  auto dl = DataLayer::Create();
  // Without loaded records the two ids end differently: 0 raises an AutomationError, while 1
  // returns false and leaves a message.
  EXPECT_THROW(dl->RepairRecords(Variant(int32_t{0})), AutomationError);
  EXPECT_FALSE(dl->RepairRecords(Variant(int32_t{1})));
  EXPECT_NE(
      dl->ErrorStatus().find("Unable to start RepareRecords method because of invalid record ID"),
      std::string::npos);
}

TEST_P(EditingTest, RepairRecordsRefusals) {
  // Record 1 serves as reference, record 2 holds the name A twice, and record 3 would need
  // reordering. Valid ids are 1 to 3, so 4 is refused at once.
  auto dl = WithRecords({{"A", "B"}, {"A", "A"}, {"B", "A"}});
  EXPECT_FALSE(dl->RepairRecords(Variant(int32_t{4})));
  EXPECT_NE(
      dl->ErrorStatus().find("Unable to start RepareRecords method because of invalid record ID"),
      std::string::npos);
  EXPECT_FALSE(dl->RepairRecords(Variant(int32_t{1})));
  EXPECT_NE(dl->ErrorStatus().find("RepareRecords not possible due to the usage of double "
                                   "fieldnames in the same record"),
            std::string::npos);
  // The record after the refused one was not touched.
  const std::vector<std::string> untouched = {"B", "A"};
  // Had the repair gone on past record 2, this one would now read A, B.
  EXPECT_EQ(Names(*RecordAt(*dl, 3)), untouched);
}

// Tests written with TEST_P run only once their suite is instantiated with parameters.
BONTARO_ON_BOTH_BACKENDS(EditingTest);

}  // namespace
}  // namespace bontaro::testing

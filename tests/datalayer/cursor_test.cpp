// Cursor moves and clamps, field access by name and position, both name-matching rules and
// every message of the cursor members.
#include <gtest/gtest.h>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "tests/datalayer/datalayer_fixture.h"

namespace bontaro::testing {
namespace {

// Starts each test with three customers loaded in ID order, the cursor on record 1 and an empty
// error list. Tests move the cursor or name a field through the layer, then compare the result
// with the offline recordset behind it or with the exact error text. Positions count from 1 and
// follow the SELECT: ID 1, Name 2, Ort 3, Aktiv 4, Umsatz 5.
class CursorTest : public DataLayerTest {
 protected:
  // The base SetUp has to be called explicitly, and first, since an override replaces it and the
  // lines below use what the base fixture prepares.
  void SetUp() override {
    DataLayerTest::SetUp();
    UseDb(MakeCustomers());
    dl_ = NewLayer();
    ASSERT_TRUE(dl_->GetRecordset("SELECT ID, Name, Ort, Aktiv, Umsatz FROM Kunden ORDER BY ID"));
    ASSERT_EQ(dl_->RecordCount(), 3);
    // Emptied so that the tests can compare the whole list and count on the first entry being
    // number 1.
    dl_->ErrorStatus("");
  }
  std::shared_ptr<DataLayer> dl_;
};

// Steps beyond an end are dropped, not remembered: after two extra MoveNext calls on record 3, one
// MovePrevious already gives 2. Hitting an end records no error.
TEST_F(CursorTest, MovesClampAtBothEnds) {
  EXPECT_EQ(dl_->ActualPosition(), 1);
  dl_->MoveLast();
  dl_->MoveNext();
  dl_->MoveNext();
  EXPECT_EQ(dl_->ActualPosition(), 3);
  dl_->MovePrevious();
  EXPECT_EQ(dl_->ActualPosition(), 2);
  dl_->MoveFirst();
  dl_->MovePrevious();
  EXPECT_EQ(dl_->ActualPosition(), 1);
  dl_->MoveNext();
  EXPECT_EQ(dl_->FieldValue("Name").AsString(), "Schön");
  EXPECT_EQ(dl_->ErrorStatus(), "");
}

// Out-of-range requests go to the nearest end: 0 and -5 give 1, 99 gives 3.
TEST_F(CursorTest, MoveSpecificClampsToRecordRange) {
  struct Case {
    int32_t requested;
    int32_t expected;
  };
  const Case cases[] = {{0, 1}, {-5, 1}, {2, 2}, {3, 3}, {99, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    dl_->MoveSpecific(c.requested);
    EXPECT_EQ(dl_->ActualPosition(), c.expected);
  }
}

// Both sides are compared without regard to case or outer blanks, so "  nAmE  " finds the column
// Name.
TEST_F(CursorTest, FieldValueFindsNamesWithOtherCaseAndBlanks) {
  const char* names[] = {"Name", "NAME", "name", "  nAmE  ", " Name"};
  for (const char* n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(dl_->FieldValue(n).AsString(), "Müller");
  }
  // Umlauts fold too: the column "Ort" of a field renamed to an umlaut name.
  dl_->GetOfflineRecordset()->Records(1)->Fields(3)->Description("Straße");
  // Only the field's name was changed, and only in record 1, where the cursor stands, so the old
  // value München is found under the new name.
  EXPECT_EQ(dl_->FieldValue("STRAßE").AsString(), "München");
  EXPECT_EQ(dl_->ErrorStatus(), "");
}

TEST_F(CursorTest, FieldValueByIndexAndUnknownName) {
  EXPECT_EQ(dl_->FieldValue("", 2).AsString(), "Müller");
  // An index is used only with an empty name.
  EXPECT_EQ(dl_->FieldValue("Ort", 2).AsString(), "München");
  // Reading an unknown name is quiet: Empty or a null pointer comes back and nothing is recorded.
  // Writing to an unknown name does record a message.
  const Variant none = dl_->FieldValue("NoSuchField");
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(dl_->ErrorStatus(), "");
  EXPECT_EQ(dl_->FieldObject("NoSuchField"), nullptr);
  EXPECT_EQ(dl_->ErrorStatus(), "");
}

// FieldValue turns a null into an empty text, while the field object still holds the null. Code
// that must tell the two apart has to ask FieldObject.
TEST_F(CursorTest, FieldValueOfNullTextIsEmptyText) {
  dl_->MoveLast();
  const Variant v = dl_->FieldValue("Ort");
  ASSERT_TRUE(v.IsString());
  EXPECT_EQ(v.AsString(), "");
  EXPECT_TRUE(dl_->FieldObject("Ort")->varValue().IsNull());
}

// Index 9 lies beyond the five columns. Two lines are recorded: the one naming the index has no
// number, so the general message is still entry 1.
TEST_F(CursorTest, FieldValueWithIndexBeyondFieldsRecordsBothLines) {
  const Variant v = dl_->FieldValue("", 9);
  EXPECT_TRUE(v.IsEmpty());
  const std::string list = dl_->ErrorStatus();
  EXPECT_NE(list.find("\r\nFieldIndex 9 does not exist: "), std::string::npos) << list;
  EXPECT_NE(list.find("\r\n1) Fieldvalue could not be retrieved: \r\n"), std::string::npos) << list;
}

TEST_F(CursorTest, FieldValueBeyondRecordCountRecordsError) {
  dl_->GetOfflineRecordset()->Remove(3);
  dl_->MoveSpecific(3);  // clamps to 2 now
  EXPECT_EQ(dl_->ActualPosition(), 2);
  // Removing directly from the recordset does not move the layer's cursor. It stays at 2 while
  // only one record is left, which is the state the next read has to survive.
  dl_->GetOfflineRecordset()->Remove(2);  // position 2 no longer exists
  EXPECT_TRUE(dl_->FieldValue("Name").IsEmpty());
  EXPECT_EQ(dl_->ErrorStatus().rfind("\r\n1) Fieldvalue could not be retrieved: \r\n", 0), 0u)
      << dl_->ErrorStatus();
}

// Pointers are compared, not values: FieldObject hands out the recordset's own field, so a change
// made through it changes the row.
TEST_F(CursorTest, FieldObjectIsTheLiveField) {
  auto field = dl_->FieldObject("name");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field.get(), dl_->GetOfflineRecordset()->Records(1)->Fields(2).get());
  EXPECT_EQ(dl_->FieldObject("", 1).get(), dl_->GetOfflineRecordset()->Records(1)->Fields(1).get());
}

// One write sets the mark on three levels: the field, its record and the layer. Neighbouring
// fields and other records stay unmarked.
TEST_F(CursorTest, SetFieldValueMarksFieldRecordAndLayer) {
  dl_->MoveSpecific(2);
  EXPECT_FALSE(dl_->DataChanged());
  dl_->SetFieldValue(" ort ", Variant("Bonn"));
  auto record = dl_->GetOfflineRecordset()->Records(2);
  EXPECT_EQ(record->Fields(3)->varValue().AsString(), "Bonn");
  EXPECT_TRUE(record->Fields(3)->HasChanged());
  EXPECT_FALSE(record->Fields(2)->HasChanged());
  EXPECT_TRUE(record->HasChanged());
  EXPECT_FALSE(dl_->GetOfflineRecordset()->Records(1)->HasChanged());
  EXPECT_TRUE(dl_->DataChanged());
  // By index.
  dl_->SetFieldValue("", Variant("Neu"), 2);
  EXPECT_EQ(record->Fields(2)->varValue().AsString(), "Neu");
  EXPECT_EQ(dl_->ErrorStatus(), "");
}

// A write to an unknown name leaves the data unmarked and puts the name, as the caller gave it,
// into the message.
TEST_F(CursorTest, SetFieldValueWithUnknownNameRecordsMessage) {
  dl_->SetFieldValue("Telefon", Variant("123"));
  EXPECT_EQ(dl_->ErrorStatus(),
            "\r\n1) Could not save any value because the name Telefon was not rekognized");
  EXPECT_FALSE(dl_->DataChanged());
}

TEST_F(CursorTest, SetFieldValueByIndexNeverSavesAtOnce) {
  // Realtime save on, but a change by index never saves: the database keeps its value.
  State().realtimeSave = true;
  dl_->SetFieldValue("", Variant("Anders"), 2);
  // The flag is shared by all layers, so it is switched off before the check. A new layer reads
  // the database again, since dl_ would only show its own changed row.
  State().realtimeSave = false;
  auto check = NewLayer();
  ASSERT_TRUE(check->GetRecordset("SELECT Name FROM Kunden WHERE ID = 1"));
  EXPECT_EQ(check->FieldValue("Name").AsString(), "Müller");
}

TEST_F(CursorTest, SetFieldValueByNameSavesAtOnceWithRealtimeSave) {
  auto live = NewLayer();
  bool realtime = true;
  // The third argument turns realtime save on for the writes that follow.
  ASSERT_TRUE(live->GetRecordset("SELECT ID, Name, Ort FROM Kunden ORDER BY ID", realtime));
  live->SetFieldValue("Ort", Variant("Bonn"));
  EXPECT_FALSE(live->DataChanged()) << ErrorList();  // saved: the mark is cleared
  // A record that exists only offline is never saved by SetFieldValue.
  live->GetOfflineRecordset()->Records(2)->NewlyAdded(true);
  live->MoveNext();
  live->SetFieldValue("Ort", Variant("Essen"));
  // The mark stays set because nothing was saved. The database still has Köln in the second
  // record, as the last check confirms.
  EXPECT_TRUE(live->DataChanged());
  State().realtimeSave = false;
  auto check = NewLayer();
  ASSERT_TRUE(check->GetRecordset("SELECT Ort FROM Kunden ORDER BY ID"));
  EXPECT_EQ(check->FieldValue("Ort").AsString(), "Bonn");
  check->MoveNext();
  EXPECT_EQ(check->FieldValue("Ort").AsString(), "Köln");
}

// FieldID looks through the query's column list first and only then through the fields of the
// records. The added "Name" is field 6, yet the answer stays 2.
TEST_F(CursorTest, FieldIdPrefersQueryColumnsOverLaterFields) {
  // A field added later under the name of a query column: FieldID gives the query position.
  dl_->GetOfflineRecordset()->FieldDim(1, "Name");
  EXPECT_EQ(dl_->FieldID("name"), 2);
  EXPECT_EQ(dl_->FieldID("NAME"), 2);
  // A field only the records know is found by the field-name rule (trimmed, upper case).
  dl_->GetOfflineRecordset()->FieldDim(1, "Extra");
  // Five query columns and the added "Name" come first, so "Extra" is field 7.
  EXPECT_EQ(dl_->FieldID("extra"), 7);
  EXPECT_EQ(dl_->FieldID(" EXTRA "), 7);
  // The column-list rule does not trim: " Name " is found by the record rule instead, at
  // the first matching field.
  EXPECT_EQ(dl_->FieldID(" Name "), 2);
  EXPECT_TRUE(dl_->CheckContainsFieldName("extra"));
  EXPECT_TRUE(dl_->CheckContainsFieldName("umsatz"));
  EXPECT_EQ(dl_->ErrorStatus(), "");
}

TEST_F(CursorTest, FieldIdNotFoundRecordsMessage) {
  // The position 0 stands for not found, since real positions start at 1. CheckContainsFieldName
  // answers the same question without leaving an entry.
  EXPECT_EQ(dl_->FieldID("Telefon"), 0);
  EXPECT_EQ(dl_->ErrorStatus(), "\r\n1) FieldID: Fieldname 'Telefon' not found (or error: )");
  dl_->ErrorStatus("");
  EXPECT_FALSE(dl_->CheckContainsFieldName("Telefon"));
  EXPECT_EQ(dl_->ErrorStatus(), "");
}

TEST_F(CursorTest, FieldIdWithoutRecordsRecordsNoRecordsSet) {
  // Loaded, but every record removed: the query's columns are still found by their position;
  // any other name gives "No Records set!" alone.
  auto rs = dl_->GetOfflineRecordset();
  while (rs->RecordCount() > 0) rs->Remove(1);
  EXPECT_EQ(dl_->FieldID("name"), 2);
  EXPECT_EQ(dl_->ErrorStatus(), "");
  // With no record left there are no fields for the second search, so this message replaces the
  // usual "not found" text instead of adding to it.
  EXPECT_EQ(dl_->FieldID("Telefon"), 0);
  EXPECT_EQ(dl_->ErrorStatus(), "\r\n1) No Records set!");
  dl_->ErrorStatus("");
  EXPECT_TRUE(dl_->CheckContainsFieldName("ORT"));
  EXPECT_FALSE(dl_->CheckContainsFieldName("Telefon"));
  EXPECT_EQ(dl_->ErrorStatus(), "");
}

TEST_F(CursorTest, FieldValueConvertedYesNo) {
  EXPECT_EQ(dl_->FieldValueConvertedYesNo("Aktiv").AsString(), "Ja");
  EXPECT_EQ(dl_->FieldValueConvertedYesNo("Name").AsString(), "Müller");
  dl_->MoveNext();
  EXPECT_EQ(dl_->FieldValueConvertedYesNo("Aktiv").AsString(), "Nein");
  dl_->MoveLast();
  EXPECT_EQ(dl_->FieldValueConvertedYesNo("Umsatz").AsString(), "Nein");  // Currency 0
  struct Case {
    Variant value;
    const char* expected;  // nullptr: returned unchanged
  };
  // Converted are Booleans, the numbers 0 and -1, and Empty, which counts as no. Other numbers
  // such as 5 or 2.5 and texts, even "0", are not converted.
  const Case cases[] = {{Variant(int32_t(0)), "Nein"}, {Variant(int32_t(-1)), "Ja"},
                        {Variant(false), "Nein"},      {Variant(true), "Ja"},
                        {Variant(), "Nein"},           {Variant(int32_t(5)), nullptr},
                        {Variant("0"), nullptr},       {Variant(2.5), nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.VarType());
    dl_->FieldObject("Ort")->varValue(c.value);
    const Variant got = dl_->FieldValueConvertedYesNo("Ort");
    if (c.expected) {
      ASSERT_TRUE(got.IsString());
      EXPECT_EQ(got.AsString(), c.expected);
    } else {
      EXPECT_EQ(got.VarType(), c.value.VarType());
    }
  }
}

// The layer hands out its own recordset and not a copy, so a value changed there shows up in the
// next FieldValue.
TEST_F(CursorTest, GetOfflineRecordsetIsShared) {
  auto rs = dl_->GetOfflineRecordset();
  rs->Records(1)->Fields(2)->varValue(Variant("Geändert"));
  EXPECT_EQ(dl_->FieldValue("Name").AsString(), "Geändert");
}

// Without rows, every member that needs them records "Recordset not Loaded!" once per call.
TEST_F(DataLayerTest, MembersThatNeedRowsRecordNotLoaded) {
  auto dl = NewLayer();
  struct Call {
    const char* name;
    std::function<void(DataLayer&)> run;
  };
  const Call calls[] = {
      {"MoveFirst", [](DataLayer& d) { d.MoveFirst(); }},
      {"MoveLast", [](DataLayer& d) { d.MoveLast(); }},
      {"MoveNext", [](DataLayer& d) { d.MoveNext(); }},
      {"MovePrevious", [](DataLayer& d) { d.MovePrevious(); }},
      {"FieldValue", [](DataLayer& d) { EXPECT_TRUE(d.FieldValue("x").IsEmpty()); }},
      {"FieldObject", [](DataLayer& d) { EXPECT_EQ(d.FieldObject("x"), nullptr); }},
      {"SetFieldValue", [](DataLayer& d) { d.SetFieldValue("x", Variant(1)); }},
      {"FieldID", [](DataLayer& d) { EXPECT_EQ(d.FieldID("x"), 0); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.name);
    // Cleared before each call, so the exact comparison also catches a member that records the
    // message twice: a second entry would follow as number 2.
    dl->ErrorStatus("");
    c.run(*dl);
    EXPECT_EQ(dl->ErrorStatus(), "\r\n1) Recordset not Loaded!");
  }
  dl->ErrorStatus("");
  // These members answer without rows as well, with 0, false or a null pointer, and leave the
  // error list empty.
  dl->MoveSpecific(5);
  EXPECT_EQ(dl->ActualPosition(), 0);
  EXPECT_EQ(dl->RecordCount(), 0);
  EXPECT_FALSE(dl->CheckContainsFieldName("x"));
  EXPECT_EQ(dl->GetOfflineRecordset(), nullptr);
  EXPECT_EQ(dl->ErrorStatus(), "");
}

}  // namespace
}  // namespace bontaro::testing

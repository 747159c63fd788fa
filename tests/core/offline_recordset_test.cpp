// clsOfflineRecordset: records, counter, columns and the record list.
#include <gtest/gtest.h>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/runtime/automation_error.h"
#include "core_test_support.h"

namespace bontaro::testing {
namespace {

using OfflineRecordsetTest = CoreTest;

// Tests a recordset as a list of records with a separately kept counter, plus column operations
// that run across the records. Add, Remove, AppendRecord and Destroy keep the counter in step with
// the list. Changes made directly on the list from RecordCollection do not reach it until
// SetRecordCount is called. TwoByFive supplies the usual starting point of two records with five
// unnamed fields.
constexpr const char* kFieldDimPrompt =
    "Sie k\xC3\xB6nnen nur ein Feld hinzuf\xC3\xBCgen, wenn Sie eine Feldbeschreibung "
    "verwenden. Lassen Sie entweder die Feldbeschreibung leer oder f\xC3\xBCgen Sie nur ein Feld "
    "hinzu!\r\nDie Aktion wurde abgebrochen!";

// Add has to come before FieldDim, which gives fields to the records present at that moment. In
// the other order both records would end up without fields.
std::shared_ptr<clsOfflineRecordset> TwoByFive() {
  auto rs = clsOfflineRecordset::Create();
  rs->Add(2);
  rs->FieldDim(5);
  return rs;
}

TEST_F(OfflineRecordsetTest, AddCreatesRecordsWithoutFields) {
  auto rs = clsOfflineRecordset::Create();
  EXPECT_EQ(rs->RecordCount(), 0);
  rs->Add(0);
  rs->Add(-2);
  EXPECT_EQ(rs->RecordCount(), 0);
  rs->Add(3);
  EXPECT_EQ(rs->RecordCount(), 3);
  for (int32_t i = 1; i <= 3; ++i) {
    ASSERT_NE(rs->Records(i), nullptr);
    EXPECT_EQ(rs->Records(i)->FieldCount(), 0);
  }
  // Unlike Fields on a record, Records returns null outside the range without adding a line to the
  // error list, as the last check shows.
  EXPECT_EQ(rs->Records(4), nullptr);
  EXPECT_EQ(rs->Records(0), nullptr);
  EXPECT_EQ(ErrorList(), "");
}

TEST_F(OfflineRecordsetTest, FieldDimWithOneNamedField) {
  auto rs = TwoByFive();
  rs->FieldDim(1, "Total");
  for (int32_t i = 1; i <= 2; ++i) {
    auto rec = rs->Records(i);
    ASSERT_EQ(rec->FieldCount(), 6);
    EXPECT_EQ(rec->Fields(6)->Description(), "Total");
    EXPECT_EQ(rec->Fields(5)->Description(), "");
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(OfflineRecordsetTest, FieldDimWithSeveralNamedFieldsShowsTheBoxEvenWhenSuppressed) {
  for (bool suppressed : {false, true}) {
    SCOPED_TRACE(suppressed);
    // The recorded boxes outlive a turn of the loop, so without clearing them the second turn
    // would count two.
    boxes.clear();
    State().messagesSuppressed = suppressed;
    auto rs = TwoByFive();
    rs->FieldDim(2, "Total");
    // The call is refused as a whole: not even one of the two fields is added, and the refusal
    // goes to the box rather than the error list.
    EXPECT_EQ(rs->Records(1)->FieldCount(), 5);
    EXPECT_EQ(rs->Records(2)->FieldCount(), 5);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].prompt, kFieldDimPrompt);
    EXPECT_EQ(boxes[0].buttons, 48);
    EXPECT_EQ(boxes[0].title, "OfflineRecordset.FieldDim");
    EXPECT_EQ(ErrorList(), "");
  }
}

TEST_F(OfflineRecordsetTest, FieldDimWithoutNameAddsUnnamedFields) {
  auto rs = TwoByFive();
  rs->FieldDim(2);
  EXPECT_EQ(rs->Records(1)->FieldCount(), 7);
  EXPECT_EQ(rs->Records(2)->Fields(7)->Description(), "");
  auto empty = clsOfflineRecordset::Create();
  // There are no records to extend, and FieldDim does not create one.
  empty->FieldDim(3, "");
  empty->FieldDim(1, "X");
  EXPECT_EQ(empty->RecordCount(), 0);
  EXPECT_EQ(empty->RecordCollection()->Count(), 0);
}

TEST_F(OfflineRecordsetTest, RemoveLowersTheCounterOnlyForExistingRecords) {
  auto rs = clsOfflineRecordset::Create();
  rs->Add(5);
  auto third = rs->Records(3);
  rs->Remove(9);
  rs->Remove(0);
  EXPECT_EQ(rs->RecordCount(), 5);
  rs->Remove(1);
  rs->Remove(1);
  // Removing position 1 twice moves the old third record to the front. Three records are then
  // left, so Remove(3) takes the last one and the counter ends at 2.
  EXPECT_EQ(rs->Records(1), third);
  rs->Remove(3);
  EXPECT_EQ(rs->RecordCount(), 2);
  EXPECT_EQ(rs->RecordCollection()->Count(), 2);
}

TEST_F(OfflineRecordsetTest, DestroyReleasesTheListButNotRecordsHeldElsewhere) {
  auto rs = TwoByFive();
  auto kept = rs->Records(2);
  // Holding the old list keeps its address in use, so the later comparison cannot be fooled by a
  // new list allocated in the same place.
  auto oldList = rs->RecordCollection();
  rs->Destroy();
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_EQ(rs->RecordCollection()->Count(), 0);
  EXPECT_NE(rs->RecordCollection(), oldList);
  EXPECT_EQ(kept->FieldCount(), 5);
}

TEST_F(OfflineRecordsetTest, OverwriteRecordCollectionSharesTheListAndCountsIt) {
  auto list = clsOfflineRecordset::RecordList::Create();
  for (int i = 0; i < 7; ++i) list->Add(clsOfflineRecord::Create());
  auto rs = clsOfflineRecordset::Create();
  rs->OverwriteRecordCollection(list);
  EXPECT_EQ(rs->RecordCount(), 7);
  EXPECT_EQ(rs->RecordCollection(), list);
  // The list now has eight records but the counter still says seven. Code that adds through the
  // list must set the count itself.
  rs->RecordCollection()->Add(clsOfflineRecord::Create());
  EXPECT_EQ(rs->RecordCount(), 7);
  rs->SetRecordCount(rs->RecordCollection()->Count());
  EXPECT_EQ(rs->RecordCount(), 8);
}

TEST_F(OfflineRecordsetTest, RemoveField) {
  auto rs = TwoByFive();
  for (int32_t r = 1; r <= 2; ++r) {
    // Each value equals its original position, so after column 2 is removed the values read 1, 3,
    // 4, 5 and show which field went.
    for (int32_t f = 1; f <= 5; ++f) rs->Records(r)->Fields(f)->Value(Variant(f));
  }
  rs->RemoveField(9);
  EXPECT_EQ(rs->Records(1)->FieldCount(), 5);
  rs->RemoveField(2);
  for (int32_t r = 1; r <= 2; ++r) {
    auto rec = rs->Records(r);
    ASSERT_EQ(rec->FieldCount(), 4);
    EXPECT_EQ(rec->Fields(1)->Value().AsLong(), 1);
    EXPECT_EQ(rec->Fields(2)->Value().AsLong(), 3);
    EXPECT_EQ(rec->Fields(4)->Value().AsLong(), 5);
  }
  // With no records at all the call raises error 9, whereas position 9 on the filled recordset
  // above was ignored.
  auto empty = clsOfflineRecordset::Create();
  try {
    empty->RemoveField(1);
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 9);
  }
}

TEST_F(OfflineRecordsetTest, RemoveFieldSkipsRecordsThatAreTooShort) {
  auto rs = TwoByFive();
  rs->Add(1);  // a third record without fields
  // The third record has no field 5, and that neither raises nor stops the removal in the other
  // two.
  rs->RemoveField(5);
  EXPECT_EQ(rs->Records(1)->FieldCount(), 4);
  EXPECT_EQ(rs->Records(2)->FieldCount(), 4);
  EXPECT_EQ(rs->Records(3)->FieldCount(), 0);
}

TEST_F(OfflineRecordsetTest, PropertiesStartEmptyAndKeepTheirValues) {
  auto rs = clsOfflineRecordset::Create();
  EXPECT_FALSE(rs->RecordsetIsReadOnly());
  EXPECT_EQ(rs->Tag(), "");
  EXPECT_EQ(rs->Parent(), nullptr);
  rs->RecordsetIsReadOnly(true);
  rs->Tag("t");
  EXPECT_TRUE(rs->RecordsetIsReadOnly());
  EXPECT_EQ(rs->Tag(), "t");
}

TEST_F(OfflineRecordsetTest, BulkHelpersBuildAlikeRecords) {
  auto rs = clsOfflineRecordset::Create();
  // Reserving does not count as adding: three reserved and three appended give a RecordCount of 3,
  // not 6.
  rs->ReserveRecords(3);
  ColumnHeader name("Name", 10);
  for (int i = 0; i < 3; ++i) {
    auto rec = clsOfflineRecord::CreateWithFields(2);
    rec->FieldAt(1)->Header(name);
    rec->FieldAt(1)->SetRawValue(Variant("x"));
    rs->AppendRecord(rec);
  }
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->Records(3)->Fields(1)->Description(), "Name");
  EXPECT_EQ(rs->Records(3)->Fields(1)->lngFieldType(), 10);
  EXPECT_EQ(rs->Records(2)->FieldCount(), 2);
}

}  // namespace
}  // namespace bontaro::testing

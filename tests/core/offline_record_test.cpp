// clsOfflineRecord: adding, reaching, moving and removing fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bontaro/core/offline_record.h"
#include "bontaro/runtime/automation_error.h"
#include "core_test_support.h"

namespace bontaro::testing {
namespace {

using OfflineRecordTest = CoreTest;

// Exercises a record as an ordered list of fields counted from 1. Abcd builds four named fields
// and Order joins their names back into a string, so a whole arrangement can be compared at once.
// Positions outside the list are handled per operation: Fields returns null and logs a line,
// Remove does nothing, and MoveFieldToNewPos raises for a bad source but clamps a bad target.
std::shared_ptr<clsOfflineRecord> Abcd() {
  auto rec = clsOfflineRecord::CreateWithFields(4);
  const char* names[] = {"A", "B", "C", "D"};
  for (int32_t i = 1; i <= 4; ++i) rec->Fields(i)->Description(names[i - 1]);
  return rec;
}

// A field without a description adds nothing to the result, so tests that insert unnamed fields
// have to check FieldCount instead.
std::string Order(const clsOfflineRecord& rec) {
  std::string out;
  for (int32_t i = 1; i <= rec.FieldCount(); ++i) out += rec.Fields(i)->Description();
  return out;
}

TEST_F(OfflineRecordTest, AddAppendsEmptyFieldsAndIgnoresCountsBelowOne) {
  auto rec = clsOfflineRecord::Create();
  rec->Add(0);
  rec->Add(-3);
  EXPECT_EQ(rec->FieldCount(), 0);
  rec->Add(3);
  rec->Add(2);
  ASSERT_EQ(rec->FieldCount(), 5);
  for (int32_t i = 1; i <= 5; ++i) {
    EXPECT_TRUE(rec->Fields(i)->varValue().IsEmpty());
    EXPECT_EQ(rec->Fields(i)->Description(), "");
    EXPECT_EQ(rec->Fields(i)->lngFieldType(), 0);
  }
  EXPECT_NE(rec->Fields(1).get(), rec->Fields(2).get());
}

TEST_F(OfflineRecordTest, FieldCollectionIsTheLiveList) {
  auto rec = Abcd();
  auto list = rec->FieldCollection();
  EXPECT_EQ(list.get(), rec->FieldCollection().get());
  // The change is made on the list, not the record, and FieldCount follows at once.
  list->Remove(1);
  EXPECT_EQ(rec->FieldCount(), 3);
  EXPECT_EQ(Order(*rec), "BCD");
  list->Add(clsOfflineField::Create(), 1);
  EXPECT_EQ(rec->FieldCount(), 4);
}

TEST_F(OfflineRecordTest, FieldsOutsideTheListGiveNoObjectAndAnUnnumberedLine) {
  auto rec = Abcd();
  EXPECT_EQ(rec->Fields(0), nullptr);
  EXPECT_EQ(ErrorList(), "\r\nFieldIndex 0 does not exist: Subscript out of range");
  EXPECT_EQ(rec->Fields(5), nullptr);
  // This line is numbered 1 although two lines stand before it: the messages from Fields do not
  // use up a number.
  AppendError("next");
  EXPECT_EQ(ErrorList(),
            "\r\nFieldIndex 0 does not exist: Subscript out of range"
            "\r\nFieldIndex 5 does not exist: Subscript out of range\r\n1) next");
}

TEST_F(OfflineRecordTest, FieldsOutliveTheirRecord) {
  std::shared_ptr<clsOfflineField> kept;
  {
    auto rec = clsOfflineRecord::CreateWithFields(3);
    rec->Fields(2)->Value(Variant("a text longer than the inline buffer of a value"));
    kept = rec->Fields(2);
  }
  EXPECT_EQ(kept->Value().AsString(), "a text longer than the inline buffer of a value");
}

TEST_F(OfflineRecordTest, MoveFieldToNewPos) {
  struct Case {
    int32_t from, to;
    const char* order;
    // The target is passed by reference and afterwards holds the position the field really got, so
    // 9 comes back as 4 and 0 as 1.
    int32_t writtenBack;
  };
  // The target is a position in the finished order: moving 1 to 3 takes A out of ABCD, leaves BCD,
  // and puts A third, giving BCAD.
  const Case cases[] = {{1, 3, "BCAD", 3}, {1, 4, "BCDA", 4}, {1, 9, "BCDA", 4}, {4, 1, "DABC", 1},
                        {2, 2, "ABCD", 2}, {3, 0, "CABD", 1}, {2, 3, "ACBD", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    auto rec = Abcd();
    int32_t to = c.to;
    rec->MoveFieldToNewPos(c.from, to);
    EXPECT_EQ(Order(*rec), c.order);
    EXPECT_EQ(to, c.writtenBack);
  }
}

TEST_F(OfflineRecordTest, MoveFromMissingPositionRaisesAndChangesNothing) {
  for (int32_t from : {0, 5}) {
    SCOPED_TRACE(from);
    auto rec = Abcd();
    try {
      rec->MoveFieldToNewPos(from, 2);
      FAIL() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Number(), 9);
    }
    EXPECT_EQ(Order(*rec), "ABCD");
  }
}

TEST_F(OfflineRecordTest, RemoveTakesOutOneFieldAndIgnoresMissingPositions) {
  auto rec = Abcd();
  rec->Remove(0);
  rec->Remove(5);
  EXPECT_EQ(Order(*rec), "ABCD");
  rec->Remove(2);
  EXPECT_EQ(Order(*rec), "ACD");
  EXPECT_EQ(ErrorList(), "");
}

}  // namespace
}  // namespace bontaro::testing

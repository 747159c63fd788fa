// MatchCondition and its comparison routines; GetHitRecords and DeleteOutfilteredRecords.
#include <gtest/gtest.h>

#include "bontaro/core/compare_operators.h"
#include "bontaro/runtime/automation_error.h"
#include "core_test_support.h"

namespace bontaro::testing {
namespace {

using CompareOperatorsTest = CoreTest;

// One call of MatchCondition with a as the value under test and b as the value it is held against;
// wildcard patterns stand in b throughout the table.
struct MatchCase {
  Variant a;
  Variant b;
  const char* op;
  bool expected;
};

// The kind of comparison is chosen from both operands, and the cases are picked so that a wrong
// choice shows. "10" > "9" holds for numbers but not for texts, while "10a" isn't numeric, which
// forces a text comparison that puts "1" before "9". Likewise "2023-10-01" follows "2023-9-30" as
// a date but precedes it as a text.
TEST_F(CompareOperatorsTest, MatchConditionTable) {
  const MatchCase cases[] = {
      // wildcard patterns, case-insensitive
      {"Jackson", "*son", "=", true},
      {"JACKSON", "*son", "=", true},
      {"Jacksonville", "*son", "=", false},
      {"jackie", "Jack*", "=", true},
      {"Jackson", "*ack*", "=", true},
      {"Miller", "*ack*", "<>", true},
      {"Jackson", "*ack*", "<>", false},
      {"on", "*son", "=", false},
      // "*" alone matches everything under "=" and nothing under "<>"
      {"anything", "*", "=", true},
      {"", "*", "=", true},
      {Variant::Null(), "*", "=", true},
      {Variant(12.5), "*", "=", true},
      {"anything", "*", "<>", false},
      {Variant(3), "*", "<>", false},
      {"x", "**", "=", true},
      // texts ignore case; "<" compares the upper-case texts by code
      {"abc", "ABC", "=", true},
      {"abc", "abd", "<", true},
      {"a", "B", "<", true},  // "A" < "B", although "a" > "B" by code
      {"Zebra", "apfel", ">", true},
      // numbers when both sides are numeric, else text
      {"10", "9", ">", true},
      {"10a", "9", ">", false},
      {Variant(10), "9", ">", true},
      {"5", Variant(5.0), "=", true},
      {" 7 ", "7", "=", true},
      {Variant(true), Variant(-1), "=", true},
      // null reads as ""
      {Variant::Null(), "", "=", true},
      {Variant::Null(), "x", "<>", true},
      // dates
      {Variant::FromDate(45000), Variant::FromDate(45001), "<", true},
      {Variant::FromDate(45000), "2023-03-16", "<", true},
      {Variant::FromDate(45000), "2023-03-15", "=", true},
      {"2023-03-15", "2023-03-15 12:00:00", "<", true},
      {"2023-10-01", "2023-9-30", ">", true},  // as dates, not as texts
      // operators outside the six never match
      {"a", "a", "==", false},
      {"a", "a", " =", false},
      {"a", "a", "", false},
      {Variant(1), Variant(1), "=>", false},
  };
  for (const auto& c : cases) {
    // Null gets its own label so that a failing case can be told from one with an empty text.
    SCOPED_TRACE(CStr(c.a.IsNull() ? Variant("<null>") : c.a) + " " + c.op + " " + CStr(c.b));
    EXPECT_EQ(MatchCondition(c.a, c.b, c.op), c.expected);
  }
}

TEST_F(CompareOperatorsTest, AllSixOperatorsOnNumbersAndTexts) {
  const char* ops[] = {"=", ">", ">=", "<", "<=", "<>"};
  // Both arrays run parallel to ops, so a change to the order of one must be made in all three.
  const bool less[] = {false, false, false, true, true, true};  // 2 <op> 10
  const bool same[] = {true, false, true, false, true, false};  // 4 <op> 4
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(ops[i]);
    EXPECT_EQ(CompareNumbers(2, 10, ops[i]), less[i]);
    EXPECT_EQ(CompareDates(4, 4, ops[i]), same[i]);
    EXPECT_EQ(CompareValues(Variant("B"), Variant("C"), ops[i]), less[i]);
    // As texts "2" would sort after "10", so matching less[i] proves that numeric texts are
    // compared as numbers.
    EXPECT_EQ(MatchCondition(Variant("2"), Variant("10"), ops[i]), less[i]);
  }
  // Equal operands make the point: an operator outside the six yields false even where equality
  // holds.
  EXPECT_FALSE(CompareNumbers(1, 1, "=="));
  EXPECT_FALSE(CompareValues(Variant(1), Variant(1), "eq"));
}

// Records 1, 4 and 6 match "*jack*" in differing case, and record 3 holds null. The second field
// numbers them from 0, so Ids reports record 1 as 0.
std::shared_ptr<clsOfflineRecordset> Names() {
  return MakeRecordset({"Jackson", "Miller", Variant::Null(), "jackie", "Smith", "JACKSON"});
}

TEST_F(CompareOperatorsTest, GetHitRecordsReturnsTheRecordsThemselves) {
  auto rs = Names();
  auto hits = rs->GetHitRecords(1, "=", Variant("*jack*"));
  ASSERT_NE(hits, nullptr);
  ASSERT_EQ(hits->Count(), 3);
  // Comparing the pointers proves identity, not just equal content: a change made through a hit
  // would change the record in the recordset.
  EXPECT_EQ(hits->Item(1), rs->Records(1));
  EXPECT_EQ(hits->Item(2), rs->Records(4));
  EXPECT_EQ(hits->Item(3), rs->Records(6));
  EXPECT_EQ(rs->RecordCount(), 6);

  // Null reads as an empty text, so record 3 is the single hit.
  auto nullHits = rs->GetHitRecords(1, "=", Variant(""));
  ASSERT_EQ(nullHits->Count(), 1);
  EXPECT_EQ(nullHits->Item(1), rs->Records(3));
}

TEST_F(CompareOperatorsTest, GetHitRecordsWithoutConditionOrWithBadOperator) {
  auto rs = Names();
  // Column 0 means no condition and gives a null pointer, whereas an unknown operator gives an
  // empty list; callers have to check for null before they use the result.
  EXPECT_EQ(rs->GetHitRecords(0, "=", Variant("x")), nullptr);
  auto none = rs->GetHitRecords(1, "==", Variant("Miller"));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Count(), 0);
}

TEST_F(CompareOperatorsTest, GetHitRecordsOnlyVisitsCountedRecords) {
  auto rs = Names();
  // Lowers the count without removing records, so the matches at 4 and 6 are no longer visited and
  // "Jackson" is the one hit left.
  rs->SetRecordCount(2);
  EXPECT_EQ(rs->GetHitRecords(1, "=", Variant("*jack*"))->Count(), 1);
}

TEST_F(CompareOperatorsTest, DeleteOutfilteredRecordsRemovesTheMatches) {
  auto rs = Names();
  rs->DeleteOutfilteredRecords(1, "=", Variant("*jack*"));
  EXPECT_EQ(rs->RecordCount(), 3);
  // The numbers count from 0, so 1, 2 and 4 are "Miller", the null record and "Smith", still in
  // their old order.
  EXPECT_EQ(Ids(*rs), (std::vector<int32_t>{1, 2, 4}));
  // Neither an unknown operator nor column 0 removes anything, although "Miller" is present.
  rs->DeleteOutfilteredRecords(1, "==", Variant("Miller"));
  rs->DeleteOutfilteredRecords(0, "=", Variant("Miller"));
  EXPECT_EQ(rs->RecordCount(), 3);
}

TEST_F(CompareOperatorsTest, FieldBeyondTheRecordRaisesAndKeepsWhatWasRemoved) {
  auto rs = Names();
  // Removing field 1 moves field 2 up to index 1, which is why the same index is removed twice.
  rs->Records(3)->Remove(1);
  rs->Records(3)->Remove(1);  // record 3 has no fields now
  try {
    rs->DeleteOutfilteredRecords(1, "=", Variant("*jack*"));
    // FAIL also leaves the test, so a missing exception can't slip through to the checks below.
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 91);
  }
  // Records 6 and 4 (visited before record 3) are gone, record 1 is not.
  EXPECT_EQ(rs->RecordCount(), 4);
  EXPECT_EQ(rs->Records(1)->Fields(1)->Value().AsString(), "Jackson");
  // Records 1, 2, 3 and 5 remain, so "Smith" has moved from position 5 to 4.
  EXPECT_EQ(rs->Records(4)->Fields(1)->Value().AsString(), "Smith");
  EXPECT_EQ(ErrorList(), "\r\nFieldIndex 1 does not exist: Subscript out of range");
  // The search meets the same record without fields and raises as well, instead of returning the
  // hits found so far.
  EXPECT_THROW(rs->GetHitRecords(1, "=", Variant("x")), AutomationError);
}

}  // namespace
}  // namespace bontaro::testing

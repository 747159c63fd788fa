// FoldSortText, RecordsetSort and RecordsetInnerSort on the documented cases.
#include <gtest/gtest.h>

#include "bontaro/core/sorting.h"
#include "bontaro/ui/event_loop.h"
#include "bontaro/ui/progress_window.h"
#include "core_test_support.h"

namespace bontaro::testing {
namespace {

using SortingTest = CoreTest;

// FoldSortText returns the folded text and also changes its argument, so both are checked. A
// literal is split where the letter after a hex escape is itself a hex digit, as in "ber".
TEST_F(SortingTest, FoldSortTextLowersAndReplacesInPlace) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Zebra", "zebra"},
      {"\xC3\x84pfel", "aepfel"},  // Äpfel
      {"\xC3\x9C"
       "ber",
       "ueber"},                                            // Über
      {"sch\xC3\xB6n", "schoen"},                           // schön
      {"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9", "creme brule"},  // Crème brûlé
      {"\xC3\x80 la t\xC3\xA2"
       "che",
       "a la tache"},           // À la tâche
      {"C\xC3\xB4te", "cote"},  // Côte
      {"stra\xC3\x9F"
       "e",
       "stra\xC3\x9F"
       "e"},  // ß stays
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string s = c.in;
    EXPECT_EQ(FoldSortText(s), c.out);
    EXPECT_EQ(s, c.out);
  }
}

TEST_F(SortingTest, TextModeSortsByFoldedKeys) {
  // Zebra, äpfel, Apfel, Ärger
  auto rs = MakeRecordset({"Zebra", "\xC3\xA4pfel", "Apfel", "\xC3\x84rger"});
  // The folded keys are zebra, aepfel, apfel and aerger. Because ä becomes ae, both umlaut words
  // come before apfel, and p before r puts aepfel first.
  rs->RecordsetSort(1, true, false, false);
  EXPECT_EQ(Ids(*rs), (std::vector<int32_t>{1, 3, 2, 0}));
  rs->RecordsetSort(1, false, true, false);
  EXPECT_EQ(Ids(*rs), (std::vector<int32_t>{0, 2, 3, 1}));
}

TEST_F(SortingTest, NumberModeAgainstTextMode) {
  auto rs = MakeRecordset({"10", "9", "100"});
  bool numberOnly = true;
  rs->RecordsetSort(1, true, false, numberOnly);
  EXPECT_EQ(Texts(*rs), (std::vector<std::string>{"9", "10", "100"}));
  EXPECT_TRUE(numberOnly);
  // As text, "10" is a prefix of "100" and both come before "9", because only the first differing
  // character counts.
  rs->RecordsetSort(1, true, false, false);
  EXPECT_EQ(Texts(*rs), (std::vector<std::string>{"10", "100", "9"}));
}

TEST_F(SortingTest, TextValueSwitchesNumberModeOffAndWritesItBack) {
  auto rs = MakeRecordset({Variant(3), Variant(20), "abc", Variant(1)});
  bool numberOnly = true;
  // The pair 3 and 20 passes as numbers, then 20 and "abc" ends number mode. The sort goes on by
  // text, which is why "20" comes before "3".
  rs->RecordsetSort(1, true, false, numberOnly);
  EXPECT_FALSE(numberOnly);
  EXPECT_EQ(Texts(*rs), (std::vector<std::string>{"1", "20", "3", "abc"}));
}

TEST_F(SortingTest, DecimalCommaReadsFractionsAsTheirWholePart) {
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  for (bool asc : {true, false}) {
    SCOPED_TRACE(asc);
    auto rs = MakeRecordset({Variant(1.5), Variant(1.2), Variant(0.5)});
    bool numberOnly = true;
    rs->RecordsetSort(1, asc, !asc, numberOnly);
    EXPECT_TRUE(numberOnly);
    // The values become "1,5", "1,2" and "0,5" and read as 1, 1 and 0. 1.5 and 1.2 tie and keep
    // their order in both directions, so the descending sort moves nothing.
    EXPECT_EQ(Ids(*rs), asc ? (std::vector<int32_t>{2, 0, 1}) : (std::vector<int32_t>{0, 1, 2}));
  }
}

TEST_F(SortingTest, StatusMarkSortsByItsBooleanText) {
  auto rs = MakeRecordset({"b", "a", "c"});
  // The mark takes the place of the field's value as the sort key: record 3 sorts as "true"
  // instead of "c", and record 1 as "false" instead of "b".
  rs->Records(3)->Fields(1)->FieldStatus(true);   // "true"
  rs->Records(1)->Fields(1)->FieldStatus(false);  // "false"
  rs->RecordsetSort(1, true, false, false);
  EXPECT_EQ(Ids(*rs), (std::vector<int32_t>{1, 0, 2}));  // a, false, true
}

TEST_F(SortingTest, DirectionsAreNormalisedAndWrittenBack) {
  auto rs = MakeRecordset({"b", "c", "a"});
  bool asc = false, desc = false;
  rs->RecordsetSort(1, asc, desc, false);
  EXPECT_TRUE(asc);
  EXPECT_FALSE(desc);
  EXPECT_EQ(Texts(*rs), (std::vector<std::string>{"a", "b", "c"}));
  asc = true;
  desc = true;
  rs->RecordsetSort(1, asc, desc, false);
  EXPECT_TRUE(asc);
  EXPECT_FALSE(desc);

  // The inner sort with both False sorts descending; both True: ascending, desc written back.
  auto inner = MakeRecordset({"g", "g", "g"});
  inner->Records(1)->Fields(2)->Value(Variant(1));
  inner->Records(2)->Fields(2)->Value(Variant(3));
  inner->Records(3)->Fields(2)->Value(Variant(2));
  inner->RecordsetInnerSort(1, 2, false, false);
  EXPECT_EQ(Texts(*inner, 2), (std::vector<std::string>{"3", "2", "1"}));
  asc = true;
  desc = true;
  inner->RecordsetInnerSort(1, 2, asc, desc);
  EXPECT_FALSE(desc);
  EXPECT_EQ(Texts(*inner, 2), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(SortingTest, ColumnZeroDoesNothingButDirectionsAreStillNormalised) {
  auto rs = MakeRecordset({"b", "a"});
  bool asc = false, desc = false;
  rs->RecordsetSort(0, asc, desc, false);
  EXPECT_TRUE(asc);
  EXPECT_EQ(Ids(*rs), (std::vector<int32_t>{0, 1}));
  // A zero in either column argument is enough to make the inner sort do nothing.
  rs->RecordsetInnerSort(0, 1, true, false);
  rs->RecordsetInnerSort(1, 0, true, false);
  EXPECT_EQ(Ids(*rs), (std::vector<int32_t>{0, 1}));
}

TEST_F(SortingTest, InnerSortStaysWithinRunsOfEqualGroupValues) {
  // Groups: A A B A A; the lone B keeps the two runs of A apart.
  auto rs = MakeRecordset({"A", "A", "B", "A", "A"});
  const int sortValues[] = {5, 4, 3, 2, 1};
  for (int32_t i = 1; i <= 5; ++i) rs->Records(i)->Fields(2)->Value(Variant(sortValues[i - 1]));
  // The runs hold 5 4, then 3, then 2 1, and each is sorted by itself to 4 5, 3 and 1 2. A sort
  // across the whole group A would have brought 1 and 2 to the front.
  rs->RecordsetInnerSort(1, 2, true, false);
  EXPECT_EQ(Texts(*rs, 2), (std::vector<std::string>{"4", "5", "3", "1", "2"}));
}

TEST_F(SortingTest, TinyRecordsetsStayAndShowNoWindow) {
  int ticks = 0;
  // The timer is due at once, so a count of 0 shows that the sort did not let the event loop run.
  const int64_t timer = ui::StartTimer(0, [&] { ++ticks; });
  for (int n : {0, 1}) {
    SCOPED_TRACE(n);
    std::vector<Variant> values(static_cast<size_t>(n), Variant("x"));
    auto rs = MakeRecordset(values);
    bool numberOnly = true;
    rs->RecordsetSort(1, true, false, numberOnly, true);
    // Number mode survives although "x" is not numeric, because values are examined only in pairs
    // and a single record has none.
    EXPECT_TRUE(numberOnly);
    EXPECT_EQ(rs->RecordCount(), n);
  }
  ui::StopTimer(timer);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(State().progressWindow, nullptr);
}

TEST_F(SortingTest, ColumnBeyondTheFieldsEndsTheSortWithAnErrorLine) {
  auto rs = MakeRecordset({"c", "b", "a"});
  // The higher position goes first, since removing field 1 would move field 2 down to its place.
  rs->Records(2)->Remove(2);
  rs->Records(2)->Remove(1);  // the second record has no fields
  rs->RecordsetSort(1, true, false, false);
  // Pass 1 compares records 1 and 2: reading record 2's field fails.
  EXPECT_EQ(ErrorList(),
            "\r\nFieldIndex 1 does not exist: Subscript out of range"
            "\r\nFehler bei RecordsetSort: Object variable or With block variable not set");
  AppendError("");
  auto wide = MakeRecordset({"b", "a"});
  // Each record has two fields, so column 3 fails the check at the first pair and no record moves.
  wide->RecordsetSort(3, true, false, false);
  EXPECT_EQ(ErrorList(), "\r\nSortrecordset: FieldColumn Index is higher than fieldcount!");
  EXPECT_EQ(Ids(*wide), (std::vector<int32_t>{0, 1}));
}

TEST_F(SortingTest, ProgressWindowReportsEveryHundredthPass) {
  // 250 records in reverse order need 250 passes: progress at passes 100 and 200.
  std::vector<Variant> values;
  // Each pass carries the largest remaining value to its place. That takes 249 passes with
  // exchanges and one more that finds nothing to do.
  for (int i = 250; i >= 1; --i) values.emplace_back(Variant(i));
  auto rs = MakeRecordset(values);
  std::vector<std::string> seen;
  const int64_t timer = ui::StartTimer(0, [&] {
    auto w = ui::ProgressWindow();
    seen.push_back(w->DescriptionCaption() + " " + w->PercentCaption());
  });
  rs->RecordsetSort(1, true, false, true, true);
  ui::StopTimer(timer);
  // The percentage is the pass number against the record count: 100 of 250 is 40% and 200 of 250
  // is 80%.
  EXPECT_EQ(seen, (std::vector<std::string>{"Sortiere... 40%", "Sortiere... 80%"}));
  EXPECT_EQ(State().progressWindow, nullptr);  // unloaded and released at the end
  EXPECT_EQ(Texts(*rs).front(), "1");
  EXPECT_EQ(Texts(*rs).back(), "250");
}

}  // namespace
}  // namespace bontaro::testing

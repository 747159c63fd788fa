// Search and thinning: FindRecord, FullTextSearch, RemoveOfflineRecordsIf and
// RemoveMultipleEntries (checked against the rescanning loop it replaces).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/core/sorting.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/regional_settings.h"
#include "datalayer_fixture.h"
#include "offline_rows.h"

namespace bontaro::testing {
namespace {

class SearchTest : public DataLayerTest {
 protected:
  std::shared_ptr<DataLayer> People() {
    auto dl = NewLayer();
    FillTable(
        *dl, "ID;Name;City;Note;Guid",
        {{Variant(int32_t{1}), Variant("John Smith"), Variant("Paris"), Variant(""),
          Variant("london")},
         {Variant(int32_t{2}), Variant("Anna Meier"), Variant("LONDON"), Variant("x"), Variant("")},
         {Variant(int32_t{3}), Variant("Karl Müller"), Variant("Köln"), Variant::Null(),
          Variant("")},
         {Variant(int32_t{4}), Variant("SMITHERS"), Variant("Bern"), Variant(12.5), Variant("")},
         {Variant(int32_t{5}), Variant("Zoe"), Variant("Rom"), Variant("smith london"),
          Variant("")}});
    return dl;
  }
  static std::vector<std::string> Texts(const Collection<Variant>& list) {
    std::vector<std::string> out;
    for (const auto& v : list) out.push_back(CStr(v));
    return out;
  }
};

TEST_F(SearchTest, FindRecordMovesToTheFirstEqualValue) {
  auto dl = People();
  EXPECT_TRUE(dl->FindRecord("city", Variant("Köln")));
  EXPECT_EQ(dl->ActualPosition(), 3);
  EXPECT_TRUE(dl->FindRecord("ID", Variant(4.0)));  // numbers by value
  EXPECT_EQ(dl->ActualPosition(), 4);
  dl->MoveSpecific(5);
  EXPECT_FALSE(dl->FindRecord("City", Variant("köln")));  // texts with case
  EXPECT_EQ(dl->ActualPosition(), 1);
  EXPECT_TRUE(dl->FindRecord("Note", Variant("")));  // null reads as ""
  EXPECT_EQ(dl->ActualPosition(), 1);
}

TEST_F(SearchTest, FullTextSearchFindsAnyWordInAnyCase) {
  SetRegionalSettings(RegionalSettings::Preset("en-US"));
  auto dl = People();
  State().autoGuidColumn = "guid";  // the auto GUID column is not searched
  struct Case {
    const char* search;
    const char* limit;
    std::vector<std::string> hits;
  };
  const std::vector<Case> cases = {
      {"smith london", "", {"1", "2", "4", "5"}},
      {"MÜLLER", "", {"3"}},
      {"smith", "", {"1", "4", "5"}},
      {"12,5", "", {}},  // a number's text form in the user's locale (en-US: 12.5)
      {"12.5", "", {"4"}},
      {"3", "", {}},                          // the ID column is not searched
      {"smith  paris", "", {"1", "4", "5"}},  // words end at the first empty part
      {" paris", "", {}},                     // no word: the whole text, with its blank
      {"london", "Name; City", {"2"}},
      {"london", ";;Note", {"5"}},  // empty parts are skipped
      {"x", "Note", {"2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.search) + " in " + c.limit);
    auto hits = dl->FullTextSearch(c.search, c.limit);
    EXPECT_EQ(Texts(*hits), c.hits);
    for (const auto& v : *hits) EXPECT_EQ(v.VarType(), 3);  // Long positions
  }
  EXPECT_EQ(dl->FullTextSearch("")->Count(), 0);
}

TEST_F(SearchTest, OnlyTheFirstTenPartsOfTheLimitListAreSearched) {
  // Eleven columns; only the last one holds the word.
  auto dl = NewLayer();
  std::string columns = "ID";
  Row row = {Variant(int32_t{1})};
  for (int i = 1; i <= 11; ++i) {
    columns += ";C" + std::to_string(i);
    row.push_back(Variant(i == 11 ? "needle" : "hay"));
  }
  FillTable(*dl, columns, {row});
  struct Case {
    std::string limit;
    size_t hits;
  };
  const std::vector<Case> cases = {
      {"C1;C2;C3;C4;C5;C6;C7;C8;C9;C10;C11", 0},  // the eleventh part is ignored
      {"C1;C2;C3;C4;C5;C6;C7;C8;C9;C11", 1},
      {";;;;;;;;;C11", 1},   // empty parts count towards the ten ...
      {";;;;;;;;;;C11", 0},  // ... so this C11 is the eleventh
      {"C 1 1", 1},          // blanks are removed before the names are read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(dl->FullTextSearch("NEEDLE", c.limit)->Count(), static_cast<int32_t>(c.hits));
  }
}

TEST_F(SearchTest, HitListGivesTheNamedValuesAndKeepsThePosition) {
  auto dl = People();
  dl->MoveSpecific(2);
  auto lines = dl->FullTextSearch("smith", "", "Name;City");
  EXPECT_EQ(Texts(*lines),
            (std::vector<std::string>{"John Smith;Paris", "SMITHERS;Bern", "Zoe;Rom"}));
  EXPECT_EQ(dl->ActualPosition(), 2);
  auto one = dl->FullTextSearch("köln", "", "ID");
  EXPECT_EQ(Texts(*one), (std::vector<std::string>{"3"}));
}

TEST_F(SearchTest, UnknownSearchOrHitListColumnFails) {
  auto dl = People();
  dl->MoveSpecific(3);
  try {
    dl->FullTextSearch("smith", "Name;Town");
    FAIL() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 91);
  }
  EXPECT_NE(State().errorText.find("FieldID: Fieldname 'Town' not found"), std::string::npos);
  EXPECT_THROW(dl->FullTextSearch("smith", "", "Name;Town"), AutomationError);
  EXPECT_EQ(dl->ActualPosition(), 3);
  EXPECT_EQ(dl->RecordCount(), 5);
  EXPECT_EQ(dl->FullTextSearch("nobody", "", "Town")->Count(), 0);  // no hit, no line to build
}

TEST_F(SearchTest, RemoveOfflineRecordsIfDropsTheMatches) {
  auto dl = People();
  dl->RemoveOfflineRecordsIf("City", "=", Variant("*o*"));  // "Köln" holds no "o"
  EXPECT_EQ(ColumnTexts(*dl, 1), (std::vector<std::string>{"1", "3", "4"}));
  dl->RemoveOfflineRecordsIf("Town", "=", Variant("x"));
  EXPECT_EQ(dl->RecordCount(), 3);
  dl->RemoveOfflineRecordsIf("City", "=>", Variant("A"));  // not an operator: removes nothing
  EXPECT_EQ(dl->RecordCount(), 3);

  // A failure (here a record without the column) is reported under the specified name.
  dl->GetOfflineRecordset()->Records(1)->Remove(5);
  dl->RemoveOfflineRecordsIf("Guid", "=", Variant(""));
  EXPECT_NE(State().errorText.find("DataLayer.RemoveRecordsIF: Object variable or With block"),
            std::string::npos)
      << State().errorText;
}

TEST_F(SearchTest, RemoveMultipleEntriesKeepsOneSortedRecordPerValue) {
  auto dl = NewLayer();
  FillTable(*dl, "ID;N",
            {{Variant(int32_t{1}), Variant(int32_t{3})},
             {Variant(int32_t{2}), Variant(int32_t{1})},
             {Variant(int32_t{3}), Variant(int32_t{3})},
             {Variant(int32_t{4}), Variant(int32_t{2})},
             {Variant(int32_t{5}), Variant(int32_t{1})}});
  dl->RemoveMultipleEntries("N");
  EXPECT_EQ(ColumnTexts(*dl, 2), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(ColumnTexts(*dl, 1), (std::vector<std::string>{"2", "4", "1"}));  // the first of each
  EXPECT_EQ(dl->RecordCount(), 3);
}

// The specified procedure, written plainly: sort ascending in text mode, then find the first
// neighbours with equal values, remove the second one and scan again from the start.
void RescanningLoop(clsOfflineRecordset& rs, int32_t column) {
  bool asc = true;
  bool desc = false;
  bool numbers = false;
  rs.RecordsetSort(column, asc, desc, numbers, false);
  for (;;) {
    bool removed = false;
    for (int32_t i = 1; i <= rs.RecordCount() - 1; ++i) {
      if (VariantEquals(rs.Records(i)->Fields(column)->Value(),
                        rs.Records(i + 1)->Fields(column)->Value())) {
        rs.Remove(i + 1);
        removed = true;
        break;
      }
    }
    if (!removed) return;
  }
}

TEST_F(SearchTest, RemoveMultipleEntriesMatchesTheRescanningLoop) {
  // Values that compare equal across kinds (Empty = 0 = False, Empty = "", 1 = 1.0), differ
  // only by case ("a", "A" sort together), or fold alike ("ä", "ae").
  const std::vector<Variant> pool = {Variant(),
                                     Variant::Null(),
                                     Variant(int32_t{0}),
                                     Variant(int32_t{1}),
                                     Variant(1.0),
                                     Variant("1"),
                                     Variant(""),
                                     Variant("a"),
                                     Variant("A"),
                                     Variant("ä"),
                                     Variant("ae"),
                                     Variant(false),
                                     Variant(int16_t{-1}),
                                     Variant("b"),
                                     Variant("10"),
                                     Variant(int32_t{10})};
  std::mt19937 random(20240611);
  for (int round = 0; round < 400; ++round) {
    const int n = static_cast<int>(random() % 9);
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i) {
      rows.push_back({Variant(int32_t{i + 1}), pool[random() % pool.size()]});
    }
    auto ours = NewLayer();
    FillTable(*ours, "ID;V", rows);
    auto oracle = NewLayer();
    FillTable(*oracle, "ID;V", rows);
    std::string input;
    for (const Row& r : rows) input += (r[1].IsNull() ? "Null" : CStr(r[1])) + "|";
    SCOPED_TRACE("input " + input);

    ours->RemoveMultipleEntries("V");
    if (n > 0) RescanningLoop(*oracle->GetOfflineRecordset(), 2);
    EXPECT_EQ(ColumnTexts(*ours, 1), ColumnTexts(*oracle, 1));
    EXPECT_EQ(ours->RecordCount(), oracle->RecordCount());
  }
}

TEST_F(SearchTest, RemoveMultipleEntriesOnManyRecordsKeepsTheFirstOfEachSortedRun) {
  // Enough records for the radix passes of the sort. Texts that fold alike but differ ("a1",
  // "A1") sort together and both stay where they alternate; numbers sort by their text.
  std::mt19937 random(99);
  std::vector<Row> rows;
  for (int i = 0; i < 6000; ++i) {
    const int v = static_cast<int>(random() % 400);
    Variant value = v % 7 == 0   ? Variant(int32_t{v})
                    : v % 5 == 0 ? Variant("A" + std::to_string(v))
                                 : Variant("a" + std::to_string(v));
    rows.push_back({Variant(int32_t{i + 1}), value});
  }
  auto dl = NewLayer();
  FillTable(*dl, "ID;V", rows);

  // Sort-then-compare, written plainly: a stable sort by the folded text, then each record
  // that equals the last one kept is dropped.
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return FoldedSortKey(CStr(rows[a][1])) < FoldedSortKey(CStr(rows[b][1]));
  });
  std::vector<std::string> expectedIds;
  const Variant* last = nullptr;
  for (size_t i : order) {
    if (last && VariantEquals(*last, rows[i][1])) continue;
    last = &rows[i][1];
    expectedIds.push_back(CStr(rows[i][0]));
  }

  dl->RemoveMultipleEntries("V");
  EXPECT_EQ(ColumnTexts(*dl, 1), expectedIds);
  EXPECT_EQ(dl->RecordCount(), static_cast<int32_t>(expectedIds.size()));
  EXPECT_LT(expectedIds.size(), 500u);
}

TEST_F(SearchTest, RemoveMultipleEntriesOnNothingOrAnUnknownColumn) {
  auto empty = NewLayer();
  EXPECT_EQ(empty->RemoveMultipleEntries("X").VarType(), 0);
  auto dl = People();
  EXPECT_THROW(dl->RemoveMultipleEntries("Town"), AutomationError);
  EXPECT_EQ(dl->RecordCount(), 5);
}

}  // namespace
}  // namespace bontaro::testing

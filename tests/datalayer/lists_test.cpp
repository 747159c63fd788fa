// Aggregates and list filling: CalcSum, CalcAverage, the list entry text, FillCBO,
// FillCollection and SetCBOPos with a client list box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/ui/list_box.h"
#include "datalayer_fixture.h"
#include "offline_rows.h"

namespace bontaro::testing {
namespace {

// Checks the numbers and list texts that a DataLayer derives from small virtual tables, with no
// database involved. A test takes a filled layer from Values() or People(), calls an aggregate or
// a fill, then compares the result and the shared error text in State(). FillCollection and
// FillCBO get the same arguments and must give the same entries: the visible text, this gap of 96
// spaces, then the ID. SetCBOPos depends on an earlier FillCBO on the same layer.
const std::string kGap(96, ' ');

class ListsTest : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    SetRegionalSettings(RegionalSettings::Preset("en-US"));
  }
  // Column V mixes a number, a numeric text, an Empty and a plain text, so a sum shows which kinds
  // count.
  std::shared_ptr<DataLayer> Values() {
    auto dl = NewLayer();
    FillTable(*dl, "ID;V",
              {{Variant(int32_t{1}), Variant(int32_t{2})},
               {Variant(int32_t{2}), Variant("3")},
               {Variant(int32_t{3}), Variant()},
               {Variant(int32_t{4}), Variant("abc")}});
    // Filling may leave entries in the shared state; clearing them lets the tests count only what
    // the call under test reports.
    State().errorText.clear();
    State().errorCounter = 0;
    return dl;
  }
  // The IDs 7 to 9 differ from the positions 1 to 3, so mixing up the two would show. The empty
  // texts and the Null drive the separator cases.
  std::shared_ptr<DataLayer> People() {
    auto dl = NewLayer();
    FillTable(*dl, "ID;Name;First;Town",
              {{Variant(int32_t{7}), Variant("Muster"), Variant("Hans"), Variant("Bern")},
               {Variant(int32_t{8}), Variant(""), Variant("Eva"), Variant::Null()},
               {Variant(int32_t{9}), Variant("Weiss"), Variant(""), Variant("Genf")}});
    State().errorText.clear();
    State().errorCounter = 0;
    return dl;
  }
};

TEST_F(ListsTest, CalcSumAddsTheNumericValuesAndAverageCountsAllRecords) {
  auto dl = Values();
  // 2 and the text "3" add up to 5; Empty and "abc" add nothing and report nothing.
  EXPECT_DOUBLE_EQ(dl->CalcSum("V"), 5.0);
  // The divisor is all four records, not the two numeric ones: 5 / 4 = 1.25. The lower-case name
  // still finds column V.
  EXPECT_DOUBLE_EQ(dl->CalcAverage("v"), 1.25);
  EXPECT_DOUBLE_EQ(dl->CalcSum("ID"), 10.0);
  EXPECT_EQ(State().errorText, "");
}

TEST_F(ListsTest, CalcSumOfAnUnknownColumnIsZeroWithTwoEntries) {
  auto dl = Values();
  EXPECT_DOUBLE_EQ(dl->CalcSum("Nope"), 0.0);
  EXPECT_EQ(State().errorCounter, 2);
  EXPECT_NE(State().errorText.find("Fieldname 'Nope' does not exist. Calcsum failed, returned 0"),
            std::string::npos);

  // An unloaded layer also gives 0, but without an error entry, unlike the unknown column above.
  auto unloaded = NewLayer();
  State().errorText.clear();
  EXPECT_DOUBLE_EQ(unloaded->CalcSum("V"), 0.0);
  EXPECT_DOUBLE_EQ(unloaded->CalcAverage("V"), 0.0);
  EXPECT_EQ(State().errorText, "");
}

TEST_F(ListsTest, CalcSumGoesOnAfterAnErrorAndReportsIt) {
  auto dl = Values();
  dl->GetOfflineRecordset()->Records(2)->Remove(2);  // record 2 lacks the column
  EXPECT_DOUBLE_EQ(dl->CalcSum("V"), 2.0);
  EXPECT_NE(State().errorText.find("CalcSum: Object variable or With block variable not set"),
            std::string::npos)
      << State().errorText;
}

// The separator before the second field is left out when the first text is empty ("Eva"), but
// stays when only the second is empty ("Weiss, "). The one before the third field is put in
// regardless, so an empty name with a Null town gives a single space. The two flags choose ", "
// instead of " ".
TEST_F(ListsTest, EntryTextFollowsTheSeparatorRules) {
  auto dl = People();
  struct Case {
    std::string field2;
    std::string field3;
    bool comma12;
    bool comma23;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {"", "", false, false, {"Muster" + kGap + "7", kGap + "8", "Weiss" + kGap + "9"}},
      {"First",
       "",
       true,
       false,
       {"Muster, Hans" + kGap + "7", "Eva" + kGap + "8", "Weiss, " + kGap + "9"}},
      {"First",
       "Town",
       false,
       true,
       {"Muster Hans, Bern" + kGap + "7", "Eva, " + kGap + "8", "Weiss , Genf" + kGap + "9"}},
      {"",
       "Town",
       false,
       false,
       {"Muster Bern" + kGap + "7", " " + kGap + "8", "Weiss Genf" + kGap + "9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field2 + "/" + c.field3);
    auto list = dl->FillCollection("Name", "ID", c.field2, c.field3, c.comma12, c.comma23);
    EXPECT_EQ(list->Items(), c.entries);
    auto box = ui::VectorListBox::Create();
    EXPECT_TRUE(dl->FillCBO(box, "Name", "ID", c.field2, c.field3, c.comma12, c.comma23));
    EXPECT_EQ(box->Items(), c.entries);
  }
}

TEST_F(ListsTest, FillCBOKeepsThePositionAndSetCBOPosSelectsTheCurrentEntry) {
  auto dl = People();
  auto box = ui::VectorListBox::Create();
  box->AddItem("old");
  dl->MoveSpecific(2);
  dl->FillCBO(box, "Name", "ID");
  EXPECT_EQ(box->ListCount(), 3);  // cleared first
  EXPECT_EQ(dl->ActualPosition(), 2);
  dl->SetCBOPos(box);
  // List indexes start at 0 and positions at 1, so position 2 selects index 1.
  EXPECT_EQ(box->ListIndex(), 1);
  dl->MoveLast();
  dl->SetCBOPos(box);
  EXPECT_EQ(box->ListIndex(), 2);

  // Errors of the client's list reach the caller: a list with fewer entries.
  auto shorter = ui::VectorListBox::Create();
  // This box has no entries while the layer stands on position 3. The box's own error 380 must
  // pass through, with nothing added to the layer's error text.
  try {
    dl->SetCBOPos(shorter);
    ADD_FAILURE() << "no error";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 380);
  }
  EXPECT_EQ(State().errorText, "");
}

TEST_F(ListsTest, FillCBOReportsWhetherAnyRowWasListed) {
  auto dl = People();
  auto box = ui::VectorListBox::Create();
  EXPECT_TRUE(dl->FillCBO(box, "Name", "ID"));
  dl->Filter("ID", ">", Variant(100), false);  // loaded, but no record left
  ASSERT_EQ(dl->RecordCount(), 0);
  EXPECT_FALSE(dl->FillCBO(box, "Name", "ID"));
  EXPECT_EQ(box->ListCount(), 0);
  dl->DeleteFilter();
  EXPECT_TRUE(dl->FillCBO(box, "Name", "ID"));
  EXPECT_EQ(box->ListCount(), 3);
}

TEST_F(ListsTest, SetCBOPosNeedsAListFilledByFillCBO) {
  auto dl = People();
  auto box = ui::VectorListBox::Create();
  // Only the collection is filled here, which does not count as filling a box: SetCBOPos reports
  // it and leaves the selection at -1.
  dl->FillCollection("Name", "ID");
  dl->SetCBOPos(box);
  EXPECT_NE(State().errorText.find("CBO not filled by DataLayer"), std::string::npos);
  EXPECT_EQ(box->ListIndex(), -1);
}

TEST_F(ListsTest, FillOnAnUnloadedLayerAddsNothing) {
  auto dl = NewLayer();
  auto box = ui::VectorListBox::Create();
  box->AddItem("old");
  // The box is emptied even though nothing is loaded, so the old entry does not survive a failed
  // fill.
  EXPECT_FALSE(dl->FillCBO(box, "Name", "ID"));
  EXPECT_EQ(box->ListCount(), 0);
  EXPECT_NE(State().errorText.find("Recordset not Loaded!"), std::string::npos);
  EXPECT_EQ(dl->FillCollection("Name", "ID")->Count(), 0);
  EXPECT_EQ(dl->ActualPosition(), 0);
  EXPECT_THROW(dl->FillCBO(nullptr, "Name", "ID"), AutomationError);
}

}  // namespace
}  // namespace bontaro::testing

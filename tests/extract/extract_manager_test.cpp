// clsExtractManager: handles issued once each, 999 meaning every extract, the field-name
// stars, the errors it raises, and DataLayer::Extract handing out one manager.
#include <gtest/gtest.h>

#include "bontaro/core/offline_recordset.h"
#include "extract_fixture.h"

namespace bontaro::testing {
namespace {

using ManagerTest = ExtractTest;

// A search with hits returns a new handle; one without any returns 0 and leaves the counter alone.
// With the values 5 and 20 the calls give 1, then 0 for V > 100, then 2.
TEST_F(ManagerTest, HandlesCountUpAndAreNeverReused) {
  auto dl = Layer({Variant(int32_t{5}), Variant(int32_t{20})});
  auto m = dl->Extract();
  EXPECT_EQ(m->ExtractRecords("V", ">", Variant(int32_t{1})), 1);
  EXPECT_EQ(m->ExtractRecords("V", ">", Variant(int32_t{100})), 0);  // no hit, no handle
  EXPECT_EQ(m->ExtractRecords("V", "=", Variant(int32_t{20})), 2);
  m->DestroyExtract(1);
  EXPECT_EQ(m->Extracts(1), nullptr);
  // Number 1 is free again here, but the counter goes on to 3, so a handle kept from before cannot
  // reach a later extract. Handles 2 and 3 make up the count of 2.
  EXPECT_EQ(m->ExtractRecords("V", "<", Variant(int32_t{10})), 3);
  EXPECT_EQ(m->ExtractCount(), 2);
  EXPECT_EQ(State().errorText, "");
}

TEST_F(ManagerTest, DestroyingOneKeepsTheOthersAndTheirHandles) {
  auto dl = Layer({Variant(int32_t{5}), Variant(int32_t{20}), Variant(int32_t{30})});
  auto m = dl->Extract();
  // The same search three times makes three separate extracts, with handles 1 to 3.
  for (int i = 0; i < 3; ++i) m->ExtractRecords("V", ">", Variant(int32_t{1}));
  auto middle = m->Extracts(2);
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(middle->Parent(), m);
  m->DestroyExtract(2);
  // Destroying cuts the link to the manager; the object itself lives on through the pointer held
  // here.
  EXPECT_EQ(middle->Parent(), nullptr);
  EXPECT_EQ(middle->RecordCount(), 3);  // a held extract keeps its list
  ASSERT_NE(m->Extracts(1), nullptr);
  ASSERT_NE(m->Extracts(3), nullptr);
  // The lookup goes by handle and not by position: 3 still works with two extracts left.
  EXPECT_EQ(m->Extracts(3)->ObjectHandle(), 3);
  m->DestroyExtract(77);  // unknown handle: nothing happens
  EXPECT_EQ(m->ExtractCount(), 2);
}

TEST_F(ManagerTest, Handle999IsIssuedButDestroysEveryExtract) {
  auto dl = Layer({Variant(int32_t{1})});
  auto m = dl->Extract();
  m->DestroyExtract(999);  // no extracts yet: no effect, no error
  EXPECT_EQ(m->ExtractCount(), 0);
  // Handles are counted one by one, so 998 others have to be issued before 999. ASSERT_EQ ends the
  // test at the first number out of step.
  for (int32_t i = 1; i <= 999; ++i) ASSERT_EQ(m->ExtractRecords("V", "=", Variant(1)), i);
  auto first = m->Extracts(1);
  auto last = m->Extracts(999);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->ObjectHandle(), 999);
  // An extract with this very handle exists now, yet the number still means all of them, so that
  // extract cannot be destroyed alone.
  m->DestroyExtract(999);
  EXPECT_EQ(m->ExtractCount(), 0);
  EXPECT_EQ(first->Parent(), nullptr);
  EXPECT_EQ(last->Parent(), nullptr);
  EXPECT_EQ(m->ExtractRecords("V", "=", Variant(1)), 1000);  // the counter keeps its value
  EXPECT_EQ(State().errorText, "");
}

TEST_F(ManagerTest, OneStarAtEachEndOfTheFieldNameIsIgnored) {
  struct Case {
    const char* name;
    bool found;
  };
  // At most one star comes off each end: "**V" leaves "*V", which is no field, and "*" leaves no
  // name at all.
  constexpr Case kCases[] = {{"V", true},    {"*V", true},   {"V*", true}, {"*V*", true},
                             {"**V", false}, {"V**", false}, {"*", false}, {"**", false}};
  auto dl = Layer({Variant(int32_t{1}), Variant(int32_t{2})});
  auto m = dl->Extract();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ClearErrors();
    if (c.found) {
      // Handles run on from case to case, so the test checks just that they are above 0. Of the
      // values 1 and 2 one is greater than 1, hence one record.
      const int32_t h = m->ExtractRecords(c.name, ">", Variant(int32_t{1}));
      ASSERT_GT(h, 0);
      EXPECT_EQ(m->Extracts(h)->RecordCount(), 1);
      continue;
    }
    try {
      m->ExtractRecords(c.name, ">", Variant(int32_t{1}));
      ADD_FAILURE() << "no error raised";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Number(), 4000);
      EXPECT_EQ(e.Source(), "Bontaro DataLayer");
      EXPECT_EQ(e.Description(), std::string("Bontaro DataLayer: Cannot find fieldname '") +
                                     c.name + "' in Extract");
    }
    EXPECT_NE(State().errorText.find("FieldID: Fieldname"), std::string::npos);  // FieldID's own
  }
}

TEST_F(ManagerTest, NothingToExtractGivesZeroWithoutMessage) {
  auto empty = NewLayer();
  std::string table = "T", fields = "ID;V";
  ASSERT_TRUE(empty->CreateNewVirtualOfflineTable(table, fields));
  ClearErrors();
  // The check for records comes before the field lookup, so even an unknown name gives 0 here and
  // not error 4000.
  EXPECT_EQ(empty->Extract()->ExtractRecords("Nope", "=", Variant(1)), 0);  // no records first
  EXPECT_EQ(State().errorText, "");

  auto orphan = clsExtractManager::Create();  // a manager without ParentDL
  EXPECT_EQ(ErrorNumberOf([&] { orphan->ExtractRecords("V", "=", Variant(1)); }), 91);
}

TEST_F(ManagerTest, AFailingComparisonReachesTheCallerAndUsesNoHandle) {
  auto dl = Layer({Variant(int32_t{1}), Variant(int32_t{2})});
  auto m = dl->Extract();
  EXPECT_EQ(m->ExtractRecords("V", "=", Variant(1)), 1);
  dl->GetOfflineRecordset()->Records(2)->Remove(3);  // record 2 lacks V
  // Record 1 is already a hit (1 > 0) when record 2 fails; the half-done extract is dropped and
  // the count stays 1.
  EXPECT_NE(ErrorNumberOf([&] { m->ExtractRecords("V", ">", Variant(0)); }), 0);
  EXPECT_EQ(m->ExtractCount(), 1);
  dl->GetOfflineRecordset()->Records(2)->Add(1);
  EXPECT_EQ(m->ExtractRecords("ID", "=", Variant(2)), 2);
}

TEST_F(ManagerTest, TheDataLayerHasOneManagerThatDoesNotKeepItAlive) {
  auto dl = Layer({Variant(int32_t{1})});
  auto m = dl->Extract();
  EXPECT_EQ(dl->Extract(), m);
  EXPECT_EQ(m->ParentDL(), dl);
  std::weak_ptr<DataLayer> watch = dl;
  auto x = All(*dl);
  // Both m and x outlive this reset, so a strong link from either of them to the DataLayer would
  // keep watch from expiring.
  dl.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(m->ParentDL(), nullptr);
  EXPECT_EQ(x->RecordCount(), 1);  // the records live on in the extract
  EXPECT_EQ(CStr(x->FieldValue("Name")), "N1");
}

}  // namespace
}  // namespace bontaro::testing

// The extract's analyzers: bound to the extract (its list, itself as parent, the parent
// DataLayer for lookups), and the extract as the parent interface through which a pivot sorts
// and walks its records.
#include <gtest/gtest.h>

#include "bontaro/calc/analyzer.h"
#include "bontaro/core/offline_recordset.h"
#include "extract_fixture.h"

namespace bontaro::testing {
namespace {

using AnalyzerBindingTest = ExtractTest;

TEST_F(AnalyzerBindingTest, EachReadHandsOutANewAnalyzerOverTheExtractsList) {
  auto dl = Layer({Variant(5), Variant(20), Variant(30)});
  const int32_t h = dl->Extract()->ExtractRecords("V", ">", Variant(10));
  auto x = dl->Extract()->Extracts(h);
  auto a = x->Analyzer();
  auto b = x->Analyzer();
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->ParentDataLayer(), dl);
  EXPECT_EQ(a->Parent(), std::static_pointer_cast<Object>(x));
  EXPECT_EQ(a->Records(), x->RecordCollection());  // the very list, not a copy
  EXPECT_NE(a->Records(), dl->GetOfflineRecordset()->RecordCollection());
  EXPECT_EQ(dynamic_cast<AnalyzerParent*>(a->Parent().get()),
            static_cast<AnalyzerParent*>(x.get()));

  std::weak_ptr<clsExtract> watch = x;
  x.reset();
  dl->Extract()->DestroyExtract(999);
  EXPECT_TRUE(watch.expired());  // the analyzer does not keep its extract alive
  EXPECT_EQ(a->Parent(), nullptr);
}

TEST_F(AnalyzerBindingTest, TheExtractAsParentSortsAndWalksItsOwnRecords) {
  auto dl = Layer({Variant("b"), Variant("c"), Variant("a"), Variant("z")});
  const int32_t h = dl->Extract()->ExtractRecords("ID", "<", Variant(4));
  auto x = dl->Extract()->Extracts(h);
  AnalyzerParent& parent = *x;
  parent.SortRecordset("V", true, false, false, false);
  ASSERT_EQ(parent.RecordCount(), 3);
  const AnalyzerParent::RecordList* list = parent.CursorRecordList();
  ASSERT_EQ(list, x->RecordCollection().get());
  const char* kSorted[] = {"a", "b", "c"};
  for (int32_t p = 1; p <= parent.RecordCount(); ++p) {
    SCOPED_TRACE(p);
    parent.MoveSpecific(p);
    EXPECT_EQ(x->ActualPosition(), p);
    EXPECT_EQ(CStr(parent.FieldValue(" v ")), kSorted[p - 1]);
    EXPECT_EQ(CStr(list->Item(p)->FieldAt(3)->Value()), kSorted[p - 1]);  // the fast walk agrees
  }
  EXPECT_EQ(ColumnTexts(*dl, 3), (std::vector<std::string>{"b", "c", "a", "z"}));

  dl->Extract()->DestroyExtract(h);
  EXPECT_EQ(ErrorNumberOf([&] { x->Analyzer(); }), 91);
}

TEST_F(AnalyzerBindingTest, CalculationsThroughTheExtractTouchOnlyItsRecords) {
  auto dl = Layer({Variant(5), Variant(20), Variant(30)});
  const int32_t h = dl->Extract()->ExtractRecords("V", ">", Variant(10));
  auto x = dl->Extract()->Extracts(h);
  x->Analyzer()->CalculateFieldAndValue1("V", "*", 2.0, "V");
  EXPECT_EQ(ColumnTexts(*dl, 3), (std::vector<std::string>{"5", "40", "60"}));
  EXPECT_EQ(x->Analyzer()->OccurrenceCount("Name", Variant("n1")), 0);  // N1 is not in it
  EXPECT_EQ(x->Analyzer()->OccurrenceCount("Name", Variant("n2")), 1);
}

TEST_F(AnalyzerBindingTest, APivotOfTheExtractSortsTheExtractOnly) {
  auto dl = Layer({Variant("b"), Variant("a"), Variant("b"), Variant("z")});
  const int32_t h = dl->Extract()->ExtractRecords("ID", "<", Variant(4));
  auto x = dl->Extract()->Extracts(h);
  auto pivot = x->Analyzer()->Pivot("ID", "V");
  ASSERT_NE(pivot, nullptr) << State().errorText;
  EXPECT_EQ(pivot->RecordCount(), 2);  // a and b; z is not in the extract
  EXPECT_EQ(Texts(*x, "V"), (std::vector<std::string>{"a", "b", "b"}));
  EXPECT_EQ(ColumnTexts(*dl, 3), (std::vector<std::string>{"b", "a", "b", "z"}));
}

}  // namespace
}  // namespace bontaro::testing

// Ranges: counts, values, selection and active cell, the used block (SpecialCells 5) and
// TextToColumns with the settings the bridge passes.
#include <gtest/gtest.h>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "tests/xl/xl_test_support.h"

namespace bontaro::xltest {
namespace {

class RangeTest : public XlTest {
 protected:
  void SetUp() override {
    XlTest::SetUp();
    wb_ = app_->Workbooks()->Add();
    ws_ = wb_->Worksheets(1);
  }
  // The settings of the bridge: ";" delimited, double-quote qualifier, columns 1-3 general,
  // result from the application's A1.
  xl::TextToColumnsArgs BridgeArgs() {
    xl::TextToColumnsArgs a;
    a.Destination = app_->Range("A1");
    a.DataType = xl::xlDelimited;
    a.TextQualifier = xl::xlTextQualifierDoubleQuote;
    a.ConsecutiveDelimiter = false;
    a.Tab = false;
    a.Semicolon = true;
    a.Comma = false;
    a.Space = false;
    a.Other = true;
    a.OtherChar = ";";
    a.FieldInfo = {{1, 1}, {2, 1}, {3, 1}};
    return a;
  }
  std::shared_ptr<xl::Workbook> wb_;
  std::shared_ptr<xl::Worksheet> ws_;
};

TEST_F(RangeTest, UsedBlockGivesLastRowAndColumnAsCounts) {
  auto used = app_->ActiveCell()->SpecialCells(5);
  EXPECT_EQ(used->Rows()->Count(), 0);  // empty sheet
  EXPECT_EQ(used->Columns()->Count(), 0);
  ws_->Range("C5")->Value(Variant("top-left"));
  ws_->Cells(9, 6)->Value(Variant(1.0));
  ws_->Cells(7, 8)->Value(Variant(2.0));
  used = ws_->Range("C5")->SpecialCells(5);
  EXPECT_EQ(used->Rows()->Count(), 9);
  EXPECT_EQ(used->Columns()->Count(), 8);
  EXPECT_EQ(used->Address(), "$A$1:$H$9");
  ws_->Cells(9, 6)->Value(Variant());  // clearing shrinks the block
  EXPECT_EQ(ws_->UsedRange()->Rows()->Count(), 7);
  try {
    used->SpecialCells(11);
    FAIL() << "type 11 accepted";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 1004);
  }
}

TEST_F(RangeTest, CountsValuesAndSelection) {
  auto r = ws_->Range("B2:D5");
  EXPECT_EQ(r->Row(), 2);
  EXPECT_EQ(r->Column(), 2);
  EXPECT_EQ(r->Rows()->Count(), 4);
  EXPECT_EQ(r->Columns()->Count(), 3);
  EXPECT_EQ(r->Count(), 12);
  r->Value(Variant(7.0));
  EXPECT_EQ(ws_->Store().Count(), 12);
  EXPECT_EQ(r->Cells(2, 3)->Address(), "$D$3");
  EXPECT_EQ(CDbl(Variant(r->Cells(4, 3))), 7);  // a range's default value is its value
  EXPECT_EQ(ws_->Columns("A:A")->Columns()->Count(), 1);
  EXPECT_EQ(ws_->Columns("A:A")->Rows()->Count(), xl::kMaxRows);

  r->Select();
  EXPECT_EQ(app_->Selection()->Address(), "$B$2:$D$5");
  EXPECT_EQ(app_->ActiveCell()->Address(), "$B$2");
  auto other = wb_->AddWorksheet();
  EXPECT_EQ(other->Name(), "Sheet2");
  other->Cells(3, 3)->Select();  // selecting on another sheet activates it
  EXPECT_EQ(app_->ActiveSheet(), other);
  EXPECT_EQ(app_->ActiveCell()->Address(), "$C$3");
  EXPECT_EQ(app_->Range("Sheet1!B3")->Worksheet(), ws_);
  EXPECT_THROW(app_->Range("nowhere"), AutomationError);
  EXPECT_THROW(ws_->Cells()->Value(Variant(1.0)), AutomationError);  // whole sheet refused
}

TEST_F(RangeTest, TextToColumnsWithTheBridgeSettings) {
  ws_->Cells(1, 1)->Value(Variant(" ID;Name;When;Note"));
  ws_->Cells(2, 1)->Value(Variant("1;\"Ann; Lee\";2024-01-15;007"));
  ws_->Cells(3, 1)->Value(Variant(42.0));  // no text: kept as it is
  ws_->Cells(4, 1)->Value(Variant("3;;True;"));
  ws_->Cells(4, 4)->Value(Variant("old"));
  ws_->Cells()->Select();
  app_->Selection()->TextToColumns(BridgeArgs());
  const auto& s = ws_->Store();
  EXPECT_EQ(s.Get(1, 1).AsString(), " ID");
  EXPECT_EQ(s.Get(1, 4).AsString(), "Note");
  EXPECT_EQ(s.Get(2, 1).AsDouble(), 1);
  EXPECT_EQ(s.Get(2, 2).AsString(), "Ann; Lee");
  EXPECT_EQ(s.Get(2, 3).AsDate(), DateSerial(2024, 1, 15));
  EXPECT_EQ(s.Get(2, 4).AsDouble(), 7);  // columns beyond FieldInfo: general too
  EXPECT_EQ(s.Get(3, 1).AsDouble(), 42);
  EXPECT_TRUE(s.Get(4, 2).IsEmpty());
  EXPECT_TRUE(s.Get(4, 3).AsBoolean());
  EXPECT_TRUE(s.Get(4, 4).IsEmpty());  // the empty last part clears the cell
}

TEST_F(RangeTest, TextToColumnsFormatsQualifiersAndRefusals) {
  ws_->Cells(1, 1)->Value(Variant("007,'a,b',x,,y"));
  xl::TextToColumnsArgs a;
  a.Comma = true;
  a.TextQualifier = xl::xlTextQualifierSingleQuote;
  a.ConsecutiveDelimiter = true;
  a.FieldInfo = {{1, xl::xlTextFormat}, {3, xl::xlSkipColumn}};
  a.Destination = ws_->Range("B2");
  ws_->Range("A1")->TextToColumns(a);
  const auto& s = ws_->Store();
  EXPECT_EQ(s.Get(2, 2).AsString(), "007");  // text format keeps the zeros
  EXPECT_EQ(s.Get(2, 3).AsString(), "a,b");
  EXPECT_EQ(s.Get(2, 4).AsString(), "y");               // "x" skipped, ",," one delimiter
  EXPECT_EQ(s.Get(1, 1).AsString(), "007,'a,b',x,,y");  // the source stays

  const int64_t before = s.Count();
  a.DataType = 2;
  EXPECT_THROW(ws_->Range("A1")->TextToColumns(a), AutomationError);
  a.DataType = xl::xlDelimited;
  a.FieldInfo = {{1, 4}};
  EXPECT_THROW(ws_->Range("A1")->TextToColumns(a), AutomationError);
  EXPECT_EQ(s.Count(), before);
}

}  // namespace
}  // namespace bontaro::xltest

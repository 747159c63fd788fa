// Defined names: adding, finding, their reference text and the range it points to.
#include <gtest/gtest.h>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "tests/xl/xl_test_support.h"

namespace bontaro::xltest {
namespace {

// Works on a fresh workbook whose first sheet is called "It's data", so that references to it need
// quotes and a doubled apostrophe. Names go in as text through Add and are found again by
// one-based index or by name, whatever the case of its letters. RefersTo gives the text back,
// while RefersToRange resolves it against the sheets and throws when it leads to no range.
class NamesTest : public XlTest {
 protected:
  void SetUp() override {
    // Must come first, because the base fixture creates app_.
    XlTest::SetUp();
    wb_ = app_->Workbooks()->Add();
    wb_->Worksheets(1)->Name("It's data");
    wb_->Worksheets(1)->Range("B2")->Value(Variant("first"));
  }
  std::shared_ptr<xl::Workbook> wb_;
};

TEST_F(NamesTest, RefersToAndRefersToRange) {
  auto names = wb_->Names();
  EXPECT_EQ(names->Count(), 0);
  // Given without a leading "=", which RefersTo adds below.
  names->Add("Block", "'It''s data'!$B$2:$C$4");
  names->Add("Answer", "=42");
  names->Add("It's data!Local", "='It''s data'!$A$1");
  EXPECT_EQ(names->Count(), 3);
  EXPECT_EQ(names->Item(1)->Name(), "Block");
  EXPECT_EQ(names->Item(1)->RefersTo(), "='It''s data'!$B$2:$C$4");
  EXPECT_EQ(names->Item("block")->RefersTo(), names->Item(1)->RefersTo());
  const auto range = names->Item("Block")->RefersToRange();
  EXPECT_EQ(range->Worksheet(), wb_->Worksheets(1));
  EXPECT_EQ(range->Address(), "$B$2:$C$4");
  EXPECT_EQ(range->Value().AsString(), "first");
  EXPECT_EQ(names->Item(3)->RefersToRange()->Address(), "$A$1");
  try {
    names->Item("Answer")->RefersToRange();
    FAIL() << "a constant gave a range";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 1004);
    EXPECT_NE(e.Description().find("=42"), std::string::npos);
  }
  // Adding works although there is no such sheet; the error comes when the name is resolved.
  names->Add("Gone", "=Nowhere!$A$1");
  EXPECT_THROW(names->Item("Gone")->RefersToRange(), AutomationError);
  names->Add("block", "='It''s data'!$A$1");  // redefining keeps one name
  // Three names plus "Gone" make four, as "block" replaced "Block" and kept its place at index 1.
  EXPECT_EQ(names->Count(), 4);
  EXPECT_EQ(names->Item(1)->RefersTo(), "='It''s data'!$A$1");
  names->Delete("Gone");
  EXPECT_EQ(names->Count(), 3);
}

TEST_F(NamesTest, RefusesNamesThatAreNoNames) {
  constexpr const char* kBad[] = {"", "A1", "XFD3", "1st", "with space", "R", "a-b", "Bad[x]!n"};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(wb_->Names()->Add(bad, "=1"), AutomationError);
  }
  // A refused Add must leave nothing behind, not even a name without a reference.
  EXPECT_EQ(wb_->Names()->Count(), 0);
  EXPECT_THROW(wb_->Names()->Item(1), AutomationError);
  EXPECT_THROW(wb_->Names()->Item("none"), AutomationError);
  wb_->Names()->Add("_ok.name\\2", "=1");
  EXPECT_EQ(wb_->Names()->Count(), 1);
}

}  // namespace
}  // namespace bontaro::xltest

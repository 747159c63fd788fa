// ExcelTools, clsNames and GetExcelApp: starting on demand, opening and creating workbooks,
// failures in ErrorStatus with their texts, macros, code modules, names, closing and the end
// of the object with and without a shown application.
#include <gtest/gtest.h>

#include "bontaro/io/cls_names.h"
#include "bontaro/io/excel_tools.h"
#include "bontaro/io/get_excel_app.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "tests/io/excel_bridge_fixture.h"

namespace bontaro::testing {
namespace {

// Follows an ExcelTools object from its lazy start to its end. Opening or creating a workbook
// starts the application through the factory the fixture registers, so started_ shows when that
// happens and how often. WBObject then leads to the workbook, and clsNames reads defined names
// through the tools object it came from. Failed calls mostly give false, null or an empty value
// and put their text in ErrorStatus, which the tests read right after the call.
TEST_F(ExcelBridgeTest, WBObjectBeforeOpenGivesNothingAndTheText) {
  auto tools = ExcelTools::Create();
  EXPECT_EQ(tools->WBObject(), nullptr);
  EXPECT_EQ(tools->ErrorStatus(),
            "Workbook not loaded. Please open Workbook before requesting Object!");
  EXPECT_FALSE(tools->IsWorkbookOpen());
  tools->ClearErr();
  EXPECT_EQ(tools->ErrorStatus(), "");
  EXPECT_TRUE(started_.empty());
}

TEST_F(ExcelBridgeTest, InjectMacroByFileWithAMissingFileStartsNothing) {
  auto tools = ExcelTools::Create();
  // There is no workbook here either, but the text names the path: the file is checked first.
  EXPECT_FALSE(tools->InjectMacroByFile(Path("missing.bas")));
  EXPECT_EQ(tools->ErrorStatus(),
            "InjectMacroByFile: Path '" + Path("missing.bas") + "' existiert nicht!");
  EXPECT_TRUE(started_.empty());
  WriteBytes(Path("m.bas"), "Sub M()\r\nEnd Sub\r\n");
  // Now the file exists, so the call gets as far as the missing workbook. The text differs from
  // the string variant below by an extra "Error: ".
  EXPECT_FALSE(tools->InjectMacroByFile(Path("m.bas")));  // no workbook yet
  EXPECT_EQ(tools->ErrorStatus(),
            "InjectMacroByFile: Error: Object variable or With block variable not set");
  EXPECT_FALSE(tools->InjectMacroByString("Sub S()\r\nEnd Sub"));
  EXPECT_EQ(tools->ErrorStatus(),
            "InjectMacroByString: Object variable or With block variable not set");
}

TEST_F(ExcelBridgeTest, OpenStartsOneInvisibleApplicationAndKeepsTheWorkbookOnFailure) {
  // MakeWorkbook creates its application directly, not by its registered name, so it adds nothing
  // to started_ and the count of 1 below belongs to the tools object alone.
  const std::string path = MakeWorkbook("book.xlsx", false);
  auto tools = ExcelTools::Create();
  ASSERT_TRUE(tools->WBOpen(path));
  ASSERT_EQ(started_.size(), 1u);
  const auto wb = tools->WBObject();
  ASSERT_TRUE(wb);
  EXPECT_TRUE(tools->IsWorkbookOpen());
  EXPECT_FALSE(wb->Parent()->Visible());
  EXPECT_EQ(wb->Worksheets("Data")->Range("B2")->Value().AsString(), "value at B2");

  EXPECT_FALSE(tools->WBOpen(Path("nothing.xlsx")));
  EXPECT_EQ(tools->ErrorStatus(), "1004: '" + Path("nothing.xlsx") +
                                      "' could not be found. Check the spelling of the file name.");
  EXPECT_EQ(tools->WBObject(), wb);  // the earlier workbook stays
  EXPECT_EQ(started_.size(), 1u);    // the same application

  ASSERT_TRUE(tools->WBNew());  // a second workbook replaces the reference, the first stays open
  EXPECT_NE(tools->WBObject(), wb);
  // The opened book and the new one, both in the same application.
  EXPECT_EQ(tools->WBObject()->Parent()->Workbooks()->Count(), 2);
  // The path is opened again while its first workbook is still open; the third argument arrives as
  // ReadOnly.
  EXPECT_TRUE(tools->WBOpen(path, "secret", true));
  EXPECT_TRUE(tools->WBObject()->ReadOnly());
}

TEST_F(ExcelBridgeTest, MacrosRunByNameAndCodeModulesAreAdded) {
  auto tools = ExcelTools::Create();
  ASSERT_TRUE(tools->WBNew());
  auto app = tools->WBObject()->Parent();
  // The macro holds a reference to this counter, so it must not be run after the test has ended.
  int runs = 0;
  app->RegisterMacro("Fill", [&runs](xl::Application& a, const std::vector<Variant>&) {
    ++runs;
    a.ActiveSheet()->Range("A1")->Value(Variant("filled"));
    return Variant();
  });
  // An empty result comes back from success and failure alike, so the run counter and ErrorStatus
  // have to tell them apart.
  EXPECT_TRUE(tools->RunMacro("Fill").IsEmpty());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(tools->ErrorStatus(), "");
  EXPECT_EQ(app->Range("A1")->Value().AsString(), "filled");
  EXPECT_TRUE(tools->RunMacro("Missing").IsEmpty());
  EXPECT_EQ(tools->ErrorStatus(),
            "Cannot run the macro 'Missing'. No macro of that name is registered with the "
            "application.");

  WriteBytes(Path("m.bas"), "Sub FromFile()\r\nEnd Sub\r\n");
  EXPECT_TRUE(tools->InjectMacroByFile(Path("m.bas")));
  EXPECT_TRUE(tools->InjectMacroByString("Sub FromText()\r\nEnd Sub"));
  const auto components = tools->WBObject()->VBProject()->VBComponents();
  ASSERT_EQ(components->Count(), 2);
  EXPECT_EQ(components->Item(1)->Type(), xl::vbext_ct_StdModule);
  // The text is kept byte for byte, with its CR LF line ends; modules are numbered from 1 in the
  // order they were added.
  EXPECT_EQ(components->Item(1)->CodeModule()->Text(), "Sub FromFile()\r\nEnd Sub\r\n");
  EXPECT_EQ(components->Item(2)->CodeModule()->Text(), "Sub FromText()\r\nEnd Sub");
}

TEST_F(ExcelBridgeTest, NamesListReadAndFail) {
  auto tools = ExcelTools::Create();
  ASSERT_TRUE(tools->WBOpen(MakeWorkbook("plain.xlsx", false)));
  auto names = tools->Names();
  EXPECT_EQ(names->Parent(), tools);
  EXPECT_NE(tools->Names(), names);  // a new object on every read
  EXPECT_EQ(names->Count(), 0);
  // Without names the result is null, not an empty list, so a caller has to test it before reading
  // Count.
  EXPECT_EQ(names->List(), nullptr);
  EXPECT_EQ(tools->ErrorStatus(), "Es wurden keine Namen gefunden in diesem Workbook!");

  ASSERT_TRUE(tools->WBOpen(MakeWorkbook("named.xlsx", true)));
  names = tools->Names();
  EXPECT_EQ(names->Count(), 2);
  const auto list = names->List();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Item(1), "Broken");  // in the workbook's order: the file keeps them sorted
  EXPECT_EQ(list->Item(2), "Cell");
  // Gives the stored reference with its leading equals sign; an unknown name gives an empty
  // string.
  EXPECT_EQ(names->SourceRange("Cell"), "=Data!$B$2");
  EXPECT_EQ(names->SourceRange("Nope"), "");
  // The name refers to a cell, so the variant carries the range object itself and not a copy of
  // the cell's value.
  const Variant v = names->ValueOfName("Cell");
  ASSERT_TRUE(v.IsObject());
  const auto range = std::dynamic_pointer_cast<xl::Range>(v.AsObject());
  ASSERT_TRUE(range);
  EXPECT_EQ(range->Address(), "$B$2");
  EXPECT_EQ(CStr(v), "value at B2");  // through the range's default value
  // Empties the status, so the text checked below can only come from the broken name.
  tools->ClearErr();
  EXPECT_TRUE(names->ValueOfName("Broken").IsEmpty());
  // rfind returns 0 only if the status begins with this text; what follows the reference is left
  // open.
  EXPECT_EQ(tools->ErrorStatus().rfind("Name Broken hat einen Fehler verursacht. Bitte prüfen Sie "
                                       "den Bezug!\r\nThe name 'Broken' refers to =#REF!",
                                       0),
            0u)
      << tools->ErrorStatus();

  // Created without a tools object: counting, listing and looking up a source give neutral
  // results, but ValueOfName throws.
  auto orphan = clsNames::Create();
  EXPECT_EQ(orphan->Count(), 0);
  EXPECT_EQ(orphan->List(), nullptr);
  EXPECT_EQ(orphan->SourceRange("Cell"), "");
  EXPECT_THROW(orphan->ValueOfName("Cell"), AutomationError);
}

TEST_F(ExcelBridgeTest, CloseSavesWhenAskedAndKeepsTheApplicationWhenAsked) {
  const std::string path = MakeWorkbook("save.xlsx", false);
  auto tools = ExcelTools::Create();
  ASSERT_TRUE(tools->WBOpen(path));
  tools->WBObject()->Worksheets(1)->Range("C3")->Value(Variant(3.5));
  // Keeps the application reachable after the close, when WBObject no longer leads to it.
  const auto app = tools->WBObject()->Parent();
  // The first argument saves, the second keeps the application running, so the workbook is gone
  // while the application stays with a count of 0.
  EXPECT_TRUE(tools->WBClose(true, true).IsEmpty());
  EXPECT_FALSE(tools->IsWorkbookOpen());
  EXPECT_EQ(app->Workbooks()->Count(), 0);
  ASSERT_TRUE(tools->WBOpen(path));  // the kept application opens it again
  // started_ holds weak pointers and never shrinks, so its size counts starts, including
  // applications that have since ended.
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_EQ(tools->WBObject()->Parent(), app);
  // The value was set only in memory before the close, so finding it after reopening proves that
  // the file was saved.
  EXPECT_EQ(tools->WBObject()->Worksheets(1)->Range("C3")->Value().AsDouble(), 3.5);
  tools->WBClose();
  EXPECT_EQ(tools->WBObject(), nullptr);
  ASSERT_TRUE(tools->WBOpen(path));
  EXPECT_EQ(started_.size(), 2u);  // closed without KeepExcelOpen: a new application

  // A save that fails keeps everything open and says why.
  ASSERT_TRUE(tools->WBOpen(path, "", true));
  // Asks for a save and for the application to end. As the read-only workbook cannot be saved,
  // neither the close nor the quit takes place.
  tools->WBClose(true, false);
  EXPECT_EQ(tools->ErrorStatus().rfind("WBClose: ", 0), 0u) << tools->ErrorStatus();
  EXPECT_TRUE(tools->IsWorkbookOpen());
}

TEST_F(ExcelBridgeTest, EndOfTheObjectQuitsUnlessTheApplicationIsShown) {
  const std::string path = MakeWorkbook("end.xlsx", false);
  // Declared outside the block so that the application can still be examined after the tools
  // object has been destroyed.
  std::shared_ptr<xl::Application> hidden;
  {
    auto tools = ExcelTools::Create();
    ASSERT_TRUE(tools->WBOpen(path));
    hidden = tools->WBObject()->Parent();
  }
  EXPECT_EQ(hidden->Workbooks()->Count(), 0);  // closed and quit

  std::shared_ptr<xl::Application> shown;
  {
    auto tools = ExcelTools::Create();
    tools->ShowApp(true);  // before the start: remembered
    ASSERT_TRUE(tools->WBOpen(path));
    shown = tools->WBObject()->Parent();
    // The early ShowApp call does not make the started application visible; that takes the second
    // call, made once it runs.
    EXPECT_FALSE(shown->Visible());
    tools->ShowApp(true);
    EXPECT_TRUE(shown->Visible());
    // The fixture removes DISPLAY, so the application counts as visible while its note says that
    // nothing can be shown.
    EXPECT_NE(shown->DisplayNote().find("No display"), std::string::npos);
  }
  EXPECT_TRUE(shown->Visible());  // left running and visible, with its workbook
  EXPECT_EQ(shown->Workbooks()->Count(), 1);
}

TEST_F(ExcelBridgeTest, GetExcelAppFailureShowsTheBoxEvenWhenSuppressed) {
  State().messagesSuppressed = true;
  // Replaces the counting factory of the fixture for this test; TearDown registers the normal one
  // again.
  RegisterObjectFactory(xl::kApplicationProgId, []() -> std::shared_ptr<Object> {
    throw AutomationError(429, "test", "ActiveX component can't create object");
  });
  EXPECT_EQ(GetExcelApp(), nullptr);
  // The box is recorded although messages are suppressed, so this failure does not heed that flag.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Bontaro DataLayer: GetExcelApp");
  EXPECT_EQ(boxes_[0].buttons, ui::vbCritical + ui::vbOKOnly);
  EXPECT_EQ(boxes_[0].prompt,
            "Fehler beim Erstellen des Objekts Excel.Application\r\nOriginalfehlermeldung: "
            "ActiveX component can't create object\r\n\r\nEventuell ist diese Software nicht "
            "korrekt installiert.");
  auto tools = ExcelTools::Create();
  // With no application to work on, the call fails as error 91; the original 429 text goes to the
  // box, not to ErrorStatus.
  EXPECT_FALSE(tools->WBNew());
  EXPECT_EQ(tools->ErrorStatus(), "91: Object variable or With block variable not set");
  // The state is shared beyond this test, so the flag is put back by hand.
  State().messagesSuppressed = false;

  // An object of another kind under the name is no application either.
  RegisterObjectFactory(xl::kApplicationProgId, [] { return std::make_shared<Object>(); });
  // The factory succeeds here, but its object is not an application; the caller gets null, just as
  // when creation fails.
  EXPECT_EQ(GetExcelApp(), nullptr);
  // The last box is examined because earlier calls in this test have already recorded theirs.
  EXPECT_NE(boxes_.back().prompt.find("Object doesn't support this property or method"),
            std::string::npos);
}

}  // namespace
}  // namespace bontaro::testing

// DataLayer.ImportExcelTable, DataLayer.Excel and DataLayer.VisualizeToExcel: worksheet
// blocks into virtual tables, offline data into workbooks, with their reported texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/io/excel_tools.h"
#include "bontaro/platform/spreadsheet/spreadsheet.h"
#include "bontaro/runtime/automation_error.h"
#include "tests/io/export_fixture.h"

namespace bontaro::testing {
namespace {

// Checks worksheet blocks read into virtual tables and loaded tables opened as workbooks. SetUp
// adds a new application and its first sheet to the export fixture. The import tests fill that
// sheet through Put, call ImportExcelTable with a start cell and a header flag, and read the
// records back by field name. The export tests begin with Loaded and compare workbook cells with
// the layer's data. Failure texts gather in the shared State().errorText, so ClearErrors has to
// run wherever an earlier entry could satisfy a check.
class ExcelExchangeTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    app_ = xl::Application::Create();
    ws_ = app_->Workbooks()->Add()->Worksheets(1);
  }
  void Put(const char* address, const Variant& v) { ws_->Range(address)->Value(v); }
  // The error list without its numbering.
  static bool Reported(const std::string& text) {
    // A match anywhere counts, so neither numbering nor other entries matter; an entry left from
    // an earlier call matches too.
    return State().errorText.find(text) != std::string::npos;
  }
  std::shared_ptr<DataLayer> Loaded() {
    auto dl = NewLayer();
    // The second name holds a two-byte umlaut and a three-byte euro sign in UTF-8. The euro sign
    // lies outside Latin-1, so an export through that character set could not keep it.
    FillTable(*dl, "ID;Name;Amount",
              {{Variant(1.0), Variant("Anna"), Variant(1.5)},
               {Variant(2.0), Variant("B\xC3\xA4r \xE2\x82\xAC"), Variant(-3.0)}});
    return dl;
  }
  std::vector<std::string> CsvExports() const {
    std::vector<std::string> out;
    // rfind with start 0 can match only at position 0, which makes it a prefix test: other files
    // in the temporary folder are left out.
    for (const auto& n : TempNames())
      if (n.rfind("Datalayer_", 0) == 0) out.push_back(n);
    return out;
  }

  std::shared_ptr<xl::Application> app_;
  std::shared_ptr<xl::Worksheet> ws_;
};

TEST_F(ExcelExchangeTest, ImportWithHeadersFromAnInnerCell) {
  Put("B3", Variant("Name"));
  Put("C3", Variant("Amount"));
  Put("D3", Variant("When"));
  Put("B4", Variant("Anna"));
  Put("C4", Variant(1.5));
  Put("D4", Variant::FromDate(DateSerial(2024, 1, 15)));
  Put("B6", Variant("Carl"));  // an empty row 5 in between is a record too
  // Column D now holds a date in row 4 and a Boolean in row 6; each value must keep its own kind,
  // not take one kind for the column.
  Put("D6", Variant(true));
  auto dl = NewLayer();
  ASSERT_TRUE(dl->ImportExcelTable(ws_, "B3", true)) << State().errorText;
  EXPECT_EQ(dl->SQLStringInUse(), "SELECT * FROM ExcelImport");
  // The block is B3:D6. Row 3 gives the names, so rows 4, 5 and 6 remain as records.
  ASSERT_EQ(dl->RecordCount(), 3);
  dl->MoveFirst();
  EXPECT_EQ(CStr(dl->FieldValue("Name")), "Anna");
  EXPECT_EQ(dl->FieldValue("Amount").AsDouble(), 1.5);
  EXPECT_EQ(dl->FieldValue("When").AsDate(), DateSerial(2024, 1, 15));
  // The sheet has no ID column; the import adds this field and fills it for every record, even the
  // one from the empty row.
  const std::string id = CStr(dl->FieldValue("ID"));
  EXPECT_EQ(id.size(), 32u);  // a new identifier
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  dl->MoveNext();
  EXPECT_EQ(CStr(dl->FieldValue("Name")), "");
  EXPECT_NE(CStr(dl->FieldValue("ID")), id);
  dl->MoveLast();
  EXPECT_EQ(CStr(dl->FieldValue("Name")), "Carl");
  EXPECT_TRUE(dl->FieldValue("When").AsBoolean());
  const auto record = dl->GetOfflineRecordset()->Records(1);
  // The added ID plus Name, Amount and When. ID takes position 1, which moves Name to position 2.
  ASSERT_EQ(record->FieldCount(), 4);
  EXPECT_EQ(record->Fields(2)->Description(), "Name");
}

TEST_F(ExcelExchangeTest, ImportWithoutHeadersNamesFieldsByAbsoluteColumn) {
  Put("C5", Variant(1.0));
  Put("D5", Variant("x"));
  // Stretches the block to row 7 and column E, although row 6 is empty and E has no value in the
  // first row.
  Put("E7", Variant(3.0));
  auto dl = NewLayer();
  ASSERT_TRUE(dl->ImportExcelTable(ws_, "C5", false)) << State().errorText;
  const auto record = dl->GetOfflineRecordset()->Records(1);
  ASSERT_EQ(record->FieldCount(), 4);
  EXPECT_EQ(record->Fields(1)->Description(), "ID");
  EXPECT_EQ(record->Fields(2)->Description(), "FIELD3");
  // The number is the sheet column, not the field position: C is column 3 and gives FIELD3 at
  // position 2, E is column 5 and gives FIELD5 at position 4.
  EXPECT_EQ(record->Fields(4)->Description(), "FIELD5");
  ASSERT_EQ(dl->RecordCount(), 3);  // rows 5 to 7, the data from row 5
  dl->MoveFirst();
  EXPECT_EQ(dl->FieldValue("FIELD3").AsDouble(), 1);
  dl->MoveLast();
  EXPECT_EQ(dl->FieldValue("FIELD5").AsDouble(), 3);
}

TEST_F(ExcelExchangeTest, ImportRefusalsAndTheirTexts) {
  auto dl = NewLayer();
  // Nothing has been put on the sheet yet, so no last row or column can be found.
  EXPECT_FALSE(dl->ImportExcelTable(ws_, "A1", true));
  EXPECT_TRUE(Reported("ImportExcelTable: EndRow or EndCol = 0, no data found"));

  struct Case {
    const char* header2;
    const char* header3;
  };
  // With A1 always filled, each pair breaks one rule: an empty name in the middle, an empty name
  // at the end, a semicolon, a comma, and a name made of blanks only.
  constexpr Case kInconsistent[] = {
      {"", "Last"}, {"Name", ""}, {"a;b", "c"}, {"Price, EUR", "c"}, {"  ", "c"}};
  for (const auto& c : kInconsistent) {
    SCOPED_TRACE(std::string(c.header2) + "|" + c.header3);
    // Without this, the text of the previous round would satisfy the check for every later case.
    ClearErrors();
    Put("A1", Variant("First"));
    Put("B1", Variant(c.header2));
    Put("C1", Variant(c.header3));
    // Puts data in column C, so the block has a third column to name even in the case where C1 is
    // empty.
    Put("C2", Variant(1.0));
    EXPECT_FALSE(NewLayer()->ImportExcelTable(ws_, "A1", true));
    EXPECT_TRUE(Reported("ImportExcelTable: Header is not consistent")) << State().errorText;
  }

  // Loaded data with a bad header: the header text, not the loaded-data text.
  ClearErrors();
  // The sheet still carries the last bad header, blanks in B1, so both reasons for refusal apply
  // at once and the order of the checks becomes visible.
  auto loaded = Loaded();
  EXPECT_FALSE(loaded->ImportExcelTable(ws_, "A1", true));
  EXPECT_TRUE(Reported("Header is not consistent"));
  EXPECT_FALSE(Reported("Recordset already exists"));
  // Repairs the header, so the import gets past that check and stops at the loaded data.
  Put("B1", Variant("Second"));
  EXPECT_FALSE(loaded->ImportExcelTable(ws_, "A1", true));
  EXPECT_TRUE(Reported("ImportExcelTable: Recordset already exists, cannot overwrite recordset"));
  // The refused imports left the two loaded records in place.
  EXPECT_EQ(loaded->RecordCount(), 2);

  ClearErrors();
  // A bad address or a null sheet does not throw out of the import: it returns false, and the
  // reason is listed behind "Error in ImportExcelTable:".
  EXPECT_FALSE(NewLayer()->ImportExcelTable(ws_, "nowhere", true));
  EXPECT_TRUE(Reported("Error in ImportExcelTable: 'nowhere' is not a cell address."));
  EXPECT_FALSE(NewLayer()->ImportExcelTable(nullptr, "A1", true));
  EXPECT_TRUE(
      Reported("Error in ImportExcelTable: Object variable or With block variable not set"));
}

TEST_F(ExcelExchangeTest, ImportReadsTheGivenSheetNotTheActiveOne) {
  Put("A1", Variant("Name"));
  Put("A2", Variant("from sheet 1"));
  auto other = ws_->Parent()->AddWorksheet("Other");
  other->Range("A1")->Value(Variant("Name"));
  // Gives this sheet eight data rows against one on the first sheet, so reading the wrong sheet
  // shows in the record count as well as in the value.
  for (int r = 2; r <= 9; ++r) other->Cells(r, 1)->Value(Variant("x"));
  other->Activate();
  auto dl = NewLayer();
  ASSERT_TRUE(dl->ImportExcelTable(ws_, "A1", true)) << State().errorText;
  ASSERT_EQ(dl->RecordCount(), 1);
  dl->MoveFirst();
  EXPECT_EQ(CStr(dl->FieldValue("Name")), "from sheet 1");
}

TEST_F(ExcelExchangeTest, ExcelOpensTheDataAndHandsTheSameToolsWhileOpen) {
  auto dl = Loaded();
  auto tools = dl->Excel();
  ASSERT_TRUE(tools) << State().errorText;
  ASSERT_TRUE(tools->IsWorkbookOpen());
  const auto wb = tools->WBObject();
  EXPECT_FALSE(wb->Parent()->Visible());
  // Headers are in row 1, so record n is found in row n + 1: Anna in row 2, the second record in
  // row 3.
  const auto& s = wb->ActiveSheet()->Store();
  EXPECT_EQ(s.Get(1, 1).AsString(), " ID");  // the export's header begins with a blank
  EXPECT_EQ(s.Get(1, 3).AsString(), "Amount");
  EXPECT_EQ(s.Get(2, 1).AsDouble(), 1);
  EXPECT_EQ(s.Get(2, 2).AsString(), "Anna");
  EXPECT_EQ(s.Get(3, 3).AsDouble(), -3);
  EXPECT_EQ(s.Get(3, 2).AsString(), "B\xC3\xA4r \xE2\x82\xAC");  // every character kept
  EXPECT_EQ(wb->Parent()->ActiveCell()->Address(), "$A$1");
  const auto first = CsvExports();
  // Exactly one export file exists, and the open workbook bears its name.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(wb->Name(), first[0]);

  EXPECT_EQ(dl->Excel(), tools);  // still open: the same object, no new file
  EXPECT_EQ(CsvExports(), first);
  // Once the workbook is closed, the kept tools object no longer serves, and the next Excel call
  // has to export again.
  tools->WBClose();
  auto again = dl->Excel();
  ASSERT_TRUE(again);
  EXPECT_NE(again, tools);
  ASSERT_EQ(CsvExports().size(), 1u);
  EXPECT_NE(CsvExports(), first);  // a new export, the earlier one removed
  EXPECT_EQ(again->WBObject()->Name(), CsvExports()[0]);
}

TEST_F(ExcelExchangeTest, ExcelWithoutDataReportsTheCsvFile) {
  auto dl = NewLayer();
  // With nothing loaded there is no file to open; the call gives null and reports it instead of
  // throwing.
  EXPECT_EQ(dl->Excel(), nullptr);
  EXPECT_TRUE(Reported("Could not open CSV-file ")) << State().errorText;
}

TEST_F(ExcelExchangeTest, VisualizeToExcelHandsOverOrShows) {
  auto dl = Loaded();
  // True hands the application to the caller, still invisible; false is the path that shows it.
  auto app = dl->VisualizeToExcel(true);
  ASSERT_TRUE(app);
  EXPECT_FALSE(app->Visible());
  EXPECT_EQ(app->ActiveSheet()->Store().Get(2, 2).AsString(), "Anna");
  EXPECT_EQ(app->ActiveSheet()->Store().Get(3, 1).AsDouble(), 2);

  ClearErrors();
  EXPECT_EQ(dl->VisualizeToExcel(false), nullptr);  // no display here
  EXPECT_TRUE(Reported("VisualizeToExcel: No display")) << State().errorText;

  // With a display the spreadsheet command gets a saved copy of the workbook.
  const std::string marker = dir_ + "/shown.xlsx";
  {
    // Copied beside the marker and renamed, so the marker appears complete.
    std::ofstream(dir_ + "/show.sh") << "#!/bin/sh\ncp \"$1\" '" << marker << ".part' && mv '"
                                     << marker << ".part' '" << marker << "'\n";
  }
  // Gives the owner the right to execute the script, which a newly written file does not have.
  ASSERT_EQ(::chmod((dir_ + "/show.sh").c_str(), 0700), 0);
  setenv("DISPLAY", ":97", 1);
  setenv("BONTARO_SPREADSHEET", (dir_ + "/show.sh").c_str(), 1);
  ClearErrors();
  // Called without an argument it takes the showing path, so null is the result here even on
  // success; only the empty error text below tells it from a failure.
  EXPECT_EQ(dl->VisualizeToExcel(), nullptr);
  // Environment variables last for the whole process; both are removed before the checks so that
  // later tests again run without a display.
  unsetenv("BONTARO_SPREADSHEET");
  unsetenv("DISPLAY");
  EXPECT_EQ(State().errorText, "");
  // The command runs beside the test, so the copy may appear after the call has returned. 500
  // rounds of 10 ms wait about five seconds at most.
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto shown = xl::Application::Create()->Workbooks()->Open(marker);
  EXPECT_EQ(shown->ActiveSheet()->Store().Get(2, 2).AsString(), "Anna");
}

TEST_F(ExcelExchangeTest, VisualizeToExcelRaisesWhenTheFileCannotOpen) {
  auto dl = NewLayer();  // nothing to export: the CSV path is empty
  // Written out instead of EXPECT_THROW because the error number is checked too; FAIL covers a
  // call that returns normally. Excel() only reports the same situation, while this path raises.
  try {
    dl->VisualizeToExcel(true);
    FAIL() << "no failure raised";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 1004);
  }
}

}  // namespace
}  // namespace bontaro::testing

// "bontaro import FILE.xlsx": a worksheet block printed, with --sheet, --range and
// --no-headers, saved into a table with --into / --table; refusals.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bontaro/platform/spreadsheet/spreadsheet.h"
#include "bontaro/runtime/conversions.h"
#include "tests/tool/tool_home_fixture.h"
#include "tests/tool/tool_runner.h"

namespace {

using bontaro::Variant;
using bontaro::testing::RunTool;
using bontaro::testing::ToolResult;

// Builds a small workbook through the spreadsheet library and runs the import command on it as a
// user would, judging it by exit code and printed text. SetUp saves the workbook to path_ before
// each test, so the tool reads a finished file from disk. One test prints a block and then saves
// the same block into a new database; the other covers generated column names and refusals.
class ImportXlsxCommandTest : public bontaro::testing::ToolHomeTest {
 protected:
  void SetUp() override {
    ToolHomeTest::SetUp();
    // A workbook with a cover sheet and the data block at B2 of sheet "Kunden".
    auto app = bontaro::xl::Application::Create();
    auto wb = app->Workbooks()->Add();
    wb->Worksheets(1)->Name("Cover");
    wb->Worksheets(1)->Range("A1")->Value(Variant("not the data"));
    auto ws = wb->AddWorksheet("Kunden");
    ws->Range("B2")->Value(Variant("Name"));
    ws->Range("C2")->Value(Variant("Umsatz"));
    ws->Range("B3")->Value(Variant("M\xC3\xBCller"));
    ws->Range("C3")->Value(Variant(100.5));
    ws->Range("B4")->Value(Variant("Sch\xC3\xB6n"));
    ws->Range("C4")->Value(Variant(20.0));
    path_ = home_ + "/kunden.xlsx";
    wb->SaveAs(path_);
  }
  std::string path_;
};

TEST_F(ImportXlsxCommandTest, SheetBlockIsPrintedAndSaved) {
  // B2 alone is enough as the range: it marks the top left cell of the block. Row 2 gives the
  // headers, rows 3 and 4 the data, hence "(2 rows)".
  const ToolResult shown = Run({"import", path_, "--sheet", "Kunden", "--range", "B2"});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_NE(shown.out.find("M\xC3\xBCller"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("100.5"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("(2 rows)"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("not the data"), std::string::npos);

  const std::string db = home_ + "/shop.mdb";
  ASSERT_EQ(Run({"create-db", db}).exitCode, 0);
  const ToolResult saved = Run(
      {"import", path_, "--sheet", "Kunden", "--range", "B2", "--into", db, "--table", "Kunden"});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_NE(saved.out.find("saved 2 records into Kunden"), std::string::npos) << saved.out;
  // Nothing here creates the table Kunden beforehand. The expected rows show an id counted from 1
  // beside the two imported columns, and 20.0 read back as "20".
  EXPECT_EQ(Rows(db, "SELECT id, Name, Umsatz FROM Kunden ORDER BY id"),
            (std::vector<std::string>{"1|M\xC3\xBCller|100.5", "2|Sch\xC3\xB6n|20"}));
}

TEST_F(ImportXlsxCommandTest, WithoutHeadersAndRefusals) {
  // Generated names follow the sheet's column numbers, not the position in the block: starting at
  // column B gives FIELD2 and FIELD3, with no FIELD1.
  const ToolResult plain =
      Run({"import", path_, "--sheet", "Kunden", "--range", "B3", "--no-headers"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.out.find("FIELD2"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("FIELD3"), std::string::npos) << plain.out;

  const ToolResult missing = Run({"import", path_, "--sheet", "Nowhere"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Import: Subscript out of range"), std::string::npos) << missing.err;
  const ToolResult cover = Run({"import", path_, "--sheet", "Cover", "--range", "A1"});
  EXPECT_EQ(cover.exitCode, 0) << cover.err;  // a header row without data rows
  EXPECT_NE(cover.out.find("(no rows)"), std::string::npos) << cover.out;
  const ToolResult gap = Run({"import", path_, "--sheet", "Kunden", "--range", "A2"});
  EXPECT_EQ(gap.exitCode, 1);  // column A is empty: no header there
  EXPECT_NE(gap.err.find("ImportExcelTable: Header is not consistent"), std::string::npos)
      << gap.err;
  // Exit code 2 marks a wrong command line, while the refusals above, where the import itself
  // fails, end with 1.
  const ToolResult wrong = Run({"import", path_, "--header", "x"});
  EXPECT_EQ(wrong.exitCode, 2);
}

}  // namespace

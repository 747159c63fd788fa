// The tool's spreadsheet file functions: DataLayer records to an .xlsx and a sheet block of a
// file back into a DataLayer.
#include <gtest/gtest.h>

#include "bontaro/io/spreadsheet_files.h"
#include "bontaro/platform/spreadsheet/spreadsheet.h"
#include "bontaro/runtime/automation_error.h"
#include "tests/io/export_fixture.h"

namespace bontaro::testing {
namespace {

using ExcelFilesTest = ExportTest;

// Writes a loaded layer to an .xlsx file and reads a block of it back, looking into the file
// between the two steps so that a mistake in one direction cannot be hidden by the other. The two
// directions fail differently: the export throws AutomationError, while the import returns false
// and leaves its text in State().errorText.
TEST_F(ExcelFilesTest, ExportThenImportKeepsNamesValuesAndKinds) {
  auto dl = NewLayer();
  // The rows cover the delicate values: a semicolon inside a text, which is also the separator of
  // the field list, a Null, a negative number, a date with a time of day, and both Booleans.
  FillTable(*dl, "ID;Name;Amount;Since;Active",
            {{Variant(1.0), Variant("M\xC3\xBCller; Co"), Variant(1.25),
              Variant::FromDate(DateSerial(2020, 1, 2)), Variant(true)},
             {Variant(2.0), Variant::Null(), Variant(-7.0),
              Variant::FromDate(DateSerial(2021, 3, 4) + TimeSerial(12, 30, 0)), Variant(false)}});
  const std::string path = dir_ + "/out.xlsx";
  io::ExportToXlsx(*dl, path);
  // Octal 0600: the owner may read and write, nobody else has access.
  EXPECT_EQ(ModeOf(path), 0600u);

  auto wb = xl::Application::Create()->Workbooks()->Open(path);
  const auto& s = wb->Worksheets("Data")->Store();
  EXPECT_EQ(s.Get(1, 2).AsString(), "Name");
  EXPECT_EQ(s.Get(2, 2).AsString(), "M\xC3\xBCller; Co");
  EXPECT_TRUE(s.Get(3, 2).IsEmpty());  // Null
  // The cell must hold a real date, not a number or a text that looks like one.
  EXPECT_EQ(s.Get(3, 4).VarType(), vbDate);

  auto back = NewLayer();
  // Starting at B1 leaves out column A, so the exported ID values are not read; the block begins
  // with the Name header.
  ASSERT_TRUE(io::ImportSpreadsheetFile(*back, path, "Data", "B1")) << State().errorText;
  ASSERT_EQ(back->RecordCount(), 2);
  back->MoveFirst();
  EXPECT_EQ(CStr(back->FieldValue("Name")), "M\xC3\xBCller; Co");
  EXPECT_EQ(back->FieldValue("Amount").AsDouble(), 1.25);
  EXPECT_EQ(back->FieldValue("Since").AsDate(), DateSerial(2020, 1, 2));
  EXPECT_TRUE(back->FieldValue("Active").AsBoolean());
  back->MoveLast();
  // 12:30 is 12.5/24 of a day, which has no exact binary form, so a small difference is allowed:
  // 1e-9 of a day is roughly 0.09 ms. The pure date above is a whole number and is compared
  // exactly.
  EXPECT_NEAR(back->FieldValue("Since").AsDate(), DateSerial(2021, 3, 4) + TimeSerial(12, 30, 0),
              1e-9);
  EXPECT_FALSE(back->FieldValue("Active").AsBoolean());
}

TEST_F(ExcelFilesTest, FailuresAreReported) {
  auto dl = NewLayer();
  EXPECT_THROW(io::ExportToXlsx(*dl, dir_ + "/none.xlsx"), AutomationError);  // nothing loaded
  // The refused export leaves no file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/none.xlsx"));
  EXPECT_FALSE(io::ImportSpreadsheetFile(*dl, dir_ + "/missing.xlsx"));
  EXPECT_NE(State().errorText.find("Import: '" + dir_ + "/missing.xlsx' could not be found"),
            std::string::npos)
      << State().errorText;
  FillTable(*dl, "ID;Name", {{Variant(1.0), Variant("x")}});
  io::ExportToXlsx(*dl, dir_ + "/one.xlsx");
  ClearErrors();
  // The file exists this time, so the import gets as far as looking up the sheet and fails there,
  // again with false and a text.
  EXPECT_FALSE(io::ImportSpreadsheetFile(*NewLayer(), dir_ + "/one.xlsx", "NoSuchSheet"));
  EXPECT_NE(State().errorText.find("Import: Subscript out of range"), std::string::npos)
      << State().errorText;
}

}  // namespace
}  // namespace bontaro::testing

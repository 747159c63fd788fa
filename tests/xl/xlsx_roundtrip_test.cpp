// .xlsx files: what we write reads back in our model and in an independent reader (openpyxl),
// and what openpyxl writes (numbers, dates, Booleans, shared and inline strings, a defined
// name) reads in our model with the same values and kinds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "tests/xl/xl_test_support.h"

namespace bontaro::xltest {
namespace {

// Checks .xlsx files in both directions against openpyxl as a second opinion. One table of cases
// fills the workbook that Build makes, gives the values expected after our own Open, and gives the
// lines the Python reader should print. For the other direction, Python scripts write files that
// our model opens. Each script's exit status is checked before its output or file is used, so a
// failing script is not taken for a wrong value.
struct CellCase {
  const char* address;
  Variant value;
  const char* python;  // the value as openpyxl reports it: "type:repr"
};

// Every kind of value a cell holds, on a sheet whose name needs quoting.
std::vector<CellCase> Cases() {
  // Each address may appear once only, because the tests compare the number of cases with the
  // number of cells found. Texts that look like escapes matter most: "_x0041_ kept" must not come
  // back as "A kept". In "_x0082\x01" the escape for the control character starts with an
  // underscore, which would complete "_x0082_" and make a reader decode a character that was never
  // there. Currency is scaled by 10,000, so 123456 is 12.3456.
  return {
      {"A1", Variant(1.0), "int:1"},
      {"B1", Variant(-2.5), "float:-2.5"},
      {"C1", Variant(1e-7), "float:1e-07"},
      {"D1", Variant(123456789012345.0), "int:123456789012345"},
      {"A2", Variant("plain"), "str:'plain'"},
      {"B2", Variant("  blanks  "), "str:'  blanks  '"},
      {"C2",
       Variant("K\xC3\xBC"
               "che \xE2\x82\xAC \xF0\x9F\x98\x80"),
       "str:'K\xC3\xBC"
       "che \xE2\x82\xAC \xF0\x9F\x98\x80'"},
      // A control character is stored in the package's escape form, which openpyxl shows as
      // it stands (our reader and spreadsheet programs decode it).
      {"F2", Variant("ctl\x01x"), "str:'ctl_x0001_x'"},
      {"G2", Variant("_x0041_ kept"), "str:'_x0041_ kept'"},
      {"H2", Variant("cr\rlf"), "str:'cr_x000D_lf'"},
      {"I2", Variant("_x0082\x01"), "str:'_x0082_x0001_'"},
      {"D2", Variant("<a & b> ]]> \"q\" 'x'"), "str:'<a & b> ]]> \"q\" \\'x\\''"},
      {"E2", Variant("line1\nline2\ttab"), "str:'line1\\nline2\\ttab'"},
      {"A3", Variant(true), "bool:True"},
      {"B3", Variant(false), "bool:False"},
      {"A4", Variant::FromDate(DateSerial(2024, 2, 29)),
       "datetime:datetime.datetime(2024, 2, 29, 0, 0)"},
      {"B4", Variant::FromDate(DateSerial(1999, 12, 31) + TimeSerial(23, 59, 58)),
       "datetime:datetime.datetime(1999, 12, 31, 23, 59, 58)"},
      {"C4", Variant::FromDate(TimeSerial(6, 30, 0)), "time:datetime.time(6, 30)"},
      {"A5", Variant(static_cast<int32_t>(7)), "int:7"},
      {"B5", Variant::FromCurrencyScaled(123456), "float:12.3456"},
  };
}

// Prints one fact per line, which the test then searches for. %r writes line breaks inside a value
// as \n, so a value never spreads over two lines; matching and counting lines both rely on that. A
// sheet-local name carries the zero-based position of its sheet, which the script turns into the
// sheet's title.
constexpr const char* kPythonReader = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets:" + "|".join(wb.sheetnames))
print("active:" + wb.active.title)
for dn in wb.defined_names.definedName:
    if dn.localSheetId is None:
        print("name:%s=%s" % (dn.name, dn.attr_text))
    else:
        print("local:%s!%s=%s" % (wb.sheetnames[int(dn.localSheetId)], dn.name, dn.attr_text))
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print("%s!%s=%s:%r" % (ws.title, c.coordinate, type(c.value).__name__, c.value))
)PY";

class XlsxRoundTrip : public XlTest {
 protected:
  // A workbook with the cases on "Data & more" (active), a second sheet and three names.
  std::shared_ptr<xl::Workbook> Build() {
    auto wb = app_->Workbooks()->Add();
    wb->Worksheets(1)->Name("First");
    wb->Worksheets(1)->Range("A1")->Value(Variant("first sheet"));
    auto data = wb->AddWorksheet("Data & more");
    for (const auto& c : Cases()) data->Range(c.address)->Value(c.value);
    // The active sheet is the second one on purpose: a writer or reader that ignored the setting
    // and fell back to the first sheet would be noticed.
    data->Activate();
    // Three kinds of name: a range on a sheet that needs quotes, a constant, and a name local to
    // one sheet.
    wb->Names()->Add("Numbers", "='Data & more'!$A$1:$D$1");
    wb->Names()->Add("Constant", "=42");
    wb->Names()->Add("First!Local", "=First!$A$1");
    return wb;
  }
};

TEST_F(XlsxRoundTrip, OurFileReadsBackInOurModel) {
  Build()->SaveAs(Path("ours.xlsx"));
  struct stat st {};
  ASSERT_EQ(::stat(Path("ours.xlsx").c_str(), &st), 0);
  // A new file is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string bytes = ReadBytes(Path("ours.xlsx"));
  const auto wb = app_->Workbooks()->Open(Path("ours.xlsx"));
  EXPECT_EQ(ReadBytes(Path("ours.xlsx")), bytes);  // reading changes nothing
  ASSERT_EQ(wb->WorksheetCount(), 2);
  EXPECT_EQ(wb->ActiveSheet()->Name(), "Data & more");
  const auto& s = wb->Worksheets(2)->Store();
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.address);
    // Each case is a single cell, so top and left are enough to find it. The result is
    // dereferenced at once, so a new case needs an address that parses.
    const auto b = *xl::ParseBlock(c.address);
    const Variant& got = s.Get(b.top, b.left);
    if (c.value.IsString()) {
      ASSERT_TRUE(got.IsString());
      EXPECT_EQ(got.AsString(), c.value.AsString());
    } else if (c.value.IsBoolean()) {
      ASSERT_TRUE(got.IsBoolean());
      EXPECT_EQ(got.AsBoolean(), c.value.AsBoolean());
    } else if (c.value.IsDateValue()) {
      ASSERT_TRUE(got.IsDateValue());
      // The tolerance is in days: 1e-9 is less than a ten-thousandth of a second, far below the
      // whole seconds of 23:59:58.
      EXPECT_NEAR(got.AsDate(), c.value.AsDate(), 1e-9);
    } else {
      ASSERT_EQ(got.VarType(), vbDouble);  // every number reads back as a Double
      // NumberAsDouble brings the expected side to a Double too, as the table also holds an
      // Integer kind and a currency value.
      EXPECT_DOUBLE_EQ(got.AsDouble(), c.value.NumberAsDouble());
    }
  }
  // Catches cells the file holds beyond the cases, which the loop above would not notice.
  EXPECT_EQ(s.Count(), static_cast<int64_t>(Cases().size()));
  ASSERT_EQ(wb->Names()->Count(), 3);
  EXPECT_EQ(wb->Names()->Item("Numbers")->RefersTo(), "='Data & more'!$A$1:$D$1");
  EXPECT_EQ(wb->Names()->Item("Numbers")->RefersToRange()->Count(), 4);
  EXPECT_EQ(wb->Names()->Item("Constant")->RefersTo(), "=42");
  EXPECT_EQ(wb->Names()->Item("First!Local")->RefersToRange()->Value().AsString(), "first sheet");
}

TEST_F(XlsxRoundTrip, OurFileReadsInOpenpyxlWithEveryValueAndType) {
  Build()->SaveAs(Path("ours.xlsx"));
  // RunPython puts the arguments into a shell command as they are, so the path brings its own
  // quotes.
  const auto r = RunPython(dir_, kPythonReader, "'" + Path("ours.xlsx") + "'");
  // On failure the message shows Python's own error, since the output includes what the script
  // wrote to standard error.
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("sheets:First|Data & more\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("active:Data & more\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("name:Numbers='Data & more'!$A$1:$D$1\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("name:Constant=42\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("First!Local=First!$A$1"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("First!A1=str:'first sheet'\n"), std::string::npos) << r.output;
  size_t lines = 0;
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.address);
    // The line break at the end makes the match exact: without it "int:1" would also be found in
    // "int:123".
    const std::string line = std::string("Data & more!") + c.address + "=" + c.python + "\n";
    EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
    ++lines;
  }
  size_t dataLines = 0;
  // The break in front ties the match to the start of a line. No cell line is missed by this,
  // because the lines for sheets and active sheet are printed first. Moving on by one character
  // keeps the search from finding the same place again.
  for (size_t p = 0; (p = r.output.find("\nData & more!", p)) != std::string::npos; ++p)
    ++dataLines;
  EXPECT_EQ(dataLines, lines);  // nothing more than the cases
}

// Written by openpyxl; then the strings of column C are moved into a shared-string table (as
// other writers store them), so the file holds shared and inline strings.
constexpr const char* kPythonWriter = R"PY(
import sys, re, zipfile, datetime, openpyxl
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.styles import numbers
path, out = sys.argv[1], sys.argv[2]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Sales"
rows = [
    ("Name", "Amount", "Shared", "When", "Paid"),
    ("Anna", 12, "alpha", datetime.datetime(2024, 1, 15), True),
    ("B\u00e9a & Co", -3.75, "beta", datetime.datetime(2023, 12, 31, 18, 30, 15), False),
    ("  spaced ", 1e20, "alpha", datetime.date(2000, 2, 29), True),
]
for r in rows:
    ws.append(r)
ws["F2"] = datetime.time(7, 45)
ws["G2"] = 0.1
ws["G3"].value = 44000
ws["G3"].number_format = "dd/mm/yyyy"
ws["G4"].value = 3.5
ws["G4"].number_format = numbers.FORMAT_PERCENTAGE_00
wb.defined_names.append(DefinedName("Amounts", attr_text="Sales!$B$2:$B$4"))
wb.save(path)

zin = zipfile.ZipFile(path)
parts = {n: zin.read(n) for n in zin.namelist()}
sheet = parts["xl/worksheets/sheet1.xml"].decode()
table = []
def shared(m):
    text = m.group(2)
    if text not in table:
        table.append(text)
    return '<c r="%s" t="s"><v>%d</v></c>' % (m.group(1), table.index(text))
sheet = re.sub(r'<c r="(C\d+)" t="inlineStr"><is><t>([^<]*)</t></is></c>', shared, sheet)
assert len(table) == 3, sheet
parts["xl/worksheets/sheet1.xml"] = sheet.encode()
sst = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/'
       'spreadsheetml/2006/main" count="4" uniqueCount="3">' +
       "".join("<si><t>%s</t></si>" % t for t in table) + "</sst>")
parts["xl/sharedStrings.xml"] = sst.encode()
ct = parts["[Content_Types].xml"].decode()
ct = ct.replace("</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
parts["[Content_Types].xml"] = ct.encode()
rels = parts["xl/_rels/workbook.xml.rels"].decode()
rels = rels.replace("</Relationships>", '<Relationship Id="rIdSst" Type="http://schemas.'
                    'openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
                    'Target="sharedStrings.xml"/></Relationships>')
parts["xl/_rels/workbook.xml.rels"] = rels.encode()
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for n in zin.namelist():
        z.writestr(n, parts[n])
    z.writestr("xl/sharedStrings.xml", parts["xl/sharedStrings.xml"])
print("ok")
)PY";

TEST_F(XlsxRoundTrip, OpenpyxlFileReadsInOurModelWithTheSameValues) {
  // The script saves the first file with openpyxl and then repacks it into the second, which is
  // the one read below. Only texts in column C move to the shared table: "Shared", "alpha" and
  // "beta" become entries 0, 1 and 2, and C4 points to entry 1 again, so four cells use three
  // entries. The script asserts that it found three texts; if openpyxl stored them in another way,
  // the status check below fails.
  const auto r = RunPython(dir_, kPythonWriter,
                           "'" + Path("openpyxl.xlsx") + "' '" + Path("mixed.xlsx") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  const auto wb = app_->Workbooks()->Open(Path("mixed.xlsx"));
  ASSERT_EQ(wb->WorksheetCount(), 1);
  const auto ws = wb->Worksheets(1);
  EXPECT_EQ(ws->Name(), "Sales");
  // Takes the way through Range, so the tests name cells by address.
  auto at = [&](const char* a) { return ws->Range(a)->Value(); };
  EXPECT_EQ(at("A1").AsString(), "Name");  // inline strings
  // The file holds "&" as an XML entity, which has to be decoded, and the accented letter must
  // arrive as UTF-8.
  EXPECT_EQ(at("A3").AsString(),
            "B\xC3\xA9"
            "a & Co");
  EXPECT_EQ(at("A4").AsString(), "  spaced ");
  EXPECT_EQ(at("C2").AsString(), "alpha");  // shared strings
  EXPECT_EQ(at("C3").AsString(), "beta");
  EXPECT_EQ(at("C4").AsString(), "alpha");
  EXPECT_EQ(at("B2").VarType(), vbDouble);
  EXPECT_EQ(at("B2").AsDouble(), 12);
  EXPECT_EQ(at("B3").AsDouble(), -3.75);
  EXPECT_EQ(at("B4").AsDouble(), 1e20);
  // The cell itself holds a plain number; its number format alone makes it a date.
  ASSERT_EQ(at("D2").VarType(), vbDate);  // dates through the number formats
  EXPECT_EQ(at("D2").AsDate(), DateSerial(2024, 1, 15));
  EXPECT_NEAR(at("D3").AsDate(), DateSerial(2023, 12, 31) + TimeSerial(18, 30, 15), 1e-9);
  EXPECT_EQ(at("D4").AsDate(), DateSerial(2000, 2, 29));
  // A time without a day is a serial below 1: 7:45 is 7.75 / 24, about 0.3229.
  ASSERT_EQ(at("F2").VarType(), vbDate);
  EXPECT_NEAR(at("F2").AsDate(), TimeSerial(7, 45, 0), 1e-9);
  EXPECT_EQ(at("G2").VarType(), vbDouble);
  EXPECT_EQ(at("G3").VarType(), vbDate);  // a custom date format
  // The script stored the bare number 44000 with a day format. The format changes the kind, while
  // the serial stays the same.
  EXPECT_EQ(at("G3").AsDate(), 44000);
  EXPECT_EQ(at("G4").VarType(), vbDouble);   // a percentage is no date
  ASSERT_EQ(at("E2").VarType(), vbBoolean);  // Booleans
  EXPECT_TRUE(at("E2").AsBoolean());
  EXPECT_FALSE(at("E3").AsBoolean());
  ASSERT_EQ(wb->Names()->Count(), 1);  // the defined name
  EXPECT_EQ(wb->Names()->Item(1)->Name(), "Amounts");
  EXPECT_EQ(wb->Names()->Item(1)->RefersTo(), "=Sales!$B$2:$B$4");
  // Cells counts from the corner of the named range, so row 3 of $B$2:$B$4 is B4.
  EXPECT_EQ(wb->Names()->Item("Amounts")->RefersToRange()->Cells(3, 1)->Value().AsDouble(), 1e20);
}

TEST_F(XlsxRoundTrip, The1904DateSystemReadsTheSameDates) {
  // In the 1904 system a day's serial is 1,462 lower than in the 1900 system. The date in A1 is
  // therefore stored as 43844.25 and must be read as 45306.25, while the 100.5 in A2 has no date
  // format.
  const auto r = RunPython(dir_, R"PY(
import sys, datetime, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
wb = openpyxl.Workbook()
wb.epoch = CALENDAR_MAC_1904
wb.active["A1"] = datetime.datetime(2024, 1, 15, 6, 0)
wb.active["A2"] = 100.5
wb.save(sys.argv[1])
)PY",
                           "'" + Path("mac.xlsx") + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  const auto ws = app_->Workbooks()->Open(Path("mac.xlsx"))->Worksheets(1);
  ASSERT_EQ(ws->Range("A1")->Value().VarType(), vbDate);
  EXPECT_NEAR(ws->Range("A1")->Value().AsDate(), DateSerial(2024, 1, 15) + TimeSerial(6, 0, 0),
              1e-9);
  EXPECT_EQ(ws->Range("A2")->Value().AsDouble(), 100.5);  // plain numbers are not shifted
}

TEST_F(XlsxRoundTrip, WriteFailureLeavesTheTargetAsItWas) {
  auto wb = Build();
  // Sets the path that Save uses later and leaves a good file whose bytes both failed saves are
  // compared with.
  wb->SaveAs(Path("keep.xlsx"));
  const std::string before = ReadBytes(Path("keep.xlsx"));
  // The cell takes the long text without complaint; the limit is applied when the workbook is
  // written.
  wb->Worksheets(1)->Range("B1")->Value(Variant(std::string(40000, 'x')));  // beyond 32,767
  try {
    wb->Save();
    FAIL() << "an over-long text was written";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 1004);
    // The description has to name sheet and cell, or the user could not find the value to shorten.
    EXPECT_NE(e.Description().find("First!B1"), std::string::npos) << e.Description();
  }
  EXPECT_EQ(ReadBytes(Path("keep.xlsx")), before);
  // Replaces the long text, so the second refusal has a reason of its own. The length 10 counts
  // three letters, the NUL and six letters; without it the string would end at the NUL.
  wb->Worksheets(1)->Range("B1")->Value(Variant(std::string("nul\0inside", 10)));
  EXPECT_THROW(wb->Save(), AutomationError);  // refused, not cut off at the NUL
  EXPECT_EQ(ReadBytes(Path("keep.xlsx")), before);
  size_t files = 0;
  // The folder should hold keep.xlsx alone, as this test runs no Python script. It also serves as
  // the configuration folder, so a settings file written there would be counted too.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left behind
}

}  // namespace
}  // namespace bontaro::xltest

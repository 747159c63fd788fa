// Delimited text files as workbooks: opening (the positional form with format 4, encodings,
// quoting, line ends, general values), saving and reading back, and refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "tests/xl/xl_test_support.h"

namespace bontaro::xltest {
namespace {

using xl::Workbook;

// Writes exact bytes to a file, opens it as a workbook and compares the values in the store of its
// one sheet. The format argument picks the delimiter: 4 the semicolon, 2 the comma, 5 none. Field
// types follow the regional settings in force at the time of opening. The save test goes the other
// way, from cells to bytes, and then opens its own file again.
class TextWorkbookTest : public XlTest {
 protected:
  // Overwrites the same data.csv on each call and leaves workbooks opened earlier open, so a test
  // that needs the earlier bytes must use them before the next call.
  std::shared_ptr<Workbook> OpenText(const std::string& bytes, const Variant& format = 4) {
    WriteBytes(Path("data.csv"), bytes);
    return app_->Workbooks()->Open(Path("data.csv"), false, false, format);
  }
  // Goes to the store and not through Range, so tests see the Variant kept there, its kind
  // included.
  const Variant& Cell(const std::shared_ptr<Workbook>& wb, int32_t r, int32_t c) {
    return wb->Worksheets(1)->Store().Get(r, c);
  }
};

TEST_F(TextWorkbookTest, PositionalOpenWithFormat4ReadsTypedValues) {
  const auto wb = OpenText(
      " ID;Name;Amount;When;Flag\r\n1;Anna;1.5;2024-01-15;True\r\n"
      "2;Bert;-3;2024-02-29 13:45:00;false\r\n");
  EXPECT_EQ(wb->Name(), "data.csv");
  EXPECT_EQ(wb->FullName(), Path("data.csv"));
  ASSERT_EQ(wb->WorksheetCount(), 1);
  // The sheet takes the file's name without the extension.
  EXPECT_EQ(wb->Worksheets(1)->Name(), "data");
  EXPECT_EQ(app_->ActiveWorkbook(), wb);
  EXPECT_EQ(Cell(wb, 1, 1).AsString(), " ID");  // the blank in front stays
  EXPECT_EQ(Cell(wb, 1, 5).AsString(), "Flag");
  EXPECT_EQ(Cell(wb, 2, 1).VarType(), vbDouble);
  EXPECT_EQ(Cell(wb, 2, 1).AsDouble(), 1);
  EXPECT_EQ(Cell(wb, 2, 2).AsString(), "Anna");
  EXPECT_EQ(Cell(wb, 2, 3).AsDouble(), 1.5);
  ASSERT_EQ(Cell(wb, 2, 4).VarType(), vbDate);
  EXPECT_EQ(Cell(wb, 2, 4).AsDate(), DateSerial(2024, 1, 15));
  EXPECT_EQ(Cell(wb, 2, 5).VarType(), vbBoolean);
  EXPECT_TRUE(Cell(wb, 2, 5).AsBoolean());
  EXPECT_EQ(Cell(wb, 3, 3).AsDouble(), -3);
  // Date and time share one serial: 13:45 adds 13.75 / 24, about 0.5729, to the whole number of
  // the day.
  EXPECT_DOUBLE_EQ(Cell(wb, 3, 4).AsDate(), DateSerial(2024, 2, 29) + TimeSerial(13, 45, 0));
  EXPECT_FALSE(Cell(wb, 3, 5).AsBoolean());
  // The CR LF at the end closes row 3 and starts no fourth row.
  EXPECT_EQ(wb->Worksheets(1)->Store().UsedBlock().bottom, 3);
}

TEST_F(TextWorkbookTest, LineEndsQuotingAndEmptyLines) {
  // LF, CR and CR LF end lines; a quoted field keeps ";" and line breaks; an empty line is an
  // empty row; the last line needs no end.
  const auto wb =
      OpenText("a;b\nc;d\re;f\r\n\r\n\"x;y\";\"two\r\nlines\";\"say \"\"hi\"\"\"\nlast");
  EXPECT_EQ(Cell(wb, 1, 2).AsString(), "b");
  EXPECT_EQ(Cell(wb, 2, 1).AsString(), "c");
  EXPECT_EQ(Cell(wb, 3, 2).AsString(), "f");
  // The CR LF after "e;f" counts as one line end, so the second CR LF alone makes row 4. Counting
  // CR and LF apart would push the rows below further down.
  EXPECT_TRUE(Cell(wb, 4, 1).IsEmpty());
  EXPECT_EQ(Cell(wb, 5, 1).AsString(), "x;y");
  // Inside quotes the line break keeps both of its bytes and is not reduced to LF.
  EXPECT_EQ(Cell(wb, 5, 2).AsString(), "two\r\nlines");
  EXPECT_EQ(Cell(wb, 5, 3).AsString(), "say \"hi\"");
  EXPECT_EQ(Cell(wb, 6, 1).AsString(), "last");
  EXPECT_EQ(wb->Worksheets(1)->Store().UsedBlock().bottom, 6);
}

TEST_F(TextWorkbookTest, EncodingsAndRegionalNumbers) {
  auto wb = OpenText(
      "\xEF\xBB\xBFK\xC3\xBC"
      "chen;\xE2\x82\xAC");  // UTF-8 with a byte-order mark
  EXPECT_EQ(Cell(wb, 1, 1).AsString(),
            "K\xC3\xBC"
            "chen");
  EXPECT_EQ(Cell(wb, 1, 2).AsString(), "\xE2\x82\xAC");
  wb = OpenText("M\xFCller;\x80;\x81");  // not UTF-8: Windows-1252, every byte kept
  EXPECT_EQ(Cell(wb, 1, 1).AsString(), "M\xC3\xBCller");
  EXPECT_EQ(Cell(wb, 1, 2).AsString(), "\xE2\x82\xAC");
  EXPECT_EQ(Cell(wb, 1, 3).AsString(), "\xC2\x81");
  // Needs to be set before the next file is opened, since values get their types while the file is
  // read. It needs no reset, as the fixture's SetUp goes back to en-US for the next test.
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  wb = OpenText("1,5;15.01.2024");
  EXPECT_EQ(Cell(wb, 1, 1).AsDouble(), 1.5);
  EXPECT_EQ(Cell(wb, 1, 2).AsDate(), DateSerial(2024, 1, 15));
}

TEST_F(TextWorkbookTest, OtherFormats) {
  // Splitting at commas alone leaves the semicolon in the second field.
  auto wb = OpenText("a,b;c\n", 2);
  EXPECT_EQ(Cell(wb, 1, 2).AsString(), "b;c");
  wb = OpenText("a;b\tc\n", 5);
  EXPECT_EQ(Cell(wb, 1, 1).AsString(), "a;b\tc");
  // Reads the bytes written for format 5 once more: the line that was one field now splits at its
  // semicolon, and the tab stays in the text.
  wb = app_->Workbooks()->Open(Path("data.csv"));  // no format: semicolons
  EXPECT_EQ(Cell(wb, 1, 2).AsString(), "b\tc");
  EXPECT_THROW(OpenText("a", 6), AutomationError);
}

TEST_F(TextWorkbookTest, RefusalsCarryNumberAndDescription) {
  try {
    app_->Workbooks()->Open(Path("missing.csv"));
    FAIL() << "opened a missing file";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 1004);
    EXPECT_NE(e.Description().find("missing.csv"), std::string::npos);
  }
  WriteBytes(Path("old.xls"), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "rest");
  try {
    app_->Workbooks()->Open(Path("old.xls"));
    FAIL() << "opened an encrypted file";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.Number(), 1004);
    // The number 1004 is shared by all these refusals, so only the text shows that the reason was
    // recognised.
    EXPECT_NE(e.Description().find("encrypted"), std::string::npos);
  }
  // One column beyond the worksheet's 16,384 is refused, not cut off.
  EXPECT_THROW(OpenText(std::string(16384, ';') + "x"), AutomationError);
  // None of the three refusals adds a workbook: the missing file, the encrypted one, and the line
  // whose 16,384 semicolons make 16,385 fields.
  EXPECT_EQ(app_->Workbooks()->Count(), 0);
}

TEST_F(TextWorkbookTest, OpeningNeverChangesTheFile) {
  // The last line has no line end on purpose. Saving ends each row with CR LF, so a file written
  // back would differ from these bytes.
  const std::string bytes = "a;1\r\nb;2";
  WriteBytes(Path("data.csv"), bytes);
  struct stat before {};
  ASSERT_EQ(::stat(Path("data.csv").c_str(), &before), 0);
  // Closing belongs to the check, as a write at that moment would change the file as well.
  app_->Workbooks()->Open(Path("data.csv"), false, true, 4)->Close(false);
  struct stat after {};
  ASSERT_EQ(::stat(Path("data.csv").c_str(), &after), 0);
  EXPECT_EQ(ReadBytes(Path("data.csv")), bytes);
  // Comparing bytes would miss a rewrite with the same content; the nanoseconds show one even
  // within the same second.
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
}

TEST_F(TextWorkbookTest, SaveAsTextReadsBackAndKeepsTheFileMode) {
  auto wb = app_->Workbooks()->Add();
  auto ws = wb->Worksheets(1);
  ws->Cells(1, 1)->Value(Variant("semi;colon"));
  ws->Cells(1, 2)->Value(Variant(2.25));
  ws->Cells(2, 1)->Value(Variant("quote \" and\nbreak"));
  ws->Cells(2, 3)->Value(Variant::FromDate(DateSerial(2023, 12, 31)));
  ws->Cells(3, 2)->Value(Variant(true));
  wb->SaveAs(Path("out.csv"));
  EXPECT_EQ(wb->FullName(), Path("out.csv"));
  struct stat st {};
  ASSERT_EQ(::stat(Path("out.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // users' values
  // Each row is filled up to the widest one, here three columns, which is why row 1 ends in a
  // delimiter after two values. Quotes appear just around texts holding a delimiter, a quote or a
  // line break. The LF inside the text stays as it is while rows end with CR LF, and the date
  // takes the en-US form.
  EXPECT_EQ(ReadBytes(Path("out.csv")),
            "\"semi;colon\";2.25;\r\n\"quote \"\" and\nbreak\";;12/31/2023\r\n;True;\r\n");

  // Opens the file a second time while wb still stands for the same path; wb is changed and saved
  // again further down.
  const auto back = app_->Workbooks()->Open(Path("out.csv"), false, false, 4);
  const auto& s = back->Worksheets(1)->Store();
  EXPECT_EQ(s.Get(1, 1).AsString(), "semi;colon");
  EXPECT_EQ(s.Get(1, 2).AsDouble(), 2.25);
  EXPECT_EQ(s.Get(2, 1).AsString(), "quote \" and\nbreak");
  EXPECT_EQ(s.Get(2, 3).AsDate(), DateSerial(2023, 12, 31));
  EXPECT_TRUE(s.Get(3, 2).AsBoolean());

  // Differs from the 0600 of a new file, so the check after Save can tell a kept mode from a newly
  // set one.
  ASSERT_EQ(::chmod(Path("out.csv").c_str(), 0640), 0);
  ws->Cells(1, 1)->Value(Variant("changed"));
  wb->Save();
  ASSERT_EQ(::stat(Path("out.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The new text needs no quotes, so its seven letters and the delimiter are the first eight
  // bytes.
  EXPECT_EQ(ReadBytes(Path("out.csv")).substr(0, 8), "changed;");
}

}  // namespace
}  // namespace bontaro::xltest

// The XML loader against malformed, truncated and hostile files: each gives the handler's
// error text through LoadFromXML (or, where the file is sound XML, loads without expanding
// anything), and the DataLayer stays unloaded after a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/io/import_fixture.h"

namespace bontaro::testing {
namespace {

// Feeds hand-made files to the XML loader and the CSV import and checks both the reported error
// text and what is left in the DataLayer. The first test runs a table of broken documents through
// one loop; the others cover sound but extreme XML, files just over the size caps, and a header
// with too many names. `Repeat` builds the big inputs from a short piece. Errors gather in the
// shared component state, so the list is cleared between loads in a test wherever a message is
// expected to carry number 1.
std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A small sound file that the table below cuts in half for its "truncated" case, so only the
// missing rest makes it malformed.
const std::string kGood =
    "<?xml version=\"1.0\"?><D format=\"bontaro-offline-data\" version=\"1\"><query>SELECT 1"
    "</query><fields><f n=\"A\" t=\"4\"/></fields><records count=\"1\"><r><v k=\"3\">7</v></r>"
    "</records></D>";

class XmlHostileTest : public ImportTest {};

TEST_F(XmlHostileTest, BrokenFilesGiveTheHandlersTextAndLoadNothing) {
  struct Case {
    const char* name;
    std::string content;
    const char* error;  // the start of the reported text
  };
  // `head` and `tail` supply everything a file needs around its records, so a case built from them
  // fails only through the record content placed between them.
  const std::string head = "<D><query>q</query><records>";
  const std::string tail = "</records></D>";
  // The range cases sit just past a limit. Kind 2 is a 16-bit integer, so 40000 exceeds 32767.
  // Currency is a 64-bit integer scaled by 10,000 and ends at 922337203685477.5807, so
  // 922337203685478.0000 no longer fits. The record with 65536 fields is one over the limit of
  // 65535.
  const Case cases[] = {
      {"empty file", "", "ReadXML: The file is not well-formed XML (No document element found"},
      {"no XML", "Name;Ort\nHans;Bonn\n", "ReadXML: The file is not well-formed XML ("},
      {"truncated", kGood.substr(0, kGood.size() / 2),
       "ReadXML: The file is not well-formed XML ("},
      {"unclosed nesting", Repeat("<a>", 100000), "ReadXML: The file is not well-formed XML ("},
      {"no query", "<D><records/></D>", "ReadXML: The file has no <query> element"},
      {"other format", "<D format=\"x\"><query>q</query><records/></D>",
       "ReadXML: The file is no data file of this component (format \"x\")"},
      {"later version", "<D version=\"2\"><query>q</query><records/></D>",
       "ReadXML: The file has layout version 2; this reader knows 1"},
      {"empty query", "<D><query/><records/></D>", "ReadXML: The file holds no query text"},
      {"no records", "<D><query>q</query></D>", "ReadXML: The file has no <records> element"},
      {"foreign element", head + "<row/>" + tail, "ReadXML: Unexpected element <row> in <records>"},
      {"foreign field element", head + "<r><x/></r>" + tail,
       "ReadXML: Unexpected element <x> in record 1"},
      {"no kind", head + "<r><v>1</v></r>" + tail, "ReadXML: record 1, field 1: no valid kind"},
      {"unknown kind", head + "<r><v k=\"99\">1</v></r>" + tail,
       "ReadXML: record 1, field 1: \"1\" is no value of kind 99"},
      {"no number", head + "<r><v k=\"3\">zwölf</v></r>" + tail,
       "ReadXML: record 1, field 1: \"zwölf\" is no value of kind 3"},
      {"integer overflow", head + "<r><v k=\"2\">40000</v></r>" + tail,
       "ReadXML: record 1, field 1: \"40000\" is no value of kind 2"},
      {"currency digits", head + "<r><v k=\"6\">1.5</v></r>" + tail,
       "ReadXML: record 1, field 1: \"1.5\" is no value of kind 6"},
      {"currency overflow", head + "<r><v k=\"6\">922337203685478.0000</v></r>" + tail,
       "ReadXML: record 1, field 1:"},
      {"bad base64", head + "<r><v k=\"8209\">@@@=</v></r>" + tail,
       "ReadXML: record 1, field 1: \"@@@=\" is no value of kind 8209"},
      {"unknown encoding", head + "<r><v k=\"8\" e=\"rot13\">x</v></r>" + tail,
       "ReadXML: record 1, field 1: unknown text encoding"},
      {"bad type code", head + "<r><v k=\"3\" t=\"x\">1</v></r>" + tail,
       "ReadXML: record 1, field 1: no valid type code"},
      {"too many fields", head + "<r>" + Repeat("<v k=\"0\"/>", 65536) + "</r>" + tail,
       "ReadXML: More than 65535 fields in record 1"},
      {"bad query base64", "<D><query e=\"b64\">!!</query><records/></D>",
       "ReadXML: The <query> element holds no valid base64 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteFile("bad.xml", c.content);
    ClearErrors();
    // A new layer for each case, because a layer that already holds a recordset refuses to load.
    auto layer = NewLayer();
    EXPECT_FALSE(layer->LoadFromXML(path, true));
    // `rfind` with position 0 can match only at the very start, so this is a "starts with" test;
    // the rest of the message stays open.
    EXPECT_EQ(State().errorText.rfind(std::string("\r\n1) ") + c.error, 0), 0u)
        << State().errorText;
    EXPECT_EQ(layer->GetOfflineRecordset(), nullptr);
    EXPECT_EQ(layer->SQLStringInUse(), "");
  }
}

TEST_F(XmlHostileTest, EntitiesAreNeverExpandedAndDeepTreesDoNotHurt) {
  // Expanded, `&lol3;` would become 10 * 10 copies of "lol", and `&xxe;` would pull in a local
  // file. The checks expect both references back as the literal text that was written.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE D [<!ENTITY lol \"lol\">"
      "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
      "<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>"
      "<D><query>&lol3;&xxe;</query><records><r><v k=\"8\">&lol3;</v></r></records></D>";
  auto layer = NewLayer();
  ASSERT_TRUE(layer->LoadFromXML(WriteFile("laughs.xml", laughs), true)) << State().errorText;
  EXPECT_EQ(layer->SQLStringInUse(), "&lol3;&xxe;");
  EXPECT_EQ(CStr(layer->FieldValue("", 1)), "&lol3;");

  // 200,000 levels of elements beside the records, and inside a value, are skipped.
  const std::string deep = Repeat("<a>", 200000) + Repeat("</a>", 200000);
  // The deep tree appears once beside the records and once inside the value after the "x". The
  // value must still read "x", so neither nesting nor its position may add to the text.
  const std::string file =
      "<D><query>q</query>" + deep + "<records><r><v k=\"8\">x" + deep + "</v></r></records></D>";
  auto second = NewLayer();
  ASSERT_TRUE(second->LoadFromXML(WriteFile("deep.xml", file), true)) << State().errorText;
  EXPECT_EQ(CStr(second->FieldValue("", 1)), "x");
}

TEST_F(XmlHostileTest, FilesBeyondTheCapAreRefusedUnread) {
  const std::string xml = dir_ + "/huge.xml";
  WriteFile("huge.xml", "");
  // Growing an empty file with `truncate` sets its size without writing the content. The size is
  // 256 MiB plus one byte, the smallest that must be refused.
  ASSERT_EQ(::truncate(xml.c_str(), (int64_t{256} << 20) + 1), 0);
  auto layer = NewLayer();
  EXPECT_FALSE(layer->LoadFromXML(xml, true));
  EXPECT_EQ(State().errorText,
            "\r\n1) ReadXML: The file is larger than the 256 MiB an XML data file may have");

  const std::string csv = dir_ + "/huge.csv";
  WriteFile("huge.csv", "");
  // The `int64_t` matters here: 2 << 30 is 2147483648, one more than a 32-bit int can hold.
  ASSERT_EQ(::truncate(csv.c_str(), (int64_t{2} << 30) + 1), 0);
  ClearErrors();
  std::shared_ptr<clsCSV> import;
  auto target = ImportCsv(csv, true, import);
  EXPECT_EQ(
      State().errorText,
      "\r\n1) CSVImport: ReadFile: The file is larger than the 2 GiB an import file may have");
  EXPECT_FALSE(import->Success());
}

TEST_F(XmlHostileTest, HeadersBeyondTheCapAreRefused) {
  // 16384 times "a;" and a final "a" make 16385 names, one more than allowed.
  const auto path = WriteFile("wide.csv", Repeat("a;", 16384) + "a\n1\n");
  std::shared_ptr<clsCSV> import;
  auto layer = ImportCsv(path, true, import);
  EXPECT_NE(State().errorText.find("CSVImport: ReadFile: The header has more than the 16,384 "
                                   "names an import may have"),
            std::string::npos);
  EXPECT_EQ(layer->RecordCount(), 0);
}

}  // namespace
}  // namespace bontaro::testing

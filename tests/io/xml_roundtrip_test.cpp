// XML save and load: every value kind, name and type code comes back exactly, with the query
// text; the file is 0600 (a rewritten one keeps its mode); the progress window follows its
// switch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

#include "bontaro/io/xml_handler.h"
#include "bontaro/runtime/object_registry.h"
#include "bontaro/ui/event_loop.h"
#include "tests/io/import_fixture.h"

namespace bontaro::testing {
namespace {

// Builds recordsets from tables of cells, saves them as XML, loads them into a new DataLayer and
// compares names, type codes and values. A `Cell` is one expected field; the same rows serve as
// input to `LayerWith` and as the expectation in `ExpectRows`, which compares values through
// `SameValue`. Further tests cover file modes, the progress window, refusals, the handler's place
// in the object registry, and reading the file with another XML parser. Loading needs a layer
// without a recordset, so the successful loads go into a layer of their own.
struct Cell {
  std::string name;
  int32_t type;
  Variant value;
};

// Same kind and the same bits (NaN equals NaN, -0 differs from 0).
bool SameValue(const Variant& a, const Variant& b) {
  // Kinds must match before any value is read, so an integer 1 and a long 1 count as different,
  // and both sides can use the same accessor below.
  if (a.VarType() != b.VarType()) return false;
  switch (a.VarType()) {
    case vbEmpty:
    case vbNull:
      return true;
    case vbSingle: {
      const float x = a.AsSingle(), y = b.AsSingle();
      // The byte comparison tells -0 from 0, which `==` would treat as equal. The second half
      // accepts two NaNs whose bits differ, since NaN is never equal to itself and its payload is
      // not what the tests are about.
      return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
    }
    case vbDouble:
    case vbDate: {
      const double x = a.VarType() == vbDate ? a.AsDate() : a.AsDouble();
      const double y = b.VarType() == vbDate ? b.AsDate() : b.AsDouble();
      return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
    }
    case vbCurrency:
      // Compares the scaled integers, so no rounding through a floating-point number can hide a
      // difference of 1/10000.
      return a.AsCurrency().scaled == b.AsCurrency().scaled;
    case vbString:
      return a.AsString() == b.AsString();
    case vbByteArray:
      return a.AsBytes() == b.AsBytes();
    case vbBoolean:
      return a.AsBoolean() == b.AsBoolean();
    case vbByte:
      return a.AsByte() == b.AsByte();
    case vbInteger:
      return a.AsInteger() == b.AsInteger();
    case vbLong:
      return a.AsLong() == b.AsLong();
    default:
      // The 64-bit integers of the "Big" fields end up here.
      return a.AsLongLong() == b.AsLongLong();
  }
}

// Sets up records by hand instead of from a database, so that each one can have its own names,
// types and number of fields.
class XmlTest : public ImportTest {
 protected:
  // A DataLayer holding `rows` (one record per row, fields as given) and `query`.
  std::shared_ptr<DataLayer> LayerWith(const std::vector<std::vector<Cell>>& rows,
                                       const std::string& query) {
    auto rs = clsOfflineRecordset::Create();
    for (const auto& row : rows) {
      auto record = clsOfflineRecord::CreateWithFields(static_cast<int32_t>(row.size()));
      for (size_t j = 0; j < row.size(); ++j) {
        // `FieldAt` counts from 1 while the row vector counts from 0, hence the `j + 1`; `Records`
        // in `ExpectRows` is shifted in the same way.
        auto* f = record->FieldAt(static_cast<int32_t>(j + 1));
        f->Description(row[j].name);
        f->lngFieldType(row[j].type);
        f->varValue(row[j].value);
      }
      rs->AppendRecord(record);
    }
    // Set before the recordset is attached. The round-trip test expects a loaded recordset to
    // carry this same tag.
    rs->Tag("AllowAttach");
    auto layer = NewLayer();
    layer->AttachOfflineRecordset(rs, query, Variant(true));
    return layer;
  }

  // Every record of `layer` equals `rows` in names, type codes and values.
  static void ExpectRows(const DataLayer& layer, const std::vector<std::vector<Cell>>& rows) {
    auto rs = layer.GetOfflineRecordset();
    // A failed ASSERT leaves only this helper, not the calling test. It still protects the lines
    // below: the count checks come before the loops that index into records and fields.
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(rs->RecordCount(), static_cast<int32_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      auto record = rs->Records(static_cast<int32_t>(i + 1));
      ASSERT_EQ(record->FieldCount(), static_cast<int32_t>(rows[i].size())) << "record " << i + 1;
      for (size_t j = 0; j < rows[i].size(); ++j) {
        SCOPED_TRACE("record " + std::to_string(i + 1) + " field " + std::to_string(j + 1));
        const auto* f = record->FieldAt(static_cast<int32_t>(j + 1));
        EXPECT_EQ(f->Description(), rows[i][j].name);
        EXPECT_EQ(f->lngFieldType(), rows[i][j].type);
        EXPECT_TRUE(SameValue(f->ValueRef(), rows[i][j].value))
            << "kind " << f->ValueRef().VarType() << " vs " << rows[i][j].value.VarType();
      }
    }
  }
};

// One shared, constant table that is built on first use and lives until the program ends, so
// handing out a reference is fine. The first two records hold limits, empty values and awkward
// texts for the same set of columns; the third has its own shape and the last has no fields. The
// type code and the kind of the value are independent: "Int" has type 3 but holds a kind 2 value,
// and "Byte" in the third record holds a double. Strings given with a length, such as the one
// starting with a zero byte, would otherwise end at that byte.
const std::vector<std::vector<Cell>>& EveryKind() {
  static const std::vector<std::vector<Cell>> rows = {
      {{"ID", 4, Variant(int32_t{1})},
       {"Leer", 10, Variant()},
       {"Null", 10, Variant::Null()},
       {"Ja", 1, Variant(true)},
       {"Byte", 2, Variant(uint8_t{255})},
       {"Int", 3, Variant(int16_t{-32768})},
       {"Long", 4, Variant(std::numeric_limits<int32_t>::min())},
       {"Big", 16, Variant(std::numeric_limits<long long>::max())},
       {"Single", 6, Variant(0.1f)},
       {"Double", 7, Variant(1.0 / 3.0)},
       {"Geld", 5, Variant::FromCurrencyScaled(std::numeric_limits<int64_t>::min())},
       {"Datum", 8, Variant::FromDate(45291.604166666664)},
       {"Text", 10, Variant("Müller & <Söhne> \"]]>\" 'x'")},
       {"Memo", 12, Variant(std::string("ctrl \x01\x02\x1F\r\n\tend", 14))},
       {"Bytes", 11, Variant(Variant::Bytes{0, 1, 2, 254, 255})}},
      {{"ID", 4, Variant(int32_t{2})},
       {"Leer", 10, Variant("")},
       {"Null", 10, Variant("   ")},
       {"Ja", 1, Variant(false)},
       {"Byte", 2, Variant(uint8_t{0})},
       {"Int", 3, Variant(int16_t{32767})},
       {"Long", 4, Variant(std::numeric_limits<int32_t>::max())},
       {"Big", 16, Variant(std::numeric_limits<long long>::min())},
       {"Single", 6, Variant(-0.0f)},
       {"Double", 7, Variant(std::numeric_limits<double>::infinity())},
       {"Geld", 5, Variant::FromCurrencyScaled(std::numeric_limits<int64_t>::max())},
       {"Datum", 8, Variant::FromDate(-657434.0)},
       {"Text", 10, Variant("\xFF\xFE not UTF-8 \xC3")},
       {"Memo", 12, Variant("line\nbreak\ttab")},
       {"Bytes", 11, Variant(Variant::Bytes{})}},
      // A record of its own shape: other names and types, one field more, a value NaN.
      {{"id", 4, Variant(int32_t{3})},
       {"", 0, Variant(std::numeric_limits<double>::quiet_NaN())},
       {"Name mit\tTab", 10, Variant(std::string("\0nul", 4))},
       {"Extra", 0, Variant::FromCurrencyScaled(-123400)},
       {"\xEF\xBF\xBF", 10, Variant("\xEF\xBF\xBE")},
       {"Byte", 2, Variant(std::numeric_limits<double>::denorm_min())}},
      {},  // a record without fields
  };
  return rows;
}

TEST_F(XmlTest, SaveThenLoadGivesTheSameValuesKindsNamesAndQueryText) {
  // The query itself contains `<`, `&` and `]]>`, so it comes back unchanged only if the writer
  // escapes the query text as well as the values.
  const std::string query = "SELECT * FROM [Kunden] WHERE Name <> '<x> & ]]>'";
  auto source = LayerWith(EveryKind(), query);
  const std::string path = dir_ + "/daten.xml";
  ASSERT_TRUE(source->SaveAsXML(path, "Kundendaten", true)) << State().errorText;

  auto target = NewLayer();
  ASSERT_TRUE(target->LoadFromXML(path, true)) << State().errorText;
  EXPECT_EQ(State().errorText, "");
  EXPECT_EQ(target->SQLStringInUse(), query);
  EXPECT_TRUE(target->ReadOnly());
  EXPECT_EQ(target->GetOfflineRecordset()->Tag(), "AllowAttach");
  ExpectRows(*target, EveryKind());
  // Without a position the value comes from record 1, which shows that the first record is the
  // current one after loading.
  EXPECT_EQ(CStr(target->FieldValue("Text")), "Müller & <Söhne> \"]]>\" 'x'");

  // Saved again, the loaded data gives the same file.
  const std::string again = dir_ + "/again.xml";
  ASSERT_TRUE(target->SaveAsXML(again, "Kundendaten", true));
  // Equal bytes mean that the load lost nothing the writer stores, and that the file holds nothing
  // that changes from one save to the next.
  EXPECT_EQ(ReadBytesOf(path), ReadBytesOf(again));
}

TEST_F(XmlTest, DatabaseRowsRoundTrip) {
  UseDb(MakeCustomers());
  auto source = NewLayer();
  ASSERT_TRUE(source->GetRecordset("SELECT * FROM Kunden ORDER BY ID"));
  const std::string path = dir_ + "/kunden.xml";
  ASSERT_TRUE(source->SaveAsXML(path, "Kunden", true)) << State().errorText;
  auto target = NewLayer();
  ASSERT_TRUE(target->LoadFromXML(path, true)) << State().errorText;
  EXPECT_EQ(target->SQLStringInUse(), "SELECT * FROM Kunden ORDER BY ID");
  // The counts must agree before the loop, which runs to the source's count and reads the same
  // position in both recordsets.
  ASSERT_EQ(target->RecordCount(), source->RecordCount());
  for (int32_t i = 1; i <= source->RecordCount(); ++i) {
    auto a = source->GetOfflineRecordset()->Records(i);
    auto b = target->GetOfflineRecordset()->Records(i);
    ASSERT_EQ(a->FieldCount(), b->FieldCount());
    for (int32_t j = 1; j <= a->FieldCount(); ++j) {
      SCOPED_TRACE(a->FieldAt(j)->Description());
      EXPECT_EQ(a->FieldAt(j)->Description(), b->FieldAt(j)->Description());
      EXPECT_EQ(a->FieldAt(j)->lngFieldType(), b->FieldAt(j)->lngFieldType());
      EXPECT_TRUE(SameValue(a->FieldAt(j)->ValueRef(), b->FieldAt(j)->ValueRef()));
    }
  }
  // Loaded data is read-only: Save does not write it back.
  EXPECT_FALSE(target->Save());
}

TEST_F(XmlTest, NewFileIsPrivateARewrittenOneKeepsItsMode) {
  auto layer = LayerWith(EveryKind(), "SELECT 1");
  const std::string path = dir_ + "/mode.xml";
  ASSERT_TRUE(layer->SaveAsXML(path, "Daten", true));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // 0640 differs from the 0600 of a new file, so a second save that simply created the file afresh
  // would be noticed below.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(layer->SaveAsXML(path, "Daten", true));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary file is left beside it.
  int files = 0;
  // `is_regular_file` adds 0 or 1 per entry and folders are not counted, so the single file
  // expected is mode.xml itself.
  for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(XmlTest, ProgressWindowLetsEventsThroughUnlessDisabled) {
  std::vector<std::vector<Cell>> rows(300, {{"ID", 4, Variant(int32_t{1})}});
  auto layer = LayerWith(rows, "SELECT 1");
  int ticks = 0;
  // With an interval of 0 the timer is due whenever events are handled, so `ticks` shows whether
  // saving or loading let the event loop run.
  const int64_t timer = ui::StartTimer(0, [&] { ++ticks; });
  const std::string path = dir_ + "/p.xml";
  ASSERT_TRUE(layer->SaveAsXML(path, "Daten", true));
  ASSERT_TRUE(NewLayer()->LoadFromXML(path, true));
  // Both calls passed true, which turns the progress window off, so no event may have been handled
  // during either of them.
  EXPECT_EQ(ticks, 0);
  ASSERT_TRUE(layer->SaveAsXML(path, "Daten", false));
  // Kept so that the ticks of the load can be counted apart from those of the save. With 300
  // records, at least 50 ticks means events get through about once every six records or more
  // often.
  const int afterSave = ticks;
  EXPECT_GE(afterSave, 50);
  // The second argument is left out here, and the ticks expected below show that the window is on
  // by default.
  ASSERT_TRUE(NewLayer()->LoadFromXML(path));
  EXPECT_GE(ticks - afterSave, 50);
  // Stopped while `ticks` is still in scope, because the callback writes to it.
  ui::StopTimer(timer);
  EXPECT_EQ(State().progressWindow, nullptr);  // closed at the end
}

TEST_F(XmlTest, RefusalsAndFailuresReportTheirTexts) {
  const std::string path = dir_ + "/r.xml";
  auto empty = NewLayer();
  EXPECT_FALSE(empty->SaveAsXML(path, "Daten", true));
  EXPECT_EQ(State().errorText, "\r\n1) No recordset loaded! Nothing to save!");
  EXPECT_FALSE(std::filesystem::exists(path));

  auto layer = LayerWith(EveryKind(), "SELECT 1");
  ClearErrors();
  // No file exists at `path` yet, but the message is about the loaded recordset and not about a
  // missing file, so that check comes before the file is opened.
  EXPECT_FALSE(layer->LoadFromXML(path, true));
  EXPECT_EQ(State().errorText,
            "\r\n1) Cannot load XML file when recordset is already loaded. Please use new instance "
            "of this class.");

  // Names that XML does not allow for an element: empty, starting with a digit, or containing a
  // space, angle brackets or an ampersand.
  for (const char* bad : {"", "1abc", "a b", "<x>", "a&b"}) {
    SCOPED_TRACE(bad);
    ClearErrors();
    EXPECT_FALSE(layer->SaveAsXML(path, bad, true));
    // The prefix "\r\n1) " is 5 characters long, so position 5 means the message follows it
    // directly and is the first in the list.
    EXPECT_EQ(State().errorText.find("WriteXML: The root element '"), 5u) << State().errorText;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  ClearErrors();
  EXPECT_FALSE(layer->SaveAsXML(dir_ + "/no/such/folder/x.xml", "Daten", true));
  EXPECT_NE(State().errorText.find("WriteXML: Path not found"), std::string::npos);

  ClearErrors();
  EXPECT_FALSE(NewLayer()->LoadFromXML(dir_ + "/missing.xml", true));
  EXPECT_NE(State().errorText.find("ReadXML: File not found"), std::string::npos);
}

TEST_F(XmlTest, ObjectValuesCannotBeStored) {
  // Allows the field to take an object at all, so that the refusal comes from the writer and not
  // from setting the value.
  State().allowStoreOfObjects = true;
  auto layer = LayerWith({{{"Obj", 0, Variant(clsOfflineRecordset::Create())}}}, "SELECT 1");
  EXPECT_FALSE(layer->SaveAsXML(dir_ + "/o.xml", "Daten", true));
  EXPECT_NE(State().errorText.find("WriteXML: The field 'Obj' of record 1 holds an object"),
            std::string::npos);
  // The failure must not leave a partly written file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/o.xml"));
}

// An object the registry can create but that offers nothing of an XML handler, used below to get
// past creation and fail on the first use.
class NotAHandler : public Object {};

TEST_F(XmlTest, HandlerComesFromTheRegistryByName) {
  EnsureXMLHandlerRegistered();
  auto layer = LayerWith(EveryKind(), "SELECT 1");
  const std::string path = dir_ + "/h.xml";
  // Saved while the real handler is registered, so the loads further down have a sound file and
  // can fail only because of the handler.
  ASSERT_TRUE(layer->SaveAsXML(path, "Daten", true));

  // With an empty factory the name can no longer be turned into an object, and both saving and
  // loading report this instead of throwing.
  RegisterObjectFactory(kXMLHandlerProgId, nullptr);
  ClearErrors();
  EXPECT_FALSE(layer->SaveAsXML(path, "Daten", true));
  EXPECT_EQ(State().errorText, "\r\n1) ActiveX component can't create object");
  ClearErrors();
  auto target = NewLayer();
  EXPECT_FALSE(target->LoadFromXML(path, true));
  EXPECT_EQ(State().errorText, "\r\n1) ActiveX component can't create object");
  EXPECT_EQ(target->RecordCount(), 0);

  // Now the creation succeeds and the error moves one step further, to an object that lacks the
  // expected methods.
  RegisterObjectFactory(kXMLHandlerProgId, [] { return std::make_shared<NotAHandler>(); });
  ClearErrors();
  EXPECT_FALSE(NewLayer()->LoadFromXML(path, true));
  EXPECT_EQ(State().errorText, "\r\n1) Object doesn't support this property or method");

  // Puts the real handler back under its name. The load that follows shows that the replaced entry
  // was the only reason for the failures and that the file is still intact.
  RegisterXMLHandler();
  EXPECT_TRUE(NewLayer()->LoadFromXML(path, true));
}

}  // namespace
}  // namespace bontaro::testing

namespace bontaro::testing {
namespace {

// Another XML reader (Python's ElementTree) reads our file as well-formed, with the same
// record count, kinds and texts.
TEST_F(XmlTest, AnotherXmlReaderReadsTheFile) {
  // Tries the import and not just the interpreter; any result other than 0 skips the test, because
  // a missing tool says nothing about the file.
  if (std::system("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 is not installed";
  auto layer = LayerWith(EveryKind(), "SELECT * FROM [Kunden] WHERE a < 'x & y'");
  const std::string path = dir_ + "/other.xml";
  ASSERT_TRUE(layer->SaveAsXML(path, "Kundendaten", true));
  const std::string script = dir_ + "/read.py";
  // The script prints the root name, the query, one line of kinds per record, and the text of
  // field `[0][12]`, counted from 0, which is "Text" of the first record. It writes UTF-8 bytes
  // directly, so the console's encoding cannot alter the umlauts. The temporary stream closes at
  // the end of the statement, so the script is complete on disk before it is run.
  std::ofstream(script) << "import sys, xml.etree.ElementTree as ET\n"
                           "root = ET.parse(sys.argv[1]).getroot()\n"
                           "out = [root.tag, root.find('query').text]\n"
                           "for r in root.find('records'):\n"
                           "    out.append(','.join(v.get('k') for v in r))\n"
                           "out.append(root.find('records')[0][12].text)\n"
                           "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n";
  const std::string command = "python3 " + script + " " + path;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[4096];
  // Reads until `fread` returns 0, so output longer than the buffer arrives whole.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
  // `pclose` waits for the script and returns its exit status; a parse error in Python would make
  // it nonzero.
  ASSERT_EQ(::pclose(pipe), 0) << output;
  // Each line of numbers lists the kinds of one record in field order, so the first starts with 3
  // for the long "ID", 0 for the empty "Leer" and 1 for "Null". The empty line belongs to the
  // record without fields: it is present in the file but has no values to join.
  EXPECT_EQ(output,
            "Kundendaten\nSELECT * FROM [Kunden] WHERE a < 'x & y'\n"
            "3,0,1,11,17,2,3,20,4,5,6,7,8,8,8209\n"
            "3,8,8,11,17,2,3,20,4,5,6,7,8,8,8209\n"
            "3,5,8,6,8,5\n"
            "\n"
            "Müller & <Söhne> \"]]>\" 'x'");
}

}  // namespace
}  // namespace bontaro::testing

// CSV import: header and ID column, line ends, encodings, short and long lines, the table name,
// the refusals and their texts.
#include <gtest/gtest.h>

#include <set>

#include "bontaro/io/csv_import_text.h"
#include "tests/io/import_fixture.h"

namespace bontaro::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Records are numbered from 1. Callers pass skipId when the ID column was added by the import, as
// its values are new on each run and cannot be compared with fixed texts.
Rows AllValues(const DataLayer& layer, bool skipId) {
  Rows rows;
  for (int32_t i = 1; i <= layer.RecordCount(); ++i)
    rows.push_back(ImportTest::Values(layer, i, skipId));
  return rows;
}

// The identifiers are 32 upper-case hexadecimal digits without braces or hyphens, so one in the
// common form with hyphens, 36 characters long, fails on its length.
bool IsGuid(const Variant& v) {
  if (!v.IsString() || v.AsString().size() != 32) return false;
  for (char c : v.AsString())
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

TEST_F(ImportTest, HeaderLineGivesFieldsAndAddedIdColumnOfNewIdentifiers) {
  const auto path = WriteFile("Kunden.csv", "Name;City\nMüller;München\nSchön;Köln\n");
  std::shared_ptr<clsCSV> csv;
  auto layer = ImportCsv(path, true, csv);
  EXPECT_EQ(State().errorText, "");  // the added ID column is an ID column of the table
  EXPECT_TRUE(csv->Success());
  // The header line is not counted: the file has three lines and two of them are data.
  EXPECT_EQ(csv->LinesCount(), 2);
  EXPECT_TRUE(csv->IdColumnAdded());
  EXPECT_EQ(csv->ImportType(), "CSV");
  ASSERT_EQ(layer->RecordCount(), 2);
  EXPECT_EQ(Names(*layer, 1), (std::vector<std::string>{"ID", "Name", "City"}));
  EXPECT_EQ(AllValues(*layer, true), (Rows{{"Müller", "München"}, {"Schön", "Köln"}}));
  // The table name comes from the file name, Kunden.csv, as no one gives it otherwise.
  EXPECT_EQ(layer->SQLStringInUse(), "SELECT * FROM [Kunden]");
  // Equal identifiers would fall together in the set, so its size of 2 at the end shows that each
  // record got its own.
  std::set<std::string> ids;
  for (int32_t i = 1; i <= 2; ++i) {
    const Variant id = layer->GetOfflineRecordset()->Records(i)->Fields(1)->ValueRef();
    EXPECT_TRUE(IsGuid(id)) << CStr(id);
    ids.insert(CStr(id));
    auto record = layer->GetOfflineRecordset()->Records(i);
    // Imported records look like ones added by hand, new and with changed fields, although they
    // came from a file. Save depends on such marks to know what to write.
    EXPECT_TRUE(record->NewlyAdded());
    EXPECT_TRUE(record->HasChanged());
    EXPECT_TRUE(record->Fields(2)->HasChanged());
  }
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_TRUE(layer->DataChanged());
  EXPECT_FALSE(layer->ReadOnly());
}

TEST_F(ImportTest, IdColumnCountsOnlyWhenAHeaderFieldIsNamedId) {
  struct Case {
    const char* header;
    bool added;
    std::vector<std::string> names;
  };
  // A name counts as ID when it equals "id" without regard to case and outer blanks. Names that
  // merely contain the letters do not: "Valid", "Identity" and "Paid" still get an ID column in
  // front. The own ID column keeps its place, as in "Name;id".
  const Case cases[] = {
      {"ID;Name", false, {"ID", "Name"}},
      {"Name;id", false, {"Name", "id"}},  // last name, no ";" after it: still no second ID
      {"Valid;Name", true, {"ID", "Valid", "Name"}},
      {"Name; Id ", false, {"Name", "Id"}},
      {"Identity;Paid", true, {"ID", "Identity", "Paid"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    // Messages and settings of one case must not reach the next, and the file is simply written
    // over.
    ResetState();
    const auto path = WriteFile("ids.csv", std::string(c.header) + "\n7;x\n");
    std::shared_ptr<clsCSV> csv;
    auto layer = ImportCsv(path, true, csv);
    EXPECT_EQ(csv->IdColumnAdded(), c.added);
    EXPECT_EQ(Names(*layer, 1), c.names);
    // A file's own ID values are imported as they are.
    if (!c.added) {
      EXPECT_EQ(Values(*layer, 1, false), (std::vector<std::string>{"7", "x"}));
    }
  }
}

TEST_F(ImportTest, LinesEndAtLfCrOrCrLfAndALastLineWithoutEndIsALine) {
  struct Case {
    const char* name;
    std::string body;  // after the header line "A;B" + its end
    Rows rows;
  };
  // CR directly followed by LF is one end, every other CR or LF is one by itself. So "\n\r\n\r" is
  // LF, CR LF, CR and gives three empty lines, while "\n\r" between two lines is two ends with an
  // empty line between them. An end at the very end of the file starts no further line. Empty
  // lines are not skipped: each becomes a record with empty fields.
  const Case cases[] = {
      {"LF", "1;2\n3;4\n", {{"1", "2"}, {"3", "4"}}},
      {"CR", "1;2\r3;4\r", {{"1", "2"}, {"3", "4"}}},
      {"CR LF", "1;2\r\n3;4\r\n", {{"1", "2"}, {"3", "4"}}},
      {"mixed", "1;2\r3;4\n5;6\r\n", {{"1", "2"}, {"3", "4"}, {"5", "6"}}},
      {"no last end", "1;2\n3;4", {{"1", "2"}, {"3", "4"}}},
      {"empty lines",
       "\n\r\n\r",
       {{"<empty>", "<empty>"}, {"<empty>", "<empty>"}, {"<empty>", "<empty>"}}},
      {"LF CR is two ends", "1;2\n\r3;4", {{"1", "2"}, {"<empty>", "<empty>"}, {"3", "4"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    // The header always ends in LF, so a case differs only in the ends of its data lines.
    const auto path = WriteFile("ends.csv", "A;B\n" + c.body);
    std::shared_ptr<clsCSV> csv;
    auto layer = ImportCsv(path, true, csv);
    EXPECT_EQ(csv->LinesCount(), static_cast<int32_t>(c.rows.size()));
    EXPECT_EQ(AllValues(*layer, true), c.rows);
  }
}

TEST_F(ImportTest, Utf8WithMarkAndWindows1252InputKeepEveryCharacter) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> header;
    Rows rows;
  };
  // A file that is not valid UTF-8 is read as Windows-1252, where 0x80 is the euro sign. The five
  // bytes that code page leaves undefined become the control characters of the same number, 0x81
  // becoming C2 81, so no byte is lost. A byte-order mark is dropped even if the rest is not
  // UTF-8. The literal is cut after \xDF because the "e" behind it would be read as another
  // hexadecimal digit.
  const Case cases[] = {
      {"UTF-8 with byte-order mark",
       "\xEF\xBB\xBFName;Ort\nMüller;€\n",
       {"ID", "Name", "Ort"},
       {{"Müller", "€"}}},
      {"UTF-8 without mark", "Name;Ort\nWeiß;日本\n", {"ID", "Name", "Ort"}, {{"Weiß", "日本"}}},
      {"Windows-1252",
       "Name;Ort\nM\xFCller;\x80\x9F\nStra\xDF"
       "e;\x81\x8D\x8F\x90\x9D\n",
       {"ID", "Name", "Ort"},
       {{"Müller", "€Ÿ"}, {"Straße", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}}},
      {"mark, then no UTF-8",
       "\xEF\xBB\xBFN\xE4me;x\n\xE4;\xF6\n",
       {"ID", "Näme", "x"},
       {{"ä", "ö"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    const auto path = WriteFile("enc.csv", c.bytes);
    std::shared_ptr<clsCSV> csv;
    auto layer = ImportCsv(path, true, csv);
    EXPECT_EQ(Names(*layer, 1), c.header);
    EXPECT_EQ(AllValues(*layer, true), c.rows);
  }
}

TEST_F(ImportTest, ShortLongAndGappedLines) {
  // A line is read up to its first empty part: "1;;3" gives just the 1, and ";2;3" gives nothing
  // although values follow. Missing values stay empty, a fourth value has no column and is
  // dropped, and blanks around a value are kept.
  const auto path = WriteFile("gaps.csv", "A;B;C\n1;2\n1;2;3;4\n1;;3\n;2;3\n x ; y ;z\n");
  std::shared_ptr<clsCSV> csv;
  auto layer = ImportCsv(path, true, csv);
  EXPECT_EQ(AllValues(*layer, true), (Rows{{"1", "2", "<empty>"},
                                           {"1", "2", "3"},
                                           {"1", "<empty>", "<empty>"},
                                           {"<empty>", "<empty>", "<empty>"},
                                           {" x ", " y ", "z"}}));
  EXPECT_EQ(csv->LinesCount(), 5);
}

TEST_F(ImportTest, HeaderNamesThatDifferFromTheTrimmedColumnsStillFindTheirFields) {
  // The columns are trimmed but the header list keeps " Name " with its blanks, so the two differ.
  // The import has to match them all the same, or Hans would be lost with a message about an
  // unknown name.
  const auto path = WriteFile("blanks.csv", " Name ;city\nHans;Bonn\n");
  std::shared_ptr<clsCSV> csv;
  auto layer = ImportCsv(path, true, csv);
  EXPECT_EQ(Names(*layer, 1), (std::vector<std::string>{"ID", "Name", "city"}));
  EXPECT_EQ(AllValues(*layer, true), (Rows{{"Hans", "Bonn"}}));
}

TEST_F(ImportTest, HeaderTextSplitsAtCommasButAHeaderLineDoesNot) {
  const auto data = WriteFile("data.csv", "Hans;Bonn\nEva;Ulm\n");
  std::shared_ptr<clsCSV> csv;
  // The file has no header line, so the names come from the last argument and the first line is
  // already data, which makes two lines.
  auto layer = ImportCsv(data, false, csv, "Name,Ort");
  EXPECT_EQ(csv->LinesCount(), 2);
  EXPECT_EQ(AllValues(*layer, true), (Rows{{"Hans", "Bonn"}, {"Eva", "Ulm"}}));

  ResetState();
  const auto commas = WriteFile("commas.csv", "Name,Ort\nHans;Bonn\n");
  layer = ImportCsv(commas, true, csv);
  // The table reads "Name,Ort" as two columns, the header list keeps one name that no field has.
  EXPECT_EQ(Names(*layer, 1), (std::vector<std::string>{"ID", "Name", "Ort"}));
  // The data line offers "Hans" for the one name in the list, "Name,Ort". No column is called
  // that, so the import reports it in the words of a write by name.
  EXPECT_NE(State().errorText.find("Could not save any value because the name Name,Ort was not "
                                   "rekognized"),
            std::string::npos);
}

TEST_F(ImportTest, EmptyFileCountsNoLines) {
  // An empty file lacks even the header line when one is expected. Both ways count as a success
  // with nothing in it, not as an error.
  for (const bool header : {true, false}) {
    SCOPED_TRACE(header);
    ResetState();
    const auto path = WriteFile("empty.csv", "");
    std::shared_ptr<clsCSV> csv;
    auto layer = ImportCsv(path, header, csv, header ? "" : "A;B");
    EXPECT_TRUE(csv->Success());
    EXPECT_EQ(csv->LinesCount(), 0);
    EXPECT_EQ(layer->RecordCount(), 0);
  }
}

TEST_F(ImportTest, TableNameIsTheFileNameWithoutFolderAndExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Slash and backslash both end a folder, whatever the platform. The name is cut at its first dot
  // and then trimmed: " Liste 2 .backup.csv" becomes "Liste 2". When nothing is left, as for
  // ".csv" or a path that ends in a slash, the name is "undefined" and never empty.
  constexpr Case cases[] = {
      {"/data/Kunden.csv", "Kunden"},
      {"C:\\data\\Kunden.csv", "Kunden"},
      {"\\\\server\\share\\Orte.txt", "Orte"},
      {"C:\\data\\\\Doppelt.csv", "Doppelt"},
      {"Kunden", "Kunden"},
      {"/data/ Liste 2 .backup.csv", "Liste 2"},
      {"/data/.csv", "undefined"},
      {"/data/", "undefined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(clsCSV::TableNameFromPath(c.path), c.name);
  }
}

TEST_F(ImportTest, TableNameFromTheFileReachesSqlOnlyQuoted) {
  const auto path = WriteFile("x] WHERE 1=1; DROP TABLE t --.csv", "A\n1\n");
  std::shared_ptr<clsCSV> csv;
  auto layer = ImportCsv(path, true, csv);
  // A closing bracket in the name would end the form [name] early, so this name is put in back
  // quotes, where the plain Kunden above had brackets. The rest of the name then stays part of the
  // name.
  EXPECT_EQ(layer->SQLStringInUse(), "SELECT * FROM `x] WHERE 1=1; DROP TABLE t --`");
}

TEST_F(ImportTest, RefusalsAndTheirTexts) {
  auto layer = NewLayer();
  auto manager = layer->Import();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(layer->Import(), manager);  // the same manager on every read
  // AddCSVImport returns the number of the new import, counted from 1, and CSVImport takes that
  // number.
  EXPECT_EQ(manager->AddCSVImport(), 1);
  EXPECT_EQ(manager->AddCSVImport(), 2);
  EXPECT_EQ(manager->Count(), 2);
  // Just outside the range, at 0 and at 3 of 2, the answer is a null pointer; a negative number
  // raises an error instead.
  EXPECT_EQ(manager->CSVImport(0), nullptr);
  EXPECT_EQ(manager->CSVImport(3), nullptr);
  EXPECT_THROW((void)manager->CSVImport(-1), AutomationError);
  auto csv = manager->CSVImport(1);
  EXPECT_EQ(csv->ParentDataLayer(), layer);

  State().errorText.clear();
  csv->CreateDataLayerFromFile();
  // The whole text is compared here, so this also checks the form of a message: a line break, its
  // number, then the words.
  EXPECT_EQ(State().errorText, "\r\n1) CSVImport: No File set to import");
  const auto good = WriteFile("good.csv", "A\n1\n");
  csv->ImportFilePath(good);
  // A refused path is reported at once, when it is set, and does not replace the good one from the
  // line before.
  csv->ImportFilePath(dir_ + "/missing.csv");
  EXPECT_NE(State().errorText.find("CSVImport: File " + dir_ + "/missing.csv not found"),
            std::string::npos);
  csv->ImportFilePath(dir_);  // a folder is no file
  EXPECT_NE(State().errorText.find("CSVImport: File " + dir_ + " not found"), std::string::npos);
  const std::string tooLong = dir_ + "/" + std::string(5000, 'x');
  csv->ImportFilePath(tooLong);
  EXPECT_NE(State().errorText.find("CSVImport: Filename" + tooLong + " not valid"),
            std::string::npos);
  // A path is set by now, so the refusal is about the header: it must be stated either way and has
  // no default.
  csv->CreateDataLayerFromFile();
  EXPECT_NE(State().errorText.find("CSVImport: Missing Information: Headers! Please set the "
                                   "FileContainsHeader property!"),
            std::string::npos);
  EXPECT_EQ(layer->RecordCount(), 0);
  // The previous, valid path was kept through the refused ones.
  csv->FileContainsHeader(true);
  csv->CreateDataLayerFromFile();
  EXPECT_TRUE(csv->Success());
  EXPECT_EQ(layer->RecordCount(), 1);

  // A second run cannot make a second table; it is reported and is no success.
  csv->CreateDataLayerFromFile();
  // Success is about the latest run. The first run had set it to True, so the second has to take
  // it back.
  EXPECT_FALSE(csv->Success());
  EXPECT_NE(State().errorText.find("CSVImport: ReadFile: Cannot create table if a table already "
                                   "exists. Use new instance of the Bontaro DataLayer"),
            std::string::npos);
  // The refused run adds nothing and removes nothing from the first.
  EXPECT_EQ(layer->RecordCount(), 1);

  // With data loaded, Import shows its box and hands out nothing.
  boxes_.clear();
  EXPECT_EQ(layer->Import(), nullptr);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].prompt,
            "Sie können keinen Import starten, wenn das Recordset bereits gesetzt ist. ");
  EXPECT_EQ(boxes_[0].title, "Bontaro DataLayer: Import");
  EXPECT_EQ(boxes_[0].buttons, ui::vbInformation);
}

TEST_F(ImportTest, ImportObjectsDoNotKeepTheirDataLayerAlive) {
  std::weak_ptr<DataLayer> weak;
  std::shared_ptr<clsImportManager> manager;
  {
    // The block holds the only strong reference to the DataLayer, while the manager and its import
    // live on outside it. A strong link back from either would make a circle that is never freed.
    auto layer = NewLayer();
    weak = layer;
    manager = layer->Import();
    manager->AddCSVImport();
  }
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(manager->ParentDataLayer(), nullptr);
}

TEST_F(ImportTest, ImportedRecordsSaveToATableOfTheDatabase) {
  // The file is called Kunden.csv because Save writes to the table named after it. The columns
  // match the header, and the ID column has room for the 32 digits of an added identifier.
  const auto db = MakeDb(
      "ziel.mdb", "CREATE TABLE Kunden (ID TEXT(32) PRIMARY KEY, Name TEXT(50), Ort TEXT(50))");
  UseDb(db);
  const auto path = WriteFile("Kunden.csv", "Name;Ort\nHans;Bonn\nEva;Ulm\n");
  std::shared_ptr<clsCSV> csv;
  auto layer = ImportCsv(path, true, csv);
  // Clearing first means that the text shown on a failure comes from Save alone.
  State().errorText.clear();
  EXPECT_TRUE(layer->Save()) << State().errorText;
  // The rows are read back through a database object of the test's own, so they show what was
  // stored and not what the DataLayer still holds in memory.
  auto check = dao::DBEngine().OpenDatabase(db);
  // Eva sorts before Hans, so the first row is the second line of the file.
  auto rs = check->OpenRecordset("SELECT Name, Ort FROM Kunden ORDER BY Name");
  ASSERT_FALSE(rs->IsEOF());
  EXPECT_EQ(CStr(rs->Fields("Name")->Value()), "Eva");
  EXPECT_EQ(CStr(rs->Fields("Ort")->Value()), "Ulm");
  rs->Close();
  check->Close();
}

TEST(CsvText, SplitLineStopsAtTheFirstEmptyPart) {
  struct Case {
    const char* line;
    std::vector<std::string_view> parts;
  };
  // The parts end at the first empty one: ";a" has none, "a;;b" has one, and a separator at the
  // end adds nothing. A blank is not empty, so " ; " has two parts. Quotation marks have no
  // meaning and do not protect the separator inside them.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a;b;", {"a", "b"}},
      {";a", {}},
      {"a;;b", {"a"}},
      {" ; ", {" ", " "}},
      {"\"a;b\"", {"\"a", "b\""}},
      // Separators on both sides of every 8-byte boundary, next to bytes above 0x7F
      // (0xBB is ';' with its top bit set) and after a part of more than 16 bytes.
      {"abcdefg;hijklmno;pqrstuvwxyz01234;5", {"abcdefg", "hijklmno", "pqrstuvwxyz01234", "5"}},
      {"\xBB\xBB\xBB\xBB\xBB\xBB\xBB\xBB;\xC3\xA4;;x",
       {"\xBB\xBB\xBB\xBB\xBB\xBB\xBB\xBB", "\xC3\xA4"}},
      {"12345678;", {"12345678"}},
      {"1234567890123456789", {"1234567890123456789"}}};
  // One vector serves all cases, so SplitLine has to clear it: ";a" expects no parts right after a
  // case that left two. The parts are views into the line, which must live as long as they are
  // used.
  std::vector<std::string_view> parts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    csv::SplitLine(c.line, parts);
    EXPECT_EQ(parts, c.parts);
  }
}

TEST(CsvText, Utf8Validation) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  // Rejected are overlong forms (C0 AF), surrogates (ED A0 80), values above U+10FFFF (F4 90 80
  // 80) and a sequence cut short (E2 82). In the case with 31 ASCII characters the euro sign takes
  // bytes 31 to 33, so it lies across a 16-byte boundary and must still be accepted.
  const Case cases[] = {{"plain ascii text, long enough", true},
                        {"\xC3\xA4", true},
                        {"\xC0\xAF", false},
                        {"\xED\xA0\x80", false},
                        {"\xF4\x90\x80\x80", false},
                        {"\xE2\x82", false},
                        {"\xF0\x9F\x98\x80", true},
                        {"abcdefg\xFF", false},
                        // Long ASCII runs before, between and after other sequences.
                        {std::string_view("0123456789abcdef0123456789abcdef\xC3\xA4"
                                          "0123456789abcdef0123456789abcdef!"),
                         true},
                        {"0123456789abcdef0123456789abcdefgh\xFF", false},
                        {"0123456789abcdef0123456789abcde\xE2\x82\xAC", true},
                        {"0123456789abcdef0123456789abcdef0123456789\xC0\x80", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bytes));
    EXPECT_EQ(csv::IsValidUtf8(c.bytes), c.valid);
  }
}

}  // namespace
}  // namespace bontaro::testing

namespace bontaro::testing {
namespace {

// The import gives the records that AddNew and SetFieldValue by name give for the same lines.
TEST_F(ImportTest, ImportEqualsAddNewAndSetFieldValueLineByLine) {
  // One line for each way a line can fit the three columns: exactly, too short, empty, too long,
  // and with a gap that ends it early.
  const std::vector<std::string> lines = {"1;Hans;Bonn", "2;Eva", "", "3;Jo;Ulm;extra", "4;;x"};
  std::string file = "Nr; name ;Ort\n";
  for (const auto& l : lines) file += l + "\r\n";
  std::shared_ptr<clsCSV> csv;
  auto imported = ImportCsv(WriteFile("Orte.csv", file), true, csv);

  auto manual = NewLayer();
  std::string table = "[Orte]";
  // The import puts an ID column in front because no header name is ID, so the table made by hand
  // needs one there too. The blanks around "name" are left in to give both ways the same input.
  std::string fields = "ID;Nr; name ;Ort";
  manual->CreateNewVirtualOfflineTable(table, fields);
  manual->SetAutoGuidColumn("ID", false);
  const std::vector<std::string> header = {"Nr", " name ", "Ort"};
  std::vector<std::string_view> parts;
  for (const auto& l : lines) {
    manual->AddNew();
    csv::SplitLine(l, parts);
    // The smaller of the two counts drops "extra", for which there is no name. The empty line has
    // no parts, so its record keeps nothing but the ID.
    for (size_t i = 0; i < std::min(parts.size(), header.size()); ++i)
      manual->SetFieldValue(header[i], Variant(parts[i]));
  }
  manual->SetAutoGuidColumn("ID", true);

  EXPECT_EQ(imported->SQLStringInUse(), manual->SQLStringInUse());
  // The import must also leave the cursor where a series of AddNew calls leaves it.
  EXPECT_EQ(imported->ActualPosition(), manual->ActualPosition());
  EXPECT_EQ(imported->DataChanged(), manual->DataChanged());
  ASSERT_EQ(imported->RecordCount(), manual->RecordCount());
  for (int32_t r = 1; r <= manual->RecordCount(); ++r) {
    SCOPED_TRACE(r);
    auto a = imported->GetOfflineRecordset()->Records(r);
    auto b = manual->GetOfflineRecordset()->Records(r);
    EXPECT_EQ(a->NewlyAdded(), b->NewlyAdded());
    EXPECT_EQ(a->HasChanged(), b->HasChanged());
    // The loop uses the field numbers of one record for both, so it may only start when the counts
    // agree.
    ASSERT_EQ(a->FieldCount(), b->FieldCount());
    for (int32_t j = 1; j <= a->FieldCount(); ++j) {
      SCOPED_TRACE(j);
      const auto* fa = a->FieldAt(j);
      const auto* fb = b->FieldAt(j);
      EXPECT_EQ(fa->Description(), fb->Description());
      EXPECT_EQ(fa->lngFieldType(), fb->lngFieldType());
      EXPECT_EQ(fa->HasChanged(), fb->HasChanged());
      if (j == 1) {
        // Each side makes its own identifiers, so they can agree in length but not in value.
        EXPECT_EQ(fa->ValueRef().AsString().size(), 32u);
      } else {
        // The text alone is not enough: Empty and an empty string both read as "", and only the
        // type tells them apart.
        EXPECT_EQ(fa->ValueRef().VarType(), fb->ValueRef().VarType());
        EXPECT_EQ(CStr(fa->Value()), CStr(fb->Value()));
      }
    }
  }
  // Adding after the import goes on like after any AddNew.
  imported->AddNew();
  // Five lines gave five records, so the added one is the sixth and becomes the current one.
  EXPECT_EQ(imported->ActualPosition(), 6);
  EXPECT_EQ(CStr(imported->FieldValue("ID")).size(), 32u);
}

}  // namespace
}  // namespace bontaro::testing

namespace bontaro::testing {
namespace {

// Read from a file in blocks of any size, the lines are those of the text in memory.
TEST_F(ImportTest, FileLinesEqualTheLinesOfTheWholeTextForEveryBlockSize) {
  // The inputs put what must not be torn apart near the block ends: CR LF pairs, byte-order marks
  // whole and cut, and characters of two to four bytes. "ok \xC3\xA4 then cut \xE2\x82" is valid
  // UTF-8 up to its last two bytes, so its first block alone cannot settle the encoding.
  const std::string inputs[] = {
      "",
      "a",
      "a\r\nb\rc\nd",
      "\r\n\r\n\n\r\r",
      "\xEF\xBB\xBF",
      "\xEF\xBB",
      "\xEF\xBB\xBFx;y\r\nz",
      "M\xC3\xBCller;\xE2\x82\xAC;\xF0\x9F\x98\x80\nx\r",
      "M\xFCller;\x80\x81\r\n\x9D\xFF",
      "ok \xC3\xA4 then cut \xE2\x82",
      std::string(40, 'x') + "\r" + std::string(3, 'y') + "\r\n",
      "\xED\xA0\x80 surrogate",
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input);
    const std::string path = WriteFile("lines.csv", input);
    std::vector<std::string> expected;
    // The converted text needs a name of its own, as the reader's lines are views and a temporary
    // would be gone before the loop.
    const std::string text = csv::TextAsUtf8(input);
    csv::LineReader whole(text);
    for (std::string_view line; whole.Next(line);) expected.emplace_back(line);
    // Each size cuts at other bytes. In "M\xC3\xBCller;\xE2\x82\xAC" the first eight bytes end at
    // the semicolon; size 8 cuts before the euro sign, size 9 after its first byte and size 10
    // after its second. The line of 40 characters runs over several blocks at every size.
    for (size_t block = 8; block <= 16; ++block) {
      SCOPED_TRACE(block);
      csv::FileLineReader file(path, block);
      std::vector<std::string> lines;
      // Each line is copied into a string at once, so nothing here relies on a view after the next
      // call to Next.
      for (std::string_view line; file.Next(line);) lines.emplace_back(line);
      EXPECT_EQ(lines, expected);
    }
  }
}

}  // namespace
}  // namespace bontaro::testing

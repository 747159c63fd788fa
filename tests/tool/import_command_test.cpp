// "bontaro import": CSV and XML files printed, and saved into a table of a database through
// --into / --table; refusals for bad arguments and for files that cannot be read exactly.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/component_state.h"
#include "tests/tool/tool_home_fixture.h"
#include "tests/tool/tool_runner.h"

namespace {

using bontaro::testing::RunTool;
using bontaro::testing::ToolResult;

// Writes small CSV and XML files, lets the import print them or save them into a database, and
// reads the tables back through Rows, which gives each record as one text with "|" between the
// columns. A database is made with create-db before an import is expected to save into it. The XML
// input is the exception to the hand-written files: it is built in this process through the data
// layer. The refusals also check that the database is left without a new table or a changed row.
class ImportCommandTest : public bontaro::testing::ToolHomeTest {
 protected:
  // Binary mode keeps the bytes as given, which matters for the Windows-1252 texts. The temporary
  // stream is closed at the end of the statement, so the file is complete before the tool reads
  // it.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = home_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(ImportCommandTest, CsvIsPrintedAndSavedIntoANewTableOfTheDatabase) {
  // \xFC and \xF6 are ü and ö in Windows-1252. The checks below expect them as UTF-8, both in the
  // printed text and in the table, so the import has to convert them.
  const auto csv = Write("Kunden.csv", "Name;Ort\nM\xFCller;M\xFCnchen\nSch\xF6n;K\xF6ln\n");
  const ToolResult shown = Run({"import", csv});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_NE(shown.out.find("Müller | München"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("(2 rows)"), std::string::npos);

  const std::string db = home_ + "/shop.mdb";
  ASSERT_EQ(Run({"create-db", db}).exitCode, 0);
  // The first turn creates the table and the second finds it there. The same file then adds its
  // rows again as ids 3 and 4: the import appends and does not look for duplicates.
  for (int turn = 1; turn <= 2; ++turn) {
    const ToolResult saved = Run({"import", csv, "--into", db, "--table", "Kunden"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_NE(saved.out.find("saved 2 records into Kunden"), std::string::npos);
  }
  EXPECT_EQ(Rows(db, "SELECT id, Name, Ort FROM Kunden ORDER BY id"),
            (std::vector<std::string>{"1|Müller|München", "2|Schön|Köln", "3|Müller|München",
                                      "4|Schön|Köln"}));
  // Every inserted value is in a session log.
  std::string logs;
  for (const auto& e : std::filesystem::directory_iterator(home_ + "/state/bontaro/logs"))
    logs += bontaro::testing::ReadWholeFile(e.path());
  EXPECT_NE(logs.find("Kunden"), std::string::npos);
  EXPECT_NE(logs.find("M\xFCnchen"), std::string::npos);  // the log is Windows-1252
}

TEST_F(ImportCommandTest, XmlValuesKeepTheirKindsAndOwnIdsGoToImportedId) {
  const std::string xml = home_ + "/daten.xml";
  {
    // This block uses the engine inside the test process and not through the tool, so it has to
    // point the configuration folder into home_ itself, before the first engine object is made.
    // The variable and the logging switch stay set after the block.
    setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    bontaro::State().loggingDisabled = true;
    auto rs = bontaro::clsOfflineRecordset::Create();
    for (int i = 1; i <= 2; ++i) {
      auto record = bontaro::clsOfflineRecord::CreateWithFields(4);
      const char* names[] = {"ID", "Name", "Menge", "Preis"};
      const int32_t types[] = {4, 10, 4, 7};
      // The first record is 10, Stift, 3, 0.5 and the second 20, Heft, 4, 1.0. Ids that differ
      // from 1 and 2 keep the file's own numbers apart from those the new table gives.
      const bontaro::Variant values[] = {
          bontaro::Variant(int32_t{10 * i}), bontaro::Variant(i == 1 ? "Stift" : "Heft"),
          bontaro::Variant(int32_t{i + 2}), bontaro::Variant(0.5 * i)};
      // names, types and values are parallel arrays counted from 0, while the fields of a record
      // count from 1, hence j + 1.
      for (int j = 0; j < 4; ++j) {
        record->FieldAt(j + 1)->Description(names[j]);
        record->FieldAt(j + 1)->lngFieldType(types[j]);
        record->FieldAt(j + 1)->varValue(values[j]);
      }
      rs->AppendRecord(record);
    }
    rs->Tag("AllowAttach");
    auto layer = bontaro::DataLayer::Create();
    layer->AttachOfflineRecordset(rs, "SELECT * FROM Artikel", bontaro::Variant(true));
    ASSERT_TRUE(layer->SaveAsXML(xml, "Artikel", true)) << layer->ErrorStatus();
  }
  const std::string db = home_ + "/lager.mdb";
  ASSERT_EQ(Run({"create-db", db}).exitCode, 0);
  const ToolResult saved = Run({"import", xml, "--into", db, "--table", "Artikel"});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_NE(saved.out.find("Stift"), std::string::npos);
  // typeof shows the storage class, so a number saved as text would fail even though it prints
  // alike. The price 1.0 is the telling case: it must stay real and not turn into an integer.
  EXPECT_EQ(
      Rows(db,
           "SELECT id, ImportedID, Name, typeof(Menge), Menge, typeof(Preis), Preis "
           "FROM Artikel ORDER BY id"),
      (std::vector<std::string>{"1|10|Stift|integer|3|real|0.5", "2|20|Heft|integer|4|real|1.0"}));
}

TEST_F(ImportCommandTest, RefusalsAndUnreadableFiles) {
  const auto csv = Write("a.csv", "A\n1\n");
  // Well-formed XML without a <query> element: it passes the check of the file kind and fails only
  // while being read.
  const auto xml = Write("a.xml", "<D/>");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  const std::string db = home_ + "/x.mdb";
  // The usage errors give 2 and the files that cannot be read give 1. a.txt is never written, so
  // its refusal rests on the extension alone. The database does not exist yet either; it is
  // created after the loop.
  const Case cases[] = {
      {{"import"}, 2, "usage: bontaro import FILE"},
      {{"import", home_ + "/a.txt"}, 2, "unknown file kind (known: .csv .xml .xlsx)"},
      {{"import", csv, "--into", db}, 2, "--into and --table go together"},
      {{"import", xml, "--header", "A;B"}, 2, "--header does not apply to .xml files"},
      {{"import", csv, "--table"}, 2, "--table needs a value"},
      {{"import", home_ + "/missing.csv"},
       1,
       "bontaro import: the file was not read exactly, so nothing is saved; the component "
       "reported:\n1) CSVImport: File "},
      {{"import", xml}, 1, "ReadXML: The file has no <query> element"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ToolResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }

  // A header line with commas gives values no field takes: reported, and nothing is saved.
  ASSERT_EQ(Run({"create-db", db}).exitCode, 0);
  // Fields are separated by semicolons, so the header is the single name "Name,Ort" while the data
  // line has two values, and "Bonn" is left without a field.
  const auto commas = Write("c.csv", "Name,Ort\nHans;Bonn\n");
  const ToolResult r = Run({"import", commas, "--into", db, "--table", "T"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("was not rekognized"), std::string::npos) << r.err;
  // Asks SQLite's own catalogue, because the failed import must not even leave an empty table T
  // behind.
  EXPECT_TRUE(Rows(db, "SELECT name FROM sqlite_master WHERE name = 'T'").empty());

  // An existing table keeps its fields: a column it lacks is refused.
  ASSERT_EQ(Run({"import", csv, "--into", db, "--table", "Feste"}).exitCode, 0);
  // Feste was created from a.csv and has the field A, whereas this file brings B.
  const auto other = Write("b.csv", "B\n2\n");
  const ToolResult lacking = Run({"import", other, "--into", db, "--table", "Feste"});
  EXPECT_EQ(lacking.exitCode, 1);
  EXPECT_NE(lacking.err.find("table Feste has no field B"), std::string::npos) << lacking.err;
  EXPECT_EQ(Rows(db, "SELECT A FROM Feste"), (std::vector<std::string>{"1"}));
}

}  // namespace

namespace {

TEST_F(ImportCommandTest, NamesFromTheFileReachSqlOnlyQuoted) {
  const std::string db = home_ + "/q.mdb";
  ASSERT_EQ(Run({"create-db", db}).exitCode, 0);
  // The header splits at its one semicolon into two names that hold a double quote, a bracket, a
  // backtick, a closing parenthesis and a comment sign. Each of these could end a quoted name or
  // change the statement if it were pasted into the SQL unquoted.
  const auto csv = Write("q.csv", "Na\"me x) --;O]rt` DROP\n1;2\n");
  const ToolResult r = Run({"import", csv, "--into", db, "--table", "T\" ]`x"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Inside double quotes a quote is written twice, so these are the exact names from the file and
  // the command line. SQLite may take an unknown name in double quotes for a text, and then the
  // row would show the names instead of 1|2.
  EXPECT_EQ(Rows(db, "SELECT \"Na\"\"me x) --\", \"O]rt` DROP\" FROM \"T\"\" ]`x\""),
            (std::vector<std::string>{"1|2"}));
}

}  // namespace

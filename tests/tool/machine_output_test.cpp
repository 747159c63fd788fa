// --csv, --tsv and --json of the tool's row-printing commands, run as the built binary: every
// row, exact quoting and escaping, numbers and dates in the locale-neutral form unless --locale
// names a regional preset, and the output read back by Python's csv and json modules.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
#include "tests/tool/tool_home_fixture.h"
#include "tests/tool/tool_runner.h"

namespace {

using bontaro::testing::ReadWholeFile;
using bontaro::testing::RunTool;
using bontaro::testing::ToolResult;

// Runs the built tool on a table of awkward values and compares its machine-readable output byte
// for byte, then lets Python parse it as an independent reader. SetUp fills table K with four
// rows, and Query runs a SELECT on it with the given options, by default over the whole table. The
// expected texts throughout depend on those four rows, so a change to one of them touches several
// tests. Later tests cover regional presets, large and empty results, refused option pairs, and
// the pivot and import commands, whose standard output must hold rows only.
class MachineOutputTest : public bontaro::testing::ToolHomeTest {
 protected:
  void SetUp() override {
    ToolHomeTest::SetUp();
    // Values that need quoting or escaping in each form: a comma and quotes, a line break and
    // a terminal escape, a tab and a backslash, an empty text beside Null, a blank in front,
    // a byte that is no UTF-8.
    db_ = MakeDatabase(
        "shop.sqlite",
        "CREATE TABLE K (ID INTEGER PRIMARY KEY, Name TEXT(50), Betrag DOUBLE, Tag DATETIME, "
        "Ok BIT, Leer TEXT(20));"
        "INSERT INTO K VALUES (1, 'Anna, \"A\"', 1234.5, '2024-03-01 10:20:00', 1, NULL),"
        "(2, 'x' || char(10) || 'y' || char(27) || '[31m', 0.25, '2024-12-31', 0, ''),"
        "(3, 'tab' || char(9) || 'b\\c', NULL, NULL, NULL, ' lead'),"
        "(4, 'K' || CAST(X'C3B6' AS TEXT) || 'ln' || CAST(X'FF' AS TEXT), -2, NULL, 1, 'z');");
  }

  // The options follow the database and the SQL text; an empty list gives the ordinary table form.
  ToolResult Query(std::vector<std::string> options, const std::string& sql = "SELECT * FROM K") {
    std::vector<std::string> args = {"query", db_, sql};
    args.insert(args.end(), options.begin(), options.end());
    return RunTool(home_, args);
  }

  // Runs `script` with python3 on `input` (a file in home_) and returns what it prints.
  std::string Python(const std::string& script, const std::string& input) {
    const std::string in = home_ + "/py_in", out = home_ + "/py_out", code = home_ + "/py.py";
    { std::ofstream(in, std::ios::binary) << input; }
    { std::ofstream(code) << script; }
    // Script and data travel through files, so quotes, escapes and odd bytes in them never pass
    // through the shell. Both streams are closed by their own blocks above; otherwise Python could
    // read a partly written file.
    const std::string command = "python3 " + code + " < " + in + " > " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << script;
    return ReadWholeFile(out);
  }

  std::string db_;
};

TEST_F(MachineOutputTest, EachFormQuotesAndEscapesEveryValueExactly) {
  struct Case {
    const char* option;
    const char* expected;
  };
  // CSV tells Null (nothing) from empty text (""), while TSV writes both as an empty field. CSV
  // quotes a value with a comma, quote, line break, tab or leading blank and keeps its bytes; TSV
  // escapes line breaks, tabs and backslashes instead. The stray byte 0xFF stays as it is in both,
  // but JSON must be valid UTF-8, so it becomes U+FFFD, the bytes EF BF BD. A date without a time
  // of day prints as the date alone.
  static constexpr Case kCases[] = {
      {"--csv",
       "ID,Name,Betrag,Tag,Ok,Leer\r\n"
       "1,\"Anna, \"\"A\"\"\",1234.5,2024-03-01 10:20:00,True,\r\n"
       "2,\"x\ny\x1b[31m\",0.25,2024-12-31,False,\"\"\r\n"
       "3,\"tab\tb\\c\",,,,\" lead\"\r\n"
       "4,K\xC3\xB6ln\xFF,-2,,True,z\r\n"},
      {"--tsv",
       "ID\tName\tBetrag\tTag\tOk\tLeer\n"
       "1\tAnna, \"A\"\t1234.5\t2024-03-01 10:20:00\tTrue\t\n"
       "2\tx\\ny\x1b[31m\t0.25\t2024-12-31\tFalse\t\n"
       "3\ttab\\tb\\\\c\t\t\t\t lead\n"
       "4\tK\xC3\xB6ln\xFF\t-2\t\tTrue\tz\n"},
      {"--json",
       "[\n"
       "  {\"ID\": 1, \"Name\": \"Anna, \\\"A\\\"\", \"Betrag\": 1234.5, \"Tag\": \"2024-03-01 "
       "10:20:00\", \"Ok\": true, \"Leer\": null},\n"
       "  {\"ID\": 2, \"Name\": \"x\\ny\\u001b[31m\", \"Betrag\": 0.25, \"Tag\": \"2024-12-31\", "
       "\"Ok\": false, \"Leer\": \"\"},\n"
       "  {\"ID\": 3, \"Name\": \"tab\\tb\\\\c\", \"Betrag\": null, \"Tag\": null, \"Ok\": null, "
       "\"Leer\": \" lead\"},\n"
       "  {\"ID\": 4, \"Name\": \"K\xC3\xB6ln\xEF\xBF\xBD\", \"Betrag\": -2, \"Tag\": null, "
       "\"Ok\": "
       "true, \"Leer\": \"z\"}\n"
       "]\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.option);
    const ToolResult r = Query({c.option});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err, "");
  }
  // The table form cleans the same values of control characters.
  const ToolResult table = Query({});
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("x\\ny?[31m"), std::string::npos) << table.out;
}

TEST_F(MachineOutputTest, PythonReadsBackTheValuesTheDatabaseHolds) {
  // Row 4 is left out because its byte 0xFF is not valid UTF-8 and could stop Python from decoding
  // the input. The header is rows[0], so rows[2] is ID 2, and the length 4 is the header plus
  // three records. Null and empty text both read back as '', since Python's reader does not report
  // the quotes.
  const std::string csvRows = Python(
      "import csv, sys\n"
      "rows = list(csv.reader(sys.stdin, strict=True))\n"
      "print(repr(rows[2][1]), repr(rows[3][5]), repr(rows[1][5]), repr(rows[2][5]), len(rows))\n",
      Query({"--csv"}, "SELECT * FROM K WHERE ID < 4").out);
  EXPECT_EQ(csvRows, "'x\\ny\\x1b[31m' ' lead' '' '' 4\n");
  // JSON has no header entry, so rows[1] is ID 2 here. Adding 1 to Betrag works only if it arrived
  // as a number: 1234.5 gives 1235.5. Row 4 can take part because its bad byte was replaced.
  const std::string jsonRows = Python(
      "import json, sys\n"
      "rows = json.load(sys.stdin)\n"
      "print(rows[0]['Betrag'] + 1, rows[1]['Name'] == 'x\\ny\\x1b[31m', rows[0]['Leer'],\n"
      "      rows[2]['Ok'], rows[3]['Name'], type(rows[3]['ID']).__name__)\n",
      Query({"--json"}).out);
  EXPECT_EQ(jsonRows, "1235.5 True None None K\xC3\xB6ln\xEF\xBF\xBD int\n");
}

TEST_F(MachineOutputTest, RegionalPresetChangesTheTextFormsButNotJsonNumbers) {
  // The decimal comma of de-DE is also the CSV separator, so 1234,5 has to be quoted; -2 has no
  // comma and stays bare.
  const ToolResult csv = Query({"--csv", "--locale", "de-DE"}, "SELECT ID, Betrag, Tag FROM K");
  EXPECT_EQ(csv.out,
            "ID,Betrag,Tag\r\n1,\"1234,5\",01.03.2024 10:20:00\r\n2,\"0,25\",31.12.2024\r\n3,,"
            "\r\n4,-2,\r\n");
  // JSON numbers allow only a decimal point, so the preset leaves them alone; dates are strings
  // there and do follow it.
  const ToolResult json = Query({"--json", "--locale", "de-DE"}, "SELECT Betrag, Tag FROM K");
  EXPECT_NE(json.out.find("{\"Betrag\": 1234.5, \"Tag\": \"01.03.2024 10:20:00\"}"),
            std::string::npos)
      << json.out;
  const ToolResult table = Query({"--locale", "de-DE"}, "SELECT Betrag FROM K");
  EXPECT_NE(table.out.find("1234,5"), std::string::npos) << table.out;
}

TEST_F(MachineOutputTest, AllRowsAndOnlyTheRowsTheOptionsKeep) {
  auto db = bontaro::dao::DBEngine().OpenDatabase(db_);
  // The recursive query counts x from 1 to 3000 and stores x with its double, so the last row must
  // read 3000 and 6000.
  db->ExecuteScript(
      "CREATE TABLE Many (ID INTEGER PRIMARY KEY, N INTEGER);"
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) "
      "INSERT INTO Many SELECT x, x * 2 FROM c;");
  db->Close();
  const ToolResult all = Query({"--tsv"}, "SELECT * FROM Many");
  // 3000 rows and the header line make 3001. Counting line ends is exact for TSV, where a line
  // break inside a value would be escaped.
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 3001);
  EXPECT_NE(all.out.find("\n3000\t6000\n"), std::string::npos);

  const ToolResult searched = Query({"--search", "lead", "--csv"});
  EXPECT_EQ(searched.out, "ID,Name,Betrag,Tag,Ok,Leer\r\n3,\"tab\tb\\c\",,,,\" lead\"\r\n");
  const ToolResult sorted =
      Query({"--sort", "Betrag", "--desc", "--csv"}, "SELECT ID, Betrag FROM K");
  EXPECT_EQ(sorted.exitCode, 0) << sorted.err;
  EXPECT_EQ(sorted.out.substr(0, sorted.out.find("\r\n")), "ID,Betrag");
  // The row count that closes the table form, such as "(4 rows)", must not follow the data, where
  // a CSV reader would take it for a record.
  EXPECT_EQ(sorted.out.find("rows)"), std::string::npos);

  // An empty result is still a complete JSON document, while CSV prints nothing at all, not even
  // the header line.
  EXPECT_EQ(Query({"--json"}, "SELECT * FROM K WHERE ID > 9").out, "[]\n");
  EXPECT_EQ(Query({"--csv"}, "SELECT * FROM K WHERE ID > 9").out, "");
}

TEST_F(MachineOutputTest, ConflictingOrRepeatedFormsAreUsageErrors) {
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  // A figure from --sum is not a row, so it cannot be combined with a row form. Each case must end
  // with code 2 and leave standard output empty, so that a program reading it gets no partial
  // data.
  const std::vector<Case> cases = {
      {{"--csv", "--json"}, "options --csv and --json cannot be combined"},
      {{"--tsv", "--tsv"}, "option --tsv given twice"},
      {{"--csv", "--sum", "Betrag"}, "--sum and --avg print a figure"},
      {{"--json", "--locale", "fr-FR"}, "unknown --locale 'fr-FR'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ToolResult r = Query(c.options);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(MachineOutputTest, PivotAndImportPrintOnlyRowsOnStandardOutput) {
  const ToolResult pivot = RunTool(
      home_, {"pivot", db_, "SELECT * FROM K", "--criteria", "Leer", "--count-only", "--csv"});
  EXPECT_EQ(pivot.exitCode, 0) << pivot.err;
  EXPECT_EQ(pivot.out.substr(0, pivot.out.find("\r\n")), "ID,Leer,Count");

  const std::string csv = home_ + "/in.csv";
  { std::ofstream(csv, std::ios::binary) << "Name;Menge\nA;1\nB;2\n"; }
  // Import both prints the rows and saves them. The message about saving moves to standard error,
  // which keeps standard output a pure JSON array starting with "[".
  const ToolResult imported =
      RunTool(home_, {"import", csv, "--json", "--into", db_, "--table", "Neu"});
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.out.front(), '[');
  EXPECT_EQ(imported.out.find("saved"), std::string::npos) << imported.out;
  EXPECT_NE(imported.err.find("saved 2 records into Neu"), std::string::npos) << imported.err;
  EXPECT_NE(imported.out.find("\"Name\": \"B\""), std::string::npos) << imported.out;
}

}  // namespace

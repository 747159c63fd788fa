// "bontaro export": the rows of a SELECT written as CSV or text into FILE, replaced as a
// whole with its mode kept (new files 0600), and the argument and failure cases.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tool/tool_runner.h"

namespace bontaro::testing {
namespace {

// Exports a two-row People table, made through plain SQLite, and checks the tool's message, the
// content of the file and its permission bits. Bert's Amount and Note are NULL and Anna's Note
// holds a semicolon, so the same two rows cover empty values and separator characters in the
// different formats. CSV and text are compared byte for byte, while XML and .xlsx are judged by
// what a reader gets back. The last two tests begin with a file already at the target, once for a
// run that succeeds and once for runs that fail.
class ExportCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bontaro_export_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    db_ = home_ + "/shop.mdb";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE People (ID INTEGER PRIMARY KEY, Name TEXT(50), "
                           "Amount DOUBLE, Note TEXT(50));"
                           "INSERT INTO People VALUES (1, 'Anna', 2.5, 'a;b'), "
                           "(2, 'Bert', NULL, NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  ToolResult Run(const std::vector<std::string>& args) { return RunTool(home_, args); }

  // Masks off the file type and keeps the permission bits, so that the result compares directly
  // with values such as 0600. The zeroed struct makes the result 0 when stat fails, next to the
  // recorded failure.
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  std::string home_;
  std::string db_;
};

constexpr char kSelect[] = "SELECT ID, Name, Amount, Note FROM People ORDER BY ID";

TEST_F(ExportCommandTest, WritesEachFormatIntoANewPrivateFile) {
  struct Case {
    const char* option;
    const char* expected;
  };
  // Lines end in CR LF in both formats, and a NULL leaves its place empty: "2;Bert;;" ends in two
  // empty fields. The text format puts " | " after the last field too.
  constexpr Case kCases[] = {
      {"--csv", " ID;Name;Amount;Note\r\n1;Anna;2.5;a;b\r\n2;Bert;;\r\n"},
      {"--text",
       "ID | Name | Amount | Note | \r\n1 | Anna | 2.5 | a;b | \r\n2 | Bert |  |  | \r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.option);
    // The option becomes part of the name, as in "out--csv", so each format meets a path that does
    // not exist yet. The 0600 check needs that, because an existing file keeps its own mode.
    const std::string file = home_ + "/out" + c.option;
    const ToolResult r = Run({"export", db_, kSelect, c.option, file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The count covers the records only, not the header line.
    EXPECT_EQ(r.out, "wrote 2 rows to " + file + "\n");
    EXPECT_EQ(ReadWholeFile(file), c.expected);
    EXPECT_EQ(ModeOf(file), 0600u);
  }
}

// The XML file reads back through "bontaro import" with the same rows; the .xlsx file opens
// in an independent reader (openpyxl) with typed cells.
TEST_F(ExportCommandTest, XmlAndXlsxFilesReadBackInOtherReaders) {
  const std::string xml = home_ + "/out.xml";
  ToolResult r = Run({"export", db_, kSelect, "--xml", xml});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ModeOf(xml), 0600u);
  // Without --into the import only prints, so the rows are looked for in its output.
  const ToolResult back = Run({"import", xml});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  for (const char* text : {"Anna", "Bert", "2.5", "a;b"})
    EXPECT_NE(back.out.find(text), std::string::npos) << text << " in\n" << back.out;

  const std::string xlsx = home_ + "/out.xlsx";
  r = Run({"export", db_, kSelect, "--xlsx", xlsx});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ModeOf(xlsx), 0600u);
  // The skip leaves the test at this point, so the XML half and the mode of the .xlsx file are
  // checked even where the Python module is absent.
  if (::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-openpyxl is not installed";
  const std::string script = home_ + "/read.py", listing = home_ + "/cells.txt";
  {
    // The script prints the Python type before each value, so an amount saved as text would show
    // as "str:2.5" instead of "float:2.5". The temporary stream closes at the end of the
    // statement, so the script is complete on disk before Python reads it.
    std::ofstream(script) << "import openpyxl, sys\n"
                             "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                             "for row in ws.iter_rows(values_only=True):\n"
                             "    print('|'.join(type(v).__name__ + ':' + str(v) for v in row))\n";
  }
  ASSERT_EQ(::system(("/usr/bin/python3 " + script + " " + xlsx + " > " + listing).c_str()), 0);
  EXPECT_EQ(ReadWholeFile(listing),
            "str:ID|str:Name|str:Amount|str:Note\n"
            "int:1|str:Anna|float:2.5|str:a;b\n"
            "int:2|str:Bert|NoneType:None|NoneType:None\n");
}

TEST_F(ExportCommandTest, AnExistingFileIsReplacedAndKeepsItsMode) {
  // The old text is longer than the 8 new bytes, so writing over it without cutting it off would
  // leave a visible tail. Mode 0640 differs from the 0600 of new files, so a replacement that did
  // not carry the mode over would show.
  const std::string file = home_ + "/people.csv";
  { std::ofstream(file) << "old content that is longer than the new one ........................"; }
  ::chmod(file.c_str(), 0640);
  const ToolResult r = Run({"export", db_, "SELECT ID FROM People WHERE ID = 2", "--csv", file});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadWholeFile(file), " ID\r\n2\r\n");
  EXPECT_EQ(ModeOf(file), 0640u);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(home_)) {
    names.push_back(e.path().filename().string());
  }
  // A temporary file with ".tmp-" in its name must not stay behind in the folder of the target.
  for (const auto& n : names) EXPECT_EQ(n.find(".tmp-"), std::string::npos) << n;
}

TEST_F(ExportCommandTest, FailuresLeaveTheTargetAlone) {
  const std::string file = home_ + "/keep.csv";
  { std::ofstream(file) << "keep"; }
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  // Exit code 1 marks failures met while running: an empty result, a failed query, a missing
  // database or folder. Exit code 2 marks command lines refused as such. An option at the end of
  // the line and an option followed by an empty text are separate cases with separate messages.
  const std::vector<Case> cases = {
      {{"export", db_, "SELECT * FROM People WHERE ID = 0", "--csv", file}, 1, "no rows"},
      {{"export", db_, "SELECT * FROM Nowhere", "--csv", file}, 1, "query failed"},
      {{"export", home_ + "/missing.mdb", kSelect, "--csv", file}, 1, "bontaro export: "},
      {{"export", db_, kSelect, "--csv", home_ + "/no/folder/x.csv"}, 1, "Path not found"},
      {{"export", db_, kSelect, "--csv", file, "--text", file}, 2, "exactly one format"},
      {{"export", db_, kSelect, "--json", file}, 2, "unknown option '--json'"},
      {{"export", db_, kSelect, "--csv"}, 2, "option --csv needs a value"},
      {{"export", db_, kSelect, "--csv", ""}, 2, "--csv: needs a FILE"},
      {{"export", db_, kSelect, "--csv", file, "--csv", file}, 2, "--csv given twice"},
      {{"export", db_, kSelect}, 2, "give exactly one format\nusage: bontaro export"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ToolResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Checked after each case and not once at the end, so the trace names the case that touched
    // the file.
    EXPECT_EQ(ReadWholeFile(file), "keep");
  }
  EXPECT_FALSE(std::filesystem::exists(home_ + "/missing.mdb"));
}

}  // namespace
}  // namespace bontaro::testing

// The schema commands "tables", "create-db", "update", "compact" and "workgroup", run as the
// built binary with HOME and the XDG folders in a temporary folder and stdin from a file.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/settings/settings_store.h"
#include "tests/tool/tool_runner.h"

namespace {

using ::testing::HasSubstr;

using Result = bontaro::testing::ToolResult;

// Runs the schema commands of the built binary and checks exit code, messages and the files they
// leave. MakeDatabase and WriteScript prepare the input inside the temporary folder, Run starts
// the tool there, and the result is read back through the tool's own "tables" command or through
// the DAO layer in the test process. SetUp has to redirect the settings folder before it saves a
// setting, because the test process and the tool share that setting. In these tests exit code 2
// means wrong usage or an unreadable script, and 1 means the command itself failed.
class SchemaCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bontaro_schema_tool_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    // The tool's own settings: session logs of the DataLayers inside go to the temp folder.
    ::setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    // The folder is created before the setting that names it is saved.
    std::filesystem::create_directories(home_ + "/logs");
    bontaro::SaveSetting(bontaro::kSettingsApp, bontaro::kSettingsSection, "LogPath",
                         home_ + "/logs");
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failure there and does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  std::string Path(const std::string& name) const { return home_ + "/" + name; }

  // Runs the tool with `args`, `input` as its standard input.
  Result Run(const std::vector<std::string>& args, const std::string& input = "") {
    return bontaro::testing::RunTool(home_, args, input);
  }

  // The column types are the ones that "tables" should show as Long, Text, Double and Date/Time.
  // The database is closed before the path is returned, because "compact" refuses a file that is
  // still open.
  std::string MakeDatabase(const std::string& name) {
    const std::string path = Path(name);
    auto db = bontaro::dao::DBEngine().CreateDatabase(path);
    db->Execute(
        "CREATE TABLE kunden (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT(50), "
        "umsatz DOUBLE, seit DATETIME)");
    db->Close();
    return path;
  }

  // Each call overwrites the same update.txt, a name the error messages are checked for. Binary
  // mode keeps "\r\n" and "\n" as given, and the temporary stream closes at the end of its
  // statement, so the text is on disk before the tool starts.
  std::string WriteScript(const std::string& text) {
    const std::string path = Path("update.txt");
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string home_;
};

TEST_F(SchemaCommandsTest, EveryCommandHasHelp) {
  for (const char* command : {"tables", "create-db", "update", "compact", "workgroup"}) {
    SCOPED_TRACE(command);
    const Result r = Run({command, "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr(std::string("usage: bontaro ") + command));
  }
  const Result overview = Run({"--help"});
  // The blanks on both sides match the entry in the command list and not the same word within a
  // sentence.
  for (const char* command : {"tables", "create-db", "update", "compact", "workgroup"})
    EXPECT_THAT(overview.out, HasSubstr(std::string("  ") + command + "  "));
}

TEST_F(SchemaCommandsTest, WrongArgumentsGiveUsageAndExitCode2) {
  // Too few arguments, or an unknown workgroup action in the last call. None of the files named
  // here is created, so the arguments have to be refused before a file is opened.
  const std::vector<std::vector<std::string>> calls = {{"tables"},
                                                       {"create-db"},
                                                       {"update", "x.mdb"},
                                                       {"compact"},
                                                       {"workgroup"},
                                                       {"workgroup", "create"},
                                                       {"workgroup", "add-user", "f.mdw"},
                                                       {"workgroup", "rename", "f"}};
  for (const auto& args : calls) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Result r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("usage: bontaro " + args[0]));
  }
}

TEST_F(SchemaCommandsTest, TablesListsFieldsAndTypes) {
  const std::string db = MakeDatabase("t.mdb");
  const Result r = Run({"tables", db});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("kunden | name"));
  // The bar is escaped because a bare one means alternation in a regular expression, and " +"
  // allows for the padding of the column.
  EXPECT_THAT(r.out, ::testing::ContainsRegex("kunden \\| id +\\| Long"));
  EXPECT_THAT(r.out, ::testing::ContainsRegex("kunden \\| name +\\| Text"));
  EXPECT_THAT(r.out, ::testing::ContainsRegex("kunden \\| umsatz +\\| Double"));
  EXPECT_THAT(r.out, ::testing::ContainsRegex("kunden \\| seit +\\| Date/Time"));

  const Result missing = Run({"tables", Path("missing.mdb")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("Fehler beim Öffnen der angegebenen Datenbank: "));
}

TEST_F(SchemaCommandsTest, CreateDbCreatesOnceAndRefusesBadNames) {
  const std::string path = Path("neu.mdb");
  Result r = Run({"create-db", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_NO_THROW(bontaro::dao::DBEngine().OpenDatabase(path)->Close());

  // The size is taken before the second call, to show that the refused command left the existing
  // file as it was.
  const auto size = std::filesystem::file_size(path);
  r = Run({"create-db", path});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("CreateDatabase: Database exists already"));
  EXPECT_EQ(std::filesystem::file_size(path), size);

  r = Run({"create-db", Path("neu.accdb")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("CreateDatabase: No filename stated"));
  EXPECT_FALSE(std::filesystem::exists(Path("neu.accdb")));
}

TEST_F(SchemaCommandsTest, UpdateAppliesOnceAndRecords) {
  const std::string db = MakeDatabase("u.mdb");
  // Five lines hold three actions; the comment and the blank line do not count. The "\r\n" endings
  // must not become part of the last value on a line.
  const std::string script = WriteScript(
      "# customers get a place\r\n"
      "1;3;kunden;ort\r\n"
      "\r\n"
      "2;1;orte\r\n"
      "3;5;kunden;ort;False\r\n");
  Result r = Run({"update", db, script});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("3 update actions applied, 3 recorded in sys_bontarodatalayer"));
  // The same script again: its three actions are already recorded in the database, so none is
  // applied and the record stays at three.
  r = Run({"update", db, script});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("0 update actions applied, 3 recorded"));

  r = Run({"tables", db});
  // Here "kunden" is padded, because the longer sys_bontarodatalayer sets the width of the column;
  // that name itself is followed by a single blank.
  EXPECT_THAT(r.out, ::testing::ContainsRegex("kunden +\\| ort +\\| Text"));
  EXPECT_THAT(r.out, ::testing::ContainsRegex("orte +\\| id +\\| Long"));
  EXPECT_THAT(r.out, ::testing::ContainsRegex("sys_bontarodatalayer \\| UpdateString"));
}

TEST_F(SchemaCommandsTest, UpdateStopsAtAFailingActionAndRefusesBadScripts) {
  const std::string db = MakeDatabase("f.mdb");
  // The second action creates table "neu" again and fails. The count of 1 shows that the first
  // action stays applied and that the third is not reached.
  Result r = Run({"update", db, WriteScript("1;1;neu\n2;1;neu\n3;1;danach\n")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.out, HasSubstr("1 update action applied"));
  EXPECT_THAT(r.err, HasSubstr("Fehler im Database-Update"));

  for (const char* bad : {"x;1;t\n", "1;1\n", "1;3;t;f;10;extra\n", "1;a;t\n"}) {
    SCOPED_TRACE(bad);
    r = Run({"update", db, WriteScript(bad)});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("update.txt:1: "));
  }
  r = Run({"update", db, Path("missing.txt")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("cannot read"));
}

TEST_F(SchemaCommandsTest, CompactShrinksAndKeepsTheOriginal) {
  const std::string db = MakeDatabase("c.mdb");
  {
    auto conn = bontaro::dao::DBEngine().OpenDatabase(db);
    // Writes 2000 rows of 200 hex digits, about 400 KB, and then deletes them. SQLite keeps the
    // freed pages in the file, which gives "compact" something to remove.
    conn->Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO kunden (name) SELECT hex(randomblob(100)) FROM n");
    conn->Execute("DELETE FROM kunden");
    conn->Close();
  }
  const auto before = std::filesystem::file_size(db);
  Result r = Run({"compact", db});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_LT(std::filesystem::file_size(db), before);
  const std::string marker = "uncompacted original kept as ";
  const auto at = r.out.find(marker);
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string aside = r.out.substr(at + marker.size());
  // The path runs from the marker to the end of the output, so just the closing newline has to be
  // cut off.
  aside.erase(aside.find_last_not_of("\n") + 1);
  EXPECT_EQ(std::filesystem::file_size(aside), before);

  // An open connection in the test process makes the file count as in use; it must stay open until
  // the tool has returned.
  auto holder = bontaro::dao::DBEngine().OpenDatabase(db);
  r = Run({"compact", db});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("1) " + db + " is in use. Compacting cannot proceed"));
  holder->Close();

  // The check for the extension minds letter case: "c.mdb" was accepted above, "c.MDB" is refused.
  r = Run({"compact", Path("c.MDB")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("has no .mdb extention"));
}

TEST_F(SchemaCommandsTest, WorkgroupPasswordsComeFromStdin) {
  const std::string file = Path("system.mdw");
  Result r = Run({"workgroup", "create", file}, "geheim1\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(bontaro::dao::VerifyWorkgroupUser(file, "Admin", "geheim1"));
  // The password must not show up in either output, nor in readable form in the workgroup file.
  EXPECT_EQ(r.out.find("geheim1"), std::string::npos);
  EXPECT_EQ(r.err.find("geheim1"), std::string::npos);
  EXPECT_EQ(bontaro::testing::ReadWholeFile(file).find("geheim1"), std::string::npos);

  r = Run({"workgroup", "add-user", file, "erika"}, "pw-erika\r\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(bontaro::dao::VerifyWorkgroupUser(file, "erika", "pw-erika"));
  // The line ending "\r\n" is removed whole; a "\r" left over would have become part of the
  // password.
  EXPECT_FALSE(bontaro::dao::VerifyWorkgroupUser(file, "erika", "pw-erika\r"));

  // Adding an existing user fails and keeps the old password.
  r = Run({"workgroup", "add-user", file, "erika"}, "other\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(bontaro::dao::VerifyWorkgroupUser(file, "erika", "pw-erika"));

  // No input at all and an empty line are told apart by their messages. Neither may leave a user
  // "fritz" behind, which the exact list below confirms.
  r = Run({"workgroup", "add-user", file, "fritz"}, "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("no password on standard input"));
  r = Run({"workgroup", "add-user", file, "fritz"}, "\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("must not be empty"));
  EXPECT_THAT(bontaro::dao::WorkgroupUsers(file), ::testing::ElementsAre("Admin", "erika"));

  r = Run({"workgroup", "create", "--user", "chef", Path("second.mdw")}, "pw\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(bontaro::dao::VerifyWorkgroupUser(Path("second.mdw"), "chef", "pw"));
  // A second "create" must not replace the file: Admin's first password still works.
  r = Run({"workgroup", "create", file}, "again\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(bontaro::dao::VerifyWorkgroupUser(file, "Admin", "geheim1"));
}

}  // namespace

namespace {
// A folder that does not exist gives an empty set, because the error goes to ec and the loop has
// nothing to visit.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    names.insert(e.path().filename().string());
  return names;
}
}  // namespace

// The DataLayers that the update scripts create inside the library log to the user's state
// folder when no "LogPath" is set, never beside the tool's binary.
TEST_F(SchemaCommandsTest, SessionLogsOfInnerDataLayersGoToTheStateFolder) {
  // Takes back the LogPath that SetUp saved, so that the default folder applies.
  bontaro::DeleteSetting(bontaro::kSettingsApp, bontaro::kSettingsSection, "LogPath");
  const std::string binFolder = std::filesystem::path(BONTARO_TOOL_PATH).parent_path().string();
  // Taken before the tool runs; comparing the sets afterwards shows a file that was added beside
  // the binary.
  const auto before = FilesIn(binFolder);
  const std::string db = MakeDatabase("logs.mdb");
  Result r = Run({"update", db, WriteScript("1;1;orte\r\n")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(FilesIn(home_ + "/state/bontaro/logs").empty());
  EXPECT_EQ(FilesIn(binFolder), before);
}

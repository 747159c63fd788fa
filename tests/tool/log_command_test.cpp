// "bontaro log": session logs written by real saves, printed as a table, checked for being
// well-formed, and verified against the database after other programs changed it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/conversions.h"
#include "tests/tool/tool_home_fixture.h"
#include "tests/tool/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using Result = bontaro::testing::ToolResult;

// Runs the log command on session logs of two kinds: those the tool wrote itself while saving to
// db_, and those built by hand from strings. For the first kind a test saves through the tool,
// finds the log with LogFile, and then changes the database with Execute to see whether --verify
// notices. For the second kind WriteLog puts exact bytes into the home directory, so that line
// ends, structure and queries can be broken one at a time. Each test starts with the same three
// items, with IDs 1 to 3, which the expected texts rely on.
class LogCommandTest : public bontaro::testing::ToolHomeTest {
 protected:
  void SetUp() override {
    ToolHomeTest::SetUp();
    db_ = MakeDatabase(
        "shop.mdb",
        "CREATE TABLE items (ID INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT(30), qty LONG);"
        "INSERT INTO items (title, qty) VALUES ('Tea', 3), ('Rice', 5), ('Salt', 1);");
  }
  // The change goes through a connection of its own and not through the tool, so it leaves no
  // entry in the session log.
  void Execute(const std::string& sql) {
    auto db = bontaro::dao::DBEngine().OpenDatabase(db_);
    db->Execute(sql);
    db->Close();
  }
  // The one session log the tool wrote so far.
  std::string LogFile() {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(home_ + "/state/bontaro/logs"))
      files.push_back(e.path().string());
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // Directory order is unspecified, so files[0] is the wanted log only while there is exactly
    // one; a test must call this after a single session that saved.
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : files[0];
  }
  std::string WriteLog(const std::string& name, const std::string& bytes) {
    const std::string path = home_ + "/" + name;
    // Binary mode keeps CR LF and bytes above 0x7F as given. The temporary stream closes at the
    // end of the statement, so the file is complete before the tool opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string db_;
};

TEST_F(LogCommandTest, PrintsTheEntriesOfARealSaveAndVerifiesThem) {
  // A save writes one entry for each changed field: title and qty of record 2 give the "(2
  // entries)" expected below.
  ASSERT_EQ(
      Run({"set", db_, "SELECT * FROM items", "--id", "2", "title=Basmäti", "qty=7"}).exitCode, 0);
  const std::string file = LogFile();
  const Result r = Run({"log", file});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("database " + db_), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("time"), std::string::npos);
  EXPECT_NE(r.out.find("| UPDATE |  2 | title | Rice \u2192 Basmäti"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("| UPDATE |  2 | qty   | 5 \u2192 7"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(2 entries)"), std::string::npos);
  EXPECT_EQ(r.err, "");

  const Result held = Run({"log", file, "--verify", db_});
  EXPECT_EQ(held.exitCode, 0) << held.out << held.err;
  EXPECT_NE(held.out.find("verified 2 entries"), std::string::npos) << held.out;
  EXPECT_NE(held.out.find("2 held, 0 not"), std::string::npos) << held.out;

  // Another program changes one of the values, then removes the record.
  Execute("UPDATE items SET qty = 9 WHERE ID = 2");
  // Title still holds and only qty differs, so the count is 1 held, 1 not. A single entry that
  // fails is enough for exit code 1.
  const Result changed = Run({"log", file, "--verify", db_});
  EXPECT_EQ(changed.exitCode, 1);
  EXPECT_NE(changed.out.find("UPDATE ID=2 qty: written '7', the database holds '9'"),
            std::string::npos)
      << changed.out;
  EXPECT_NE(changed.out.find("1 held, 1 not"), std::string::npos) << changed.out;
  Execute("DELETE FROM items WHERE ID = 2");
  // With the record gone neither of its two entries can hold, so the title entry that passed
  // before now fails as well.
  const Result gone = Run({"log", file, "--verify", db_});
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_NE(gone.out.find("no record with id 2 any more"), std::string::npos) << gone.out;
  EXPECT_NE(gone.out.find("0 held, 2 not"), std::string::npos) << gone.out;
}

TEST_F(LogCommandTest, OnlyTheLastValueOfAFieldCountsAndRemovalsAreChecked) {
  const std::string sql = "SELECT * FROM items";
  // One shell session: two saves of the same field, then a removal in the database.
  const Result shell = bontaro::testing::RunTool(
      home_, {"shell", db_},
      "query SELECT * FROM items ORDER BY ID\ngoto 1\nset qty 4\nsave\nset qty 8\nsave\n"
      "goto 3\nremove db\nquit\n");
  ASSERT_EQ(shell.exitCode, 0) << shell.err;
  const std::string file = LogFile();
  const Result table = Run({"log", file});
  EXPECT_NE(table.out.find("DELETE_inDB |  3 |       | ID=3; title=Salt; qty=1"), std::string::npos)
      << table.out;
  const Result held = Run({"log", file, "--verify", db_});
  EXPECT_EQ(held.exitCode, 0) << held.out;
  EXPECT_NE(held.out.find("verified 2 entries"), std::string::npos) << held.out;
  // The explicit ID brings back the very record the log reports as removed; an automatic ID could
  // give it another number and leave the removal valid.
  Execute("INSERT INTO items (ID, title, qty) VALUES (3, 'Salt', 1)");
  const Result back = Run({"log", file, "--verify", db_});
  EXPECT_EQ(back.exitCode, 1);
  EXPECT_NE(back.out.find("the record is in the database again"), std::string::npos) << back.out;
}

TEST_F(LogCommandTest, MalformedFilesAreRefusedWithTheLine) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n<BontaroDataLayerLog>\r\n<HEAD>\r\n"
      "   <SESSIONID>AB</SESSIONID>\r\n   <SESSIONTIME>2024-01-01 10:00:00</SESSIONTIME>\r\n"
      "   <DATABASE>/d.mdb</DATABASE>\r\n   <COMPUTERNAME>pc</COMPUTERNAME>\r\n"
      "   <SYSTEMUSERNAME>u</SYSTEMUSERNAME>\r\n   <DECLAREDUSERNAME>NotSet</DECLAREDUSERNAME>\r\n"
      "</HEAD>\r\n<LOGDATA>\r\n";
  // The new value holds byte 0x80, the euro sign in windows-1252, and a terminal escape. The
  // output must show the first as UTF-8 and the second as "?", and "&amp;" as a plain "&".
  const std::string entry =
      "<ACTION TYPE=\"UPDATE ID=1\">\r\n   <ActionTime>2024-01-01 10:00:01</ActionTime>\r\n"
      "   <QueryString>SELECT * FROM items</QueryString>\r\n   <DeletedRecordInfo>\r\n"
      "   </DeletedRecordInfo>\r\n   <FieldName>title</FieldName>\r\n"
      "   <OldValue>a &amp; b</OldValue>\r\n   <NewValue>\x80 \x1b[2J</NewValue>\r\n</ACTION>\r\n";
  const std::string tail = "</LOGDATA>\r\n</BontaroDataLayerLog>\r\n";

  const Result whole = Run({"log", WriteLog("whole.xml", head + entry + tail)});
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_NE(whole.out.find("a & b \u2192 \u20ac ?[2J"), std::string::npos) << whole.out;  // cleaned

  // A log that ends after a complete entry is still accepted, with a note on standard error;
  // compare cut.xml below, which ends inside an entry and is refused.
  const Result open = Run({"log", WriteLog("open.xml", head + entry)});
  EXPECT_EQ(open.exitCode, 0);
  EXPECT_NE(open.err.find("the session was not closed"), std::string::npos) << open.err;

  struct Bad {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  std::string lf = head + entry + tail;
  lf.erase(lf.find("\r\n<LOGDATA>"), 1);
  const Bad bad[] = {
      {"lf.xml", lf, "line 10 does not end with CR LF"},
      {"cut.xml", head + entry.substr(0, entry.find("   <FieldName>")),
       "in the middle of an entry"},
      {"tag.xml", head + "<ACTION TYPE=\"X\">\r\n</ACTOIN>\r\n" + tail,
       "line 13: Start-end tags mismatch"},
      {"lack.xml", head + "<ACTION TYPE=\"X\">\r\n</ACTION>\r\n" + tail, "lacks one of its six"},
      {"nohead.xml", "<BontaroDataLayerLog>\r\n<LOGDATA>\r\n" + tail, "HEAD"},
      {"empty.xml", "", "the file is empty"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    const Result r = Run({"log", WriteLog(b.name, b.bytes)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("is not a well-formed session log"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(b.problem), std::string::npos) << r.err;
  }
  // A missing argument is a usage error with code 2; a file that cannot be found is a failure with
  // code 1.
  EXPECT_EQ(Run({"log"}).exitCode, 2);
  EXPECT_EQ(Run({"log", "a.xml", "--verify"}).exitCode, 2);
  EXPECT_EQ(Run({"log", home_ + "/missing.xml"}).exitCode, 1);
}

TEST_F(LogCommandTest, VerifyRunsOnlyTheSelectsOfTheLog) {
  const std::string entry =
      "<ACTION TYPE=\"UPDATE ID=1\">\r\n   <ActionTime>t</ActionTime>\r\n"
      "   <QueryString>DELETE FROM items</QueryString>\r\n   <DeletedRecordInfo>\r\n"
      "   </DeletedRecordInfo>\r\n   <FieldName>title</FieldName>\r\n"
      "   <OldValue>a</OldValue>\r\n   <NewValue>b</NewValue>\r\n</ACTION>\r\n";
  const std::string file = WriteLog(
      "evil.xml",
      "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n<BontaroDataLayerLog>\r\n<HEAD>\r\n"
      "   <SESSIONID>AB</SESSIONID>\r\n   <SESSIONTIME>t</SESSIONTIME>\r\n"
      "   <DATABASE>d</DATABASE>\r\n   <COMPUTERNAME>pc</COMPUTERNAME>\r\n"
      "   <SYSTEMUSERNAME>u</SYSTEMUSERNAME>\r\n   <DECLAREDUSERNAME>x</DECLAREDUSERNAME>\r\n"
      "</HEAD>\r\n<LOGDATA>\r\n" +
          entry + "</LOGDATA>\r\n</BontaroDataLayerLog>\r\n");
  const std::string before = bontaro::testing::ReadWholeFile(db_);
  const Result r = Run({"log", file, "--verify", db_});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("not a SELECT, not run"), std::string::npos) << r.out;
  // The count is read directly from the database and not from the tool's output: all three items
  // of SetUp must still be there, which shows that the logged DELETE was not run.
  auto db = bontaro::dao::DBEngine().OpenDatabase(db_);
  auto rs = db->OpenRecordset("SELECT COUNT(*) FROM items", bontaro::dao::dbOpenSnapshot);
  EXPECT_EQ(bontaro::CStr(rs->Fields(0)->Value()), "3");
  rs->Close();
  db->Close();
}

}  // namespace

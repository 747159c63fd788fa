// clsLog against real files in a temporary log folder: exact bytes, well-formedness, file
// names, disabled logging and failing folders.
#include "bontaro/log/cls_log.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "bontaro/log/log_folder.h"
#include "bontaro/log/session_file_name.h"
#include "bontaro/platform/env.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/runtime/utf8.h"
#include "log_folder_test.h"
#include "temp_folder.h"

namespace bontaro {
namespace {

namespace fs = std::filesystem;

using test::ReadBytes;

// Windows-1252 bytes to UTF-8 for the parser; only the code-page bytes these tests write
// above 0x7F are expected (0x80 "€" and the Latin-1 range).
std::string DecodeWindows1252(const std::string& bytes) {
  // Bytes are read as unsigned char because a signed char would make 0xFC negative and slip past
  // the range test. 0x80 passes and 0x81 to 0x9F are reported, but the text is still decoded, so
  // the calling test goes on and shows its own differences too.
  for (unsigned char c : bytes)
    if (c > 0x80 && c < 0xA0) ADD_FAILURE() << "unexpected byte " << int(c);
  return Windows1252ToUtf8(bytes);
}

// Directory order is unspecified, so callers may rely on the number of names but not on their
// order. Subfolders are listed as entries but not entered, and a folder that doesn't exist makes
// the iterator throw.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().string());
  return names;
}

class ClsLogTest : public LogFolderTest {};

// Three entries cover the writer's main branches: full values with escaping, an empty action type
// with deleted-record markup, and quotes inside an action type. User name and database are set up
// before the first entry because they belong to the head, which comes before the entries in the
// file.
TEST_F(ClsLogTest, WritesTheExactSessionFile) {
  State().declaredUserName = "Jörg";
  auto log = clsLog::Create();
  log->DatabaseNameSource([] { return std::string("/data/Kunden & Co.mdb"); });
  // The euro sign exists in Windows-1252 and becomes the single byte 0x80. The check mark does
  // not, so it has to appear as the character reference &#10003;, which is U+2713 in decimal.
  log->WriteLogEntry("UPDATE ID=7", "SELECT * FROM t WHERE a<>'€'", "", "Name", "A & B <x>",
                     "Müller ✓");
  // The deleted-record text is already markup and goes in without escaping; only its letters
  // change encoding, so ë becomes 0xEB. The empty action type is written as UNKNOWN.
  log->WriteLogEntry("", "SELECT 1", "          <Name>Zoë</Name>\r\n", "", "", "");
  log->WriteLogEntry("NEWRECORD ID=\"5\"", "q", "", "", "", "");
  // The error must be added before the session closes, since ERRORINFO comes after the end of
  // LOGDATA. Its spaces are dropped there, which gives 1)Recordsetisreadonly.
  AppendError("Recordset is readonly");
  // Taken now because closing the session empties SessionID, while the file name and path can
  // still be asked for afterwards.
  const std::string id = log->SessionID();
  log->CloseSession();
  EXPECT_TRUE(log->Closed());
  EXPECT_EQ(log->SessionID(), "");

  ASSERT_EQ(FilesIn(folder_.path()).size(), 1u);
  std::string bytes = ReadBytes(log->FilePath());

  // The date and time change from run to run: check their form, then compare the rest.
  const std::regex time(
      "<(SESSIONTIME|ActionTime)>(\\d\\d\\.\\d\\d\\.\\d{4}( \\d\\d:\\d\\d:\\d\\d)?)<");
  std::string sessionTime;
  int times = 0;
  // Group 1 is the tag and group 2 the time text. The session time is kept because the file name
  // is derived from it and is checked further down.
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), time), end; it != end; ++it) {
    if ((*it)[1] == "SESSIONTIME") sessionTime = (*it)[2];
    ++times;
  }
  // One SESSIONTIME in the head and one ActionTime for each of the three entries.
  EXPECT_EQ(times, 4);
  // The tag name is put back through $1, so a time under the wrong tag still makes the comparison
  // fail. The final < was part of the match and has to be restored as well.
  bytes = std::regex_replace(bytes, time, "<$1>{T}<");

  const std::string host = env::ComputerName(), user = env::UserName();
  // These are Windows-1252 bytes, not UTF-8: \xF6, \xFC and \xEB are one byte each for ö, ü and ë.
  // Every line ends in CR LF, and the deleted-record element stays open across two lines even when
  // it has no content.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n"
      "<BontaroDataLayerLog>\r\n"
      "<HEAD>\r\n"
      "   <SESSIONID>" +
      id +
      "</SESSIONID>\r\n"
      "   <SESSIONTIME>{T}</SESSIONTIME>\r\n"
      "   <DATABASE>/data/Kunden &amp; Co.mdb</DATABASE>\r\n"
      "   <COMPUTERNAME>" +
      host +
      "</COMPUTERNAME>\r\n"
      "   <SYSTEMUSERNAME>" +
      user +
      "</SYSTEMUSERNAME>\r\n"
      "   <DECLAREDUSERNAME>J\xF6rg</DECLAREDUSERNAME>\r\n"
      "</HEAD>\r\n"
      "<LOGDATA>\r\n"
      "<ACTION TYPE=\"UPDATE ID=7\">\r\n"
      "   <ActionTime>{T}</ActionTime>\r\n"
      "   <QueryString>SELECT * FROM t WHERE a&lt;&gt;'\x80'</QueryString>\r\n"
      "   <DeletedRecordInfo>\r\n"
      "   </DeletedRecordInfo>\r\n"
      "   <FieldName>Name</FieldName>\r\n"
      "   <OldValue>A &amp; B &lt;x&gt;</OldValue>\r\n"
      "   <NewValue>M\xFCller &#10003;</NewValue>\r\n"
      "</ACTION>\r\n"
      "<ACTION TYPE=\"UNKNOWN\">\r\n"
      "   <ActionTime>{T}</ActionTime>\r\n"
      "   <QueryString>SELECT 1</QueryString>\r\n"
      "   <DeletedRecordInfo>\r\n"
      "          <Name>Zo\xEB</Name>\r\n"
      "   </DeletedRecordInfo>\r\n"
      "   <FieldName></FieldName>\r\n"
      "   <OldValue></OldValue>\r\n"
      "   <NewValue></NewValue>\r\n"
      "</ACTION>\r\n"
      "<ACTION TYPE=\"NEWRECORD ID=&quot;5&quot;\">\r\n"
      "   <ActionTime>{T}</ActionTime>\r\n"
      "   <QueryString>q</QueryString>\r\n"
      "   <DeletedRecordInfo>\r\n"
      "   </DeletedRecordInfo>\r\n"
      "   <FieldName></FieldName>\r\n"
      "   <OldValue></OldValue>\r\n"
      "   <NewValue></NewValue>\r\n"
      "</ACTION>\r\n"
      "</LOGDATA>\r\n"
      "<ERRORINFO>1)Recordsetisreadonly</ERRORINFO>\r\n"
      "</BontaroDataLayerLog>\r\n";
  EXPECT_EQ(bytes, expected);

  // The name is rebuilt from the session time read out of the file, so the head and the file name
  // must carry the same moment.
  EXPECT_EQ(log->FileName(), SessionFileName(id, host, user, sessionTime));
  EXPECT_EQ(fs::path(log->FilePath()).parent_path(), fs::path(folder_.path()));
  // The last part holds only the digits of the time: 8 for a date alone, 14 for a date with hours,
  // minutes and seconds.
  EXPECT_TRUE(std::regex_match(log->FileName(), std::regex("^[0-9A-F]{32}_.*_\\d{8,14}\\.xml$")));
}

TEST_F(ClsLogTest, FileIsWellFormedXmlThatReadsBackTheValues) {
  auto log = clsLog::Create();
  log->WriteLogEntry("UPDATE ID=1", "SELECT \"x\" & y", "", "Ort", "A & B <x>", "Zürich ✓ €");
  // K&amp;ln is passed in escaped and must read back as K&ln. If the writer escaped this argument
  // again, the parser would return K&amp;ln.
  log->WriteLogEntry("DELETE_OFFLINE", "q", "          <Ort>K&amp;ln</Ort>\r\n", "", "", "");
  AppendError("Fehler: <kaputt> & \"so\"");
  log->CloseSession();

  // load_string takes UTF-8 text, so the file's bytes are converted before parsing; the encoding
  // named in the declaration is only compared as a value.
  const std::string text = DecodeWindows1252(ReadBytes(log->FilePath()));
  pugi::xml_document doc;
  // parse_default leaves out the XML declaration. Without the extra flag, first_child would be the
  // root element and the encoding check would find no attribute.
  auto result = doc.load_string(text.c_str(), pugi::parse_default | pugi::parse_declaration);
  ASSERT_TRUE(result) << result.description() << " at " << result.offset;
  auto root = doc.child("BontaroDataLayerLog");
  EXPECT_EQ(std::string(doc.first_child().attribute("encoding").value()), "windows-1252");
  // No database source was given to this log and no user name was declared, so the head shows the
  // fallback texts OFFLINE and NotSet.
  EXPECT_EQ(std::string(root.child("HEAD").child_value("DATABASE")), "OFFLINE");
  EXPECT_EQ(std::string(root.child("HEAD").child_value("DECLAREDUSERNAME")), "NotSet");
  auto first = root.child("LOGDATA").child("ACTION");
  EXPECT_EQ(std::string(first.attribute("TYPE").value()), "UPDATE ID=1");
  EXPECT_EQ(std::string(first.child_value("QueryString")), "SELECT \"x\" & y");
  EXPECT_EQ(std::string(first.child_value("OldValue")), "A & B <x>");
  EXPECT_EQ(std::string(first.child_value("NewValue")), "Zürich ✓ €");
  auto second = first.next_sibling("ACTION");
  EXPECT_EQ(std::string(second.attribute("TYPE").value()), "DELETE_OFFLINE");
  EXPECT_EQ(std::string(second.child("DeletedRecordInfo").child_value("Ort")), "K&ln");
  // Colon, angle brackets, ampersand, quotes and spaces are all dropped from the error text, so it
  // needs no escaping; the number and its bracket remain.
  EXPECT_EQ(std::string(root.child_value("ERRORINFO")), "1)Fehlerkaputtso");
}

TEST_F(ClsLogTest, NoEntryMeansNoFileAndNoErrorInfoWithoutErrors) {
  { auto log = clsLog::Create(); }
  // Creating and releasing a log leaves the folder empty: the file appears with the first entry or
  // with an explicit OpenSession.
  EXPECT_TRUE(FilesIn(folder_.path()).empty());

  auto log = clsLog::Create();
  log->WriteLogEntry("X", "q", "", "", "", "");
  log->CloseSession();
  const std::string bytes = ReadBytes(log->FilePath());
  EXPECT_EQ(bytes.find("ERRORINFO"), std::string::npos);
  EXPECT_TRUE(bytes.ends_with("</ACTION>\r\n</LOGDATA>\r\n</BontaroDataLayerLog>\r\n"));
}

TEST_F(ClsLogTest, ReleasingAnOpenLogClosesItsSessionOnce) {
  std::string path;
  {
    auto log = clsLog::Create();
    log->WriteLogEntry("X", "q", "", "", "", "");
    // The path is copied inside the block because the log is released at its end, and that release
    // is what writes the closing tags.
    path = log->FilePath();
  }
  const std::string bytes = ReadBytes(path);
  EXPECT_TRUE(bytes.ends_with("</LOGDATA>\r\n</BontaroDataLayerLog>\r\n"));

  auto log = clsLog::Create();
  // An explicit open with no entries still gives a complete file with an empty LOGDATA part.
  log->OpenSession();
  log->CloseSession();
  const std::string once = ReadBytes(log->FilePath());
  log->CloseSession();  // a finished session stays finished
  EXPECT_EQ(ReadBytes(log->FilePath()), once);
  EXPECT_TRUE(once.ends_with("<LOGDATA>\r\n</LOGDATA>\r\n</BontaroDataLayerLog>\r\n"));
}

TEST_F(ClsLogTest, TwoLogsWriteTwoFilesWithDifferentIds) {
  // Both logs are open at the same time, so neither the identifier nor the file may be shared
  // through the common component state.
  auto a = clsLog::Create(), b = clsLog::Create();
  a->WriteLogEntry("A", "q", "", "", "", "");
  b->WriteLogEntry("B", "q", "", "", "", "");
  EXPECT_NE(a->SessionID(), b->SessionID());
  EXPECT_NE(a->FilePath(), b->FilePath());
  EXPECT_EQ(FilesIn(folder_.path()).size(), 2u);
}

TEST_F(ClsLogTest, DisabledLoggingWritesNothingAndReportsNothing) {
  State().loggingDisabled = true;
  // The existing folder shows that no file is made. The missing one would add errors if logging
  // were on, so an empty error list shows that it is not even tried.
  for (const std::string& folder : {folder_.path(), folder_.path() + "/missing/deeper"}) {
    SCOPED_TRACE(folder);
    State().logFolder = folder;
    auto log = clsLog::Create();
    log->OpenSession();
    log->WriteLogEntry("X", "q", "", "", "", "");
    log->CloseSession();
    EXPECT_EQ(log->SessionID(), "");
    // Closed stays false because no session was ever opened; it does not simply mean that
    // CloseSession was called.
    EXPECT_FALSE(log->Closed());
  }
  EXPECT_TRUE(FilesIn(folder_.path()).empty());
  EXPECT_EQ(ErrorList(), "");
}

TEST_F(ClsLogTest, MissingFolderOnlyAddsErrorListEntries) {
  const std::string missing = folder_.path() + "/missing/deeper";
  State().logFolder = missing;
  auto log = clsLog::Create();
  EXPECT_NO_THROW(log->WriteLogEntry("X", "q", "", "", "", ""));
  EXPECT_NE(log->SessionID(), "");  // the session stays set; later entries try the same file
  EXPECT_NO_THROW(log->CloseSession());
  EXPECT_FALSE(log->Closed());
  // The first entry comes from opening the session and names the folder, the second from the lost
  // log entry and the third from the closing part. Each failed step adds one numbered line, and
  // none of them throws.
  EXPECT_EQ(ErrorList(), "\r\n1) Fehler beim Loggen in Pfad " + missing +
                             " (Path not found)\r\n2) Path not found\r\n3) Path not found");
  // A folder named in the settings is not created when it is missing, unlike the default folder
  // under the user's state folder.
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ClsLogTest, FolderThatIsAFileOnlyAddsAnErrorListEntry) {
  const std::string file = folder_.path() + "/plain";
  // The temporary stream closes at the end of this statement, so the plain file is on disk before
  // the log tries to use it as a folder.
  std::ofstream(file) << "x";
  State().logFolder = file;
  auto log = clsLog::Create();
  log->OpenSession();
  EXPECT_EQ(ErrorList(), "\r\n1) Fehler beim Loggen in Pfad " + file + " (Path not found)");
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied into a string before the variable changes, because the pointer from
  // getenv may become invalid with setenv. A null value removes the variable for the test.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    had_ = std::getenv(name) != nullptr;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // A variable that was set to an empty text is restored as such, while one that did not exist is
  // removed again; had_ tells the two apart.
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// The mask leaves out the file type and keeps the permission bits together with set-user,
// set-group and sticky, so an unexpected special bit also fails a comparison.
fs::perms ModeOf(const std::string& path) {
  return fs::status(path).permissions() & fs::perms::mask;
}

// Without a folder the log goes to the user's state folder: $XDG_STATE_HOME when it is an
// absolute path, else ~/.local/state; the missing folders are made 0700, the file 0600, even
// under a umask that would let everyone read them.
TEST_F(ClsLogTest, EmptyFolderUsesAndCreatesTheUsersStateFolder) {
  struct Case {
    const char* xdgState;  // nullptr: unset; "{}": the test folder's "state"
    const char* expected;  // below the test folder
  };
  static constexpr Case kCases[] = {
      {"{}", "state/bontaro/logs"},
      {nullptr, "home/.local/state/bontaro/logs"},
      {"relative/state", "home/.local/state/bontaro/logs"},
  };
  const fs::path root = folder_.path();
  // HOME points below the test folder for all cases, so the fallback cases create their folders
  // there and not in the real home.
  ScopedEnv home("HOME", (root / "home").c_str());
  // With a umask of 0 the system removes no permission bits, so the modes checked below are
  // exactly those the log asked for.
  const mode_t oldMask = ::umask(0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.xdgState ? c.xdgState : "unset");
    const std::string state = (root / "state").string();
    // Scoped to one round, so the variable is back to its old value before the next case sets its
    // own.
    ScopedEnv xdg("XDG_STATE_HOME",
                  c.xdgState && std::string(c.xdgState) == "{}" ? state.c_str() : c.xdgState);
    // Needed in every round: the log stores the folder it resolved in the state, and the next case
    // would otherwise take that path as a named folder.
    State().logFolder = "";
    auto log = clsLog::Create();
    log->WriteLogEntry("X", "q", "", "", "", "");
    log->CloseSession();
    const fs::path expected = root / c.expected;
    EXPECT_EQ(State().logFolder, expected.string());
    EXPECT_EQ(fs::path(log->FilePath()).parent_path(), expected);
    EXPECT_TRUE(ReadBytes(log->FilePath()).ends_with("</BontaroDataLayerLog>\r\n"));
    EXPECT_EQ(ModeOf(log->FilePath()), fs::perms::owner_read | fs::perms::owner_write);
    // Walks up from the log folder and checks each folder below the root: logs, bontaro and state
    // in the first case, and on to .local in the others. It stops before home, whose mode is not
    // checked.
    for (fs::path p = expected; p != root && p != root / "home"; p = p.parent_path())
      EXPECT_EQ(ModeOf(p.string()), fs::perms::owner_all) << p;
    EXPECT_EQ(ErrorList(), "");
  }
  ::umask(oldMask);
}

// A folder that the settings name keeps its mode and is not created; the file in it is 0600.
TEST_F(ClsLogTest, FileInANamedFolderIsOwnerOnly) {
  const mode_t oldMask = ::umask(0);
  // Mode 0770 differs from the 0700 used for created folders, so any change to the folder's mode
  // would show.
  fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_all);
  auto log = clsLog::Create();
  log->WriteLogEntry("X", "q", "", "", "", "");
  // The flushed batch goes to the same file as the single entry before it, and must leave the mode
  // at 0600 too.
  log->WriteLogEntries({LogEntry{"Y", "q", "", "", "", ""}}, clsLog::Flush::kDisk);
  log->CloseSession();
  ::umask(oldMask);
  EXPECT_EQ(ModeOf(log->FilePath()), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ModeOf(folder_.path()), fs::perms::owner_all | fs::perms::group_all);
  EXPECT_EQ(ErrorList(), "");
}

TEST_F(ClsLogTest, EmptyFolderUsesTheHostsDefaultFolderWhenOneIsSet) {
  const std::string host = (fs::path(folder_.path()) / "host").string();
  fs::create_directories(host);
  // The default folder outlives this log, so it is reset after the session closes; later tests
  // would otherwise write into a folder that is gone.
  SetDefaultLogFolder(host);
  State().logFolder = "";
  auto log = clsLog::Create();
  log->WriteLogEntry("X", "q", "", "", "", "");
  log->CloseSession();
  SetDefaultLogFolder("");
  EXPECT_EQ(State().logFolder, host);
  EXPECT_EQ(fs::path(log->FilePath()).parent_path(), fs::path(host));
  EXPECT_TRUE(fs::exists(log->FilePath()));
}

TEST(SessionFileNameTest, HostileNamesStayInsideTheLogFolder) {
  // The length is given for the name with a zero byte, because a plain literal would end at that
  // byte and test only the letter a.
  static const std::string kHostile[] = {
      "../../etc/x",          "a/b",          "..",     "/abs",        "a\\b",
      std::string("a\0b", 3), "\x01\x1F\x7F", "x\r\ny", "C:\\Windows", "..\\..",
  };
  const fs::path folder = "/var/log/bontaro";
  for (const auto& bad : kHostile) {
    SCOPED_TRACE(bad);
    // The bad text takes the place of host, user and time in turn while the other two stay
    // ordinary, so a part that is left uncleaned is not hidden by another.
    for (int where = 0; where < 3; ++where) {
      const std::string name =
          SessionFileName("ABC", where == 0 ? bad : "host", where == 1 ? bad : "user",
                          where == 2 ? bad : "17.12.2025 14:03:12");
      EXPECT_EQ(name.find('/'), std::string::npos);
      EXPECT_EQ(name.find(".."), std::string::npos);
      for (unsigned char c : name) EXPECT_GE(c, 0x20);
      EXPECT_EQ(name.find('\x7F'), std::string::npos);
      // Normalising resolves any dot-dot parts and separators, so the parent equals the folder
      // only if the name is a single plain path component.
      EXPECT_EQ((folder / name).lexically_normal().parent_path(), folder);
      EXPECT_TRUE(name.ends_with(".xml"));
    }
  }
}

TEST(SessionFileNameTest, JoinsCleanedParts) {
  // Dashes, dots, colons and spaces are dropped and umlauts are spelled out: PC-01.büro becomes
  // PC01buero, and the time shrinks to its 14 digits.
  EXPECT_EQ(SessionFileName("0123ABCD", "PC-01.büro", "Jörg Müller", "17.12.2025 14:03:12"),
            "0123ABCD_PC01buero_JoergMueller_17122025140312.xml");
}

}  // namespace
}  // namespace bontaro

// The settings store on a real file under a temporary XDG_CONFIG_HOME.
#include "bontaro/platform/settings/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bontaro/runtime/automation_error.h"
#include "config_home.h"

namespace bontaro {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
 protected:
  // The folder carries the application name. It does not exist at the start of a test; the first
  // save creates it.
  std::string File() const { return home_.path() + "/Bontaro DataLayer/settings.ini"; }
  test::ConfigHome home_;
};

TEST_F(SettingsStoreTest, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "LogPath", "dflt"), "dflt");
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "LogPath"), "");
  EXPECT_FALSE(fs::exists(File()));  // reading creates nothing
  // This save creates the file, so the next two reads cover the other cases: a section that is
  // missing and a key missing from an existing section.
  SaveSetting(kSettingsApp, "Other", "DBPath", "x");
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "DBPath", "d"), "d");
  EXPECT_EQ(GetSetting(kSettingsApp, "Other", "Missing", "d"), "d");
}

TEST_F(SettingsStoreTest, RoundTripsAndReplacesValuesInPlace) {
  SaveSetting(kSettingsApp, kSettingsSection, "LogPath", "/var/log/b");
  SaveSetting(kSettingsApp, kSettingsSection, "DBPath", "/data/db.mdb");
  // The second save of LogPath must change its line where it stands. The comparison of the whole
  // file below would show a duplicate line or a moved one.
  SaveSetting(kSettingsApp, kSettingsSection, "LogPath", "/tmp/logs");
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "LogPath"), "/tmp/logs");
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "dbpath"), "/data/db.mdb");  // any case
  // Section names ignore case as key names do, while the file keeps the spelling of the first
  // save.
  EXPECT_EQ(GetSetting(kSettingsApp, "SETTINGS", "DBPath"), "/data/db.mdb");
  EXPECT_EQ(test::ReadAll(File()), "[Settings]\nLogPath=/tmp/logs\nDBPath=/data/db.mdb\n");
  SaveSetting(kSettingsApp, kSettingsSection, "Empty", "");
  // A stored empty value is not a missing one: the result is "" and not the default "d".
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "Empty", "d"), "");
  DeleteSetting(kSettingsApp, kSettingsSection, "LogPath");
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "LogPath", "gone"), "gone");
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "DBPath"), "/data/db.mdb");
}

TEST_F(SettingsStoreTest, HostileKeysAndValuesRoundTripWithoutCorruptingOthers) {
  struct Case {
    std::string key;
    std::string value;
  };
  // Each case uses something the file format gives a meaning to: the separator, line breaks,
  // section headers, comment signs, backslashes that look like escapes, and blanks at the ends.
  // The texts with a null character are built with a length, since the constructor would otherwise
  // stop at the null.
  const Case kCases[] = {
      {"a=b", "c=d"},
      {"line\nbreak", "one\ntwo\r\nthree"},
      {"[Settings]", "[Other]\nDBPath=/evil"},
      {";comment", "#not a comment"},
      {"back\\slash\\n", "C:\\new\\dir\\"},
      {" padded ", "  value with blanks  "},
      {std::string("nul\0key", 7), std::string("nul\0value", 9)},
      {"", "empty key"},
      {"umlaut Ä", "€ ✓"},
  };
  SaveSetting(kSettingsApp, kSettingsSection, "DBPath", "/real.mdb");
  // All cases are saved before any is read, so a key that overwrote or split another one shows up
  // in the loop below.
  for (const auto& c : kCases) SaveSetting(kSettingsApp, kSettingsSection, c.key, c.value);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, c.key, "?"), c.value);
  }
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "DBPath"), "/real.mdb");
  // Written without escaping, the value "[Other]\nDBPath=/evil" would have started a section of
  // its own with this key in it.
  EXPECT_EQ(GetSetting(kSettingsApp, "Other", "DBPath", "none"), "none");
  // Without escaping, the key "a=b" with the value "c=d" would read back as the key "a" with the
  // value "b=c=d".
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "a", "none"), "none");
}

TEST_F(SettingsStoreTest, SectionNamesAreEscapedToo) {
  // Unescaped, this name would end its header early and start another one at "[c". The section "c"
  // saved next has the same key, so mixing the two would lose v1.
  SaveSetting(kSettingsApp, "a]b\n[c", "k", "v1");
  SaveSetting(kSettingsApp, "c", "k", "v2");
  EXPECT_EQ(GetSetting(kSettingsApp, "a]b\n[c", "k"), "v1");
  EXPECT_EQ(GetSetting(kSettingsApp, "c", "k"), "v2");
}

TEST_F(SettingsStoreTest, KeepsLinesWrittenByHand) {
  // The file is written here without the store, so its folder has to be made first.
  fs::create_directories(fs::path(File()).parent_path());
  std::ofstream(File()) << "; my notes\n[Settings]\n# keep me\nDBPath=/a.mdb\n";
  SaveSetting(kSettingsApp, kSettingsSection, "LogPath", "/l");
  // Comments and existing lines stay byte for byte, and the new key goes to the end of its
  // section.
  EXPECT_EQ(test::ReadAll(File()),
            "; my notes\n[Settings]\n# keep me\nDBPath=/a.mdb\nLogPath=/l\n");
}

TEST_F(SettingsStoreTest, WritesAtomicallyWithPrivateModes) {
  SaveSetting(kSettingsApp, kSettingsSection, "DBPath", "/a.mdb");
  // The first save creates the file and the second replaces it; the checks below hold after both
  // ways.
  SaveSetting(kSettingsApp, kSettingsSection, "DBPath", "/b.mdb");
  const fs::path folder = fs::path(File()).parent_path();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});  // no temporary file left
  EXPECT_EQ(test::ModeOf(File()), 0600u);
  // Folder and file are open to their owner only.
  EXPECT_EQ(test::ModeOf(folder), 0700u);
}

TEST_F(SettingsStoreTest, UnwritableFileRaisesAndLeavesNoTemporaryFile) {
  // A directory in place of the settings file can be neither read nor replaced.
  fs::create_directories(File());
  // Gives the directory some content, so the last check can show that the failed saves left it
  // untouched.
  std::ofstream(File() + "/x") << "x";
  // The second round shows that a failed save leaves nothing behind that changes the outcome of
  // the next one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      SaveSetting(kSettingsApp, kSettingsSection, "DBPath", "/b.mdb");
      // Reached only when SaveSetting returns normally. ADD_FAILURE records the failure and does
      // not throw, so the loop goes on.
      ADD_FAILURE() << "no error raised";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Number(), 75);
    }
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(File()).parent_path())) {
    names.push_back(e.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(test::ReadAll(File() + "/x"), "x");
}

TEST_F(SettingsStoreTest, ApplicationNamesCannotLeaveTheConfigFolder) {
  // The name becomes a folder name, so an empty one, the dot names and anything with a slash or a
  // null character are refused. The last is built with its length to keep the null.
  const std::string kApps[] = {"", ".", "..", "../x", "a/b", std::string("a\0b", 3)};
  for (const auto& app : kApps) {
    SCOPED_TRACE(app);
    try {
      SaveSetting(app, kSettingsSection, "k", "v");
      ADD_FAILURE() << "no error raised";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Number(), 5);
    }
    // Reading refuses the same names instead of giving a default.
    EXPECT_THROW(GetSetting(app, kSettingsSection, "k"), AutomationError);
  }
  // The names are checked before anything is created, so not even a folder is left.
  EXPECT_TRUE(fs::is_empty(home_.path()));
}

TEST(ConfigRootTest, FollowsXdgConfigHomeElseHome) {
  test::ConfigHome home;
  EXPECT_EQ(ConfigRoot(), home.path());
  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
  // The default is known only when HOME is itself an absolute path, so the check is skipped
  // otherwise. The destructor of home undoes the setenv above.
  const char* h = std::getenv("HOME");
  if (h && h[0] == '/') {
    EXPECT_EQ(ConfigRoot(), std::string(h) + "/.config");
  }
}

}  // namespace
}  // namespace bontaro

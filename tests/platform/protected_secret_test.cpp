// Protected settings: encrypted on disk, readable back, clear-text fallback.
#include "bontaro/platform/settings/protected_secret.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"
#include "config_home.h"

namespace bontaro {
namespace {

namespace fs = std::filesystem;

// Each test gets its own config home, so no key file or stored value carries over from one test to
// another.
class ProtectedSecretTest : public ::testing::Test {
 protected:
  std::string Folder() const { return home_.path() + "/Bontaro DataLayer"; }
  // True when any file below the config home holds `text`.
  bool AnyFileHolds(const std::string& text) const {
    // Searches raw bytes in every regular file, the key file included, so a secret left in a stray
    // file would be found as well.
    for (const auto& e : fs::recursive_directory_iterator(home_.path())) {
      if (e.is_regular_file() && test::ReadAll(e.path()).find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  test::ConfigHome home_;
};

TEST_F(ProtectedSecretTest, RoundTripsWithoutClearTextOnDisk) {
  // The second value holds a line break and the characters that carry meaning in the settings
  // file; the others cover non-ASCII text and an empty secret.
  const std::string secrets[] = {"Geheim-Passwort-4711", "p=a\nss;w#rd[x]", "€✓ümlaut", ""};
  for (const auto& s : secrets) {
    SCOPED_TRACE(s);
    SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", s);
    EXPECT_EQ(GetProtectedSetting(kSettingsApp, kSettingsSection, "Password", "dflt"), s);
    // The empty secret is left out here, since an empty string is found in any file and the check
    // would fail.
    if (s.size() > 3) {
      EXPECT_FALSE(AnyFileHolds(s));
    }
  }
  // The sealed value is stored under the key name with ".protected" appended. The plain key does
  // not exist, so the store gives the default for it.
  EXPECT_EQ(GetSetting(kSettingsApp, kSettingsSection, "Password", "none"), "none");
  EXPECT_NE(GetSetting(kSettingsApp, kSettingsSection, "Password.protected"), "");
}

TEST_F(ProtectedSecretTest, KeyFileIsPrivateAndMadeOnce) {
  SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", "one");
  const std::string key = Folder() + "/secret.key";
  EXPECT_EQ(test::ModeOf(key), 0600u);
  EXPECT_EQ(test::ModeOf(Folder() + "/settings.ini"), 0600u);
  const std::string first = test::ReadAll(key);
  EXPECT_EQ(first.size(), 32u);
  SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", "two");
  // The second save must reuse the key: a new one would make every value sealed before it
  // unreadable.
  EXPECT_EQ(test::ReadAll(key), first);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Folder())) names.push_back(e.path().filename());
  // A directory is listed in no particular order, so the names are sorted before the comparison.
  // The exact list also shows that no temporary file stays behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"secret.key", "settings.ini"}));
}

TEST_F(ProtectedSecretTest, SameSecretEncryptsDifferentlyEachTime) {
  SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", "same");
  const std::string a = GetSetting(kSettingsApp, kSettingsSection, "Password.protected");
  SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", "same");
  const std::string b = GetSetting(kSettingsApp, kSettingsSection, "Password.protected");
  // The stored texts are compared, not the secrets. Equal texts would show anyone reading the file
  // that a password was kept or used twice.
  EXPECT_NE(a, b);
}

TEST_F(ProtectedSecretTest, ClearTextOfEarlierVersionsIsReadAndReplacedOnSave) {
  // With neither entry present the default comes back. The clear entry saved next is then read as
  // it stands, until a protected save removes it.
  EXPECT_EQ(GetProtectedSetting(kSettingsApp, kSettingsSection, "Password", "dflt"), "dflt");
  SaveSetting(kSettingsApp, kSettingsSection, "Password", "old-clear-text");
  EXPECT_EQ(GetProtectedSetting(kSettingsApp, kSettingsSection, "Password"), "old-clear-text");
  SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", "new-secret");
  EXPECT_EQ(GetProtectedSetting(kSettingsApp, kSettingsSection, "Password"), "new-secret");
  EXPECT_FALSE(AnyFileHolds("old-clear-text"));
  EXPECT_FALSE(AnyFileHolds("new-secret"));
}

TEST_F(ProtectedSecretTest, ProtectedValueWinsOverClearText) {
  SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", "protected");
  // The clear value is written last on purpose: the protected entry wins by its kind, not by its
  // age.
  SaveSetting(kSettingsApp, kSettingsSection, "Password", "clear");
  EXPECT_EQ(GetProtectedSetting(kSettingsApp, kSettingsSection, "Password"), "protected");
}

TEST_F(ProtectedSecretTest, UnreadableProtectedValueFallsBack) {
  SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", "secret");
  SaveSetting(kSettingsApp, kSettingsSection, "Password", "clear");
  fs::remove(Folder() + "/secret.key");  // sealed under a key that is gone
  EXPECT_EQ(GetProtectedSetting(kSettingsApp, kSettingsSection, "Password"), "clear");
  // Now the protected entry itself is replaced by text that SaveProtectedSetting did not write.
  // Reading still raises nothing and gives the clear value.
  SaveSetting(kSettingsApp, kSettingsSection, "Password.protected", "bm90IGEgYm94");
  EXPECT_EQ(GetProtectedSetting(kSettingsApp, kSettingsSection, "Password"), "clear");
}

TEST_F(ProtectedSecretTest, DamagedKeyFileIsNeverOverwritten) {
  SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", "secret");
  // Leaves 5 bytes where a key has 32. Saving must raise instead of making a new key, because
  // overwriting the file would end any chance of restoring the old key and the values sealed under
  // it.
  std::ofstream(Folder() + "/secret.key", std::ios::binary | std::ios::trunc) << "short";
  EXPECT_THROW(SaveProtectedSetting(kSettingsApp, kSettingsSection, "Password", "x"),
               AutomationError);
  EXPECT_EQ(test::ReadAll(Folder() + "/secret.key"), "short");
  // No clear entry exists in this test, so the fallback for the unreadable value ends at the
  // default.
  EXPECT_EQ(GetProtectedSetting(kSettingsApp, kSettingsSection, "Password", "d"), "d");
}

}  // namespace
}  // namespace bontaro

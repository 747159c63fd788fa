// Fuzz target: the settings store reading a settings file it did not write. The input becomes
// the whole settings.ini of the component; reading keys must give a value or the default, and a
// value saved afterwards must read back exactly, whatever the file held before.
#include <fstream>
#include <string>

#include <stdlib.h>

#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bontaro;
  static const std::string folder = [] {
    const std::string root = fuzz::ProcessTempFolder() + "/config";
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    // Creates the application folder (and a file that the loop below overwrites).
    SaveSetting(kSettingsApp, kSettingsSection, "LogPath", "/tmp");
    return SettingsFolder(kSettingsApp);
  }();
  {
    std::ofstream out(folder + "/settings.ini", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const char* key : {"LogPath", "DBPath", "Workgroup", "Username", "Password.protected"})
    GetSetting(kSettingsApp, kSettingsSection, key, "(none)");
  GetSetting(kSettingsApp, "other", "key");

  // Writing into whatever was there keeps the file readable and the new value exact.
  const std::string value = "C:\\Daten\\Kunden=1;[x]";
  SaveSetting(kSettingsApp, kSettingsSection, "DBPath", value);
  if (GetSetting(kSettingsApp, kSettingsSection, "DBPath") != value)
    fuzz::Fail("a saved setting does not read back");
  DeleteSetting(kSettingsApp, kSettingsSection, "DBPath");
  if (GetSetting(kSettingsApp, kSettingsSection, "DBPath", "(gone)") != "(gone)")
    fuzz::Fail("a deleted setting still reads");
  return 0;
}

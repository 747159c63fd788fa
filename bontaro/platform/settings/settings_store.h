// The per-user settings store: one INI-style file per application,
// $XDG_CONFIG_HOME/<application>/settings.ini (default ~/.config), with "[section]" heads and
// "key=value" lines. Section and key names match without regard to ASCII letter case.
// Every save rewrites the file atomically (temporary file, then rename), mode 0600.
#pragma once

#include <string>
#include <vector>

namespace bontaro {

// Application and section of the component's own settings.
inline constexpr const char* kSettingsApp = "Bontaro DataLayer";
inline constexpr const char* kSettingsSection = "Settings";

// The per-user configuration root: $XDG_CONFIG_HOME when set and absolute, else $HOME/.config.
// Raises AutomationError 76 "Path not found" when neither can be determined.
std::string ConfigRoot();

// The folder of one application's settings: ConfigRoot() + "/" + app. Raises AutomationError 5
// when `app` is empty, ".", "..", or contains "/" or a NUL character.
std::string SettingsFolder(const std::string& app);

// The value stored under app/section/key, or `defaultValue` when the file, the section or the
// key is missing. Raises AutomationError 5 for an invalid `app`, 75 when the file exists but
// cannot be read.
std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& defaultValue = "");

// Stores `value` under app/section/key (creating folder 0700, file 0600), replacing an existing
// value in place. Raises AutomationError 5 for an invalid `app`, 75 when the file cannot be
// written; the previous file then stays as it was.
void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                 const std::string& value);

// Removes app/section/key; a missing file, section or key is no error. Raises as SaveSetting.
void DeleteSetting(const std::string& app, const std::string& section, const std::string& key);

// One change of an atomic save: `value` stored under `key`, or `key` removed when `remove`.
struct SettingChange {
  std::string key;
  std::string value;
  bool remove = false;
};

// Applies all `changes` to one section in a single atomic rewrite of the file, in order.
// Raises as SaveSetting.
void ApplySettingChanges(const std::string& app, const std::string& section,
                         const std::vector<SettingChange>& changes);

}  // namespace bontaro

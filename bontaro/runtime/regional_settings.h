// Per-thread regional settings: decimal and grouping separators, short date and long time
// patterns. Presets "en-US", "de-DE" and an ISO default; the first use on a thread takes the
// preset that LC_ALL / LC_NUMERIC / LANG name.
#pragma once

#include <string>

namespace bontaro {

struct RegionalSettings {
  std::string name = "ISO";  // "en-US", "de-DE", "ISO"
  char decimalSeparator = '.';
  char groupingSeparator = ',';
  // Short date pattern with d, dd, M, MM, yy, yyyy and the date separator, e.g. "M/d/yyyy".
  std::string shortDatePattern = "yyyy-MM-dd";
  // Long time pattern with h/hh (12 h), H/HH (24 h), mm, ss and tt (AM/PM), e.g. "h:mm:ss tt".
  std::string longTimePattern = "HH:mm:ss";

  // The preset of that name ("en-US", "de-DE", "ISO"; letter case and "_" for "-" do not
  // matter); an unknown name gives the ISO default.
  static RegionalSettings Preset(const std::string& name);
  // The preset the environment names: the first non-empty of LC_ALL, LC_NUMERIC, LANG;
  // "de..." gives de-DE, "en_US..." en-US, anything else (or nothing) the ISO default.
  static RegionalSettings FromEnvironment();
};

// This thread's settings (taken from the environment on first use).
const RegionalSettings& CurrentRegionalSettings();
// Replaces this thread's settings.
void SetRegionalSettings(const RegionalSettings& settings);

}  // namespace bontaro

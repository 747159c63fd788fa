// Per-thread regional settings: decimal and grouping separators, short date and long time
// patterns. Presets "en-US", "de-DE" and an ISO default; the first use on a thread takes the
// preset that LC_ALL / LC_NUMERIC / LANG name.
#pragma once

#include <string>

namespace bontaro {

struct RegionalSettings {
  std::string name;              // "en-US", "de-DE", "ISO"
  char decimalSeparator = '.';
  char groupingSeparator = ',';
  // Short date pattern with d, dd, M, MM, yyyy and the date separator, e.g. "M/d/yyyy".
  std::string shortDatePattern = "yyyy-MM-dd";
  // Long time pattern with h/hh (12 h), H/HH (24 h), mm, ss and tt (AM/PM), e.g. "h:mm:ss tt".
  std::string longTimePattern = "HH:mm:ss";

  // The preset of that name; an unknown name gives the ISO default.
  static RegionalSettings Preset(const std::string& name);
  // The preset the environment names (LC_ALL, then LC_NUMERIC, then LANG).
  static RegionalSettings FromEnvironment();
};

// This thread's settings.
const RegionalSettings& CurrentRegionalSettings();
void SetRegionalSettings(const RegionalSettings& settings);

}  // namespace bontaro

/*
 * Holds one optional settings value per thread and fills it on the first read from the
 * environment, unless SetRegionalSettings came first. Environment names and preset names are
 * brought to one spelling before they are compared.
 */
#include "bontaro/runtime/regional_settings.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace bontaro {
namespace {

std::string Normalised(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '_') c = '-';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::optional<RegionalSettings>& ThreadSettings() {
  thread_local std::optional<RegionalSettings> settings;
  return settings;
}

}  // namespace

RegionalSettings RegionalSettings::Preset(const std::string& name) {
  const std::string n = Normalised(name);
  RegionalSettings r;
  if (n == "en-us") {
    r.name = "en-US";
    r.decimalSeparator = '.';
    r.groupingSeparator = ',';
    r.shortDatePattern = "M/d/yyyy";
    r.longTimePattern = "h:mm:ss tt";
  } else if (n == "de-de") {
    r.name = "de-DE";
    r.decimalSeparator = ',';
    r.groupingSeparator = '.';
    r.shortDatePattern = "dd.MM.yyyy";
    r.longTimePattern = "HH:mm:ss";
  }
  return r;  // the ISO default otherwise
}

RegionalSettings RegionalSettings::FromEnvironment() {
  std::string locale;
  for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* v = std::getenv(var);
    // The first non-empty variable decides even if it matches no preset: LC_ALL=C with LANG=de_DE
    // gives ISO.
    if (v && *v) {
      locale = v;
      break;
    }
  }
  const std::string n = Normalised(locale);
  // The third character is checked so that only the language "de" matches: "de_AT.UTF-8" does, a
  // longer word starting with "de" does not.
  if (n.rfind("de", 0) == 0 && (n.size() == 2 || n[2] == '-' || n[2] == '.'))
    return Preset("de-DE");
  if (n.rfind("en-us", 0) == 0) return Preset("en-US");
  return Preset("ISO");
}

const RegionalSettings& CurrentRegionalSettings() {
  auto& s = ThreadSettings();
  if (!s) s = RegionalSettings::FromEnvironment();
  // The reference points into this thread's storage, so a later SetRegionalSettings on the thread
  // changes what it shows.
  return *s;
}

void SetRegionalSettings(const RegionalSettings& settings) {
  ThreadSettings() = settings;
}

}  // namespace bontaro

// Locale-neutral reading of typed values; the component converts text by the regional
// settings, so the tool converts first and hands over typed values.
#include "tools/bontaro/value_input.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "bontaro/platform/dao/type_codes.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/runtime/text.h"

namespace bontaro::tool {
namespace {

// Reads typed text into a value that fits the column's type. ReadInputValue picks the reader by
// type and passes text for other columns on unchanged; ReadNumber and ReadIsoDate take the whole
// text or refuse it, so trailing characters are not silently lost. UseLocalePreset changes the
// regional settings, which supply the decimal separator, and this process-wide flag, which admits
// the preset's own date form. It must run before the values it is meant to affect are read.
bool presetChosen = false;

// A plain decimal number: optional sign, digits, at most one `separator`, digits.
bool ReadNumber(const std::string& text, char separator, double& number) {
  // Rebuilt with a point because from_chars ignores the locale: with a comma as separator,
  // "1234,5" becomes "1234.5".
  std::string plain;
  bool digits = false, point = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c == '-' || c == '+') && i == 0) {
      plain += c;
    } else if (c >= '0' && c <= '9') {
      plain += c;
      digits = true;
    } else if (c == separator && !point) {
      plain += '.';
      point = true;
    } else {
      // Grouping and exponents end here: with a point as separator, both "1,234.5" and "1e3" are
      // refused.
      return false;
    }
  }
  // Refuses a lone sign or separator, and ensures that plain[0] below exists.
  if (!digits) return false;
  // from_chars accepts a leading minus but no plus, so a plus is stepped over.
  const auto [end, ec] = std::from_chars(plain.data() + (plain[0] == '+' ? 1 : 0),
                                         plain.data() + plain.size(), number);
  // A number beyond the range of a double sets ec and is refused too.
  return ec == std::errc() && end == plain.data() + plain.size();
}

// "yyyy-mm-dd", optionally followed by " " or "T" and "hh:mm" or "hh:mm:ss".
bool ReadIsoDate(const std::string& text, double& serial) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep = 0;
  int used = 0;
  // %n stores how many characters were read and does not count in the result, hence 3 for three
  // numbers.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3) return false;
  if (static_cast<size_t>(used) != text.size()) {
    int more = 0;
    const char* rest = text.c_str() + used;
    // Any character fits %c, so the separator is checked after the scan. For "2024-05-31T14:30:05"
    // used is 10, more is 6, and ":05" is left for the seconds.
    if (std::sscanf(rest, "%c%2d:%2d%n", &sep, &h, &mi, &more) != 3 || (sep != ' ' && sep != 'T'))
      return false;
    rest += more;
    if (*rest == ':') {
      int last = 0;
      if (std::sscanf(rest, ":%2d%n", &s, &last) != 1) return false;
      rest += last;
    }
    if (*rest != '\0') return false;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
  serial = DateSerial(y, mo, d);
  int cy = 0, cm = 0, cd = 0, ch = 0, cmi = 0, cs = 0;
  SplitDate(serial, cy, cm, cd, ch, cmi, cs);
  if (cy != y || cm != mo || cd != d) return false;  // 2024-02-31 rolls over: refused
  serial += TimeSerial(h, mi, s);
  return true;
}

std::string TypeName(int32_t type) {
  switch (type) {
    case dao::dbCurrency:
      return "Currency";
    case dao::dbDate:
      return "Date/Time";
    case dao::dbBoolean:
      return "Yes/No";
    default:
      return "number";
  }
}

}  // namespace

bool IsNumberType(int32_t type) {
  switch (type) {
    // Yes/No columns are not in this list: ReadInputValue reads them by words of their own, and
    // SortByKeys does not sort them by value unless the key is marked numeric.
    case dao::dbByte:
    case dao::dbInteger:
    case dao::dbLong:
    case dao::dbCurrency:
    case dao::dbSingle:
    case dao::dbDouble:
    case dao::dbBigInt:
      return true;
    default:
      return false;
  }
}

bool IsDateType(int32_t type) {
  return type == dao::dbDate;
}

bool ReadInputValue(int32_t type, const std::string& field, const std::string& text, Variant& value,
                    std::string& error) {
  const bool number = IsNumberType(type), date = IsDateType(type), boolean = type == dao::dbBoolean;
  if (!number && !date && !boolean) {
    // Taken untrimmed: blanks at either end are kept, and an empty text stays a text instead of
    // becoming Null.
    value = Variant(text);
    return true;
  }
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) {
    value = Variant::Null();
    return true;
  }
  const RegionalSettings& regional = CurrentRegionalSettings();
  if (number) {
    double d = 0;
    if (ReadNumber(trimmed, regional.decimalSeparator, d)) {
      // The Currency column gets a value of its own type; the other number columns, whole-number
      // ones included, get a Double.
      value = type == dao::dbCurrency ? Variant(CCur(Variant(d))) : Variant(d);
      return true;
    }
    error = "'" + text + "' is not a number for " + field + " (" + TypeName(type) +
            "): write it as 1234.5, with a '" + std::string(1, regional.decimalSeparator) +
            "' as decimal separator and no grouping" +
            (presetChosen ? "" : " (--locale de-DE reads 1234,5)");
    return false;
  }
  if (date) {
    double serial = 0;
    // ISO is tried first even under a preset, so 2024-05-31 is read the same way with or without
    // one. The preset's form is only a second attempt.
    if (ReadIsoDate(trimmed, serial) || (presetChosen && ParseDateText(trimmed, serial))) {
      value = Variant::FromDate(serial);
      return true;
    }
    error = "'" + text + "' is not a date for " + field +
            ": write it as 2024-05-31 or 2024-05-31 14:30:00";
    return false;
  }
  const std::string word = LCase(trimmed);
  // In DAO, True has the numeric value -1, so that is accepted beside 1.
  if (word == "true" || word == "yes" || word == "1" || word == "-1") {
    value = Variant(true);
  } else if (word == "false" || word == "no" || word == "0") {
    value = Variant(false);
  } else {
    error = "'" + text + "' is not a Yes/No value for " + field + ": write true or false";
    return false;
  }
  return true;
}

bool UseLocalePreset(const std::string& name) {
  std::string key = LCase(name);
  for (char& c : key)
    if (c == '_') c = '-';
  // Returns before anything is changed, so an unknown name leaves the current settings in force.
  // Case and underscore do not matter for this test: "de_DE" passes as "de-de".
  if (key != "iso" && key != "en-us" && key != "de-de") return false;
  SetRegionalSettings(RegionalSettings::Preset(name));
  // Choosing iso after another preset clears the flag again, and dates are then read in ISO form
  // only.
  presetChosen = key != "iso";
  return true;
}

bool RegionalPresetChosen() {
  return presetChosen;
}

}  // namespace bontaro::tool

// Format() of the dialect; see jet_format.h.
#include "bontaro/platform/dao/jet_format.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bontaro/platform/dao/type_mapping.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/runtime/text.h"

namespace bontaro::dao::jet {

namespace {

// Turns a value and a pattern into text, in the way the regional settings write numbers and dates.
// FormatValue first decides whether it has a date or a number, then handles the named formats,
// mostly by translating them into ordinary patterns. Date patterns go to FormatDate, which walks
// the pattern letter by letter; number patterns go to FormatNumber, which takes the pattern apart
// and leaves rounding, padding and grouping to Digits. The regional settings are read afresh on
// use, so a change of region shows in the next call.
const char* const kMonthsEn[] = {"January",   "February", "March",    "April",
                                 "May",       "June",     "July",     "August",
                                 "September", "October",  "November", "December"};
const char* const kMonthsDe[] = {"Januar",    "Februar", "März",     "April",
                                 "Mai",       "Juni",    "Juli",     "August",
                                 "September", "Oktober", "November", "Dezember"};
const char* const kDaysEn[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                               "Thursday", "Friday", "Saturday"};
const char* const kDaysDe[] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                               "Donnerstag", "Freitag", "Samstag"};

// Picks the language of month and day names and the layout of "long date" and "currency". Only
// this exact name selects German; other regions get the English texts, though their separators
// still come from the settings.
bool German() {
  return CurrentRegionalSettings().name == "de-DE";
}

// The first character of the short date pattern that is no letter: "dd.MM.yyyy" gives '.'. A
// pattern made of letters alone falls back to '/'.
char DateSeparator() {
  for (char c : CurrentRegionalSettings().shortDatePattern)
    if (!std::isalpha(static_cast<unsigned char>(c))) return c;
  return '/';
}

// Digits of |value| rounded to `decimals` places (half away from zero), with grouping.
std::string Digits(double value, int decimals, int minInteger, bool group) {
  const auto& rs = CurrentRegionalSettings();
  char buf[400];
  // The sign is dropped here and left to FormatNumber. Rounding happens before printing because
  // printf alone would round an exact half to even: 2.5 with no decimals becomes 3 here, not 2.
  std::snprintf(buf, sizeof buf, "%.*f", decimals,
                std::round(std::fabs(value) * std::pow(10.0, decimals)) / std::pow(10.0, decimals));
  std::string s = buf;
  const size_t dot = s.find('.');
  std::string integer = s.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
  // A pattern without a '0' before the point shows no integer digit for values below one: 0.5 in
  // "#.00" gives ".50".
  if (integer == "0" && minInteger == 0) integer.clear();
  // Padding comes before grouping, so that the added zeros are grouped too: 12 in "0,000" becomes
  // "0012" and then "0,012".
  if (static_cast<int>(integer.size()) < minInteger)
    integer = std::string(static_cast<size_t>(minInteger) - integer.size(), '0') + integer;
  if (group) {
    std::string grouped;
    for (size_t k = 0; k < integer.size(); ++k) {
      // A separator goes in wherever the number of digits still to come is a multiple of three. In
      // 1234567 that is before k = 1 (six left) and k = 4 (three left); k > 0 prevents one at the
      // very start.
      if (k > 0 && (integer.size() - k) % 3 == 0) grouped.push_back(rs.groupingSeparator);
      grouped.push_back(integer[k]);
    }
    integer = std::move(grouped);
  }
  return fraction.empty() ? integer : integer + rs.decimalSeparator + fraction;
}

std::string FormatNumber(double value, const std::string& pattern) {
  // Sections: positive;negative;zero.
  std::vector<std::string> sections;
  size_t start = 0;
  // Runs one step past the end so that the last section is stored as well. Even an empty pattern
  // yields one section, which makes sections[0] valid.
  for (size_t i = 0; i <= pattern.size(); ++i)
    if (i == pattern.size() || pattern[i] == ';') {
      sections.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  std::string section = sections[0];
  bool sign = value < 0;
  // A negative section brings its own marking, so the automatic minus is switched off: -5 in
  // "0;(0)" gives "(5)". A missing or empty section falls back to the first one and keeps the
  // minus.
  if (value < 0 && sections.size() > 1 && !sections[1].empty()) {
    section = sections[1];
    sign = false;
  } else if (value == 0 && sections.size() > 2 && !sections[2].empty()) {
    section = sections[2];
  }
  // Literal text before the first and after the last placeholder.
  const size_t first = section.find_first_of("0#.,%");
  const size_t last = section.find_last_of("0#.,%");
  if (first == std::string::npos) return section;
  std::string prefix = section.substr(0, first);
  std::string suffix = section.substr(last + 1);
  // From the first to the last placeholder. A '%' counts as one, so it lands in the core and not
  // in the suffix, and is added back after the digits.
  const std::string core = section.substr(first, last - first + 1);
  const size_t dot = core.find('.');
  const std::string intPart = core.substr(0, dot);
  const std::string fracPart = dot == std::string::npos ? "" : core.substr(dot + 1);
  int decimals = 0;
  // Counts only digit placeholders, since a '%' may also stand after the point: "0.00%" has two
  // decimals.
  for (char c : fracPart) decimals += (c == '0' || c == '#') ? 1 : 0;
  int minInteger = 0;
  for (char c : intPart) minInteger += c == '0' ? 1 : 0;
  const bool group = intPart.find(',') != std::string::npos;
  const bool percent = core.find('%') != std::string::npos;
  // Scaled before rounding, so that the decimals apply to the percentage: 0.256 in "0.00%" gives
  // "25.60%".
  double v = percent ? value * 100 : value;
  std::string digits = Digits(v, decimals, minInteger, group);
  // Optional decimals ("#") drop trailing zeros.
  int optional = 0;
  // Only the '#' at the end of the fraction are optional. 1.5 in "0.0#" is first written with two
  // decimals as 1.50 and then loses at most one zero. The limit also protects the integer part:
  // 100 in "0.##" loses just the two zeros after the point.
  for (size_t k = fracPart.size(); k-- > 0 && fracPart[k] == '#';) ++optional;
  const char sep = CurrentRegionalSettings().decimalSeparator;
  while (optional-- > 0 && !digits.empty() && digits.back() == '0') digits.pop_back();
  // Once all decimals are gone the separator would be left hanging: 2 in "0.##" is "2.00", then
  // "2.", then "2".
  if (!digits.empty() && digits.back() == sep) digits.pop_back();
  // Drops the quotes and takes the character after a backslash as it is, so that \" leaves a quote
  // in the text.
  auto unquote = [](std::string t) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '"') continue;
      if (t[i] == '\\' && i + 1 < t.size()) {
        out.push_back(t[++i]);
        continue;
      }
      out.push_back(t[i]);
    }
    return out;
  };
  // The minus stands before the literal prefix: -1234.5 in "$#,##0.00" gives "-$1,234.50".
  std::string out = sign ? "-" : "";
  out += unquote(prefix);
  out += digits;
  if (percent) out += '%';
  out += unquote(suffix);
  return out;
}

std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string FormatDate(double serial, const std::string& pattern) {
  int y, mo, d, h, mi, s;
  SplitDate(serial, y, mo, d, h, mi, s);
  const long long day = static_cast<long long>(std::floor(serial));
  // Day 1 of the serial count is a Sunday, so 0 means Sunday, as in the name tables. The extra +7
  // is needed because % gives a negative remainder for days before that: day 0 gives -1, then 6,
  // Saturday.
  const int wd = static_cast<int>(((day - 1) % 7 + 7) % 7);
  const bool de = German();
  // Found out before the main loop, because the hour usually stands before the marker and must
  // already know whether to use the 12-hour clock.
  bool ampm = false;
  for (size_t k = 0; k + 4 < pattern.size() + 1; ++k)
    if (LCase(pattern.substr(k, 5)) == "am/pm") ampm = true;
  std::string out;
  bool afterHour = false;
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Length of the run of the same letter in either case, which selects the short or long form.
    // Characters that are no letters always have a run of one.
    size_t run = 1;
    while (i + run < pattern.size() &&
           std::tolower(static_cast<unsigned char>(pattern[i + run])) == lc &&
           std::isalpha(static_cast<unsigned char>(c)))
      ++run;
    if (c == '"') {
      const size_t close = pattern.find('"', i + 1);
      // A quote that is never closed takes the rest of the pattern as literal text; i then lies
      // past the end and the loop stops.
      const size_t end = close == std::string::npos ? pattern.size() : close;
      out += pattern.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    if (c == '\\' && i + 1 < pattern.size()) {
      out.push_back(pattern[i + 1]);
      i += 2;
      continue;
    }
    // Must be tested before the switch, which would copy the 'a' and read the 'm' as a month. The
    // case of the first letter decides the case of the output.
    if (LCase(pattern.substr(i, 5)) == "am/pm") {
      const bool upper = pattern[i] == 'A';
      out += h < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
      i += 5;
      continue;
    }
    // Midnight and noon are both 12 on this clock, and 13 becomes 1.
    const int hour12 = h % 12 == 0 ? 12 : h % 12;
    switch (lc) {
      // A single 'y' is the day of the year, counted from 1: 1 February gives 32.
      case 'y':
        if (run >= 3)
          out += std::to_string(y);
        else if (run == 2)
          out += TwoDigits(y % 100);
        else
          out += std::to_string(static_cast<int>(std::floor(serial) - DateSerial(y, 1, 1) + 1));
        break;
      case 'q':
        out += std::to_string((mo - 1) / 3 + 1);
        break;
      case 'm':
        // Directly after an hour, "m" and "mm" mean minutes: in "mm/yyyy hh:mm" the first is the
        // month and the second the minutes. Longer runs remain month names.
        if (afterHour && run <= 2) {
          out += run == 2 ? TwoDigits(mi) : std::to_string(mi);
        } else if (run >= 4) {
          out += (de ? kMonthsDe : kMonthsEn)[mo - 1];
        } else if (run == 3) {
          out += std::string((de ? kMonthsDe : kMonthsEn)[mo - 1]).substr(0, 3);
        } else {
          out += run == 2 ? TwoDigits(mo) : std::to_string(mo);
        }
        break;
      case 'd':
        if (run >= 4)
          out += (de ? kDaysDe : kDaysEn)[wd];
        else if (run == 3)
          out += std::string((de ? kDaysDe : kDaysEn)[wd]).substr(0, de ? 2 : 3);
        else
          out += run == 2 ? TwoDigits(d) : std::to_string(d);
        break;
      case 'h':
        out += run >= 2 ? TwoDigits(ampm ? hour12 : h) : std::to_string(ampm ? hour12 : h);
        break;
      case 'n':
        out += run >= 2 ? TwoDigits(mi) : std::to_string(mi);
        break;
      case 's':
        out += run >= 2 ? TwoDigits(s) : std::to_string(s);
        break;
      case '/':
        out.push_back(DateSeparator());
        break;
      default:
        out.append(pattern, i, run);
        break;
    }
    // Separators leave the flag alone, so the ':' in "hh:mm" does not break the link between hour
    // and minutes. Any other letter ends it. Literals and the AM/PM marker never get here.
    if (lc == 'h')
      afterHour = true;
    else if (std::isalpha(static_cast<unsigned char>(lc)))
      afterHour = false;
    i += run;
  }
  return out;
}

// Expects the pattern in lower case. An 'm' alone is weaker evidence than the other letters: with
// a '0' or '#' beside it, as in "0 m", it counts as literal text of a number pattern.
bool IsDatePattern(const std::string& lower) {
  return lower.find_first_of("ydhns") != std::string::npos ||
         (lower.find('m') != std::string::npos && lower.find_first_of("0#") == std::string::npos);
}

}  // namespace

std::string FormatNumberInvariant(double value) {
  char buf[64];
  // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 is written as 0.3.
  std::snprintf(buf, sizeof buf, "%.15g", value);
  return buf;
}

std::string FormatValue(const Variant& value, const std::string& pattern) {
  double serial = 0;
  // Fills serial when the text reads as a date. Later branches use serial only if isDate is set
  // and otherwise convert the value itself.
  const bool storedDate = value.IsString() && IsoToDate(value.AsString(), serial);
  const bool isDate = storedDate || value.VarType() == vbDate;
  if (isDate && !storedDate) serial = value.AsDate();
  const std::string lower = LCase(pattern);
  if (pattern.empty()) return isDate ? CStr(Variant::FromDate(serial)) : CStr(value);
  if (lower == "general date") return CStr(Variant::FromDate(isDate ? serial : CDbl(value)));
  if (lower == "short date") return FormatShortDate(isDate ? serial : CDbl(value));
  if (lower == "long time" || lower == "medium time")
    return FormatLongTime(isDate ? serial : CDbl(value));
  // Uses "nn" for the minutes and has no AM/PM marker, so the hours run from 00 to 23.
  if (lower == "short time") return FormatDate(isDate ? serial : CDbl(value), "hh:nn");
  if (lower == "long date")
    return FormatDate(isDate ? serial : CDbl(value),
                      German() ? "dddd, d. mmmm yyyy" : "dddd, mmmm d, yyyy");
  if (lower == "medium date") return FormatDate(isDate ? serial : CDbl(value), "dd-mmm-yy");
  // These names contain letters that IsDatePattern would take for date parts, such as the 'd' in
  // "fixed" or the 'y' in "yes/no". The list keeps them away from FormatDate.
  static constexpr const char* kNamed[] = {"general number", "fixed",      "standard",
                                           "percent",        "currency",   "scientific",
                                           "yes/no",         "true/false", "on/off"};
  bool named = false;
  for (const char* n : kNamed) named = named || lower == n;
  if (!named && (isDate || (IsDatePattern(lower) && !value.IsString())))
    return FormatDate(isDate ? serial : CDbl(value), pattern);
  // Text that is no number passes through unchanged, whatever the pattern.
  if (!IsNumeric(value)) return value.IsString() ? std::string(value.AsString()) : CStr(value);
  const double v = CDbl(value);
  if (lower == "general number") return CStr(Variant(v));
  if (lower == "fixed") return FormatNumber(v, "0.00");
  if (lower == "standard") return FormatNumber(v, "#,##0.00");
  if (lower == "percent") return FormatNumber(v, "0.00%");
  if (lower == "currency") return FormatNumber(v, German() ? "#,##0.00 €" : "$#,##0.00");
  // Written by printf and not by FormatNumber, so the decimal separator has to be exchanged here:
  // 12345 gives "1.23E+04", or "1,23E+04" where the separator is a comma.
  if (lower == "scientific") {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2E", v);
    std::string s = buf;
    for (char& c : s)
      if (c == '.') c = CurrentRegionalSettings().decimalSeparator;
    return s;
  }
  // Any value other than zero counts as yes, so both -1 and 1 do. The words are not translated.
  if (lower == "yes/no") return v != 0 ? "Yes" : "No";
  if (lower == "true/false") return v != 0 ? "True" : "False";
  if (lower == "on/off") return v != 0 ? "On" : "Off";
  return FormatNumber(v, pattern);
}

}  // namespace bontaro::dao::jet

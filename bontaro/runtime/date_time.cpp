// Date serials, their calendar parts, their regional text form and the reading of date texts.
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro {
namespace {

// Serials from 0100-01-01 to 9999-12-31, the range a Date holds.
constexpr double kMinSerial = -657434.0;
// This is the start of the last day; times on it run up to, but not including, kMaxSerial + 1,
// which is why the checks add 1.
constexpr double kMaxSerial = 2958465.0;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts years from March, so the leap day falls at the end of the year and month lengths follow
  // one formula.
  y -= m <= 2;
  // Rounds down for negative years as well: year -1 gives (-1 - 399) / 400 = -1, where plain
  // division would give 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days before the month, counted from March: March gives 2 / 5 = 0, April 155 / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil; a change to the epoch shift or the March-based year in one must be
// made in the other.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so the calendar year is one higher
  // for them.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr int64_t kEpochOffset = 25569;  // serial of 1970-01-01

// The month must be 1..12, as it indexes the table. Century years need division by 400: February
// has 28 days in 1900 and 29 in 2000.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[m - 1];
}

// Calendar day and whole seconds of a serial. Before 1899-12-30 the serial's whole part is the
// day and its fraction, taken as positive, the time (-1.25 is 1899-12-29 06:00).
struct DateParts {
  int64_t day;  // serial day
  int year, month, dayOfMonth, hour, minute, second;
};

DateParts Split(double serial) {
  // The negated form also turns NaN away, before the cast to an integer below.
  if (!(serial > kMinSerial - 1 && serial < kMaxSerial + 1)) RaiseRuntimeError(6);
  double whole = std::trunc(serial);
  // For -1.25 the whole part is -1 and the distance 0.25 gives 21600 seconds, that is 06:00 on day
  // -1.
  int64_t secs = std::llround(std::fabs(serial - whole) * 86400.0);
  int64_t day = static_cast<int64_t>(whole);
  // Rounding can fill the day: 1.999999 gives 86400 seconds, which becomes midnight of day 2
  // instead of hour 24.
  if (secs >= 86400) {
    secs -= 86400;
    ++day;
  }
  DateParts p{};
  p.day = day;
  CivilFromDays(day - kEpochOffset, p.year, p.month, p.dayOfMonth);
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  return p;
}

std::string Pad(int v, size_t width) {
  std::string s = std::to_string(v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Expands a date or time pattern: d dd M MM yy yyyy h hh H HH m mm s ss t tt; other
// characters are copied.
std::string Expand(const std::string& pattern, const DateParts& p) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    size_t n = 1;
    while (i + n < pattern.size() && pattern[i + n] == c) ++n;
    // n is the length of the run of equal letters; runs longer than two still pad to two digits,
    // apart from the year.
    const size_t w = n >= 2 ? 2 : 1;
    // The 12-hour clock has no hour 0: 0 and 12 show as 12, 13 as 1.
    const int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    switch (c) {
      case 'd':
        out += Pad(p.dayOfMonth, w);
        break;
      case 'M':
        out += Pad(p.month, w);
        break;
      case 'y':
        // Three or more letters write the full year; one or two write its last two digits, so 2005
        // becomes "05".
        out += n >= 3 ? Pad(p.year, 4) : Pad(p.year % 100, 2);
        break;
      case 'h':
        out += Pad(h12, w);
        break;
      case 'H':
        out += Pad(p.hour, w);
        break;
      case 'm':
        out += Pad(p.minute, w);
        break;
      case 's':
        out += Pad(p.second, w);
        break;
      case 't':
        out += n >= 2 ? (p.hour < 12 ? "AM" : "PM") : (p.hour < 12 ? "A" : "P");
        break;
      default:
        out.append(n, c);
    }
    i += n;
  }
  return out;
}

// ---- reading date texts ----

struct Cursor {
  // Only a view, so the text must outlive the cursor. Copies are cheap, and the readers below use
  // that: they advance a copy and assign it back only on success.
  std::string_view s;
  size_t i = 0;
  bool AtEnd() const { return i >= s.size(); }
  // The zero character at the end matches no digit or separator, which lets callers test the next
  // character without a bounds check.
  char Peek() const { return AtEnd() ? '\0' : s[i]; }
  void SkipBlanks() {
    while (!AtEnd() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  // Up to `maxDigits` digits; the count read goes to `count`.
  std::optional<int> Number(size_t maxDigits, size_t* count = nullptr) {
    size_t n = 0;
    int v = 0;
    while (!AtEnd() && n < maxDigits && std::isdigit(static_cast<unsigned char>(s[i]))) {
      // Has no overflow check; callers must keep maxDigits small, and those here pass 2 or 4.
      v = v * 10 + (s[i] - '0');
      ++i;
      ++n;
    }
    if (count) *count = n;
    if (n == 0) return std::nullopt;
    return v;
  }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++i;
    return true;
  }
};

// Fields and separator of a short date pattern: order like "MDY" and the separator.
void PatternOrder(const std::string& pattern, std::string& order, char& separator) {
  order.clear();
  separator = '\0';
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    const char f = c == 'd' ? 'D' : c == 'M' ? 'M' : c == 'y' ? 'Y' : '\0';
    if (f) {
      // Repeated letters count once, so "dd.MM.yyyy" gives "DMY" with "." as separator.
      if (order.find(f) == std::string::npos) order += f;
    } else if (!separator && c != ' ') {
      separator = c;
    }
  }
  // Ensures that the order holds all three letters; ParseDateText relies on finding the Y.
  if (order.size() != 3) order = "YMD";
  if (!separator) separator = '-';
}

int WindowYear(int year, size_t digits) {
  if (digits > 2) return year;
  // 29 becomes 2029 and 30 becomes 1930.
  return year < 30 ? 2000 + year : 1900 + year;
}

bool ValidDate(int y, int m, int d) {
  // The month is tested before DaysInMonth is called, which would otherwise read outside its
  // table.
  return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

int CurrentYear() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_year + 1900;
}

// The numbers named by `order` ("MDY", or "MD" for day and month alone, which then fall in
// the current year) separated by `sep`.
bool ReadDate(Cursor& c, const std::string& order, char sep, int& y, int& m, int& d) {
  // On failure c stays put, so the caller can try another order from the same place; y, m and d
  // may have been overwritten by then.
  Cursor t = c;
  const int count = static_cast<int>(order.size());
  int fields[3];
  for (int k = 0; k < count; ++k) {
    if (k > 0 && !t.Take(sep)) return false;
    size_t digits = 0;
    auto v = t.Number(order[k] == 'Y' ? 4 : 2, &digits);
    if (!v) return false;
    if (order[k] == 'Y') {
      // A year of one or three digits is refused, because it is unclear which century is meant.
      if (digits != 2 && digits != 4) return false;
      *v = WindowYear(*v, digits);
    }
    fields[k] = *v;
  }
  // Number stops at its digit limit, so without this test "1/2/20245" would pass as the year 2024
  // with a digit left over.
  if (std::isdigit(static_cast<unsigned char>(t.Peek()))) return false;
  if (count == 2) y = CurrentYear();
  for (int k = 0; k < count; ++k) {
    if (order[k] == 'Y') y = fields[k];
    if (order[k] == 'M') m = fields[k];
    if (order[k] == 'D') d = fields[k];
  }
  if (!ValidDate(y, m, d)) return false;
  c = t;
  return true;
}

bool TakeWord(Cursor& c, std::string_view word) {
  if (c.s.size() - c.i < word.size()) return false;
  // Only the text is upper-cased, so `word` must be given in capitals.
  for (size_t k = 0; k < word.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(c.s[c.i + k])) != word[k]) return false;
  c.i += word.size();
  return true;
}

// h:mm, h:mm:ss or h:mm:ss.fff, with an optional AM / PM; the day fraction goes to `fraction`.
bool ReadTime(Cursor& c, double& fraction) {
  Cursor t = c;
  auto h = t.Number(2);
  if (!h || !t.Take(':')) return false;
  size_t digits = 0;
  auto mi = t.Number(2, &digits);
  // The hour may have one digit, but minutes and seconds need exactly two: "9:05" reads, "9:5"
  // does not.
  if (!mi || digits != 2) return false;
  int sec = 0;
  double subsecond = 0;
  if (t.Take(':')) {
    auto s = t.Number(2, &digits);
    if (!s || digits != 2) return false;
    sec = *s;
    if (t.Peek() == '.') {
      ++t.i;
      double scale = 0.1;
      size_t n = 0;
      while (std::isdigit(static_cast<unsigned char>(t.Peek()))) {
        // Each digit weighs a tenth of the one before: ".25" adds 0.2 and then 0.05.
        subsecond += (t.s[t.i++] - '0') * scale;
        scale /= 10;
        ++n;
      }
      if (n == 0) return false;
    }
  }
  // A second copy, so that blanks are not consumed when no AM or PM follows.
  Cursor ampm = t;
  ampm.SkipBlanks();
  int hour = *h;
  if (TakeWord(ampm, "AM") || TakeWord(ampm, "PM")) {
    if (hour < 1 || hour > 12) return false;
    // The cursor stands just past the two letters, so two back is the A or P.
    const bool pm = std::toupper(static_cast<unsigned char>(ampm.s[ampm.i - 2])) == 'P';
    // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    hour = hour % 12 + (pm ? 12 : 0);
    t = ampm;
  }
  if (hour > 23 || *mi > 59 || sec > 59) return false;
  fraction = (hour * 3600 + *mi * 60 + sec + subsecond) / 86400.0;
  c = t;
  return true;
}

double Combine(double daySerial, double fraction) {
  // Before day 0 the time is subtracted, as Split expects: day -1 at 06:00 is -1.25, not -0.75.
  return daySerial >= 0 ? daySerial + fraction : daySerial - fraction;
}

}  // namespace

double DateSerial(int year, int month, int day) {
  if (year >= 0 && year <= 99) year = WindowYear(year, 2);
  // Months and days outside their range roll over into the neighbouring months and years.
  int64_t m0 = static_cast<int64_t>(month) - 1;
  // Rounds down for months below 1: month 0 gives m0 = -1 and (-1 - 11) / 12 = -1, the year
  // before, and the next line turns m0 into 11, December.
  int64_t y = static_cast<int64_t>(year) + (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
  m0 = ((m0 % 12) + 12) % 12;
  // The day is added to the first of the month, so day 0 is the last day of the month before.
  // Adding in double keeps extreme day numbers from overflowing.
  const double serial = static_cast<double>(DaysFromCivil(y, m0 + 1, 1) + kEpochOffset) +
                        (static_cast<double>(day) - 1);
  if (serial < kMinSerial || serial > kMaxSerial) RaiseRuntimeError(5);
  return serial;
}

double TimeSerial(int hour, int minute, int second) {
  // Nothing is checked or wrapped: 90 minutes give 0.0625, and 25 hours give more than one day.
  return (static_cast<double>(hour) * 3600 + static_cast<double>(minute) * 60 + second) / 86400.0;
}

void SplitDate(double serial, int& year, int& month, int& day, int& hour, int& minute,
               int& second) {
  const DateParts p = Split(serial);
  year = p.year;
  month = p.month;
  day = p.dayOfMonth;
  hour = p.hour;
  minute = p.minute;
  second = p.second;
}

double Now() {
  // The clock is read once, so date and time cannot come from different sides of midnight.
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&t, &local);
  return DateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         TimeSerial(local.tm_hour, local.tm_min, local.tm_sec);
}

std::string FormatShortDate(double serial) {
  return Expand(CurrentRegionalSettings().shortDatePattern, Split(serial));
}

std::string FormatLongTime(double serial) {
  return Expand(CurrentRegionalSettings().longTimePattern, Split(serial));
}

std::string FormatDateValue(double serial) {
  const DateParts p = Split(serial);
  const auto& r = CurrentRegionalSettings();
  const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0;
  // Tested before midnight, so serial 0 shows as a time and not as 1899-12-30.
  if (p.day == 0) return Expand(r.longTimePattern, p);
  if (midnight) return Expand(r.shortDatePattern, p);
  return Expand(r.shortDatePattern, p) + " " + Expand(r.longTimePattern, p);
}

bool ParseDateText(std::string_view text, double& serial) {
  Cursor c{text};
  c.SkipBlanks();
  std::string order;
  char sep = '\0';
  PatternOrder(CurrentRegionalSettings().shortDatePattern, order, sep);
  int y = 0, m = 0, d = 0;
  bool haveDate = false;
  bool iso = false;
  {
    Cursor t = c;
    // ISO order is tried first in any region. ReadDate also takes two-digit years, so the year is
    // read again below: "24-01-02" has only two digits and is left to the regional order.
    if (ReadDate(t, "YMD", '-', y, m, d)) {
      size_t yearDigits = 0;
      Cursor probe = c;
      probe.Number(4, &yearDigits);
      if (yearDigits == 4) {
        c = t;
        haveDate = iso = true;
      }
    }
  }
  if (!haveDate) haveDate = ReadDate(c, order, sep, y, m, d);
  if (!haveDate) {
    std::string dayAndMonth = order;
    // Reached when the full order failed; "MDY" becomes "MD", so "1/2" reads as 2 January.
    dayAndMonth.erase(dayAndMonth.find('Y'), 1);
    haveDate = ReadDate(c, dayAndMonth, sep, y, m, d);
  }
  double fraction = 0;
  bool haveTime = false;
  if (haveDate) {
    Cursor t = c;
    const bool tSeparated = iso && t.Take('T');
    if (!tSeparated) t.SkipBlanks();
    // A time needs a "T" or at least one blank after the date. If none can be read, c stays behind
    // the date and leftover text is rejected below.
    if ((tSeparated || t.i > c.i) && ReadTime(t, fraction)) {
      c = t;
      haveTime = true;
    }
  } else {
    haveTime = ReadTime(c, fraction);
  }
  if (!haveDate && !haveTime) return false;
  c.SkipBlanks();
  if (!c.AtEnd()) return false;
  // ValidDate has ensured a year of at least 100, so DateSerial does not shift it into another
  // century.
  const double day = haveDate ? DateSerial(y, m, d) : 0.0;
  const double combined = Combine(day, fraction);
  // A time that rounds past 9999-12-31 23:59:59 would show as a date nobody can read back.
  if (std::round(combined * 86400.0) >= (kMaxSerial + 1) * 86400.0) return false;
  serial = combined;
  return true;
}

}  // namespace bontaro

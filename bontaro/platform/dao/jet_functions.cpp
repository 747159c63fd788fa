// The collation and functions of the dialect on SQLite; see jet_functions.h.
#include "bontaro/platform/dao/jet_functions.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/platform/dao/jet_emit.h"
#include "bontaro/platform/dao/jet_format.h"
#include "bontaro/platform/dao/jet_like.h"
#include "bontaro/platform/dao/sqlite_function_values.h"
#include "bontaro/platform/dao/type_mapping.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"

namespace bontaro::dao::jet {

namespace {

// ---- collation ----

int CompareCaseless(void*, int na, const void* pa, int nb, const void* pb) {
  const auto* a = static_cast<const unsigned char*>(pa);
  const auto* b = static_cast<const unsigned char*>(pb);
  // SQLite passes lengths in bytes and the texts need not end in a zero, so nothing may be read
  // beyond na and nb.
  const int n = na < nb ? na : nb;
  int i = 0;
  // ASCII first, byte by byte; the rest character by character, folded.
  for (; i < n; ++i) {
    const unsigned char x = a[i], y = b[i];
    // The high bit in either byte marks a character outside ASCII. Everything before it was ASCII
    // in both texts, so position i is the start of a character in both and decoding can begin
    // there.
    if ((x | y) >= 0x80) break;
    // Folding to lower case decides the order as well as equality: "Z" and "z" both sort after
    // "_", which lies between the two cases in ASCII.
    const unsigned char fx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
    const unsigned char fy = (y >= 'A' && y <= 'Z') ? y + 32 : y;
    if (fx != fy) return fx < fy ? -1 : 1;
  }
  // Equal up to the end of the shorter text: the shorter one sorts first.
  if (i == n) return na == nb ? 0 : (na < nb ? -1 : 1);
  // Kept per thread and reused, because a sort or index search calls this very often; clear()
  // empties the buffers but keeps their memory.
  thread_local std::vector<char32_t> ca, cb;
  ca.clear();
  cb.clear();
  FoldedCodePoints(
      std::string_view(reinterpret_cast<const char*>(a + i), static_cast<size_t>(na - i)), ca);
  FoldedCodePoints(
      std::string_view(reinterpret_cast<const char*>(b + i), static_cast<size_t>(nb - i)), cb);
  const size_t m = ca.size() < cb.size() ? ca.size() : cb.size();
  for (size_t k = 0; k < m; ++k)
    if (ca[k] != cb[k]) return ca[k] < cb[k] ? -1 : 1;
  // With equal characters up to the shorter length, the text with fewer characters sorts first, by
  // the same rule as in the ASCII part.
  return ca.size() == cb.size() ? 0 : (ca.size() < cb.size() ? -1 : 1);
}

// ---- values ----

// A date argument: a serial number, or a text the runtime reads as a date (ISO as stored).
double DateOf(const Variant& v) {
  // The ISO reading is tried first, so a stored date does not depend on how CDate reads texts.
  // Everything else, other texts included, goes to CDate.
  if (v.IsString()) {
    double serial = 0;
    if (IsoToDate(v.AsString(), serial)) return serial;
  }
  return CDate(v);
}

std::string Text(const Variant& v) {
  return v.IsString() ? std::string(v.AsString()) : CStr(v);
}

bool AnyNull(const std::vector<Variant>& a, size_t count) {
  // Bounded by the arguments really given as well as by count, so a caller may name more than it
  // received. Arguments after count are not looked at, which lets a function treat a Null option
  // as left out.
  for (size_t i = 0; i < count && i < a.size(); ++i)
    if (a[i].IsNull()) return true;
  return false;
}

// Null and Empty count as false here instead of reaching CBool. FnIIf and FnSwitch rely on this
// for conditions over empty fields.
bool Truth(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return false;
  return CBool(v);
}

// Position in a week that begins on firstDay (1 = Sunday to 7 = Saturday), from 1 to 7. Serial 2
// is a Monday: it gives 2 with firstDay 1, and 1 with firstDay 2.
int Weekday(double serial, int firstDay) {
  const long long day = static_cast<long long>(std::floor(serial));
  const int sundayBased = static_cast<int>(((day - 1) % 7 + 7) % 7);  // 0 = Sunday
  return (sundayBased - (firstDay - 1) + 7) % 7 + 1;
}

// The unit is compared in lower case by the date functions, so "YYYY" works like "yyyy".
std::string Interval(const Variant& v) {
  return LCase(Text(v));
}

double DateAdd(const std::string& unit, double n, double serial) {
  int y, mo, d, h, mi, s;
  SplitDate(serial, y, mo, d, h, mi, s);
  const double time = serial - std::floor(serial);
  auto addMonths = [&](int months) {
    // Months counted from year 0 with January as 0, so that division and remainder give year and
    // month. November 2023 plus 3 months becomes 2023 * 12 + 13, which is February 2024.
    const int total = y * 12 + (mo - 1) + months;
    const int ny = total / 12, nm = total % 12 + 1;
    // Length of the target month, as the distance between two firsts of a month. For December this
    // asks DateSerial for month 13, which has to roll over into January.
    const int last = static_cast<int>(DateSerial(ny, nm + 1, 1) - DateSerial(ny, nm, 1));
    // A day the target month lacks moves to its last day: 31 January 2023 plus one month is 28
    // February, not 3 March.
    const double day = DateSerial(ny, nm, d > last ? last : d);
    // On a negative day number the time is subtracted, as the fraction of such a serial counts
    // away from zero: day -2 with 0.25 becomes -2.25.
    return day + (day >= 0 ? time : -time);
  };
  // Only whole units are added; the fraction is cut off toward zero, so 1.9 counts as 1 and -1.9
  // as -1.
  const long long whole = static_cast<long long>(std::trunc(n));
  if (unit == "yyyy") return addMonths(static_cast<int>(whole * 12));
  if (unit == "q") return addMonths(static_cast<int>(whole * 3));
  if (unit == "m") return addMonths(static_cast<int>(whole));
  // All three units add plain days here, unlike in DatePart, where each has its own meaning.
  if (unit == "d" || unit == "y" || unit == "w") return serial + static_cast<double>(whole);
  if (unit == "ww") return serial + 7.0 * static_cast<double>(whole);
  if (unit == "h") return serial + static_cast<double>(whole) / 24.0;
  // Minutes are "n" because "m" already stands for months; a day has 1440 of them.
  if (unit == "n") return serial + static_cast<double>(whole) / 1440.0;
  if (unit == "s") return serial + static_cast<double>(whole) / 86400.0;
  RaiseRuntimeError(5);
}

// Counts the unit boundaries between a and b, not the time elapsed: from 31 December to 1 January
// is one year, one quarter and one month. The result is negative when b lies before a. Only "ww"
// uses firstDay.
double DateDiff(const std::string& unit, double a, double b, int firstDay) {
  int y1, m1, d1, h1, n1, s1, y2, m2, d2, h2, n2, s2;
  SplitDate(a, y1, m1, d1, h1, n1, s1);
  SplitDate(b, y2, m2, d2, h2, n2, s2);
  const double days = std::floor(b) - std::floor(a);
  if (unit == "yyyy") return y2 - y1;
  if (unit == "q") return (y2 * 4 + (m2 - 1) / 3) - (y1 * 4 + (m1 - 1) / 3);
  if (unit == "m") return (y2 * 12 + m2) - (y1 * 12 + m1);
  if (unit == "d" || unit == "y") return days;
  // Full spans of seven days, in contrast to "ww" below, which counts how often a new week begins.
  // From a Saturday to the next day "w" gives 0 and "ww" gives 1 if weeks start on Sunday.
  if (unit == "w") return std::trunc(days / 7);
  if (unit == "ww") {
    // Both dates are moved back to the first day of their week, so the difference is an exact
    // multiple of seven.
    const double startA = std::floor(a) - (Weekday(a, firstDay) - 1);
    const double startB = std::floor(b) - (Weekday(b, firstDay) - 1);
    return (startB - startA) / 7;
  }
  // Times are binary fractions of a day, and a full hour may lie a hair below its true value.
  // Rounding to whole seconds first keeps the floor below from losing an hour or minute. From
  // 10:59 to 11:01 is then one hour, as one full hour is passed.
  const double secA = std::round(a * 86400.0), secB = std::round(b * 86400.0);
  if (unit == "h") return std::floor(secB / 3600) - std::floor(secA / 3600);
  if (unit == "n") return std::floor(secB / 60) - std::floor(secA / 60);
  if (unit == "s") return secB - secA;
  RaiseRuntimeError(5);
}

double DatePart(const std::string& unit, double serial, int firstDay) {
  int y, mo, d, h, mi, s;
  SplitDate(serial, y, mo, d, h, mi, s);
  if (unit == "yyyy") return y;
  if (unit == "q") return (mo - 1) / 3 + 1;
  if (unit == "m") return mo;
  // Day of the year, 1 on 1 January; the time of day is cut off first.
  if (unit == "y") return std::floor(serial) - DateSerial(y, 1, 1) + 1;
  if (unit == "d") return d;
  if (unit == "w") return Weekday(serial, firstDay);
  if (unit == "ww") {
    const double jan1 = DateSerial(y, 1, 1);
    // Week 1 is the week that contains 1 January, however short. In 2023 that day was a Sunday:
    // with weeks from Monday its offset is 6, so 2 January gives (1 + 6) / 7 + 1 = 2.
    return std::floor((std::floor(serial) - jan1 + (Weekday(jan1, firstDay) - 1)) / 7) + 1;
  }
  if (unit == "h") return h;
  if (unit == "n") return mi;
  if (unit == "s") return s;
  RaiseRuntimeError(5);
}

using Impl = Variant (*)(const std::vector<Variant>&);

// Gives every function the same signature, which the table and Call depend on. The attribute is
// for functions such as FnNow that take no arguments.
#define BONTARO_FN(name) Variant name([[maybe_unused]] const std::vector<Variant>& a)

// SQLite has already computed all three arguments, so an error in the branch not chosen still
// fails the statement. A Null condition selects the third.
BONTARO_FN(FnIIf) {
  return Truth(a[0]) ? a[1] : a[2];
}
BONTARO_FN(FnNz) {
  if (!a[0].IsNull()) return a[0];
  // With one argument a Null becomes an empty text, even if the field is numeric.
  return a.size() > 1 ? a[1] : Variant("");
}
// Works on the text form, so the number 123 has length 3. Like most functions here it answers Null
// with Null, so that empty fields carry through an expression.
BONTARO_FN(FnLen) {
  return AnyNull(a, 1) ? Variant::Null() : Variant(Len(Text(a[0])));
}
BONTARO_FN(FnLeft) {
  return AnyNull(a, 2) ? Variant::Null() : Variant(Left(Text(a[0]), CLng(a[1])));
}
BONTARO_FN(FnRight) {
  return AnyNull(a, 2) ? Variant::Null() : Variant(Right(Text(a[0]), CLng(a[1])));
}
BONTARO_FN(FnMid) {
  if (AnyNull(a, a.size())) return Variant::Null();
  // A length of -1 tells Mid that none was given.
  return Variant(Mid(Text(a[0]), CLng(a[1]), a.size() > 2 ? CLng(a[2]) : -1));
}
BONTARO_FN(FnInStr) {
  if (AnyNull(a, 3)) return Variant::Null();
  // Only the value 1 in the fourth argument asks for a text comparison; a missing or Null one
  // leaves the flag false.
  const bool text = a.size() > 3 && !a[3].IsNull() && CLng(a[3]) == 1;
  return Variant(InStr(CLng(a[0]), Text(a[1]), Text(a[2]), text));
}
BONTARO_FN(FnUCase) {
  return AnyNull(a, 1) ? Variant::Null() : Variant(UCase(Text(a[0])));
}
BONTARO_FN(FnLCase) {
  return AnyNull(a, 1) ? Variant::Null() : Variant(LCase(Text(a[0])));
}
BONTARO_FN(FnTrim) {
  return AnyNull(a, 1) ? Variant::Null() : Variant(Trim(Text(a[0])));
}
BONTARO_FN(FnLTrim) {
  return AnyNull(a, 1) ? Variant::Null() : Variant(LTrim(Text(a[0])));
}
BONTARO_FN(FnRTrim) {
  return AnyNull(a, 1) ? Variant::Null() : Variant(RTrim(Text(a[0])));
}
BONTARO_FN(FnVal) {
  return AnyNull(a, 1) ? Variant::Null() : Variant(Val(Text(a[0])));
}
BONTARO_FN(FnStr) {
  if (AnyNull(a, 1)) return Variant::Null();
  const double d = CDbl(a[0]);
  std::string s = FormatNumberInvariant(d);
  // A number that is not negative gets a space where the minus would stand: 5 gives " 5" and -5
  // gives "-5".
  return Variant((d >= 0 ? " " : "") + s);
}
BONTARO_FN(FnCStr) {
  if (AnyNull(a, 1)) return Variant::Null();
  // A stored date (an ISO text) reads as the date it is, as CStr of a Date field does.
  double serial = 0;
  if (a[0].IsString() && IsoToDate(a[0].AsString(), serial))
    return Variant(CStr(Variant::FromDate(serial)));
  return Variant(CStr(a[0]));
}
// The conversion functions from here to FnCBool have no Null test of their own: a Null goes on to
// the runtime's conversion, unlike in FnCStr.
BONTARO_FN(FnCInt) {
  return Variant(CInt(a[0]));
}
BONTARO_FN(FnCLng) {
  return Variant(CLng(a[0]));
}
BONTARO_FN(FnCDbl) {
  return Variant(CDbl(a[0]));
}
BONTARO_FN(FnCDate) {
  return Variant::FromDate(DateOf(a[0]));
}
BONTARO_FN(FnCBool) {
  return Variant(CBool(a[0]));
}
// Rounds down, where FnFix cuts toward zero: -2.5 gives -3 here and -2 there.
BONTARO_FN(FnInt) {
  return AnyNull(a, 1) ? Variant::Null() : Variant(std::floor(CDbl(a[0])));
}
BONTARO_FN(FnFix) {
  return AnyNull(a, 1) ? Variant::Null() : Variant(std::trunc(CDbl(a[0])));
}
BONTARO_FN(FnSgn) {
  if (AnyNull(a, 1)) return Variant::Null();
  const double d = CDbl(a[0]);
  return Variant(static_cast<int32_t>(d > 0 ? 1 : d < 0 ? -1 : 0));
}
// A Null number of decimals also makes the result Null; a missing one means 0.
BONTARO_FN(FnRound) {
  if (AnyNull(a, a.size())) return Variant::Null();
  return Variant(RoundHalfEven(CDbl(a[0]), a.size() > 1 ? CLng(a[1]) : 0));
}
BONTARO_FN(FnSqr) {
  if (AnyNull(a, 1)) return Variant::Null();
  const double d = CDbl(a[0]);
  // Raised as an error because sqrt would quietly return NaN.
  if (d < 0) RaiseRuntimeError(5);
  return Variant(std::sqrt(d));
}
BONTARO_FN(FnNow) {
  return Variant::FromDate(Now());
}
// The whole part of the serial is the day, the fraction the time; FnTime keeps the other half.
BONTARO_FN(FnDate) {
  return Variant::FromDate(std::floor(Now()));
}
BONTARO_FN(FnTime) {
  const double n = Now();
  return Variant::FromDate(n - std::floor(n));
}
// Common to the functions from FnYear to FnSecond. The first day of the week is a mere filler, as
// none of their units uses it.
Variant Part(const Variant& v, const char* unit) {
  if (v.IsNull()) return Variant::Null();
  return Variant(static_cast<int32_t>(DatePart(unit, DateOf(v), 1)));
}
BONTARO_FN(FnYear) {
  return Part(a[0], "yyyy");
}
BONTARO_FN(FnMonth) {
  return Part(a[0], "m");
}
BONTARO_FN(FnDay) {
  return Part(a[0], "d");
}
BONTARO_FN(FnHour) {
  return Part(a[0], "h");
}
BONTARO_FN(FnMinute) {
  return Part(a[0], "n");
}
BONTARO_FN(FnSecond) {
  return Part(a[0], "s");
}
BONTARO_FN(FnWeekday) {
  if (AnyNull(a, 1)) return Variant::Null();
  return Variant(static_cast<int32_t>(Weekday(DateOf(a[0]), a.size() > 1 ? CLng(a[1]) : 1)));
}
BONTARO_FN(FnDateSerial) {
  if (AnyNull(a, 3)) return Variant::Null();
  return Variant::FromDate(DateSerial(CLng(a[0]), CLng(a[1]), CLng(a[2])));
}
BONTARO_FN(FnDateAdd) {
  if (AnyNull(a, 3)) return Variant::Null();
  return Variant::FromDate(DateAdd(Interval(a[0]), CDbl(a[1]), DateOf(a[2])));
}
BONTARO_FN(FnDateDiff) {
  if (AnyNull(a, 3)) return Variant::Null();
  // A first day that is missing, Null or 0 becomes 1, Sunday. FnDatePart does the same.
  const int first = a.size() > 3 && !a[3].IsNull() ? CLng(a[3]) : 1;
  return Variant(DateDiff(Interval(a[0]), DateOf(a[1]), DateOf(a[2]), first == 0 ? 1 : first));
}
BONTARO_FN(FnDatePart) {
  if (AnyNull(a, 2)) return Variant::Null();
  const int first = a.size() > 2 && !a[2].IsNull() ? CLng(a[2]) : 1;
  return Variant(
      static_cast<int32_t>(DatePart(Interval(a[0]), DateOf(a[1]), first == 0 ? 1 : first)));
}
BONTARO_FN(FnFormat) {
  if (AnyNull(a, 1)) return Variant::Null();
  // A missing or Null pattern becomes an empty one, for which FormatValue returns the plain text
  // form.
  return Variant(FormatValue(a[0], a.size() > 1 && !a[1].IsNull() ? Text(a[1]) : std::string()));
}
BONTARO_FN(FnSwitch) {
  // The arguments are pairs of condition and value, so an odd count is refused. The first true
  // condition wins, and without one the result is Null.
  if (a.size() % 2 != 0) RaiseRuntimeError(5);
  for (size_t i = 0; i + 1 < a.size(); i += 2)
    if (Truth(a[i])) return a[i + 1];
  return Variant::Null();
}
BONTARO_FN(FnChoose) {
  if (a[0].IsNull()) return Variant::Null();
  const double index = std::trunc(CDbl(a[0]));
  // Compared as a double before the cast, so that a huge index cannot overflow. The choices start
  // at a[1], so the index fits the vector directly: with three choices a.size() is 4 and 3 is the
  // last valid index. Outside that range the result is Null.
  if (index < 1 || index > static_cast<double>(a.size() - 1)) return Variant::Null();
  return a[static_cast<size_t>(index)];
}
// A Null counts as empty text, and the result is Null only if there is nothing but Nulls: "a" and
// Null give "a".
BONTARO_FN(FnConcat) {
  std::string out;
  bool any = false;
  for (const Variant& v : a) {
    if (v.IsNull()) continue;
    any = true;
    out += Text(v);
  }
  return any ? Variant(out) : Variant::Null();
}
BONTARO_FN(FnPower) {
  if (AnyNull(a, 2)) return Variant::Null();
  return Variant(std::pow(CDbl(a[0]), CDbl(a[1])));
}

#undef BONTARO_FN

// The one entry point SQLite has for the functions of the table. It takes the implementation from
// the user data, converts the arguments, runs it and hands back the result. Exceptions must end
// here, as they may not pass through SQLite's C code; they become an error of the statement with
// the runtime's description as its message.
void Call(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto impl = reinterpret_cast<Impl>(sqlite3_user_data(ctx));
  try {
    std::vector<Variant> local;
    local.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) local.push_back(ArgumentValue(argv[i], true));
    const Variant result = impl(local);
    // Other types (Decimal, Error, an object's default value) as numbers.
    if (!SetResult(ctx, result)) sqlite3_result_double(ctx, CDbl(result));
  } catch (const std::exception& e) {
    const std::string msg = DescriptionOf(e);
    sqlite3_result_error(ctx, msg.c_str(), static_cast<int>(msg.size()));
  }
}

// SQLite calls this when it drops a stored pattern, which ends the ownership Like gave away with
// release().
void DeletePattern(void* p) {
  delete static_cast<LikePattern*>(p);
}

// The text is argument 0, the pattern argument 1. Does not go through Call, because it needs the
// context to keep the parsed pattern between rows. A Null on either side gives Null, which a WHERE
// clause does not accept as true.
void Like(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  try {
    // The pattern is read once per statement when it is a constant.
    auto* pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 1));
    if (!pattern) {
      // The text is fetched before its length, since sqlite3_value_text may convert the value and
      // sqlite3_value_bytes then gives the length of the converted text.
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
      auto fresh = std::make_unique<LikePattern>(
          std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(argv[1]))));
      pattern = fresh.get();
      // SQLite owns the object from this call on, even if it does not keep it, hence the
      // release().
      sqlite3_set_auxdata(ctx, 1, fresh.release(), DeletePattern);
      // set_auxdata may free it at once (a pattern that is no constant): read it again then.
      if (sqlite3_get_auxdata(ctx, 1) != pattern) {
        LikePattern again(std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(argv[1]))));
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        sqlite3_result_int(ctx, again.Matches(std::string_view(
                                    t, static_cast<size_t>(sqlite3_value_bytes(argv[0]))))
                                    ? 1
                                    : 0);
        return;
      }
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    sqlite3_result_int(ctx, pattern->Matches(std::string_view(
                                t, static_cast<size_t>(sqlite3_value_bytes(argv[0]))))
                                ? 1
                                : 0);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

// SQLite tells functions apart by name and argument count, so a function with an optional argument
// has one row for each count.
struct Registration {
  const char* name;
  int args;  // -1: any
  Impl impl;
  // Tells SQLite that equal arguments give equal results within a statement, so it may compute a
  // call with constant arguments once. It must be false for functions that read the clock.
  bool deterministic;
};

// With a fixed count SQLite rejects calls with any other number of arguments while preparing the
// statement. That is why those implementations index their arguments without a check; a smaller
// count added here needs a look at the function first.
constexpr Registration kRegistrations[] = {
    {"bontaro_iif", 3, FnIIf, true},
    {"bontaro_nz", 1, FnNz, true},
    {"bontaro_nz", 2, FnNz, true},
    {"bontaro_len", 1, FnLen, true},
    {"bontaro_left", 2, FnLeft, true},
    {"bontaro_right", 2, FnRight, true},
    {"bontaro_mid", 2, FnMid, true},
    {"bontaro_mid", 3, FnMid, true},
    {"bontaro_instr", 3, FnInStr, true},
    {"bontaro_instr", 4, FnInStr, true},
    {"bontaro_ucase", 1, FnUCase, true},
    {"bontaro_lcase", 1, FnLCase, true},
    {"bontaro_trim", 1, FnTrim, true},
    {"bontaro_ltrim", 1, FnLTrim, true},
    {"bontaro_rtrim", 1, FnRTrim, true},
    {"bontaro_val", 1, FnVal, true},
    {"bontaro_str", 1, FnStr, true},
    {"bontaro_cstr", 1, FnCStr, true},
    {"bontaro_cint", 1, FnCInt, true},
    {"bontaro_clng", 1, FnCLng, true},
    {"bontaro_cdbl", 1, FnCDbl, true},
    {"bontaro_cdate", 1, FnCDate, true},
    {"bontaro_cbool", 1, FnCBool, true},
    {"bontaro_int", 1, FnInt, true},
    {"bontaro_fix", 1, FnFix, true},
    {"bontaro_sgn", 1, FnSgn, true},
    {"bontaro_round", 1, FnRound, true},
    {"bontaro_round", 2, FnRound, true},
    {"bontaro_sqr", 1, FnSqr, true},
    {"bontaro_now", 0, FnNow, false},
    {"bontaro_date", 0, FnDate, false},
    {"bontaro_time", 0, FnTime, false},
    {"bontaro_year", 1, FnYear, true},
    {"bontaro_month", 1, FnMonth, true},
    {"bontaro_day", 1, FnDay, true},
    {"bontaro_hour", 1, FnHour, true},
    {"bontaro_minute", 1, FnMinute, true},
    {"bontaro_second", 1, FnSecond, true},
    {"bontaro_weekday", 1, FnWeekday, true},
    {"bontaro_weekday", 2, FnWeekday, true},
    {"bontaro_dateserial", 3, FnDateSerial, true},
    {"bontaro_dateadd", 3, FnDateAdd, true},
    {"bontaro_datediff", -1, FnDateDiff, true},
    {"bontaro_datepart", -1, FnDatePart, true},
    {"bontaro_format", 1, FnFormat, true},
    {"bontaro_format", 2, FnFormat, true},
    {"bontaro_switch", -1, FnSwitch, true},
    {"bontaro_choose", -1, FnChoose, true},
    {"bontaro_concat", -1, FnConcat, true},
    {"bontaro_power", 2, FnPower, true},
};

}  // namespace

// Functions and collations belong to one connection, so this has to run for each one before its
// first statement that uses them. It stops at the first failure and returns that SQLite code; what
// was registered before it stays in place.
int RegisterFunctions(sqlite3* db) {
  int rc = sqlite3_create_collation(db, kTextCollation, SQLITE_UTF8, nullptr, CompareCaseless);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_create_function(db, "bontaro_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               Like, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  for (const auto& r : kRegistrations) {
    const int flags = SQLITE_UTF8 | (r.deterministic ? SQLITE_DETERMINISTIC : 0);
    // The user data is the address of a function, which lives as long as the program, so no
    // destructor is passed.
    rc = sqlite3_create_function(db, r.name, r.args, flags, reinterpret_cast<void*>(r.impl), Call,
                                 nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace bontaro::dao::jet

// Declared types <-> type codes, and reading SQLite values as Variants of a column's type.
#include "bontaro/platform/dao/type_mapping.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace bontaro::dao {

namespace {

// The cast to unsigned char matters: std::toupper is undefined for negative values, and a char
// above 0x7F can be negative.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A text of blanks alone ends with b == e and gives an empty string, which ApplyDeclaredType then
// treats as no declared type.
std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Names are compared with upper-cased text, so an entry must be in capitals and without a size, or
// it can't match.
struct NamedType {
  const char* name;
  int32_t type;
};

// Exact type names (after upper-casing, without the size) written by this engine or common
// in other programs' files.
constexpr NamedType kNames[] = {
    {"BOOLEAN", dbBoolean},
    {"BOOL", dbBoolean},
    {"BIT", dbBoolean},
    {"YESNO", dbBoolean},
    {"LOGICAL", dbBoolean},
    {"BYTE", dbByte},
    {"TINYINT", dbByte},
    {"INTEGER1", dbByte},
    {"SHORT", dbInteger},
    {"SMALLINT", dbInteger},
    {"INTEGER2", dbInteger},
    {"LONG", dbLong},
    {"INT", dbLong},
    {"INTEGER", dbLong},
    {"INTEGER4", dbLong},
    {"MEDIUMINT", dbLong},
    {"COUNTER", dbLong},
    {"AUTOINCREMENT", dbLong},
    {"CURRENCY", dbCurrency},
    {"MONEY", dbCurrency},
    {"SINGLE", dbSingle},
    {"FLOAT4", dbSingle},
    {"REAL4", dbSingle},
    {"DOUBLE", dbDouble},
    {"DOUBLE PRECISION", dbDouble},
    {"FLOAT", dbDouble},
    {"FLOAT8", dbDouble},
    {"REAL", dbDouble},
    {"NUMERIC", dbDouble},
    {"DECIMAL", dbDouble},
    {"NUMBER", dbDouble},
    {"DATETIME", dbDate},
    {"DATE", dbDate},
    {"TIME", dbDate},
    {"TIMESTAMP", dbDate},
    {"BINARY", dbBinary},
    {"VARBINARY", dbBinary},
    {"TEXT", dbText},
    {"VARCHAR", dbText},
    {"CHAR", dbText},
    {"CHARACTER", dbText},
    {"NVARCHAR", dbText},
    {"NCHAR", dbText},
    {"STRING", dbText},
    {"ALPHANUMERIC", dbText},
    {"VARYING CHARACTER", dbText},
    {"LONGBINARY", dbLongBinary},
    {"BLOB", dbLongBinary},
    {"IMAGE", dbLongBinary},
    {"OLEOBJECT", dbLongBinary},
    {"GENERAL", dbLongBinary},
    {"MEMO", dbMemo},
    {"LONGTEXT", dbMemo},
    {"LONGCHAR", dbMemo},
    {"NOTE", dbMemo},
    {"CLOB", dbMemo},
    {"NTEXT", dbMemo},
    {"GUID", dbGUID},
    {"UNIQUEIDENTIFIER", dbGUID},
    {"UUID", dbGUID},
    {"BIGINT", dbBigInt},
    {"INT8", dbBigInt},
    {"INTEGER8", dbBigInt},
};

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so January and February belong to the year before and a leap day
  // falls at the year's end. 2024-03-15 gives era 5, yoe 24, doy 14, doe 8780 and the result
  // 19797.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years, which keeps yoe within
  // 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Counting months from March as 0, (153 * month + 2) / 5 gives the days before each month: 0,
  // 31, 61, 92 and so on.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years in 400-year eras of 146097 days. Day 0
// gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence 1970-01-01.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take the leap days out of the day count before dividing by 365; without them
  // the last days of a long era would land in a later year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted with the March-based year before, so the calendar year is
  // one higher.
  y += m <= 2;
}

// Add it to a serial to get days from 1970 and subtract it to go back: serial 25569 is 1970-01-01.
// DateToIso and IsoToDate must use the same value to stay inverse.
constexpr int64_t kSerialEpochDays = -25569;  // 1899-12-30 relative to 1970-01-01

// Picks the narrowest of two forms: 2147483647 comes as a 32-bit value, 2147483648 as a 64-bit
// one. Nothing is cut off.
Variant IntegerValue(int64_t v) {
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
    return Variant(static_cast<int32_t>(v));
  return Variant(static_cast<long long>(v));
}

// Follows the stored form and ignores the column's declared type. ReadValue falls back on it when
// a stored value doesn't fit its column, so odd data is returned as it is instead of raising an
// error. The storage argument must be the type read before any conversion of the column.
Variant NaturalValue(sqlite3_stmt* stmt, int col, int storage) {
  switch (storage) {
    case SQLITE_INTEGER:
      return IntegerValue(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
      return Variant(sqlite3_column_double(stmt, col));
    case SQLITE_BLOB: {
      // A zero-length blob gives a null pointer from SQLite; with n = 0 the range is empty and the
      // result is an empty byte array.
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, col));
      const int n = sqlite3_column_bytes(stmt, col);
      return Variant(Variant::Bytes(p, p + n));
    }
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      // The byte count is asked for after the text, since fetching the text may convert the value
      // and change its length. Using the count also keeps embedded zero characters.
      const int n = sqlite3_column_bytes(stmt, col);
      return Variant(std::string_view(p ? p : "", static_cast<size_t>(n)));
    }
  }
}

// The view points into SQLite's own buffer and ends with the next step, reset or finalize of the
// statement, or a type conversion of the column. Copy it if it must live longer.
std::string_view ColumnText(sqlite3_stmt* stmt, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  const int n = sqlite3_column_bytes(stmt, col);
  return std::string_view(p ? p : "", static_cast<size_t>(n));
}

// Reads exactly `digits` decimal digits, with no sign or blanks. On failure neither pos nor out
// changes.
bool ParseInt(std::string_view s, size_t& pos, size_t digits, int& out) {
  if (pos + digits > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < digits; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  pos += digits;
  out = v;
  return true;
}

}  // namespace

// Each name returned for a known code is also in kNames, so ApplyDeclaredType reads the same code
// back. Change the two together.
std::string DeclaredTypeFor(int32_t type, int32_t size) {
  switch (type) {
    case dbBoolean:
      return "BOOLEAN";
    case dbByte:
      return "BYTE";
    case dbInteger:
      return "SHORT";
    case dbLong:
      return "LONG";
    case dbCurrency:
      return "CURRENCY";
    case dbSingle:
      return "SINGLE";
    case dbDouble:
      return "DOUBLE";
    case dbDate:
      return "DATETIME";
    case dbBinary:
      // Without a positive size the default is written out, so the limit is stored in the
      // declaration and found again when the table is read.
      return "BINARY(" + std::to_string(size > 0 ? size : kDefaultTextSize) + ")";
    case dbText:
      return "TEXT(" + std::to_string(size > 0 ? size : kDefaultTextSize) + ")";
    case dbLongBinary:
      return "LONGBINARY";
    case dbMemo:
      // Jet's synonym with TEXT affinity: under "MEMO" SQLite would store "007" as 7.
      return "LONGTEXT";
    case dbGUID:
      return "GUID";
    case dbBigInt:
      return "BIGINT";
    default:
      // An unknown code gives an empty declaration, which reads back as a column typed by its
      // values.
      return "";
  }
}

int32_t FixedSizeOf(int32_t type) {
  switch (type) {
    case dbBoolean:
      return 1;
    case dbByte:
      return 1;
    case dbInteger:
      return 2;
    case dbLong:
      return 4;
    case dbCurrency:
      return 8;
    case dbSingle:
      return 4;
    case dbDouble:
      return 8;
    case dbDate:
      return 8;
    case dbGUID:
      return 16;
    case dbBigInt:
      return 8;
    default:
      return 0;
  }
}

// Exact names are tried first and SQLite's substring rules only afterwards: BIGINT must become
// dbBigInt, though it contains INT and would otherwise read as dbLong. Only type, size,
// typeFromValue and wideInteger are set; other members of meta keep their values.
void ApplyDeclaredType(std::string_view declared, ColumnMeta& meta) {
  std::string decl = Upper(TrimBlanks(declared));
  meta.size = 0;
  meta.typeFromValue = false;
  meta.wideInteger = false;
  if (decl.empty()) {
    meta.typeFromValue = true;
    meta.type = dbText;
    return;
  }
  std::string base = decl;
  const size_t paren = decl.find('(');
  if (paren != std::string::npos) {
    // Blanks before the parenthesis are dropped, so "varchar (50)" gives the base VARCHAR and size
    // 50.
    base = TrimBlanks(std::string_view(decl).substr(0, paren));
    int n = 0;
    const char* first = decl.data() + paren + 1;
    const char* last = decl.data() + decl.size();
    while (first < last && *first == ' ') ++first;
    // Parsing stops at the first character that is no digit, so DECIMAL(10,2) yields 10. If no
    // number can be read, the size stays 0.
    if (std::from_chars(first, last, n).ec == std::errc()) meta.size = n;
  }
  for (const auto& nt : kNames) {
    if (base == nt.name) {
      meta.type = nt.type;
      // Only Text and Binary have a size limit; the 10 of DECIMAL(10,2) is a precision and must
      // not be taken for one.
      if (meta.type != dbText && meta.type != dbBinary) meta.size = 0;
      // SQLite keeps 64-bit values in every integer column; only this engine's own LONG
      // declaration promises the 32-bit range.
      meta.wideInteger = meta.type == dbLong && base != "LONG";
      return;
    }
  }
  // SQLite's affinity rules for all other names.
  meta.size = 0;
  // The order of these tests is part of SQLite's rules: INT wins over the rest, so FLOATING POINT
  // reads as an integer column because of the INT in POINT.
  if (base.find("INT") != std::string::npos) {
    meta.type = dbLong;
    meta.wideInteger = true;
  } else if (base.find("CHAR") != std::string::npos || base.find("CLOB") != std::string::npos ||
             base.find("TEXT") != std::string::npos) {
    // The size was cleared above, so NATIVE CHARACTER(70) becomes a Text column without a length
    // limit.
    meta.type = dbText;
  } else if (base.find("BLOB") != std::string::npos) {
    meta.type = dbLongBinary;
  } else {
    meta.type = dbDouble;  // REAL and NUMERIC affinity
  }
}

int32_t TypeOfValue(const Variant& value) {
  switch (value.VarType()) {
    case vbBoolean:
      return dbBoolean;
    case vbByte:
      return dbByte;
    case vbInteger:
      return dbInteger;
    case vbLong:
      return dbLong;
    case vbLongLong:
      return dbBigInt;
    case vbSingle:
      return dbSingle;
    case vbDouble:
      return dbDouble;
    case vbCurrency:
      return dbCurrency;
    case vbDate:
      return dbDate;
    case vbByteArray:
      return dbLongBinary;
    // Strings end here, and so does every other kind of value without a case of its own.
    default:
      return dbText;
  }
}

Variant ReadValue(sqlite3_stmt* stmt, int col, const ColumnMeta& meta) {
  // The storage type must be fetched before any other column call, because SQLite leaves it
  // undefined after a conversion. The saved value is what the fallbacks use.
  const int storage = sqlite3_column_type(stmt, col);
  if (storage == SQLITE_NULL) return Variant::Null();
  // A column without a declared type has dbText as a placeholder in meta.type, so this test has to
  // come before the switch.
  if (meta.typeFromValue) return NaturalValue(stmt, col, storage);
  switch (meta.type) {
    case dbBoolean:
      // Any nonzero number is True, which covers both -1 and the 1 that other programs write.
      if (storage == SQLITE_INTEGER) return Variant(sqlite3_column_int64(stmt, col) != 0);
      if (storage == SQLITE_FLOAT) return Variant(sqlite3_column_double(stmt, col) != 0.0);
      {
        const std::string t = Upper(ColumnText(stmt, col));
        if (t == "TRUE" || t == "YES" || t == "ON") return Variant(true);
        if (t == "FALSE" || t == "NO" || t == "OFF" || t.empty()) return Variant(false);
      }
      // A text that is none of these words is returned unchanged rather than guessed at.
      return NaturalValue(stmt, col, storage);
    case dbByte:
      if (storage == SQLITE_INTEGER) {
        const int64_t v = sqlite3_column_int64(stmt, col);
        // A number outside 0 to 255 isn't wrapped: 300 comes back as a Long with its full value.
        if (v >= 0 && v <= 255) return Variant(static_cast<uint8_t>(v));
        return IntegerValue(v);
      }
      return NaturalValue(stmt, col, storage);
    case dbInteger:
      if (storage == SQLITE_INTEGER) {
        const int64_t v = sqlite3_column_int64(stmt, col);
        // The same widening as for bytes: 40000 in a SHORT column is returned as a Long.
        if (v >= INT16_MIN && v <= INT16_MAX) return Variant(static_cast<int16_t>(v));
        return IntegerValue(v);
      }
      return NaturalValue(stmt, col, storage);
    case dbLong:
      // Integers get their width from IntegerValue, so 3000000000 in a Long column comes as a
      // 64-bit value.
      return NaturalValue(stmt, col, storage);
    case dbBigInt:
      // Small values are kept 64-bit too; NaturalValue would return 5 as a Long.
      if (storage == SQLITE_INTEGER)
        return Variant(static_cast<long long>(sqlite3_column_int64(stmt, col)));
      return NaturalValue(stmt, col, storage);
    case dbCurrency:
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
        // A number beyond the Currency range (another program's file) comes as it is stored.
        const double scaled = std::nearbyint(sqlite3_column_double(stmt, col) * 10000.0);
        // Currency is an integer count of ten-thousandths: 12.34567 scales to 123456.7 and is kept
        // as 123457, that is 12.3457. The upper bound is exclusive because 2^63 itself doesn't fit
        // int64_t.
        if (scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)
          return Variant::FromCurrencyScaled(static_cast<int64_t>(scaled));
      }
      return NaturalValue(stmt, col, storage);
    case dbSingle:
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
        return Variant(static_cast<float>(sqlite3_column_double(stmt, col)));
      return NaturalValue(stmt, col, storage);
    case dbDouble:
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
        return Variant(sqlite3_column_double(stmt, col));
      return NaturalValue(stmt, col, storage);
    case dbDate:
      // A number is taken as a date serial directly. Text is tried as ISO, and text in another
      // form is returned as text.
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
        return Variant::FromDate(sqlite3_column_double(stmt, col));
      if (storage == SQLITE_TEXT) {
        double serial = 0;
        if (IsoToDate(ColumnText(stmt, col), serial)) return Variant::FromDate(serial);
      }
      return NaturalValue(stmt, col, storage);
    case dbBinary:
    case dbLongBinary:
      if (storage == SQLITE_TEXT) {
        const std::string_view t = ColumnText(stmt, col);
        // Text in a binary column is handed over as its raw bytes, so callers get a byte array for
        // either form.
        return Variant(Variant::Bytes(t.begin(), t.end()));
      }
      return NaturalValue(stmt, col, storage);
    default:
      return NaturalValue(stmt, col, storage);
  }
}

std::string DateToIso(double serial) {
  double day = std::trunc(serial);
  // In a negative serial the fraction still counts forward from midnight of its day: -1.25 is day
  // -1 plus 0.25, hence 1899-12-29 06:00:00.
  double frac = std::fabs(serial - day);
  int64_t secs = static_cast<int64_t>(std::llround(frac * 86400.0));
  if (secs >= 86400) {
    secs -= 86400;
    day += serial >= 0 ? 1 : -1;
  }
  int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(static_cast<int64_t>(day) + kSerialEpochDays, y, m, d);
  char buf[40];
  // Fixed widths with leading zeros make the texts sort in time order for years 0 to 9999.
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(y), m, d,
                static_cast<int>(secs / 3600), static_cast<int>((secs / 60) % 60),
                static_cast<int>(secs % 60));
  return buf;
}

// serial is written only on success, so a caller's value survives a False result. The whole text
// has to match; anything left over after the accepted parts fails.
bool IsoToDate(std::string_view s, double& serial) {
  size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  // The bounds test stands before s[pos++] in the same condition, so a text that ends early is
  // refused without reading past its end.
  if (!ParseInt(s, pos, 4, y) || pos >= s.size() || s[pos++] != '-') return false;
  if (!ParseInt(s, pos, 2, mo) || pos >= s.size() || s[pos++] != '-') return false;
  if (!ParseInt(s, pos, 2, d)) return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
  double fraction = 0;
  if (pos < s.size()) {
    if (s[pos] != ' ' && s[pos] != 'T') return false;
    ++pos;
    // Once a separator follows the date, hours and minutes are required; seconds and their
    // fraction may be left out.
    if (!ParseInt(s, pos, 2, h) || pos >= s.size() || s[pos++] != ':') return false;
    if (!ParseInt(s, pos, 2, mi)) return false;
    if (pos < s.size() && s[pos] == ':') {
      ++pos;
      if (!ParseInt(s, pos, 2, sec)) return false;
      if (pos < s.size() && s[pos] == '.') {
        ++pos;
        double scale = 0.1;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          fraction += (s[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
      }
    }
    // A zone suffix ends the parse. It doesn't shift the time, which stays as written.
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == '+' || s[pos] == '-')) pos = s.size();
    if (pos != s.size()) return false;
    if (h > 23 || mi > 59 || sec > 59) return false;
  }
  const int64_t days =
      DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - kSerialEpochDays;
  const double time = (h * 3600 + mi * 60 + sec + fraction) / 86400.0;
  // Before day 0 the time is subtracted, matching how DateToIso splits a serial: 1899-12-29 06:00
  // gives -1 - 0.25 = -1.25, while 2024-03-15 18:00 gives 45366.75.
  serial = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
  return true;
}

}  // namespace bontaro::dao

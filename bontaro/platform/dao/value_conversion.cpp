// Assignment conversions by column type. Numbers and texts go through the runtime's
// conversions (regional settings), so a numeric text converts as the platform reads it.
#include "bontaro/platform/dao/value_conversion.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/type_mapping.h"
#include "bontaro/runtime/conversions.h"

namespace bontaro::dao {

namespace {

const char* kSource = "DAO.Field";

// The attribute lets functions that return a value end in this call without a return statement.
[[noreturn]] void Conversion() {
  RaiseDao(kErrConversion, kSource);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A value as a double for the numeric types: numbers, Booleans, dates and numeric texts.
double NumberOf(const Variant& v) {
  if (v.IsNumber() || v.IsBoolean() || v.IsDateValue()) return v.NumberAsDouble();
  if (v.IsString()) {
    // Text must pass IsNumeric first, and an AutomationError from CDbl is turned into the DAO
    // conversion error, so callers meet one kind of error for bad text.
    if (!IsNumeric(v)) Conversion();
    try {
      return CDbl(v);
    } catch (const AutomationError&) {
      Conversion();
    }
  }
  Conversion();
}

// Bounds are inclusive. Values outside them raise the conversion error and are never clamped or
// wrapped.
int64_t WholeNumber(const Variant& v, int64_t lo, int64_t hi) {
  // 64-bit values skip the double path, which is exact only up to 2^53: 9007199254740993 would
  // turn into 9007199254740992.
  if (v.VarType() == vbLongLong) {
    const int64_t x = v.AsLongLong();
    if (x < lo || x > hi) Conversion();
    return x;
  }
  // Rounding comes before the range test, so for a Byte 255.4 is accepted as 255, while 255.5
  // rounds to 256 and is refused. 2.5 gives 2 and 3.5 gives 4.
  const double d = std::nearbyint(NumberOf(v));  // halves to even in the default rounding mode
  // hi + 1 as a double: for the 64-bit range, double(hi) is already 2^63, which does not fit.
  if (!std::isfinite(d) || d < static_cast<double>(lo) || d >= static_cast<double>(hi) + 1.0)
    Conversion();
  return static_cast<int64_t>(d);
}

bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" from a GUID text with or without braces.
std::string GuidText(std::string_view s) {
  // Braces are removed only as a pair around 36 characters; with a single brace the length test
  // below fails.
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36) Conversion();
  for (size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !IsHex(s[i])) Conversion();
  }
  // Braces and capitals give each GUID one spelling, so equal GUIDs are stored as equal texts.
  return "{" + Upper(s) + "}";
}

std::string TextOf(const Variant& v) {
  if (v.IsString()) return std::string(v.AsString());
  // Byte arrays and objects are refused before CStr is asked to convert them.
  if (v.IsByteArray() || v.IsObject()) Conversion();
  try {
    return CStr(v);
  } catch (const AutomationError&) {
    Conversion();
  }
}

}  // namespace

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "Zoë" has 4 bytes but length
// 3. Text limits are in characters, so the byte size would refuse valid accented text.
int32_t Utf8Length(std::string_view text) {
  int32_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Turns an assigned value into the form its column stores, or throws. The order matters: an object
// is replaced by its default value, then Empty and Null are settled, and only then does the column
// type decide.
Variant ConvertForColumn(const Variant& input, const ColumnMeta& meta) {
  Variant value = input;
  if (value.IsObject()) {
    const auto& obj = value.AsObject();
    // Only one level is unwrapped. A null object or one without a default value can't be stored.
    if (!obj || !obj->HasDefaultValue()) Conversion();
    value = obj->DefaultValue();
  }
  // Empty is stored as Null. The test precedes typeFromValue so that a required column without a
  // declared type refuses Null as well.
  if (value.IsEmpty() || value.IsNull()) {
    if (meta.required) throw DaoError(kErrRequired, kSource, RequiredText(meta.table, meta.column));
    return Variant::Null();
  }
  if (meta.typeFromValue) return value;
  switch (meta.type) {
    case dbBoolean: {
      if (value.IsBoolean()) return value;
      if (value.IsString()) {
        const std::string t = Upper(value.AsString());
        if (t == "TRUE" || t == "YES" || t == "ON") return Variant(true);
        if (t == "FALSE" || t == "NO" || t == "OFF") return Variant(false);
      }
      // Texts other than these words must be numeric: "2" gives True, "0" gives False and "maybe"
      // raises the conversion error.
      return Variant(NumberOf(value) != 0.0);
    }
    case dbByte:
      return Variant(static_cast<uint8_t>(WholeNumber(value, 0, 255)));
    case dbInteger:
      return Variant(static_cast<int16_t>(WholeNumber(value, INT16_MIN, INT16_MAX)));
    case dbLong: {
      if (value.VarType() == vbLong) return value;  // in range for either width
      // Without wideInteger, 3000000000 is refused; with it, the value is kept as a 64-bit
      // integer.
      if (!meta.wideInteger)
        return Variant(static_cast<int32_t>(WholeNumber(value, INT32_MIN, INT32_MAX)));
      // A value in the Long range stays a Long, as it reads back.
      const int64_t x = WholeNumber(value, std::numeric_limits<int64_t>::min(),
                                    std::numeric_limits<int64_t>::max());
      if (x >= INT32_MIN && x <= INT32_MAX) return Variant(static_cast<int32_t>(x));
      return Variant(static_cast<long long>(x));
    }
    case dbBigInt:
      return Variant(static_cast<long long>(WholeNumber(value, std::numeric_limits<int64_t>::min(),
                                                        std::numeric_limits<int64_t>::max())));
    case dbCurrency: {
      if (value.VarType() == vbCurrency) return value;
      const double scaled = std::nearbyint(NumberOf(value) * 10000.0);
      // The limit lies below 2^63, about 9.223e18, so the cast to int64_t can't overflow. A value
      // that is Currency already has returned above, unrounded.
      if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18) Conversion();
      return Variant::FromCurrencyScaled(static_cast<int64_t>(scaled));
    }
    case dbSingle: {
      const double d = NumberOf(value);
      // A finite number too large for a float, such as 1e39, is refused here instead of becoming
      // infinite in the cast.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) Conversion();
      return Variant(static_cast<float>(d));
    }
    case dbDouble:
      return Variant(NumberOf(value));
    case dbDate: {
      if (value.IsDateValue()) return value;
      if (value.IsString()) {
        double serial = 0;
        // ISO text is tried first, so its year-month-day order doesn't depend on the regional
        // settings; other texts go through IsDate and CDate.
        if (IsoToDate(value.AsString(), serial)) return Variant::FromDate(serial);
        if (!IsDate(value)) Conversion();
        try {
          return Variant::FromDate(CDate(value));
        } catch (const AutomationError&) {
          Conversion();
        }
      }
      // Numbers count as date serials: 45366.75 becomes 2024-03-15 18:00.
      return Variant::FromDate(NumberOf(value));
    }
    case dbGUID: {
      if (value.IsByteArray() && value.AsBytes().size() == 16) {
        static const char* hex = "0123456789ABCDEF";
        const auto& b = value.AsBytes();
        std::string s;
        for (size_t i = 0; i < 16; ++i) {
          // Bytes are written in array order, with dashes before bytes 4, 6, 8 and 10 to form the
          // 8-4-4-4-12 grouping that GuidText checks.
          if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
          s.push_back(hex[b[i] >> 4]);
          s.push_back(hex[b[i] & 15]);
        }
        return Variant(GuidText(s));
      }
      // A byte array of any length other than 16 also ends here.
      if (!value.IsString()) Conversion();
      return Variant(GuidText(value.AsString()));
    }
    case dbBinary:
    case dbLongBinary: {
      Variant::Bytes bytes;
      if (value.IsByteArray()) {
        bytes = value.AsBytes();
      } else if (value.IsString()) {
        const std::string_view s = value.AsString();
        bytes.assign(s.begin(), s.end());
      } else {
        Conversion();
      }
      // This limit counts bytes, unlike the one for Text, and dbLongBinary has none.
      if (meta.type == dbBinary && meta.size > 0 && static_cast<int32_t>(bytes.size()) > meta.size)
        RaiseDao(kErrFieldTooSmall, kSource);
      return Variant(std::move(bytes));
    }
    default: {  // dbText, dbMemo and unknown codes keep texts
      if (value.IsString()) {
        // A text is checked in place and kept as it is (no copy).
        const std::string_view text = value.AsString();
        // Only Text has a length limit; a size of 0 means unlimited, and Memo isn't tested.
        if (meta.type == dbText && meta.size > 0 && Utf8Length(text) > meta.size)
          RaiseDao(kErrFieldTooSmall, kSource);
        if (text.empty() && !meta.allowZeroLength)
          throw DaoError(kErrZeroLength, kSource, ZeroLengthText(meta.table, meta.column));
        return value;
      }
      // Other values are checked by their text form: 12345 becomes five characters and is refused
      // by a TEXT(3) column.
      std::string text = TextOf(value);
      if (meta.type == dbText && meta.size > 0 && Utf8Length(text) > meta.size)
        RaiseDao(kErrFieldTooSmall, kSource);
      if (text.empty() && !meta.allowZeroLength)
        throw DaoError(kErrZeroLength, kSource, ZeroLengthText(meta.table, meta.column));
      return Variant(text);
    }
  }
}

}  // namespace bontaro::dao

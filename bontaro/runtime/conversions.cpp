/*
 * Converts variants to text, numbers, Booleans, dates and Currency, and answers whether a value
 * would pass as a number or date. Each conversion switches on the stored type, takes the direct
 * route for types it can read exactly, and sends the rest through CDbl or a text parser. Objects
 * are replaced by their default value and converted again by the same function. Text parsing and
 * formatting depend on the current regional settings, so the same text can convert differently
 * after those change.
 */
#include "bontaro/runtime/conversions.h"

#include <cmath>
#include <limits>

#include <utf8proc.h>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/number_text.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/runtime/text.h"

namespace bontaro {
namespace {

// The value an object stands for in a conversion: its default value, or 13.
Variant Resolve(const Variant& v) {
  // Callers have already checked for vbObject. Since an object as default value is refused, the
  // conversion that calls itself with the result recurses once at most.
  const auto& obj = v.AsObject();
  if (!obj || !obj->HasDefaultValue()) RaiseRuntimeError(13);
  Variant d = obj->DefaultValue();
  if (d.IsObject()) RaiseRuntimeError(13);
  return d;
}

std::string Utf16LeToUtf8(const Variant::Bytes& b) {
  std::string out;
  // Works on whole byte pairs, so an odd last byte is dropped.
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    int32_t cp = b[i] | (b[i + 1] << 8);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < b.size()) {
      const int32_t lo = b[i + 2] | (b[i + 3] << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // Joins a surrogate pair: D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex. The extra
        // step of i skips the low half, which would otherwise be read again as a unit of its own.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    // A surrogate still here has no partner and is replaced, as UTF-8 cannot encode it.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    out += ChrW(cp);
  }
  return out;
}

// Rounds half to even and checks the range of the integer target.
template <class T>
T RoundToInteger(double d) {
  // NaN would pass both range comparisons below, so it has to be stopped here.
  if (!std::isfinite(d)) RaiseRuntimeError(6);
  // The range is checked after rounding, so for a 16-bit target 32767.4 passes as 32767 while
  // 32767.5 becomes 32768 and raises 6.
  const double r = std::nearbyint(d);
  if (r < static_cast<double>(std::numeric_limits<T>::min()) ||
      r > static_cast<double>(std::numeric_limits<T>::max()))
    RaiseRuntimeError(6);
  return static_cast<T>(r);
}

template <class T>
T IntegerFrom(const Variant& v) {
  switch (v.VarType()) {
    case vbByte:
    case vbInteger:
    case vbLong:
    case vbLongLong:
    case vbBoolean:
    case vbEmpty: {
      // Whole types stay in integers; a LongLong read through Double could change its last digits
      // before the range check.
      const int64_t i = v.IsEmpty()                 ? 0
                        : v.IsBoolean()             ? (v.AsBoolean() ? -1 : 0)
                        : v.VarType() == vbLongLong ? v.AsLongLong()
                                                    : static_cast<int64_t>(v.NumberAsDouble());
      if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max())
        RaiseRuntimeError(6);
      return static_cast<T>(i);
    }
    case vbCurrency: {
      // Whole units with halves to even, without a detour through Double.
      const int64_t s = v.AsCurrency().scaled;
      int64_t q = s / 10000;
      const int64_t r = s % 10000;
      // The remainder has the sign of s, so each sign has its own line. 2.5 is 25000: q = 2 is
      // even and stays 2. 3.5 has q = 3, odd, and becomes 4; -3.5 becomes -4.
      if (r > 5000 || (r == 5000 && q % 2 != 0)) ++q;
      if (r < -5000 || (r == -5000 && q % 2 != 0)) --q;
      if (q < std::numeric_limits<T>::min() || q > std::numeric_limits<T>::max())
        RaiseRuntimeError(6);
      return static_cast<T>(q);
    }
    case vbObject:
      return IntegerFrom<T>(Resolve(v));
    default:
      // Singles, Doubles, dates and texts arrive here; CDbl also raises the errors for Null and
      // byte arrays.
      return RoundToInteger<T>(CDbl(v));
  }
}

}  // namespace

std::string CStr(const Variant& v) {
  const char dec = CurrentRegionalSettings().decimalSeparator;
  switch (v.VarType()) {
    case vbEmpty:
      return "";
    case vbNull:
      RaiseRuntimeError(94);
    case vbBoolean:
      return v.AsBoolean() ? "True" : "False";
    case vbByte:
      return std::to_string(v.AsByte());
    case vbInteger:
      return std::to_string(v.AsInteger());
    case vbLong:
      return std::to_string(v.AsLong());
    case vbLongLong:
      return std::to_string(v.AsLongLong());
    case vbSingle:
      return detail::FormatFloating(v.AsSingle(), 7, dec);
    case vbDouble:
      return detail::FormatFloating(v.AsDouble(), 15, dec);
    case vbCurrency:
      return detail::FormatCurrency(v.AsCurrency().scaled, dec);
    case vbDate:
      return FormatDateValue(v.AsDate());
    case vbString:
      return std::string(v.AsString());
    case vbByteArray:
      return Utf16LeToUtf8(v.AsBytes());
    case vbObject:
      return CStr(Resolve(v));
    default:
      RaiseRuntimeError(13);
  }
}

bool ParseNumericText(std::string_view text, double& value) {
  // Overflow is raised and not returned as false, so callers can tell a number that is too big (6)
  // from a text that is no number (13).
  switch (detail::ReadRegionalNumber(text, CurrentRegionalSettings(), value)) {
    case detail::NumberReading::kNumber:
      return true;
    case detail::NumberReading::kOverflow:
      RaiseRuntimeError(6);
    default:
      return false;
  }
}

bool IsNumericText(std::string_view text) {
  double ignored = 0;
  // A number too big for Double counts as not numeric here, where ParseNumericText would raise 6.
  return detail::ReadRegionalNumber(text, CurrentRegionalSettings(), ignored) ==
         detail::NumberReading::kNumber;
}

double CDbl(const Variant& v) {
  switch (v.VarType()) {
    case vbEmpty:
      return 0;
    case vbNull:
      RaiseRuntimeError(94);
    case vbString: {
      double d = 0;
      if (!ParseNumericText(v.AsString(), d)) RaiseRuntimeError(13);
      return d;
    }
    case vbObject:
      return CDbl(Resolve(v));
    case vbByteArray:
      RaiseRuntimeError(13);
    default:
      return v.NumberAsDouble();
  }
}

int32_t CLng(const Variant& v) {
  return IntegerFrom<int32_t>(v);
}
int16_t CInt(const Variant& v) {
  return IntegerFrom<int16_t>(v);
}

uint8_t CByte(const Variant& v) {
  // Rounds as a 32-bit value first and then narrows, so 255.5 becomes 256 and raises 6.
  const int32_t i = IntegerFrom<int32_t>(v);
  if (i < 0 || i > 255) RaiseRuntimeError(6);
  return static_cast<uint8_t>(i);
}

float CSng(const Variant& v) {
  // A Single is returned unchanged, skipping the finiteness check that follows.
  if (v.VarType() == vbSingle) return v.AsSingle();
  const double d = CDbl(v);
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) RaiseRuntimeError(6);
  return static_cast<float>(d);
}

bool CBool(const Variant& v) {
  switch (v.VarType()) {
    case vbEmpty:
      return false;
    case vbNull:
      RaiseRuntimeError(94);
    case vbBoolean:
      return v.AsBoolean();
    case vbString: {
      const std::string t = LCase(Trim(v.AsString()));
      // The two words are tried before the number parser, which would reject them with 13.
      if (t == "true") return true;
      if (t == "false") return false;
      double d = 0;
      if (!ParseNumericText(v.AsString(), d)) RaiseRuntimeError(13);
      return d != 0;
    }
    case vbObject:
      return CBool(Resolve(v));
    case vbByteArray:
      RaiseRuntimeError(13);
    default:
      return v.NumberAsDouble() != 0;
  }
}

double CDate(const Variant& v) {
  switch (v.VarType()) {
    case vbDate:
      return v.AsDate();
    case vbNull:
      RaiseRuntimeError(94);
    case vbString: {
      double serial = 0;
      if (!ParseDateText(v.AsString(), serial)) RaiseRuntimeError(13);
      return serial;
    }
    case vbObject:
      return CDate(Resolve(v));
    case vbByteArray:
      RaiseRuntimeError(13);
    default: {
      const double d = CDbl(v);
      // The limits lie one day outside the first and last dates so that times on those days pass.
      // Written as a negated test so that NaN raises 6 too.
      if (!(d > -657435.0 && d < 2958466.0)) RaiseRuntimeError(6);
      return d;
    }
  }
}

Currency CCur(const Variant& v) {
  switch (v.VarType()) {
    case vbCurrency:
      return v.AsCurrency();
    case vbByte:
    case vbInteger:
    case vbLong:
    case vbLongLong:
    case vbBoolean:
    case vbEmpty: {
      const int64_t i = IntegerFrom<int64_t>(v);
      int64_t scaled = 0;
      // Currency stores ten-thousandths in 64 bits, so a LongLong can be too large even though it
      // is a valid whole number.
      if (__builtin_mul_overflow(i, int64_t{10000}, &scaled)) RaiseRuntimeError(6);
      return Currency{scaled};
    }
    case vbObject:
      return CCur(Resolve(v));
    default: {
      // 0.03125 scales to 312.5, which rounds to the even 312 and is stored as 0.0312.
      const double r = std::nearbyint(CDbl(v) * 10000.0);
      // 2^63 is exactly representable; the range is [-2^63, 2^63).
      if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) RaiseRuntimeError(6);
      return Currency{static_cast<int64_t>(r)};
    }
  }
}

bool IsNumeric(const Variant& v) {
  switch (v.VarType()) {
    case vbEmpty:
    case vbBoolean:
    case vbByte:
    case vbInteger:
    case vbLong:
    case vbLongLong:
    case vbSingle:
    case vbDouble:
    case vbCurrency:
      return true;
    case vbString:
      return IsNumericText(v.AsString());
    default:
      return false;
  }
}

bool IsDate(const Variant& v) {
  if (v.IsDateValue()) return true;
  if (!v.IsString()) return false;
  double ignored = 0;
  return ParseDateText(v.AsString(), ignored);
}

double RoundHalfEven(double value, int decimals) {
  if (decimals < 0) RaiseRuntimeError(5);
  if (!std::isfinite(value)) return value;
  if (decimals == 0) return std::nearbyint(value);
  // The power of ten would soon overflow to infinity, and no such digit is worth rounding.
  if (decimals > 300) return value;
  const double scale = std::pow(10.0, decimals);
  const double scaled = value * scale;
  // Beyond 2^52 a double has no fraction left to round.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return value;
  // 0.125 to 2 decimals scales to 12.5, rounds to 12 and returns 0.12.
  return std::nearbyint(scaled) / scale;
}

}  // namespace bontaro

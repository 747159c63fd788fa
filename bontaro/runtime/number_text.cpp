/*
 * Turns numbers into text and back without depending on the process locale. The writers lay out
 * digits by hand around the separator they are given, and the regional reader rewrites its input
 * into a plain form that std::from_chars takes. ReadRegionalNumber passes hex and octal text to
 * ReadRadixDigits and, when from_chars reports a range error, asks DecimalOrder whether the number
 * was too small or too large. The readers report failure through NumberReading, so `value` counts
 * only with kNumber, while FormatFloating raises an error instead.
 */
#include "bontaro/runtime/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bontaro/runtime/automation_error.h"

namespace bontaro::detail {

std::string FormatFloating(double x, int digits, char decimal) {
  if (!std::isfinite(x)) RaiseRuntimeError(6);
  // Also catches negative zero, which would otherwise come out with a minus sign.
  if (x == 0) return "0";
  // %e rounds to `digits` significant digits once; the layout is then built from its digits.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, x);
  std::string_view s(buf);
  std::string out;
  if (s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  const size_t e = s.find('e');
  std::string mantissa;
  // Digits only: the C library's decimal point follows the process locale.
  for (char c : s.substr(0, e))
    if (c >= '0' && c <= '9') mantissa += c;
  // The exponent comes from the rounded text, so a carry is already in it: 9.9996 with 4 digits
  // prints as 1.000e+01 and gives "10".
  const int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

  if (exponent >= digits || exponent <= -5) {
    out += mantissa[0];
    if (mantissa.size() > 1) {
      out += decimal;
      out.append(mantissa, 1);
    }
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + ebuf;
  }
  if (exponent >= 0) {
    const size_t intDigits = static_cast<size_t>(exponent) + 1;
    // 1200 has the digits "12" and exponent 3, so two zeros fill its four integer places; 1234.5
    // has "12345" and is split after the fourth digit.
    if (mantissa.size() <= intDigits) {
      out += mantissa;
      out.append(intDigits - mantissa.size(), '0');
    } else {
      out.append(mantissa, 0, intDigits);
      out += decimal;
      out.append(mantissa, intDigits);
    }
    return out;
  }
  out += '0';
  out += decimal;
  // 0.00015 has the digits "15" and exponent -4, so three zeros go in front of them.
  out.append(static_cast<size_t>(-exponent - 1), '0');
  return out + mantissa;
}

std::string FormatCurrency(int64_t scaled, char decimal) {
  // Unsigned magnitude, so the most negative amount has no overflow.
  const bool negative = scaled < 0;
  const uint64_t magnitude =
      negative ? ~static_cast<uint64_t>(scaled) + 1 : static_cast<uint64_t>(scaled);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 10000);
  std::string frac = std::to_string(magnitude % 10000);
  // The remainder has lost its leading zeros: 10500 leaves 500, which must become "0500" to give
  // 1.05 and not 1.5.
  frac.insert(0, 4 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) {
    out += decimal;
    out += frac;
  }
  return out;
}

NumberReading ReadRadixDigits(std::string_view digits, int base, double& value) {
  uint64_t v = 0;
  for (char c : digits) {
    const int d = (c >= '0' && c <= '9') ? c - '0' : (c | 0x20) - 'a' + 10;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Checking after each digit keeps v within 32 bits before the next multiplication, so the
    // 64-bit product cannot wrap.
    if (v > 0xFFFFFFFFull) return NumberReading::kOverflow;
  }
  // In hex the digit count matters too: "FFFF" is -1 as a 16-bit value, but "0FFFF" is 65535 as a
  // 32-bit one. In octal the value alone decides: 177777 gives -1, 200000 gives 65536.
  if (v <= 0xFFFF && (base != 16 || digits.size() <= 4) && (base != 8 || v <= 0177777)) {
    value = static_cast<int16_t>(static_cast<uint16_t>(v));
  } else {
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  return NumberReading::kNumber;
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsRadixDigit(char c, int base) {
  if (base == 8) return c >= '0' && c <= '7';
  return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// The decimal order of magnitude of a normalised number text ("-123.4e5" gives 7).
int64_t DecimalOrder(std::string_view normal) {
  if (!normal.empty() && normal[0] == '-') normal.remove_prefix(1);
  const size_t e = normal.find('e');
  int64_t exponent = 0;
  if (e != std::string_view::npos) {
    size_t j = e + 1;
    // Relies on a digit following the letter and its sign, which ReadRegionalNumber has checked
    // before it calls this.
    const bool negative = normal[j] == '-';
    if (normal[j] == '+' || normal[j] == '-') ++j;
    // The cap keeps a very long exponent from overflowing the integer.
    for (; j < normal.size(); ++j)
      exponent = std::min<int64_t>(exponent * 10 + (normal[j] - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
    normal = normal.substr(0, e);
  }
  const size_t point = std::min(normal.find('.'), normal.size());
  size_t first = 0;
  while (first < normal.size() && (normal[first] == '0' || normal[first] == '.')) ++first;
  if (first == normal.size()) return INT64_MIN;  // zero
  // "0.001" has its point at 1 and its first nonzero digit at 4, which gives -3. Without a point,
  // the end of the digits takes its place.
  const int64_t order = first < point ? static_cast<int64_t>(point - first) - 1
                                      : -static_cast<int64_t>(first - point);
  return order + exponent;
}

}  // namespace

NumberReading ReadRegionalNumber(std::string_view text, const RegionalSettings& region,
                                 double& value) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return NumberReading::kNotNumber;

  // A bare "&H" is too short for this branch and is refused further down for having no digits.
  if (text.size() >= 3 && text[0] == '&' && ((text[1] | 0x20) == 'h' || (text[1] | 0x20) == 'o')) {
    const int base = (text[1] | 0x20) == 'h' ? 16 : 8;
    const std::string_view digits = text.substr(2);
    for (char c : digits)
      if (!IsRadixDigit(c, base)) return NumberReading::kNotNumber;
    return ReadRadixDigits(digits, base, value);
  }

  const char dec = region.decimalSeparator;
  // When both separators are the same character, it counts as the decimal one and grouping is off.
  const char group = region.groupingSeparator == dec ? '\0' : region.groupingSeparator;
  std::string normal;  // "-123.45e6" for from_chars
  size_t i = 0;
  // A plus sign is dropped because from_chars does not accept a leading one.
  if (text[i] == '+' || text[i] == '-') {
    if (text[i] == '-') normal += '-';
    ++i;
  }
  int mantissaDigits = 0;
  bool lastWasDigit = false;
  // Group sizes are not checked, so "1,2,3" reads as 123 with a comma as separator. Each separator
  // needs a digit before it, so "1,,2" stops at the second comma and is refused below.
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      normal += c;
      ++mantissaDigits;
      lastWasDigit = true;
    } else if (group && c == group && lastWasDigit) {
      lastWasDigit = false;
    } else {
      break;
    }
  }
  if (mantissaDigits > 0 && !lastWasDigit)
    return NumberReading::kNotNumber;  // "1," ends in a group
  if (i < text.size() && text[i] == dec) {
    normal += '.';
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      normal += text[i];
      ++mantissaDigits;
    }
  }
  // One digit on either side of the separator is enough, so ".5" and "5." both pass.
  if (mantissaDigits == 0) return NumberReading::kNotNumber;
  if (i < text.size() && ((text[i] | 0x20) == 'e' || (text[i] | 0x20) == 'd')) {
    normal += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
    int expDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++expDigits) normal += text[i];
    if (expDigits == 0) return NumberReading::kNotNumber;
  }
  if (i != text.size()) return NumberReading::kNotNumber;

  double v = 0;
  const auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Too small a magnitude reads as 0, as the runtime does; too large is an overflow.
    value = 0;
    // 1e-400 has order -400 and reads as 0; 1e400 has order 400 and overflows.
    return DecimalOrder(normal) < 0 ? NumberReading::kNumber : NumberReading::kOverflow;
  }
  if (ec != std::errc() || ptr != normal.data() + normal.size()) return NumberReading::kNotNumber;
  value = v;
  return NumberReading::kNumber;
}

}  // namespace bontaro::detail

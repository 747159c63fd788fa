// Fast number text and number reading for the formula evaluator.
#include "bontaro/calc/number_form.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/number_text.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro {

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// mantissa * 10^exp10, correctly rounded, when one exact operation gives it (a mantissa below
// 2^53 and a power of ten that a Double holds exactly); false otherwise.
bool ComposeExactly(uint64_t mantissa, int exp10, bool negative, double& value) {
  if (mantissa >= (uint64_t{1} << 53) || exp10 < -22 || exp10 > 22) return false;
  double v = static_cast<double>(mantissa);
  v = exp10 >= 0 ? v * kPow10[exp10] : v / kPow10[-exp10];
  value = negative ? -v : v;
  return true;
}

// The significant digits and decimal exponent of a "%e" text such as "-1.2345e+06".
void ReadScientific(const char* p, const char* end, char* mantissa, int& digits, int& exponent) {
  digits = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mantissa[digits++] = *p;
  exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
}

// The digits of |x| (finite, not 0) rounded correctly to 15 significant digits, trailing
// zeros dropped, and the decimal exponent of the first. The shortest text that reads back as
// x is cheap to make; x lies within half a unit in the last place of it, so its rounding to 15
// digits is the exact value's rounding unless it lies near a halfway point, where the exact
// digits are made instead. (Denormal numbers are too coarse for this and always take those.)
void FifteenDigits(double x, char* mantissa, int& digits, int& exponent) {
  char buf[40];
  const double magnitude = std::fabs(x);
  if (magnitude >= 2.2250738585072014e-308) {
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    char all[24];
    int n = 0;
    ReadScientific(buf, res.ptr, all, n, exponent);
    if (n <= 15) {
      for (int k = 0; k < n; ++k) mantissa[k] = all[k];
      digits = n;
      while (digits > 1 && mantissa[digits - 1] == '0') --digits;
      return;
    }
    // x is within half a unit in the last place of the shortest text, at most 11.1 units of
    // its 17th digit: away from the halfway point 50 by 12 or more, both round alike.
    const int tail = (all[15] - '0') * 10 + (n > 16 ? all[16] - '0' : 0);
    if (tail <= 38 || tail >= 62) {
      for (int k = 0; k < 15; ++k) mantissa[k] = all[k];
      digits = 15;
      if (tail >= 62) {
        int k = 14;
        while (k >= 0 && mantissa[k] == '9') mantissa[k--] = '0';
        if (k >= 0) {
          ++mantissa[k];
        } else {
          mantissa[0] = '1';
          ++exponent;
        }
      }
      while (digits > 1 && mantissa[digits - 1] == '0') --digits;
      return;
    }
  }
  const auto res =
      std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
  ReadScientific(buf, res.ptr, mantissa, digits, exponent);
  while (digits > 1 && mantissa[digits - 1] == '0') --digits;
}

}  // namespace

bool NumberText(double x, char decimal, std::string& out, double* readBack) {
  if (!std::isfinite(x)) RaiseRuntimeError(6);
  out.clear();
  if (x == 0) {
    out.push_back('0');
    if (readBack) *readBack = 0;
    return true;
  }
  if (x < 0) out += '-';
  char mantissa[24];
  int digits = 0;
  int exponent = 0;
  FifteenDigits(x, mantissa, digits, exponent);
  bool known = false;
  if (readBack) {
    uint64_t m = 0;
    for (int k = 0; k < digits; ++k) m = m * 10 + static_cast<uint64_t>(mantissa[k] - '0');
    known = ComposeExactly(m, exponent - (digits - 1), x < 0, *readBack);
  }

  if (exponent >= 15 || exponent <= -5) {
    out += mantissa[0];
    if (digits > 1) {
      out += decimal;
      out.append(mantissa + 1, static_cast<size_t>(digits - 1));
    }
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    const int e = std::abs(exponent);
    if (e < 10) out += '0';
    char ebuf[8];
    const auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, e);
    out.append(ebuf, er.ptr);
    return known;
  }
  if (exponent >= 0) {
    const int intDigits = exponent + 1;
    if (digits <= intDigits) {
      out.append(mantissa, static_cast<size_t>(digits));
      out.append(static_cast<size_t>(intDigits - digits), '0');
    } else {
      out.append(mantissa, static_cast<size_t>(intDigits));
      out += decimal;
      out.append(mantissa + intDigits, static_cast<size_t>(digits - intDigits));
    }
    return known;
  }
  out += '0';
  out += decimal;
  out.append(static_cast<size_t>(-exponent - 1), '0');
  out.append(mantissa, static_cast<size_t>(digits));
  return known;
}

double FifteenDigitValue(double x) {
  if (x == 0) return 0;
  char mantissa[24];
  int digits = 0;
  int exponent = 0;
  FifteenDigits(x, mantissa, digits, exponent);
  uint64_t m = 0;
  for (int k = 0; k < digits; ++k) m = m * 10 + static_cast<uint64_t>(mantissa[k] - '0');
  double value = 0;
  if (ComposeExactly(m, exponent - (digits - 1), x < 0, value)) return value;
  // Outside the exact range: read the digits as a text.
  char text[48];
  int n = 0;
  if (x < 0) text[n++] = '-';
  for (int k = 0; k < digits; ++k) text[n++] = mantissa[k];
  text[n++] = 'e';
  const auto er = std::to_chars(text + n, text + sizeof text, exponent - (digits - 1));
  std::from_chars(text, er.ptr, value);
  return value;
}

std::string NumberText(double x, char decimal) {
  std::string out;
  NumberText(x, decimal, out);
  return out;
}

NumberTextReading ReadNumberText(std::string_view text, double& value) {
  const RegionalSettings& region = CurrentRegionalSettings();
  // The plain form: optional "-", digits, optionally the decimal separator and digits, an
  // optional exponent "E" with sign and digits. Anything else takes the full reading.
  char normal[64];
  size_t n = 0;
  size_t i = 0;
  uint64_t mantissa = 0;
  int mantissaDigits = 0;  // significant digits taken into `mantissa`
  int exp10 = 0;
  const size_t size = text.size();
  if (size == 0 || size > 40) goto full;
  if (text[0] == '-') normal[n++] = text[i++];
  {
    const auto digit = [&](char c, bool fraction) {
      normal[n++] = c;
      if (mantissaDigits == 0 && c == '0') {
        if (fraction) --exp10;
        return;
      }
      if (mantissaDigits < 19) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
        ++mantissaDigits;
        if (fraction) --exp10;
      } else {
        mantissaDigits = 99;  // too many digits for the exact composition
      }
    };
    const size_t intStart = i;
    while (i < size && text[i] >= '0' && text[i] <= '9') digit(text[i++], false);
    if (i == intStart) goto full;
    if (i < size && text[i] == region.decimalSeparator) {
      normal[n++] = '.';
      ++i;
      const size_t fracStart = i;
      while (i < size && text[i] >= '0' && text[i] <= '9') digit(text[i++], true);
      if (i == fracStart) goto full;
    }
    bool plain = true;
    if (i < size && text[i] == 'E') {
      plain = false;
      normal[n++] = 'e';
      ++i;
      if (i < size && (text[i] == '+' || text[i] == '-')) normal[n++] = text[i++];
      const size_t expStart = i;
      while (i < size && text[i] >= '0' && text[i] <= '9') normal[n++] = text[i++];
      if (i == expStart) goto full;
    }
    if (i != size) goto full;
    double v = 0;
    if (plain && mantissaDigits <= 19 && ComposeExactly(mantissa, exp10, text[0] == '-', v)) {
      value = v;
      return NumberTextReading::kNumber;
    }
    const auto res = std::from_chars(normal, normal + n, v);
    if (res.ec != std::errc() || res.ptr != normal + n) goto full;
    value = v;
    return NumberTextReading::kNumber;
  }
full:
  switch (detail::ReadRegionalNumber(text, region, value)) {
    case detail::NumberReading::kNumber:
      return NumberTextReading::kNumber;
    case detail::NumberReading::kOverflow:
      return NumberTextReading::kOverflow;
    case detail::NumberReading::kNotNumber:
      break;
  }
  return NumberTextReading::kNotNumber;
}

}  // namespace bontaro

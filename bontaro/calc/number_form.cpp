// Fast number text and number reading for the formula evaluator.
#include "bontaro/calc/number_form.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/number_text.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro {

void NumberText(double x, char decimal, std::string& out) {
  if (!std::isfinite(x)) RaiseRuntimeError(6);
  out.clear();
  if (x == 0) {
    out = "0";
    return;
  }
  // 15 significant digits, correctly rounded, as "%.14e" gives them.
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  const char* p = buf;
  const char* end = res.ptr;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char mantissa[16];
  int digits = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mantissa[digits++] = *p;
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  while (digits > 1 && mantissa[digits - 1] == '0') --digits;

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
    return;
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
    return;
  }
  out += '0';
  out += decimal;
  out.append(static_cast<size_t>(-exponent - 1), '0');
  out.append(mantissa, static_cast<size_t>(digits));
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
  const size_t size = text.size();
  if (size == 0 || size > 40) goto full;
  if (text[0] == '-') normal[n++] = text[i++];
  {
    const size_t intStart = i;
    while (i < size && text[i] >= '0' && text[i] <= '9') normal[n++] = text[i++];
    if (i == intStart) goto full;
    if (i < size && text[i] == region.decimalSeparator) {
      normal[n++] = '.';
      ++i;
      const size_t fracStart = i;
      while (i < size && text[i] >= '0' && text[i] <= '9') normal[n++] = text[i++];
      if (i == fracStart) goto full;
    }
    if (i < size && text[i] == 'E') {
      normal[n++] = 'e';
      ++i;
      if (i < size && (text[i] == '+' || text[i] == '-')) normal[n++] = text[i++];
      const size_t expStart = i;
      while (i < size && text[i] >= '0' && text[i] <= '9') normal[n++] = text[i++];
      if (i == expStart) goto full;
    }
    if (i != size) goto full;
    double v = 0;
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

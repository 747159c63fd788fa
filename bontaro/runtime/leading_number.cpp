// The leading-number rule (Val): reads a number from the start of a text with "." as the
// decimal point, whatever the regional settings. Blanks, tabs and line feeds anywhere in the
// text are dropped first, as the classic runtime does ("1 000" reads as 1000, "- 5" as -5).
#include <charconv>
#include <string>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/number_text.h"

namespace bontaro {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

bool IsDroppedBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

double Val(std::string_view text) {
  std::string kept;
  if (text.find_first_of(" \t\n") != std::string_view::npos) {
    kept.reserve(text.size());
    for (const char c : text)
      if (!IsDroppedBlank(c)) kept += c;
    text = kept;
  }
  size_t i = 0;

  if (i + 1 < text.size() && text[i] == '&') {
    const char p = static_cast<char>(text[i + 1] | 0x20);
    const int base = p == 'h' ? 16 : 8;
    size_t j = i + ((p == 'h' || p == 'o') ? 2 : 1);
    const size_t start = j;
    while (j < text.size() &&
           (base == 16 ? IsHexDigit(text[j]) : (text[j] >= '0' && text[j] <= '7')))
      ++j;
    if (j == start) return 0;
    double value = 0;
    if (detail::ReadRadixDigits(text.substr(start, j - start), base, value) ==
        detail::NumberReading::kOverflow)
      RaiseRuntimeError(6);
    return value;
  }

  std::string normal;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') normal += '-';
    ++i;
  }
  size_t digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) normal += text[i];
  if (i < text.size() && text[i] == '.') {
    normal += '.';
    for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digits) normal += text[i];
  }
  if (digits == 0) return 0;
  // An exponent counts only when at least one digit follows the letter (and its sign).
  if (i < text.size() && ((text[i] | 0x20) == 'e' || (text[i] | 0x20) == 'd')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    const size_t expStart = j;
    for (; j < text.size() && IsDigit(text[j]); ++j) exponent += text[j];
    if (j > expStart) normal += exponent;
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Reuse the regional reader's judgement of underflow (0) against overflow (6).
    double v = 0;
    RegionalSettings dot;
    dot.decimalSeparator = '.';
    dot.groupingSeparator = '\0';
    if (detail::ReadRegionalNumber(normal, dot, v) == detail::NumberReading::kOverflow)
      RaiseRuntimeError(6);
    return 0;
  }
  (void)ptr;
  return value;
}

double Val(const Variant& v) {
  if (v.IsNull()) RaiseRuntimeError(94);
  if (v.IsString()) return Val(v.AsString());
  return Val(CStr(v));
}

}  // namespace bontaro

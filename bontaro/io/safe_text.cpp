// SafeText and the appenders the export writers use for each value.
#include "bontaro/io/safe_text.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <string_view>
#include <system_error>

#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro {
namespace {

// A Double whose shortest exact digits are at most 15 and whose decimal exponent lies in
// -4..14: CStr rounds it to those very digits and writes them without exponent, so they are
// laid out here without the C library's formatting. False for every other value.
bool AppendShortDouble(std::string& out, double x, char decimal) {
  if (x == 0 || !std::isfinite(x)) return false;
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  if (res.ec != std::errc()) return false;
  const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  const size_t e = text.find('e');
  if (e == std::string_view::npos) return false;
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  exponent);
  if (exponent <= -5 || exponent >= 15) return false;
  const bool negative = text.front() == '-';
  char digits[20];
  size_t count = 0;
  for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c >= '0' && c <= '9') {
      if (count == 15) return false;
      digits[count++] = c;
    }
  }
  if (negative) out.push_back('-');
  if (exponent < 0) {
    out.push_back('0');
    out.push_back(decimal);
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out.append(digits, count);
    return true;
  }
  const size_t whole = static_cast<size_t>(exponent) + 1;
  if (count <= whole) {
    out.append(digits, count);
    out.append(whole - count, '0');
  } else {
    out.append(digits, whole);
    out.push_back(decimal);
    out.append(digits + whole, count - whole);
  }
  return true;
}

// Whole numbers, texts and most Doubles are appended in place; false for the other values.
bool AppendDirect(std::string& out, const Variant& value) {
  char digits[24];
  int64_t whole = 0;
  switch (value.VarType()) {
    case vbString:
      out.append(value.AsString());
      return true;
    case vbEmpty:
      return true;
    case vbByte:
    case vbInteger:
    case vbLong:
      whole = static_cast<int64_t>(value.NumberAsDouble());
      break;
    case vbLongLong:
      whole = value.AsLongLong();
      break;
    case vbDouble:
      return AppendShortDouble(out, value.AsDouble(), CurrentRegionalSettings().decimalSeparator);
    default:
      return false;
  }
  const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
  out.append(digits, end);
  return true;
}

}  // namespace

std::string SafeText(const Variant& value) {
  try {
    return CStr(value);
  } catch (const std::exception&) {
    return "";
  }
}

namespace io {

void AppendSafeText(std::string& out, const Variant& value) {
  if (!AppendDirect(out, value)) out.append(SafeText(value));
}

void AppendPlainText(std::string& out, const Variant& value) {
  if (!AppendDirect(out, value)) out.append(CStr(value));
}

}  // namespace io
}  // namespace bontaro

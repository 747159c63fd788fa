// SafeText and the appenders the export writers use for each value.
#include "bontaro/io/safe_text.h"

#include <charconv>
#include <exception>

#include "bontaro/runtime/conversions.h"

namespace bontaro {
namespace {

// Whole numbers and texts have one text form in every region; appended in place.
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

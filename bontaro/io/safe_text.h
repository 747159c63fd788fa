// SafeText: the text form of a value for exports, never failing.
#pragma once

#include <string>

#include "bontaro/runtime/variant.h"

namespace bontaro {

// CStr of the value (numbers and dates in the regional form); "" where the conversion fails
// (null, an object without a default value).
std::string SafeText(const Variant& value);

namespace io {
// Appends SafeText(value) to `out` without a temporary for texts and whole numbers.
void AppendSafeText(std::string& out, const Variant& value);
// Appends CStr(value) to `out`; a value without a text form raises as CStr does.
void AppendPlainText(std::string& out, const Variant& value);
}  // namespace io

}  // namespace bontaro

// Format() of the dialect: the common number patterns ("0", "0.00", "#,##0.00", "0%",
// sections for negatives, literal text around), the named formats ("General Number",
// "Fixed", "Standard", "Percent", "Currency", "Scientific", "Yes/No", "True/False",
// "On/Off", "General Date", "Long Date", "Medium Date", "Short Date", "Long Time",
// "Medium Time", "Short Time") and date patterns (yyyy yy q m mm mmm mmmm d dd ddd dddd
// h hh n nn s ss AM/PM am/pm, "/" ":" and quoted or \ literals), in the regional settings.
#pragma once

#include <string>

#include "bontaro/runtime/variant.h"

namespace bontaro::dao::jet {

// `value` in `pattern` (empty: its text form). A text that reads as a stored date (ISO) is a
// date; a number with a date pattern is a date serial.
std::string FormatValue(const Variant& value, const std::string& pattern);

// A number with "." as decimal point whatever the region, as Str() writes it.
std::string FormatNumberInvariant(double value);

}  // namespace bontaro::dao::jet

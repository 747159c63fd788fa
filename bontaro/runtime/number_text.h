// Text form and readings of numbers, shared by the conversions: the short number text with a
// given count of significant digits, the Currency text, the regional number reading and the
// leading-number reading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bontaro/runtime/regional_settings.h"

namespace bontaro::detail {

// `x` with at most `digits` significant digits, trailing zeros dropped, `decimal` as the
// decimal separator, no grouping; exponent form ("1E+20", "1.5E-07") when the decimal
// exponent is >= `digits` or <= -5. Raises 6 for infinities and NaN, which no value holds.
std::string FormatFloating(double x, int digits, char decimal);

// A Currency amount (scaled by 10,000) with up to 4 decimals, trailing zeros dropped.
std::string FormatCurrency(int64_t scaled, char decimal);

enum class NumberReading { kNumber, kNotNumber, kOverflow };

// Reads the whole of `text` (trimmed of blanks and tabs) as a number in `region`: optional
// sign, digits with grouping separators between them, one decimal separator, optional
// exponent (E or D), or "&H" hex / "&O" octal. kOverflow when it is a number beyond Double.
NumberReading ReadRegionalNumber(std::string_view text, const RegionalSettings& region,
                                 double& value);

// Reads hex or octal digits after "&H" / "&O" as the runtime does: up to 4 digits give a
// 16-bit value, up to 8 a 32-bit value (both wrap to negative), more is an overflow.
// `digits` holds only valid digits of that base and is not empty.
NumberReading ReadRadixDigits(std::string_view digits, int base, double& value);

}  // namespace bontaro::detail

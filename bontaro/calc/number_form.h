// The number-to-text form and the regional number reading that every formula step applies to
// its intermediate values, in forms fast enough to run several times per record. They give
// exactly what CStr of a Double and the regional reading of the runtime give (tested against
// them); texts outside the plain forms go to the runtime's own functions.
#pragma once

#include <string>
#include <string_view>

namespace bontaro {

// CStr of the Double `x`: at most 15 significant digits, `decimal` as the decimal separator,
// exponent form from 1E+15 and below 1E-04. Raises 6 for infinities and NaN.
std::string NumberText(double x, char decimal);
// The same into `out` (replacing its content), so a caller can keep the buffer. When
// `readBack` is given, it receives what reading `out` back gives (the number rounded to 15
// digits) and the result is True; False when that is not known cheaply.
bool NumberText(double x, char decimal, std::string& out, double* readBack = nullptr);

// What reading NumberText(x) back gives: `x` rounded to 15 significant digits (x finite).
double FifteenDigitValue(double x);

// The regional reading of a whole text as a number (blanks around allowed): kNumber with the
// value, kNotNumber, or kOverflow beyond the Double range, as the runtime's reading says.
enum class NumberTextReading { kNumber, kNotNumber, kOverflow };
NumberTextReading ReadNumberText(std::string_view text, double& value);

}  // namespace bontaro

// The runtime's conversions between values, in the current regional settings.
// Failures raise AutomationError: 13 "Type mismatch", 6 "Overflow", 94 "Invalid use of Null".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bontaro/runtime/variant.h"

namespace bontaro {

// Text form: Boolean "True"/"False"; Double with at most 15 significant digits (Single 7),
// regional decimal separator, exponent form from 1E+15 / below 1E-04; Currency up to 4
// decimals; Date as short date + " " + long time (date alone at midnight, time alone on day 0);
// Empty ""; Null raises 94; an object gives its default value's text or raises 13.
std::string CStr(const Variant& v);

// Number conversions; texts must pass IsNumeric, dates give their serial, Booleans -1 / 0,
// Empty 0; Null raises 94, anything else 13.
double CDbl(const Variant& v);
// Rounds halves to even; raises 6 outside the 32-bit range.
int32_t CLng(const Variant& v);
// Rounds halves to even; raises 6 outside the 16-bit range.
int16_t CInt(const Variant& v);
// Numbers: non-zero is True; texts "True"/"False" (any case) or numeric texts.
bool CBool(const Variant& v);
// A date serial from a Date, a number or a date text (IsDate); raises 13 otherwise.
double CDate(const Variant& v);
Currency CCur(const Variant& v);

// Numbers, Booleans and Empty pass; Null, dates, objects and byte arrays do not; texts pass when,
// trimmed of blanks, they read as a number in the regional settings (sign, digits with optional
// grouping, one decimal separator, optional exponent, "&H" hex).
bool IsNumeric(const Variant& v);
// Date values, and texts in the regional date order or ISO yyyy-mm-dd, with an optional time.
bool IsDate(const Variant& v);
// Parses a date text as IsDate accepts it; false when it is none.
bool ParseDateText(std::string_view text, double& serial);

// The leading-number rule: skips blanks, reads an optional sign, digits, "." as decimal point
// (whatever the region) and an optional exponent, stops at the first other character;
// "&H"/"&O" prefixes read hex / octal. No number gives 0.
double Val(std::string_view text);
double Val(const Variant& v);

// Rounds halves to even to `decimals` places.
double RoundHalfEven(double value, int decimals = 0);

// Date serial <-> calendar parts (serial 0 = 1899-12-30 00:00:00).
double DateSerial(int year, int month, int day);
double TimeSerial(int hour, int minute, int second);
void SplitDate(double serial, int& year, int& month, int& day, int& hour, int& minute,
               int& second);

// The current local date and time as a Date serial (uses the replaceable clock when set).
double Now();

// Text form of a date in the regional short date pattern / long time pattern.
std::string FormatShortDate(double serial);
std::string FormatLongTime(double serial);

}  // namespace bontaro

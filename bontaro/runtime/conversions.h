// The runtime's conversions between values, in the current regional settings.
// Failures raise AutomationError: 13 "Type mismatch", 6 "Overflow", 94 "Invalid use of Null".
// An object converts through its default value (13 when it has none).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bontaro/runtime/variant.h"

namespace bontaro {

// Text form: Boolean "True"/"False"; Double with at most 15 significant digits (Single 7),
// regional decimal separator, no grouping, exponent form ("1E+20", "1E-05") from 1E+15
// (Single 1E+07) and below 1E-04; Currency up to 4 decimals; Date as short date + " " + long
// time (date alone at midnight, time alone on day 0); Empty ""; Null raises 94; a byte array
// reads as UTF-16LE text.
std::string CStr(const Variant& v);

// Number conversions; texts must pass IsNumeric, dates give their serial, Booleans -1 / 0,
// Empty 0; Null raises 94, a text that is no number 13, a number beyond the target 6.
double CDbl(const Variant& v);
// Rounds halves to even; raises 6 outside the 32-bit range.
int32_t CLng(const Variant& v);
// Rounds halves to even; raises 6 outside the 16-bit range.
int16_t CInt(const Variant& v);
// Rounds halves to even; raises 6 outside 0..255.
uint8_t CByte(const Variant& v);
// Nearest Single; raises 6 beyond the Single range.
float CSng(const Variant& v);
// Numbers: non-zero is True; texts "True"/"False" (any case, blanks around) or numeric texts.
bool CBool(const Variant& v);
// A date serial from a Date, a number or a date text (IsDate); raises 13 for other texts and
// 6 for a number outside 0100-01-01 .. 9999-12-31.
double CDate(const Variant& v);
// Rounds halves to even to 4 decimals; raises 6 outside the Currency range.
Currency CCur(const Variant& v);

// Numbers, Booleans and Empty pass; Null, dates, objects and byte arrays do not; texts pass when,
// trimmed of blanks, they read as a number in the regional settings (sign, digits with optional
// grouping, one decimal separator, optional exponent, "&H" hex, "&O" octal).
bool IsNumeric(const Variant& v);
// IsNumeric of a text.
bool IsNumericText(std::string_view text);
// Reads a text as IsNumeric accepts it (the strict reading); false when it is no number;
// raises 6 when it is a number beyond the Double range.
bool ParseNumericText(std::string_view text, double& value);

// Date values, and texts in the regional date order or ISO yyyy-mm-dd (optionally with "T"
// before the time), with an optional time h:mm[:ss[.fff]] [AM|PM]; a time alone is day 0.
// Day and month alone, in the regional order and separator ("1/2" in en-US, "1.2" in de-DE),
// fall in the current year.
bool IsDate(const Variant& v);
// Parses a date text as IsDate accepts it; false when it is none.
bool ParseDateText(std::string_view text, double& serial);

// The leading-number rule: drops blanks, tabs and line feeds wherever they stand ("1 000" is
// 1000, "- 5" is -5), then reads an optional sign,
// digits, "." as decimal point (whatever the region) and an optional exponent (E or D), stops
// at the first other character; "&H"/"&O" prefixes read hex / octal. No number gives 0; a
// number beyond the Double range raises 6.
double Val(std::string_view text);
// Val of the value's text form (CStr), so a Double 1.5 reads as 1 where "," is the decimal
// separator; Null raises 94.
double Val(const Variant& v);
// Texts given as std::string or literal take the text overload (no ambiguity with Variant).
inline double Val(const std::string& text) {
  return Val(std::string_view(text));
}
inline double Val(const char* text) {
  return Val(std::string_view(text ? text : ""));
}

// Rounds halves to even to `decimals` places (decimals < 0 raises 5).
double RoundHalfEven(double value, int decimals = 0);

// Date serial <-> calendar parts (serial 0 = 1899-12-30 00:00:00). DateSerial rolls months
// and days over, reads years 0..29 as 2000.., 30..99 as 1930.., raises 5 outside the Date
// range; SplitDate rounds to whole seconds and raises 6 for a serial outside the Date range.
double DateSerial(int year, int month, int day);
double TimeSerial(int hour, int minute, int second);
void SplitDate(double serial, int& year, int& month, int& day, int& hour, int& minute, int& second);

// The current local date and time (system clock, whole seconds) as a Date serial.
double Now();

// Text form of a date in the regional short date pattern / long time pattern.
std::string FormatShortDate(double serial);
std::string FormatLongTime(double serial);
// Text form of a Date value, as CStr gives it.
std::string FormatDateValue(double serial);

}  // namespace bontaro

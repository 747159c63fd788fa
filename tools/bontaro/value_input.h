// Values typed on the command line or in the shell, read in one locale-neutral form: numbers
// with a point as decimal separator, dates as ISO "yyyy-mm-dd[ hh:mm[:ss]]", unless a regional
// preset was chosen with --locale (then that preset's separator and date form).
#pragma once

#include <string>

#include "bontaro/runtime/variant.h"

namespace bontaro::tool {

// True for the engine's number type codes (Byte, Integer, Long, Currency, Single, Double,
// BigInt) and the date code respectively.
bool IsNumberType(int32_t type);
bool IsDateType(int32_t type);

// Reads `text` for a column of engine type `type` into `value`: a number column takes a
// number (a Double; Currency for a Currency column), a date column a date, a Boolean column
// true/false/yes/no/1/0/-1; any other column the text itself. An empty text is Null for a
// number, date or Boolean column. False with `error` set (naming `field`) when the text does
// not fit the column, e.g. "2,75" for a number column without a preset that uses a comma.
bool ReadInputValue(int32_t type, const std::string& field, const std::string& text, Variant& value,
                    std::string& error);

// Chooses the regional preset for reading and writing ("ISO", "en-US", "de-DE"); false for
// any other name. Without a call the tool uses the ISO form whatever the environment says.
bool UseLocalePreset(const std::string& name);

// True when --locale chose a regional preset (not the ISO form).
bool RegionalPresetChosen();

}  // namespace bontaro::tool

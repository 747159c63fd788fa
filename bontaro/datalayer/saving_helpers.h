// Module helpers of the save path: the n-th token of a delimited text, the name and SQL text of
// the temporary saved query a save writes through, and the text form of a value with null as "".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

// The `index`-th (1-based) part of `text`, parts separated by `delimiter` (exact comparison,
// may be longer than one character). Empty text for an index below 1, for an index beyond the
// last part, and for every index but 1 when the delimiter is empty (index 1 is then the text).
std::string GetToken(std::string text, ByRef<std::string> delimiter, ByRef<int32_t> index);

// "DataLayer_" + hours, minutes and seconds of the current local time's text form
// (e.g. "DataLayer_140312" at 14:03:12). The time comes from the save clock below.
std::string TempQueryName();
// The same for a given local date-time serial.
std::string TempQueryName(double localTime);

// Replaces this thread's source of the local time that TempQueryName reads (a Date serial);
// an empty function restores Now(). Tests use it to make two saves meet in one second.
void SetTempQueryClock(std::function<double()> clock);

// The text a temporary saved query holds: when `query` restricts its top level with
// "WHERE ID =" (keywords in any letter case, outside quotes and parentheses), the text up to
// its first top-level WHERE, every other character as written; otherwise `query` unchanged.
std::string StripIdRestriction(const std::string& query);

// "" for Null, otherwise CStr of the value (which may raise as CStr does).
std::string NullToEmpty(const Variant& value);

}  // namespace bontaro

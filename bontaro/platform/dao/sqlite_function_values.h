// Values crossing the boundary of an SQL function implemented in C++ on SQLite: arguments
// read into Variants, a Variant set as the function's result.
#pragma once

#include <sqlite3.h>

#include "bontaro/runtime/variant.h"

namespace bontaro::dao {

// The argument as a Variant: LongLong for an integer (Long when `narrowIntegers` and it fits
// 32 bits), Double, String (the UTF-8 bytes as they are), Byte array, or Null.
Variant ArgumentValue(sqlite3_value* v, bool narrowIntegers);

// Sets `v` as the function's result: Null for Empty and Null, -1 / 0 for a Boolean, an integer
// for the integer types, a double for Single, Double and Currency, ISO text for a Date, text
// for a String and a blob for a Byte array. False (and nothing set) for any other type, which
// the caller turns into a result of its own.
bool SetResult(sqlite3_context* ctx, const Variant& v);

}  // namespace bontaro::dao

// Comparison, equality and addition of two values as the runtime does them.
#pragma once

#include "bontaro/runtime/variant.h"

namespace bontaro {

// -1, 0 or 1. Both numeric (numbers, dates, Booleans) compare as numbers (whole numbers and
// Currency exactly); both texts by code points, case-sensitive; a number is less than a text;
// Empty is 0 against a number and "" against a text. Objects compare by their default value.
// Null compared with anything raises 94; byte arrays and objects without a default value 13.
int CompareVariants(const Variant& a, const Variant& b);
// CompareVariants(a, b) == 0, except that Null equals Null and nothing else (no error), so
// that change and duplicate checks can take Null values.
bool VariantEquals(const Variant& a, const Variant& b);

// Variant addition as used for sums: numbers add in the wider type of the two (Byte, Integer,
// Long widen to the next type on overflow, Long and LongLong to Double; Single with a Long
// becomes Double; Currency ranks above Double, so Currency with any number is Currency and
// raises 6 beyond its range; a Date stays a Date), a text that is numeric adds as a Double,
// two texts concatenate, Empty counts as 0 (or "" beside a text), Null gives Null.
// A non-numeric text beside a number raises 13.
Variant VariantAdd(const Variant& a, const Variant& b);

}  // namespace bontaro

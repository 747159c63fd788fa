// Comparison, equality and addition of two values as the runtime does them.
#pragma once

#include "bontaro/runtime/variant.h"

namespace bontaro {

// -1, 0 or 1. Both numeric (numbers, dates, Booleans) compare as numbers; both texts by code
// points, case-sensitive; a number is less than a text; Empty is 0 against a number and ""
// against a text. Null compared with anything raises 94.
int CompareVariants(const Variant& a, const Variant& b);
bool VariantEquals(const Variant& a, const Variant& b);

// Variant addition as used for sums: numbers add (widening Long -> Double on overflow), a text
// that is numeric adds as a number, two texts concatenate, Empty counts as 0, Null gives Null.
Variant VariantAdd(const Variant& a, const Variant& b);

}  // namespace bontaro

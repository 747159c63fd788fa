// Splitting delimited text into fields, and reading a field the way the general cell format
// does (numbers, dates and True/False become values; everything else stays text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bontaro/runtime/utf8.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::xl {

struct SplitRules {
  std::vector<std::string> delimiters;  // each one or more bytes (one UTF-8 character)
  char qualifier = '"';                 // 0: none
  bool consecutiveAsOne = false;        // a run of delimiters separates only once
};

// The fields of one line. A field that starts with the qualifier runs to the closing one (a
// doubled qualifier stands for itself); what follows it up to the next delimiter is appended.
std::vector<std::string> SplitFields(std::string_view line, const SplitRules& rules);

// The value of `text` in the general format, read in the current regional settings: "" is
// Empty; "True"/"False" (any case) Booleans; numeric texts Doubles; date and time texts
// Dates; anything else the text itself, unchanged.
Variant GeneralValue(std::string_view text);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF).
using ::bontaro::IsValidUtf8;
// Windows-1252 bytes as UTF-8 (the five unassigned bytes map to the C1 controls of the same
// value), so every byte survives.
using ::bontaro::Windows1252ToUtf8;

}  // namespace bontaro::xl

// Text functions over UTF-8 that count characters (code points), not bytes, and the Unicode
// simple case mapping (utf8proc), so umlauts and accented letters map. A byte that is not
// valid UTF-8 counts as one character and is kept as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bontaro {

// Upper / lower case by the simple (one to one) mapping: "äöü" -> "ÄÖÜ"; "ß" stays "ß".
std::string UCase(std::string_view s);
std::string LCase(std::string_view s);
// Number of characters (code points).
int32_t Len(std::string_view s);
// The first / last `n` characters (all when n exceeds the length); n < 0 raises 5.
std::string Left(std::string_view s, int32_t n);
std::string Right(std::string_view s, int32_t n);
// 1-based start, characters; n < 0 means "to the end". start < 1 raises 5; a start beyond
// the end gives "".
std::string Mid(std::string_view s, int32_t start, int32_t n = -1);
// 1-based character position of `find` in `s` from `start`, 0 when absent; binary comparison,
// or case-insensitive (simple lower-case mapping) when `ignoreCase`. An empty `find` gives
// `start` when start <= Len(s) + 1. start < 1 raises 5.
int32_t InStr(int32_t start, std::string_view s, std::string_view find, bool ignoreCase = false);
// Blanks (" ") only.
std::string Trim(std::string_view s);
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);
// Every occurrence of `find` replaced by `with`, left to right, binary; an empty `find`
// leaves `s` as it is.
std::string Replace(std::string_view s, std::string_view find, std::string_view with);
// `n` blanks; n < 0 raises 5.
std::string Space(int32_t n);
// The character of code point `cp` (UTF-8); raises 5 for surrogates and values outside
// 0..0x10FFFF.
std::string ChrW(int32_t cp);
// Code point of the first character; "" raises 5. An invalid byte gives its byte value.
int32_t AscW(std::string_view s);

}  // namespace bontaro

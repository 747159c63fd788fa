// Text functions over UTF-8 that count characters, not bytes, and the Unicode simple case
// mapping (utf8proc), so umlauts and accented letters map.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bontaro {

std::string UCase(std::string_view s);
std::string LCase(std::string_view s);
// Number of characters (code points).
int32_t Len(std::string_view s);
std::string Left(std::string_view s, int32_t n);
std::string Right(std::string_view s, int32_t n);
// 1-based start, characters; n < 0 means "to the end".
std::string Mid(std::string_view s, int32_t start, int32_t n = -1);
// 1-based character position of `find` in `s` from `start`, 0 when absent; binary comparison,
// or case-insensitive when `ignoreCase`.
int32_t InStr(int32_t start, std::string_view s, std::string_view find, bool ignoreCase = false);
// Blanks only.
std::string Trim(std::string_view s);
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);
std::string Replace(std::string_view s, std::string_view find, std::string_view with);
std::string Space(int32_t n);
// Characters of code point `cp` / code point of the first character.
std::string ChrW(int32_t cp);
int32_t AscW(std::string_view s);

}  // namespace bontaro

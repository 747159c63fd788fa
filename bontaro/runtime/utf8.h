// UTF-8 encoding of code points and validity of UTF-8 text, and Windows-1252 bytes decoded
// into UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bontaro {

// Appends the UTF-8 form of code point `cp` (1 to 4 bytes). Surrogates are encoded like any
// other value: a caller that must not write them keeps them out.
void AppendUtf8(std::string& out, char32_t cp);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values beyond
// U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The length of the longest start of `text` made of complete, well-formed UTF-8 sequences;
// `ok` becomes False when the rest is not the start of one (an incomplete sequence at the
// very end leaves `ok` True).
size_t ValidUtf8Prefix(std::string_view text, bool& ok);

// The code point of Windows-1252 byte `b`; 0 for the five bytes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D).
char32_t Windows1252CodePoint(unsigned char b);

// Windows-1252 `bytes` as UTF-8. An unassigned byte becomes `unassigned`, or, when that is 0,
// the C1 control of the same value, so every byte survives.
std::string Windows1252ToUtf8(std::string_view bytes, char32_t unassigned = 0);

}  // namespace bontaro

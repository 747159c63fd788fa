// New globally unique identifiers for session ids and generated keys.
#pragma once

#include <string>

namespace bontaro {

// A new random version-4 identifier as 32 upper-case hexadecimal digits (the standard form
// without braces and hyphens); "" when no random source is available.
std::string CreateGuidString();

// The same identifier written into `out` (32 characters, no terminator), for callers that
// make many; False (and `out` untouched) when no random source is available.
bool CreateGuidChars(char (&out)[32]);

}  // namespace bontaro

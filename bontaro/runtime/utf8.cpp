// UTF-8 encoding by hand: utf8proc's encoder writes U+FFFE and U+FFFF as single bytes.
#include "bontaro/runtime/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace bontaro {

namespace {

// Code points of the bytes 0x80..0x9F in Windows-1252; 0 where the byte is unassigned.
constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Each trailing byte carries six bits and the first byte the rest: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsValidUtf8(std::string_view text) {
  bool ok = true;
  // A sequence cut off at the end leaves `ok` true, so the length comparison is what refuses it
  // here.
  return ValidUtf8Prefix(text, ok) == text.size() && ok;
}

// Returns the length of the leading part made of whole, valid characters. A sequence cut off at
// the end stops the count but leaves `ok` true, so a caller can complete it with more bytes: "a"
// followed by E2 82 gives 1. Bytes that cannot become valid set `ok` to false, and the result is
// where they start.
size_t ValidUtf8Prefix(std::string_view text, bool& ok) {
  ok = true;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  // The top bit of each of the eight bytes; inside this function the name hides the table above.
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      // A run of ASCII, the common case of import files: 32, then 8 bytes at a time.
      for (uint64_t w[4]; i + 32 <= n; i += 32) {
        // memcpy allows a load from any address, as `i` need not be aligned.
        std::memcpy(w, p + i, 32);
        // The block holds a non-ASCII byte; the smaller steps below go on from the same `i` and
        // find its exact place.
        if (((w[0] | w[1] | w[2] | w[3]) & kHigh) != 0) break;
      }
      for (uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, p + i, 8);
        if ((w & kHigh) != 0) break;
      }
      while (i < n && p[i] < 0x80) ++i;
      continue;
    }
    size_t len;
    uint32_t c;
    // C0 and C1 could only start overlong forms of ASCII, so starting at C2 spares two-byte
    // sequences a range check later.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      c = b & 0x07;
    } else {
      ok = false;
      return i;
    }
    const size_t have = std::min(len, n - i);
    for (size_t k = 1; k < have; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) {
        ok = false;
        return i;
      }
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    if (have < len) {
      // An incomplete sequence at the end; its start must still be possible.
      if (have > 1) {
        const unsigned char second = p[i + 1];
        // E0 80 can only lead to an overlong form and ED A0 only to a surrogate, so no further
        // byte could mend them.
        if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F) ||
            (b == 0xF0 && second < 0x90) || (b == 0xF4 && second > 0x8F))
          ok = false;
      }
      return i;
    }
    // Refuses overlong forms, surrogates and values beyond U+10FFFF: E0 80 80 decodes to 0 and
    // fails.
    if ((len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (len == 4 && (c < 0x10000 || c > 0x10FFFF))) {
      ok = false;
      return i;
    }
    i += len;
  }
  return i;
}

char32_t Windows1252CodePoint(unsigned char b) {
  // Outside 0x80..0x9F the byte equals its code point. A result of 0 means unassigned, except for
  // byte 0 itself.
  return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b;
}

std::string Windows1252ToUtf8(std::string_view bytes, char32_t unassigned) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
      continue;
    }
    const char32_t cp = Windows1252CodePoint(b);
    // With `unassigned` 0, an unassigned byte keeps its own value as the code point: 0x81 becomes
    // U+0081, written as C2 81.
    AppendUtf8(out, cp != 0 ? cp : unassigned != 0 ? unassigned : b);
  }
  return out;
}

}  // namespace bontaro

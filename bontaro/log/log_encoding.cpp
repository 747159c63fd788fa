// Windows-1252 encoding with XML character references for what it cannot hold.
#include "bontaro/log/log_encoding.h"

#include "bontaro/runtime/utf8.h"

namespace bontaro {

namespace {

// Prepares UTF-8 text for the log in two passes: EscapeXml replaces markup characters,
// EncodeWindows1252 then decodes each character and finds its byte. Escaping must come first, or
// the "&" of the references that encoding adds would be escaped too.
constexpr char32_t kInvalid = 0xFFFD;

// Decodes one UTF-8 character at `s[i]`; returns its length, `cp` = kInvalid for a bad byte.
size_t Decode(std::string_view s, size_t i, char32_t& cp) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  // Continuation bytes and 0xF8 upwards give 0. A bad or cut-off sequence consumes one byte, so
  // decoding resumes at the very next one.
  size_t n = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    cp = kInvalid;
    return 1;
  }
  // The mask keeps the lead byte's payload: for E2 82 AC, n = 3 leaves 0x2, then 0x82, then
  // 0x20AC.
  char32_t v = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 2) {
      cp = kInvalid;
      return 1;
    }
    v = (v << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not characters.
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 AF would give 0x2F, below kMin[2] = 0x80, so it cannot pass as "/".
  if (v < kMin[n] || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) {
    cp = kInvalid;
    return 1;
  }
  cp = v;
  return n;
}

void AppendReference(std::string& out, char32_t cp) {
  out += "&#";
  out += std::to_string(static_cast<unsigned long>(cp));
  out += ';';
}

}  // namespace

std::string EscapeXml(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  // Going bytewise is enough, as every byte of a multi-byte character is 0x80 or above.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EncodeWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    i += Decode(text, i, cp);
    // Must precede the range test, whose cp < 0x80 would let control characters through raw.
    if (cp < 0x20 && cp != '\t' && cp != '\r' && cp != '\n') cp = kInvalid;
    if (cp == 0xFFFE || cp == 0xFFFF) cp = kInvalid;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    bool done = false;
    for (unsigned b = 0x80; b < 0xA0 && !done; ++b) {
      if (Windows1252CodePoint(static_cast<unsigned char>(b)) == cp) {
        out += static_cast<char>(b);
        done = true;
      }
    }
    if (!done) AppendReference(out, cp);
  }
  return out;
}

}  // namespace bontaro

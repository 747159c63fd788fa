// CleanText and ReplaceAll over UTF-8 text.
#include "bontaro/log/text_helpers.h"

#include <string_view>

namespace bontaro {

namespace {

// Replacement of one code point: nullptr when it stays, "" when it is removed.
const char* CleanReplacement(char32_t cp) {
  switch (cp) {
    case U'\'':
    case U'.':
    case U'-':
    case U'_':
    case U'@':
    case U'#':
    case U'&':
    case U' ':
    case U':':
    case U',':
    case U';':
    case U'/':
    case U'\\':
    case U'%':
    case U'*':
    case U'"':
    case U'\u00B4':
    case U'{':
    case U'}':
    case U'[':
    case U']':
    case U'~':
    case U'<':
    case U'>':
    case U'\r':
    case U'\n':
      return "";
    case U'\u00E4':
      return "ae";
    case U'\u00FC':
      return "ue";
    case U'\u00F6':
      return "oe";
    case U'\u00E9':
    case U'\u00EA':
      return "e";
    case U'\u00E0':
    case U'\u00E3':
    case U'\u00E2':
      return "a";
    case U'\u00F4':
    case U'\u00F2':
    case U'\u00F3':
      return "o";
    case U'\u00FB':
      return "u";
    case U'\u00F1':
      return "n";
    default:
      return nullptr;
  }
}

// Length of the UTF-8 sequence at `s[i]` and its code point; an invalid byte counts as one
// character that matches nothing.
size_t NextChar(std::string_view s, size_t i, char32_t& cp) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
  // (0x80 to 0xBF) fits no case and gives 0.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    cp = 0xFFFFFFFF;
    return 1;
  }
  // Keeps the lead byte's payload bits; the loop adds six per continuation byte. For ä (C3 A4),
  // 0xC3 & 0x1F is 3, then (3 << 6) | 0x24 is 0xE4.
  cp = n == 1 ? b : b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 2) {
      cp = 0xFFFFFFFF;
      // Consumes the lead byte alone, so the byte that broke the sequence is examined by itself:
      // in C3 2F the slash is still removed.
      return 1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  return n;
}

}  // namespace

std::string CleanText(const std::string& strText) {
  std::string out;
  out.reserve(strText.size());
  for (size_t i = 0; i < strText.size();) {
    char32_t cp;
    size_t n = NextChar(strText, i, cp);
    const char* rep = CleanReplacement(cp);
    // An empty replacement is not null, so a removed character takes this branch and adds nothing.
    if (rep) {
      out += rep;
    } else {
      out.append(strText, i, n);
    }
    i += n;
  }
  return out;
}

std::string ReplaceAll(ByRef<std::string> strText, ByRef<std::string> strFind,
                       ByRef<std::string> strReplacement) {
  const std::string& text = strText.get();
  const std::string& find = strFind.get();
  // An empty search text would match at every position without moving `from`, and the loop would
  // never end.
  if (find.empty()) return text;
  std::string out;
  size_t from = 0;
  // The search resumes behind the match in the source text, so replacements are not searched
  // again: "aa" to "b" turns "aaa" into "ba".
  for (size_t at; (at = text.find(find, from)) != std::string::npos; from = at + find.size()) {
    out.append(text, from, at - from);
    out += strReplacement.get();
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace bontaro

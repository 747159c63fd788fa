#include "bontaro/runtime/text.h"

#include <vector>

#include <utf8proc.h>

#include "bontaro/runtime/automation_error.h"

namespace bontaro {
namespace {

// Length in bytes of the character at `i` (1 for an invalid byte); `cp` gets its code point,
// or -1 for an invalid byte.
size_t NextChar(std::string_view s, size_t i, int32_t& cp) {
  utf8proc_int32_t c = -1;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                  static_cast<utf8proc_ssize_t>(s.size() - i), &c);
  if (n <= 0) {
    cp = -1;
    return 1;
  }
  cp = c;
  return static_cast<size_t>(n);
}

// Byte offset of character `index` (0-based), or s.size() when the text is shorter.
size_t ByteOffset(std::string_view s, size_t index) {
  size_t i = 0;
  int32_t cp = 0;
  for (size_t k = 0; k < index && i < s.size(); ++k) i += NextChar(s, i, cp);
  return i;
}

void Append(std::string& out, int32_t cp) {
  utf8proc_uint8_t buf[4];
  const auto n = utf8proc_encode_char(cp, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

template <class Map>
std::string MapCase(std::string_view s, Map map, bool upper) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    // ASCII maps by the plain letter shift, as the Unicode data does, without a table lookup.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      const bool shift = upper ? (b >= 'a' && b <= 'z') : (b >= 'A' && b <= 'Z');
      out += static_cast<char>(shift ? b ^ 0x20 : b);
      ++i;
      continue;
    }
    int32_t cp = 0;
    const size_t n = NextChar(s, i, cp);
    if (cp < 0)
      out += s[i];
    else
      Append(out, map(cp));
    i += n;
  }
  return out;
}

// Code points of `s`; an invalid byte b becomes -(b + 1), so it only matches itself.
std::vector<int32_t> CodePoints(std::string_view s, bool lower) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < s.size();) {
    int32_t cp = 0;
    const size_t n = NextChar(s, i, cp);
    if (cp < 0)
      cp = -(static_cast<unsigned char>(s[i]) + 1);
    else if (lower)
      cp = utf8proc_tolower(cp);
    out.push_back(cp);
    i += n;
  }
  return out;
}

}  // namespace

std::string UCase(std::string_view s) {
  // utf8proc 2.8 maps "ß" to the capital "ẞ"; the simple mapping of the Unicode data has no
  // upper case for it, and German text keeps "ß" in capitals, so it stays.
  return MapCase(
      s, [](int32_t c) { return c == 0xDF ? c : utf8proc_toupper(c); }, true);
}

std::string LCase(std::string_view s) {
  return MapCase(
      s, [](int32_t c) { return utf8proc_tolower(c); }, false);
}

int32_t Len(std::string_view s) {
  int32_t count = 0;
  int32_t cp = 0;
  for (size_t i = 0; i < s.size(); ++count) i += NextChar(s, i, cp);
  return count;
}

std::string Left(std::string_view s, int32_t n) {
  if (n < 0) RaiseRuntimeError(5);
  return std::string(s.substr(0, ByteOffset(s, static_cast<size_t>(n))));
}

std::string Right(std::string_view s, int32_t n) {
  if (n < 0) RaiseRuntimeError(5);
  const int32_t len = Len(s);
  if (n >= len) return std::string(s);
  return std::string(s.substr(ByteOffset(s, static_cast<size_t>(len - n))));
}

std::string Mid(std::string_view s, int32_t start, int32_t n) {
  if (start < 1) RaiseRuntimeError(5);
  const size_t from = ByteOffset(s, static_cast<size_t>(start - 1));
  const std::string_view rest = s.substr(from);
  if (n < 0) return std::string(rest);
  return std::string(rest.substr(0, ByteOffset(rest, static_cast<size_t>(n))));
}

int32_t InStr(int32_t start, std::string_view s, std::string_view find, bool ignoreCase) {
  if (start < 1) RaiseRuntimeError(5);
  const std::vector<int32_t> hay = CodePoints(s, ignoreCase);
  const std::vector<int32_t> needle = CodePoints(find, ignoreCase);
  const size_t from = static_cast<size_t>(start - 1);
  if (from > hay.size()) return 0;
  if (needle.empty()) return start;
  if (needle.size() > hay.size()) return 0;
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && hay[i + k] == needle[k]) ++k;
    if (k == needle.size()) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

std::string LTrim(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string RTrim(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string Trim(std::string_view s) {
  return LTrim(RTrim(s));
}

std::string Replace(std::string_view s, std::string_view find, std::string_view with) {
  if (find.empty()) return std::string(s);
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = s.find(find, pos)) != std::string_view::npos; pos = hit + find.size()) {
    out.append(s.substr(pos, hit - pos));
    out.append(with);
  }
  out.append(s.substr(pos));
  return out;
}

std::string Space(int32_t n) {
  if (n < 0) RaiseRuntimeError(5);
  return std::string(static_cast<size_t>(n), ' ');
}

std::string ChrW(int32_t cp) {
  if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) RaiseRuntimeError(5);
  std::string out;
  Append(out, cp);
  return out;
}

int32_t AscW(std::string_view s) {
  if (s.empty()) RaiseRuntimeError(5);
  int32_t cp = 0;
  NextChar(s, 0, cp);
  return cp < 0 ? static_cast<unsigned char>(s[0]) : cp;
}

}  // namespace bontaro

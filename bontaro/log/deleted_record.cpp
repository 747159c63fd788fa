// Field names as element names of the deleted-record lines (rule in the header).
#include "bontaro/log/deleted_record.h"

#include <cstdint>
#include <utility>

#include "bontaro/log/log_encoding.h"

namespace bontaro {
namespace {

// The length of the UTF-8 character at `s[i]` with its code point, or 0 for a byte that does
// not start a valid one; only the two-byte forms of Latin-1 matter to plain names.
size_t Latin1At(std::string_view s, size_t i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  if ((b == 0xC2 || b == 0xC3) && i + 1 < s.size()) {
    const auto c = static_cast<unsigned char>(s[i + 1]);
    if ((c & 0xC0) == 0x80) {
      cp = static_cast<char32_t>(((b & 0x1F) << 6) | (c & 0x3F));
      return 2;
    }
  }
  cp = 0;
  return 0;
}

bool IsStartChar(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

bool IsNameChar(char32_t c) {
  return IsStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7;
}

// The length of the whole (possibly invalid) UTF-8 character at `s[i]`, for replacing it
// by one "_": a valid character counts as one, every invalid byte as one.
size_t CharLength(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// The original name as an attribute value: escaped, with tab, CR and LF as references.
std::string AttributeValue(std::string_view name) {
  std::string out;
  for (char c : EscapeXml(name, true)) {
    if (c == '\t')
      out += "&#9;";
    else if (c == '\n')
      out += "&#10;";
    else if (c == '\r')
      out += "&#13;";
    else
      out += c;
  }
  return out;
}

}  // namespace

bool IsPlainLogElementName(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    const size_t n = Latin1At(name, i, cp);
    if (n == 0 || !(i == 0 ? IsStartChar(cp) : IsNameChar(cp))) return false;
    i += n;
  }
  return true;
}

std::string PlainLogElementName(std::string_view name) {
  if (IsPlainLogElementName(name)) return std::string(name);
  std::string out;
  for (size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    const size_t n = Latin1At(name, i, cp);
    if (n > 0 && IsNameChar(cp)) {
      out.append(name.substr(i, n));
      i += n;
    } else {
      out += '_';
      i += CharLength(name, i);
    }
  }
  char32_t first = 0;
  if (out.empty() || Latin1At(out, 0, first) == 0 || !IsStartChar(first)) {
    std::string prefixed(1, '_');  // built anew: GCC 12 warns wrongly on insert(0, ...)
    prefixed += out;
    out = std::move(prefixed);
  }
  return out;
}

void AppendDeletedFieldLine(std::string& out, std::string_view name, std::string_view valueText) {
  const bool plain = IsPlainLogElementName(name);
  const std::string element = plain ? std::string(name) : PlainLogElementName(name);
  out += "          <";
  out += element;
  if (!plain) {
    out += " FieldName=\"";
    out += AttributeValue(name);
    out += '"';
  }
  out += '>';
  out += EscapeXml(valueText);
  out += "</";
  out += element;
  out += ">\r\n";
}

}  // namespace bontaro

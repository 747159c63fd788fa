// Fuzz target: the session log's text encoding. Any bytes, escaped and encoded as the log
// writes a value (element text and attribute value), must give a Windows-1252 document that an
// XML parser reads as well-formed; when the input is valid UTF-8 of XML characters, the parsed
// text must be the input exactly.
#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "bontaro/log/log_encoding.h"
#include "bontaro/runtime/utf8.h"
#include "fuzz/fuzz_support.h"

namespace {

using bontaro::fuzz::Fail;

bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Windows-1252 bytes as UTF-8; fails on the five bytes the code page leaves undefined.
std::string DecodeWindows1252(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    const char32_t c = bontaro::Windows1252CodePoint(b);
    if (c == 0 && b != 0) Fail("undefined Windows-1252 byte in the encoded text");
    if (c < 0x20 && !IsXmlChar(c)) Fail("control character in the encoded text");
    bontaro::AppendUtf8(out, c);
  }
  return out;
}

// Every character reference of the encoded text must name a character XML allows (a parser
// may accept others silently).
void CheckCharacterReferences(std::string_view text) {
  for (size_t pos = text.find("&#"); pos != std::string_view::npos;
       pos = text.find("&#", pos + 2)) {
    size_t i = pos + 2;
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    uint64_t c = 0;
    size_t digits = 0;
    for (; i < text.size() && digits < 9; ++i, ++digits) {
      const char d = text[i];
      if (d >= '0' && d <= '9')
        c = c * (hex ? 16 : 10) + (d - '0');
      else if (hex && d >= 'a' && d <= 'f')
        c = c * 16 + (d - 'a' + 10);
      else if (hex && d >= 'A' && d <= 'F')
        c = c * 16 + (d - 'A' + 10);
      else
        break;
    }
    if (digits == 0 || i >= text.size() || text[i] != ';') Fail("malformed character reference");
    if (!IsXmlChar(static_cast<uint32_t>(c))) Fail("character reference to a non-XML character");
  }
}

// True when `text` is valid UTF-8 made only of characters XML allows.
bool IsXmlUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = text[i];
    uint32_t c;
    size_t n;
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      n = 4;
    } else
      return false;
    if (i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char cont = text[i + k];
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || (c >= 0xD800 && c <= 0xDFFF) || !IsXmlChar(c)) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string element = bontaro::EncodeWindows1252(bontaro::EscapeXml(input));
  const std::string attribute = bontaro::EncodeWindows1252(bontaro::EscapeXml(input, true));
  CheckCharacterReferences(element);
  CheckCharacterReferences(attribute);

  const std::string document = "<ACTION VALUE=\"" + DecodeWindows1252(attribute) + "\">" +
                               DecodeWindows1252(element) + "</ACTION>";
  pugi::xml_document doc;
  // Escapes and blank-only text kept; no end-of-line or attribute whitespace normalisation, so
  // values compare exactly.
  const pugi::xml_parse_result result =
      doc.load_buffer(document.data(), document.size(), pugi::parse_escapes | pugi::parse_ws_pcdata,
                      pugi::encoding_utf8);
  if (!result)
    Fail(std::string("encoded log text is not well-formed XML: ") + result.description());
  const pugi::xml_node action = doc.child("ACTION");
  if (!action) Fail("element lost");
  if (IsXmlUtf8(input)) {
    if (action.text().get() != input) Fail("element text does not read back as written");
    if (action.attribute("VALUE").value() != input) Fail("attribute does not read back as written");
  }
  return 0;
}

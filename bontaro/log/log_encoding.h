// The text encoding of session log files: XML escaping of values and the conversion of the
// component's UTF-8 text into Windows-1252 bytes.
#pragma once

#include <string>
#include <string_view>

namespace bontaro {

// `text` with "&", "<", ">" replaced by their predefined entities, and in an attribute value
// (`attribute` true) also the double quote.
std::string EscapeXml(std::string_view text, bool attribute = false);

// UTF-8 `text` as Windows-1252 bytes. A character the code page lacks becomes a decimal
// character reference ("✓" → "&#10003;"); characters that XML 1.0 does not allow (control
// characters other than tab, CR and LF) and invalid UTF-8 bytes become "&#65533;", so the file
// stays well-formed.
std::string EncodeWindows1252(std::string_view text);

}  // namespace bontaro

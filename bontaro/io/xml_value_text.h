// The text forms of values in the XML data files of the XML handler: every Variant kind but
// objects to a text and back without loss, base64 for byte arrays and for texts that XML
// cannot carry as they are, and the test for names and texts that can stand in XML directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/runtime/variant.h"

namespace bontaro::xmldata {

// Standard base64 (RFC 4648, with "=" padding).
std::string Base64Encode(std::string_view bytes);
// Decodes standard base64; blanks and line breaks are skipped. False for any other character,
// misplaced padding or a truncated group.
bool Base64Decode(std::string_view text, std::string& bytes);

// True when `text` reads back from XML element text or an attribute exactly as it is: valid
// UTF-8 of characters XML allows, with no CR (parsers turn line ends into LF).
bool IsXmlSafeText(std::string_view text);

// True when `name` is an XML element name (letters, digits, "_", "-", ".", ":" and any
// non-ASCII character; not starting with a digit, "-" or ".").
bool IsXmlName(std::string_view name);

// The text of a value of VarType `kind` (vbEmpty ... vbByteArray, not vbObject): decimal
// integers, shortest exact decimal forms of Single, Double and Date serials, Currency with
// four decimals, "True"/"False", the text itself; byte arrays in base64. Raises 13 for an
// object.
std::string ValueText(const Variant& value);

// The value of VarType `kind` from its ValueText (for texts and byte arrays: the decoded
// bytes). False when the text is no value of that kind or the kind is unknown.
bool ParseValue(int32_t kind, std::string_view text, Variant& value);

}  // namespace bontaro::xmldata

// The deleted-record lines of a removal entry: one line per field of the removed record,
//   "          <" name ">" value "</" name ">" CR LF
// inside DeletedRecordInfo, the value XML-escaped.
//
// The field name becomes an element name only when it is a plain name that every XML 1.0
// parser accepts as one (with or without namespaces) and that the file's Windows-1252 code
// page holds as it is: a first character that is an ASCII letter, "_" or a Latin-1 letter
// (À–ÿ except × and ÷), then any of those, the digits, "-", "." and "·". Every other name
// ("First Name", "2024", "a<b", "x:y", "", a name with "€" or invalid UTF-8) is written as an
// element whose name is made plain and that carries the original name in the attribute
// FieldName:
//   "          <" plain name " FieldName=" quote original name quote ">" value "</" plain name ">"
// The plain name is the name with every character that a plain name cannot hold there
// replaced by "_" (one per byte of invalid UTF-8), and a "_" in front when its first
// character cannot start a plain name; "" becomes "_". The attribute value is escaped (also
// the double quote); tab, CR and LF in it are written as character references, so a reader
// gets them back; invalid UTF-8 bytes are written as U+FFFD, as in every other log value.
// So no field name can end the element early or add markup of its own.
#pragma once

#include <string>
#include <string_view>

namespace bontaro {

// True when `name` (UTF-8) is written as the element name itself (see above).
bool IsPlainLogElementName(std::string_view name);

// `name` made a plain element name (see above); `name` itself when it is one.
std::string PlainLogElementName(std::string_view name);

// Appends the deleted-record line of one field: the element for `name` holding `valueText`,
// escaped, with ten blanks in front and CR LF at the end. The line is UTF-8 markup, encoded
// into the code page with the rest of the entry.
void AppendDeletedFieldLine(std::string& out, std::string_view name, std::string_view valueText);

}  // namespace bontaro

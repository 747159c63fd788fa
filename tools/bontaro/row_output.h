// The forms in which the tool prints rows: the aligned table for people, and CSV, TSV and
// JSON for scripts. The machine forms hold every row and every value exactly (numbers and
// dates in the locale-neutral form unless --locale chose a regional preset); the table form
// writes values in the regional form and cleans them of control characters.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/runtime/variant.h"

namespace bontaro {
class clsOfflineRecord;
}

namespace bontaro::tool {

enum class OutputFormat { Table, Csv, Tsv, Json };

// Prints `records`. Table: the aligned table and "(N rows)", or "(no rows)". CSV (RFC 4180):
// a header line of field names, then one line per record, lines ended by CRLF, a field quoted
// when it holds a comma, a quote, a line break, a leading or trailing blank or any other
// control character, quotes doubled; Null is an empty field, an empty text "". TSV: a header
// line, fields separated by tabs, backslash, tab, line feed and carriage return written as
// "\\", "\t", "\n", "\r"; Null is an empty field. JSON: an array of one object per record,
// field names as keys in order, numbers as numbers, Booleans as true/false, Null as null,
// texts and dates as strings (control characters as \u escapes, invalid UTF-8 as U+FFFD).
// Byte arrays are base64 text in the machine forms. No records give nothing in CSV and TSV
// and "[]" in JSON.
void PrintRows(std::ostream& out, OutputFormat format,
               const std::vector<std::shared_ptr<clsOfflineRecord>>& records);

// The text of `value` in the machine forms: numbers with a point and no grouping, dates as
// "yyyy-mm-dd[ hh:mm:ss]" (the regional form when --locale chose a preset), Booleans
// "True"/"False", byte arrays base64, Null and Empty "".
std::string MachineText(const Variant& value);

// One CSV field for `value` as PrintRows writes it.
std::string CsvField(const Variant& value);
// One TSV field for `value` as PrintRows writes it.
std::string TsvField(const Variant& value);
// One JSON value for `value` as PrintRows writes it.
std::string JsonValue(const Variant& value);
// `text` as a JSON string literal with its quotes.
std::string JsonString(std::string_view text);

}  // namespace bontaro::tool

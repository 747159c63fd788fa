// Aligned plain-text tables for the tool's output: a header line, a rule and one line per row,
// columns padded to the widest cell by terminal display width (UTF-8 aware: umlauts count one
// column, East Asian wide characters two, combining marks none).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace bontaro {
class clsOfflineRecordset;
}

namespace bontaro::tool {

struct Table {
  std::vector<std::string> header;
  std::vector<bool> rightAligned;  // per column; numbers are right-aligned
  std::vector<std::vector<std::string>> rows;
};

// Terminal columns that `text` takes; invalid UTF-8 bytes count one column each.
int DisplayWidth(std::string_view text);

// `text` made safe for one table cell: line breaks and tabs as "\n", "\r", "\t", other control
// characters (including ESC, so no terminal sequence gets through) as "?".
std::string CellText(std::string_view text);

// `text` cleaned line by line as CellText does, the line breaks between lines kept ("\r"
// dropped): for error lists and messages that hold values.
std::string CleanLines(std::string_view text);

// Prints `table`; columns separated by " | ", the header underlined with "-" and "-+-".
void PrintTable(std::ostream& out, const Table& table);

// The rows of an offline recordset as a table: the field names of the first record as header,
// each value in its text form ("NULL" for null, "<N bytes>" for byte arrays, Booleans
// "True"/"False"); numeric columns right-aligned. An empty recordset gives an empty table.
Table TableFromRecordset(const clsOfflineRecordset& recordset);

}  // namespace bontaro::tool

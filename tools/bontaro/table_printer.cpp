// Aligned table output of the tool; widths by terminal display columns through utf8proc.
#include "tools/bontaro/table_printer.h"

#include <utf8proc.h>

#include <algorithm>
#include <ostream>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::tool {
namespace {

// Turns the records of an offline recordset into rows of text and prints such rows as aligned
// columns. TableFromRecordset makes each cell through ValueText, and PrintTable measures the cells
// with DisplayWidth and pads them to the widest in their column. CellText replaces line breaks and
// tabs before a cell is measured, so a value cannot split its row. PrintTable does no such
// cleaning itself and expects cells that are already clean.
void Pad(std::ostream& out, int n) {
  for (int i = 0; i < n; ++i) out << ' ';
}

std::string ValueText(const Variant& v) {
  if (v.IsNull()) return "NULL";
  if (v.IsByteArray()) {
    std::string text = "<";  // built step by step: GCC 12 warns wrongly on a + b + c here
    text += std::to_string(v.AsBytes().size());
    text += " bytes>";
    return text;
  }
  if (v.IsObject()) return "<object>";
  try {
    // A conversion that throws costs this one cell, not the whole table.
    return CellText(CStr(v));
  } catch (const std::exception&) {
    return "?";
  }
}

}  // namespace

int DisplayWidth(std::string_view text) {
  int width = 0;
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {  // invalid byte: one column
      ++width;
      ++p;
      --left;
      continue;
    }
    width += std::max(0, utf8proc_charwidth(cp));
    p += n;
    left -= n;
  }
  return width;
}

std::string CellText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      out += '?';
    } else {
      // Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole.
      out += c;
    }
  }
  return out;
}

std::string CleanLines(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Only the last "\r" of a line is dropped; one further in reaches CellText and is shown as
    // "\r".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += CellText(line);
    if (end < text.size()) out += '\n';
    // Without a further break, end is the size, so start passes it and the loop ends. The text
    // "a\n" takes two rounds, the second on an empty line, and comes out unchanged.
    start = end + 1;
  }
  return out;
}

void PrintTable(std::ostream& out, const Table& table) {
  // The header fixes the number of columns: surplus cells of a row are not printed, and missing
  // ones count as empty.
  const size_t cols = table.header.size();
  std::vector<int> widths(cols, 0);
  for (size_t c = 0; c < cols; ++c) widths[c] = DisplayWidth(table.header[c]);
  for (const auto& row : table.rows)
    for (size_t c = 0; c < cols && c < row.size(); ++c)
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));

  auto line = [&](const std::vector<std::string>& cells, bool header) {
    for (size_t c = 0; c < cols; ++c) {
      const std::string& cell = c < cells.size() ? cells[c] : std::string();
      // Not negative, because the widths come from these same cells. A width of 5 and the cell
      // "ab" give 3 blanks, written before a right-aligned cell and after a left-aligned one.
      const int pad = widths[c] - DisplayWidth(cell);
      const bool right = !header && c < table.rightAligned.size() && table.rightAligned[c];
      if (c > 0) out << " | ";
      if (right) Pad(out, pad);
      out << cell;
      if (!right && c + 1 < cols) Pad(out, pad);
    }
    out << '\n';
  };
  line(table.header, true);
  for (size_t c = 0; c < cols; ++c) {
    // As wide as " | ", so each "+" stands under its bar.
    if (c > 0) out << "-+-";
    out << std::string(static_cast<size_t>(widths[c]), '-');
  }
  out << '\n';
  for (const auto& row : table.rows) line(row, false);
}

Table TableFromRecordset(const clsOfflineRecordset& recordset) {
  Table table;
  const int32_t count = recordset.RecordCount();
  if (count < 1) return table;
  auto first = recordset.Records(1);
  if (!first) return table;
  const auto& firstFields = first->FieldListRef().Items();
  const size_t cols = firstFields.size();
  std::vector<bool> numeric(cols, true);
  for (const auto& f : firstFields) table.header.push_back(CellText(f->Description()));
  table.rows.reserve(static_cast<size_t>(count));
  for (int32_t r = 1; r <= count; ++r) {
    auto record = recordset.Records(r);
    if (!record) continue;
    std::vector<std::string> row;
    const auto& fields = record->FieldListRef().Items();
    for (size_t c = 0; c < fields.size() && c < cols; ++c) {
      const Variant& v = fields[c]->ValueRef();
      // A single value of another kind makes the whole column left-aligned; Null and empty values
      // have no say, so a column of nothing but Nulls stays right-aligned.
      if (!v.IsNull() && !v.IsEmpty() && !v.IsNumber()) numeric[c] = false;
      row.push_back(ValueText(v));
    }
    table.rows.push_back(std::move(row));
  }
  table.rightAligned = numeric;
  return table;
}

}  // namespace bontaro::tool

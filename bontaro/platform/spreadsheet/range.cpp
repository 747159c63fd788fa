/*
 * Gives a view on a block of a sheet's cells; the values themselves stay in the sheet's store.
 * Ranges derived from another one, such as Rows, Cells or SpecialCells, are new objects that share
 * its sheet. TextToColumns works in three phases: it checks the arguments, reads and splits all
 * source cells into memory, then writes. Errors it raises itself come before the write phase, so
 * they leave the sheet unchanged.
 */
#include "bontaro/platform/spreadsheet/range.h"

#include <utility>

#include "bontaro/platform/spreadsheet/text_fields.h"
#include "bontaro/platform/spreadsheet/worksheet.h"
#include "bontaro/platform/spreadsheet/xl_error.h"

namespace bontaro::xl {
namespace {

// Writing one value into more cells than this is refused (a whole-sheet write).
constexpr int64_t kMaxCellsWritten = 16777216;

// An empty block counts as 0 rows: top 1 and bottom 0 give 0, while 2 to 4 gives 3. Widening to 64
// bits keeps products of the two counts from overflowing.
int64_t RowCount(const CellBlock& b) {
  return b.bottom >= b.top ? int64_t{b.bottom} - b.top + 1 : 0;
}
int64_t ColumnCount(const CellBlock& b) {
  return b.right >= b.left ? int64_t{b.right} - b.left + 1 : 0;
}

// The first UTF-8 character of `s` ("" for an empty text).
std::string FirstCharacter(const std::string& s) {
  if (s.empty()) return s;
  // UTF-8 continuation bytes have the form 10xxxxxx, so the loop takes them along with the lead
  // byte: a text starting with "é" yields both of its bytes.
  size_t n = 1;
  while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
  return s.substr(0, n);
}

}  // namespace

std::shared_ptr<Range> Range::Create(std::shared_ptr<xl::Worksheet> sheet, const CellBlock& block,
                                     Axis axis) {
  if (!sheet) RaiseXlRuntime(91);
  // The constructor is private, so std::make_shared cannot be used here.
  std::shared_ptr<Range> r(new Range());
  r->sheet_ = std::move(sheet);
  r->block_ = block;
  r->axis_ = axis;
  return r;
}

std::shared_ptr<Range> Range::Rows() const {
  return Create(sheet_, block_, Axis::Rows);
}

std::shared_ptr<Range> Range::Columns() const {
  return Create(sheet_, block_, Axis::Columns);
}

int64_t Range::Count() const {
  switch (axis_) {
    case Axis::Rows:
      return RowCount(block_);
    case Axis::Columns:
      return ColumnCount(block_);
    case Axis::Cells:
      break;
  }
  return RowCount(block_) * ColumnCount(block_);
}

Variant Range::Value() const {
  if (RowCount(block_) == 0 || ColumnCount(block_) == 0) return Variant();
  return sheet_->Store().Get(block_.top, block_.left);
}

void Range::Value(const Variant& value) {
  if (RowCount(block_) * ColumnCount(block_) > kMaxCellsWritten)
    RaiseXl("The range " + Address() + " is too large to fill with one value.");
  // Checked before the loop, so a refused value changes no cell. An Empty value passes and clears
  // the block.
  if (value.IsObject() || value.IsNull() || value.IsByteArray()) RaiseXlRuntime(13);
  for (int32_t r = block_.top; r <= block_.bottom; ++r)
    for (int32_t c = block_.left; c <= block_.right; ++c) sheet_->Store().Set(r, c, value);
}

std::string Range::Address() const {
  if (RowCount(block_) == 0 || ColumnCount(block_) == 0) return "";
  return BlockAddress(block_);
}

void Range::Select() {
  sheet_->Activate();
  sheet_->SetSelection(block_, block_.top, block_.left);
}

std::shared_ptr<Range> Range::Cells(int32_t row, int32_t column) const {
  // Computed in 64 bits so that a huge argument reaches the limit check without overflowing. The
  // cell may lie outside this block: from C3, Cells(2, 1) is C4 and Cells(0, 0) is B2.
  const int64_t r = int64_t{block_.top} + row - 1;
  const int64_t c = int64_t{block_.left} + column - 1;
  if (r < 1 || r > kMaxRows || c < 1 || c > kMaxColumns)
    RaiseXl("Cells(" + std::to_string(row) + ", " + std::to_string(column) +
            ") lies outside the worksheet.");
  const CellBlock one{static_cast<int32_t>(r), static_cast<int32_t>(c), static_cast<int32_t>(r),
                      static_cast<int32_t>(c)};
  return Create(sheet_, one);
}

std::shared_ptr<Range> Range::SpecialCells(int16_t type) const {
  if (type != xlCellTypeUsedBlock)
    RaiseXl("SpecialCells supports only type 5 (the used block), not " + std::to_string(type) +
            ".");
  // Uses the whole sheet's used block, whatever block this range covers.
  return Create(sheet_, sheet_->Store().UsedBlock());
}

Variant Range::TextToColumns(const TextToColumnsArgs& args) {
  if (args.DataType != xlDelimited)
    RaiseXl("TextToColumns supports only delimited data (DataType 1).");
  for (const auto& info : args.FieldInfo)
    if (info.format != xlGeneralFormat && info.format != xlTextFormat &&
        info.format != xlSkipColumn)
      RaiseXl("TextToColumns: column format " + std::to_string(info.format) +
              " is not supported (general 1, text 2, skip 9).");
  SplitRules rules;
  switch (args.TextQualifier) {
    case xlTextQualifierDoubleQuote:
      rules.qualifier = '"';
      break;
    case xlTextQualifierSingleQuote:
      rules.qualifier = '\'';
      break;
    case xlTextQualifierNone:
      rules.qualifier = 0;
      break;
    default:
      RaiseXlRuntime(5);
  }
  if (args.Tab) rules.delimiters.push_back("\t");
  if (args.Semicolon) rules.delimiters.push_back(";");
  if (args.Comma) rules.delimiters.push_back(",");
  if (args.Space) rules.delimiters.push_back(" ");
  if (args.Other && !args.OtherChar.empty())
    rules.delimiters.push_back(FirstCharacter(args.OtherChar));
  rules.consecutiveAsOne = args.ConsecutiveDelimiter;

  // Without a destination the results start at this range's own first cell and overwrite the
  // source texts.
  auto dest = args.Destination ? args.Destination : Cells(1, 1);
  auto destSheet = dest->Worksheet();
  auto formatOf = [&args](int32_t column) {
    int32_t format = xlGeneralFormat;
    // The loop runs to the end, so the last pair wins when a column is listed twice.
    for (const auto& info : args.FieldInfo)
      if (info.column == column) format = info.format;
    return format;
  };

  // Source rows: this range's first column, within the used block of the sheet.
  const CellBlock used = sheet_->Store().UsedBlock();
  // Limits a whole-column range to rows that can hold values. On an empty sheet used.bottom is 0
  // and the loop below does not run.
  const int32_t last = std::min(block_.bottom, used.bottom);
  struct Line {
    int32_t offset;
    std::vector<Variant> values;
  };
  std::vector<Line> lines;
  for (int32_t r = block_.top; r <= last; ++r) {
    const Variant& cell = sheet_->Store().Get(r, block_.left);
    if (cell.IsEmpty()) continue;
    // The offset keeps the gaps left by blank source cells: texts in rows 2 and 4 of a range
    // starting at row 2, sent to row 10, land in rows 10 and 12.
    Line line{r - block_.top, {}};
    if (!cell.IsString()) {
      line.values.push_back(cell);
    } else {
      const auto parts = SplitFields(cell.AsString(), rules);
      for (size_t i = 0; i < parts.size(); ++i) {
        // Formats go by the field's position in the source text, not by its output column. Skipped
        // fields leave no gap: "a,b,c" split at commas with column 2 skipped fills two adjacent
        // cells with a and c.
        const int32_t format = formatOf(static_cast<int32_t>(i + 1));
        if (format == xlSkipColumn) continue;
        line.values.push_back(format == xlTextFormat ? Variant(parts[i]) : GeneralValue(parts[i]));
      }
    }
    // Tested while reading, so a result that is too large fails before any cell is written. The
    // last column is the start plus the number of values minus 1: three values from column 5 end
    // at 7.
    if (int64_t{dest->Row()} + line.offset > kMaxRows ||
        int64_t{dest->Column()} + static_cast<int64_t>(line.values.size()) - 1 > kMaxColumns)
      RaiseXl("TextToColumns: the result does not fit into the worksheet.");
    lines.push_back(std::move(line));
  }
  // All source texts are read before anything is written, so an overlapping destination
  // never reads its own output.
  for (auto& line : lines) {
    // Only the top-left cell of the destination matters; its size does not limit the output. Cells
    // to the right of a line's last value keep what they held.
    const int32_t row = dest->Row() + line.offset;
    for (size_t i = 0; i < line.values.size(); ++i)
      destSheet->Store().Set(row, dest->Column() + static_cast<int32_t>(i),
                             std::move(line.values[i]));
  }
  return Variant();
}

}  // namespace bontaro::xl

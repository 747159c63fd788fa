// A block of cells of one worksheet, as the application hands it out: values, position,
// counts, selection, the used block (SpecialCells 5) and splitting texts into columns.
// A range keeps its worksheet alive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/platform/spreadsheet/cell_address.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::xl {

class Worksheet;

// The SpecialCells type that gives the used block of the sheet.
inline constexpr int16_t xlCellTypeUsedBlock = 5;

// TextToColumns data types, text qualifiers and column formats.
inline constexpr int32_t xlDelimited = 1;
inline constexpr int32_t xlTextQualifierDoubleQuote = 1;
inline constexpr int32_t xlTextQualifierSingleQuote = 2;
inline constexpr int32_t xlTextQualifierNone = -4142;
inline constexpr int32_t xlGeneralFormat = 1;
inline constexpr int32_t xlTextFormat = 2;
inline constexpr int32_t xlSkipColumn = 9;

// One (column, format) pair of TextToColumns' FieldInfo.
struct FieldInfoPair {
  int32_t column = 1;
  int32_t format = xlGeneralFormat;
};

// The named arguments of TextToColumns, with the application's defaults.
struct TextToColumnsArgs {
  std::shared_ptr<class Range> Destination;  // top-left cell of the result; the source if null
  int32_t DataType = xlDelimited;
  int32_t TextQualifier = xlTextQualifierDoubleQuote;
  bool ConsecutiveDelimiter = false;
  bool Tab = false;
  bool Semicolon = false;
  bool Comma = false;
  bool Space = false;
  bool Other = false;
  std::string OtherChar;                 // its first character is the delimiter when Other is True
  std::vector<FieldInfoPair> FieldInfo;  // columns not listed take the general format
};

class Range : public Object, public std::enable_shared_from_this<Range> {
 public:
  enum class Axis { Cells, Rows, Columns };

  // The block `block` of `sheet`; an empty block has bottom < top (no cells).
  static std::shared_ptr<Range> Create(std::shared_ptr<xl::Worksheet> sheet, const CellBlock& block,
                                       Axis axis = Axis::Cells);

  // The sheet that holds the cells (also as Parent).
  std::shared_ptr<xl::Worksheet> Worksheet() const { return sheet_; }
  std::shared_ptr<xl::Worksheet> Parent() const { return sheet_; }

  // Row and column number of the top-left cell.
  int32_t Row() const { return block_.top; }
  int32_t Column() const { return block_.left; }
  // The same cells seen as rows / as columns, for their Count.
  std::shared_ptr<Range> Rows() const;
  std::shared_ptr<Range> Columns() const;
  // Number of rows (Rows view), of columns (Columns view), or of cells.
  int64_t Count() const;

  // The value of the top-left cell (Empty for an empty block). Also the range's default value.
  Variant Value() const;
  // Writes `value` into every cell of the block; 1004 for more than 16,777,216 cells.
  void Value(const Variant& value);
  // Absolute address without the sheet: "$A$1", "$A$1:$C$3", "$A:$A".
  std::string Address() const;
  // The block itself.
  const CellBlock& Block() const { return block_; }

  // Selects the block (the active cell becomes its top-left cell) and activates its sheet.
  void Select();
  // One cell, counted from the top-left cell of this range (1, 1 is that cell).
  std::shared_ptr<Range> Cells(int32_t row, int32_t column) const;

  // Type 5: the block from A1 to the last used row and column of the sheet, so its row and
  // column counts are that last row and column (0 and 0 on an empty sheet). Other types are
  // not supported (1004).
  std::shared_ptr<Range> SpecialCells(int16_t type) const;

  // Splits the texts in the first column of this range (rows of the used block only) at the
  // chosen delimiters and writes the parts to consecutive cells from `Destination` on, row by
  // row; each part takes its column's format (general: numbers, dates and True/False become
  // values; text: kept as text; skip: left out). Cells that hold no text are copied as they
  // are. DataType other than delimited, or a format other than general, text or skip, fails
  // with 1004; nothing is changed then. Result Empty.
  Variant TextToColumns(const TextToColumnsArgs& args);

  bool HasDefaultValue() const override { return true; }
  Variant DefaultValue() const override { return Value(); }

 private:
  Range() = default;
  std::shared_ptr<xl::Worksheet> sheet_;
  CellBlock block_;
  Axis axis_ = Axis::Cells;
};

}  // namespace bontaro::xl

// A1-style cell addresses: "B3", "$B$3", "A1:C10", whole columns "A:C", whole rows "2:5", with
// an optional sheet in front ("Sheet1!A1", "'My Sheet'!$A$1"). Rows 1..1,048,576 and columns
// 1..16,384 (A..XFD), the size of a worksheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bontaro::xl {

inline constexpr int32_t kMaxRows = 1048576;
inline constexpr int32_t kMaxColumns = 16384;

// A rectangle of cells, corners included; top <= bottom and left <= right.
struct CellBlock {
  int32_t top = 1;
  int32_t left = 1;
  int32_t bottom = 1;
  int32_t right = 1;
};

// An address split into the sheet name (empty when none was given) and the block.
struct SheetAddress {
  std::string sheet;
  CellBlock block;
};

// The column number of letters "A".."XFD" (any case); 0 when they are no column.
int32_t ColumnNumber(std::string_view letters);
// The letters of a column number 1..16,384.
std::string ColumnLetters(int32_t column);

// Parses a block address without a sheet ("A1", "$A$1:$C$3", "A:A", "1:3"); nullopt when the
// text is no address or lies outside the worksheet.
std::optional<CellBlock> ParseBlock(std::string_view text);
// Parses an address with an optional sheet part; a leading "=" is skipped.
std::optional<SheetAddress> ParseSheetAddress(std::string_view text);

// Absolute address text: "$A$1" for one cell, "$A$1:$C$3" for a block.
std::string BlockAddress(const CellBlock& block);
// A sheet name as it stands in a reference: quoted with doubled quotes when it holds anything
// but letters, digits, "_" and "." or starts with a digit.
std::string QuotedSheetName(const std::string& sheet);

}  // namespace bontaro::xl

// Cell addresses: parsing, text form, column letters, sheet parts.
#include <gtest/gtest.h>

#include "bontaro/platform/spreadsheet/cell_address.h"

namespace bontaro::xl {
namespace {

// Pins the address helpers to one-based blocks whose four numbers stand in the order top, left,
// bottom, right. The table drives ParseBlock, which must give an empty optional for text it
// refuses; the other tests turn column numbers into letters and back, and split a sheet name from
// its block before writing each as text again. The tests share no state beyond the table and the
// limits kMaxRows and kMaxColumns.
struct BlockCase {
  const char* text;
  bool valid;
  CellBlock block;
};

constexpr BlockCase kBlocks[] = {
    {"A1", true, {1, 1, 1, 1}},
    {"$C$5", true, {5, 3, 5, 3}},
    {"b2:d4", true, {2, 2, 4, 4}},
    {"D4:B2", true, {2, 2, 4, 4}},  // corners in any order
    {"A:A", true, {1, 1, kMaxRows, 1}},
    {"$B:$D", true, {1, 2, kMaxRows, 4}},
    {"2:3", true, {2, 1, 3, kMaxColumns}},
    {"XFD1048576", true, {kMaxRows, kMaxColumns, kMaxRows, kMaxColumns}},
    {"XFE1", false, {}},
    {"A1048577", false, {}},
    {"A0", false, {}},
    {"A", false, {}},
    {"1", false, {}},
    {"", false, {}},
    {"A1:", false, {}},
    {"AAAA1", false, {}},
    {"A1B", false, {}},
    {"A:1", false, {}},
};

TEST(CellAddress, ParsesBlocks) {
  for (const auto& c : kBlocks) {
    SCOPED_TRACE(c.text);
    const auto b = ParseBlock(c.text);
    // Has to be an ASSERT: the lines below dereference b, which is empty when a text expected to
    // parse was refused.
    ASSERT_EQ(b.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(b->top, c.block.top);
    EXPECT_EQ(b->left, c.block.left);
    EXPECT_EQ(b->bottom, c.block.bottom);
    EXPECT_EQ(b->right, c.block.right);
  }
}

TEST(CellAddress, ColumnLettersRoundTrip) {
  // Chosen around the places where the letters carry: 26 is Z and 27 AA, 52 is AZ and 53 BA, 702
  // is ZZ and 703 AAA.
  for (int32_t col : {1, 26, 27, 52, 53, 702, 703, 16384}) {
    SCOPED_TRACE(col);
    EXPECT_EQ(ColumnNumber(ColumnLetters(col)), col);
  }
  EXPECT_EQ(ColumnLetters(28), "AB");
  EXPECT_EQ(ColumnLetters(16384), "XFD");
  EXPECT_EQ(ColumnNumber("xfd"), 16384);
  // XFE would be 16385, one past the last column, so it gives 0, a number no column has.
  EXPECT_EQ(ColumnNumber("XFE"), 0);
}

TEST(CellAddress, SheetPartsAndAddressText) {
  auto a = ParseSheetAddress("='It''s here'!$A$1:$B$3");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->sheet, "It's here");
  EXPECT_EQ(BlockAddress(a->block), "$A$1:$B$3");
  a = ParseSheetAddress("Data!C7");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->sheet, "Data");
  EXPECT_EQ(BlockAddress(a->block), "$C$7");
  EXPECT_FALSE(ParseSheetAddress("=5"));
  EXPECT_FALSE(ParseSheetAddress("'open!A1"));
  EXPECT_FALSE(ParseSheetAddress("!A1"));
  EXPECT_EQ(BlockAddress({1, 1, kMaxRows, 1}), "$A:$A");
  EXPECT_EQ(QuotedSheetName("Data"), "Data");
  EXPECT_EQ(QuotedSheetName("It's here"), "'It''s here'");
  // Digits alone need quotes too, though the name holds no blank or apostrophe.
  EXPECT_EQ(QuotedSheetName("2024"), "'2024'");
}

}  // namespace
}  // namespace bontaro::xl

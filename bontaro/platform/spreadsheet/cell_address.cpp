/*
 * Turns A1-style address text into row and column numbers and back. ParseSheetAddress cuts off the
 * sheet name and passes the rest to ParseBlock, which reads each side of the colon as a corner. A
 * 0 in a corner means that part was not written, which is how whole rows and columns are told from
 * cells.
 */
#include "bontaro/platform/spreadsheet/cell_address.h"

#include <cctype>

namespace bontaro::xl {
namespace {

bool IsLetter(char c) {
  // The cast matters: a negative char passed to isalpha is undefined behaviour.
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// One corner: [$]letters[$]digits, letters alone or digits alone. 0 marks a missing part.
struct Corner {
  int32_t row = 0;
  int32_t column = 0;
};

std::optional<Corner> ParseCorner(std::string_view s) {
  Corner c;
  size_t i = 0;
  if (i < s.size() && s[i] == '$') ++i;
  const size_t letters = i;
  while (i < s.size() && IsLetter(s[i])) ++i;
  if (i > letters) {
    if (i - letters > 3) return std::nullopt;
    c.column = ColumnNumber(s.substr(letters, i - letters));
    if (c.column == 0) return std::nullopt;
    if (i < s.size() && s[i] == '$') ++i;
  } else if (letters > 0 && i < s.size() && !IsDigit(s[i])) {
    // Refuses a second "$" with no letters between, as in "$$5"; "$5" passes as a row.
    return std::nullopt;
  }
  const size_t digits = i;
  int64_t row = 0;
  while (i < s.size() && IsDigit(s[i])) {
    row = row * 10 + (s[i] - '0');
    // Checked at each digit, so a long run of digits stops here before it can overflow.
    if (row > kMaxRows) return std::nullopt;
    ++i;
  }
  if (i != s.size()) return std::nullopt;
  if (i > digits) {
    // Digits were written but give zero, as in "A0"; rows start at 1.
    if (row < 1) return std::nullopt;
    c.row = static_cast<int32_t>(row);
  }
  if (c.row == 0 && c.column == 0) return std::nullopt;
  return c;
}

}  // namespace

int32_t ColumnNumber(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return 0;
  int32_t n = 0;
  for (char ch : letters) {
    if (!IsLetter(ch)) return 0;
    // Base 26 with digits 1 to 26 and no zero: "AB" is 1*26 + 2 = 28, and "XFD" is 16384, the last
    // column.
    n = n * 26 + (std::toupper(static_cast<unsigned char>(ch)) - 'A' + 1);
  }
  return n <= kMaxColumns ? n : 0;
}

std::string ColumnLetters(int32_t column) {
  std::string s;
  while (column > 0) {
    // Subtracting 1 maps A..Z to 0..25: 28 gives rest 1, "B", then column 1, "A", so "AB". A
    // column of 0 or less gives an empty string.
    const int32_t rest = (column - 1) % 26;
    s.insert(s.begin(), static_cast<char>('A' + rest));
    column = (column - 1) / 26;
  }
  return s;
}

std::optional<CellBlock> ParseBlock(std::string_view text) {
  const size_t colon = text.find(':');
  const auto first = ParseCorner(text.substr(0, colon));
  if (!first) return std::nullopt;
  Corner second = *first;
  if (colon != std::string_view::npos) {
    const auto s = ParseCorner(text.substr(colon + 1));
    if (!s) return std::nullopt;
    second = *s;
  }
  const bool firstCell = first->row && first->column;
  const bool secondCell = second.row && second.column;
  CellBlock b;
  if (firstCell && secondCell) {
    b = {first->row, first->column, second.row, second.column};
  } else if (!first->row && !second.row && colon != std::string_view::npos) {
    b = {1, first->column, kMaxRows, second.column};  // whole columns
  } else if (!first->column && !second.column && colon != std::string_view::npos) {
    b = {first->row, 1, second.row, kMaxColumns};  // whole rows
  } else {
    // Mixed forms such as "A1:B" or "A:3" end here, as does a lone "A" or "5", which needs a
    // colon.
    return std::nullopt;
  }
  // Rows and columns are ordered separately, so "C1:A3" becomes the block A1:C3.
  if (b.top > b.bottom) std::swap(b.top, b.bottom);
  if (b.left > b.right) std::swap(b.left, b.right);
  return b;
}

std::optional<SheetAddress> ParseSheetAddress(std::string_view text) {
  if (!text.empty() && text[0] == '=') text.remove_prefix(1);
  SheetAddress a;
  if (!text.empty() && text[0] == '\'') {
    size_t i = 1;
    for (;; ++i) {
      if (i >= text.size()) return std::nullopt;
      if (text[i] == '\'') {
        // A doubled quote stands for one quote inside the name: "'It''s'!B2" gives the sheet It's
        // and the cell B2.
        if (i + 1 < text.size() && text[i + 1] == '\'') {
          a.sheet += '\'';
          ++i;
          continue;
        }
        break;
      }
      a.sheet += text[i];
    }
    if (i + 1 >= text.size() || text[i + 1] != '!') return std::nullopt;
    text.remove_prefix(i + 2);
  } else if (const size_t bang = text.rfind('!'); bang != std::string_view::npos) {
    a.sheet = std::string(text.substr(0, bang));
    if (a.sheet.empty()) return std::nullopt;
    text.remove_prefix(bang + 1);
  }
  const auto block = ParseBlock(text);
  if (!block) return std::nullopt;
  a.block = *block;
  return a;
}

std::string BlockAddress(const CellBlock& b) {
  std::string out;
  auto column = [&out](int32_t col) {
    out += '$';
    out += ColumnLetters(col);
  };
  auto row = [&out](int32_t r) {
    out += '$';
    out += std::to_string(r);
  };
  // The whole sheet fits both forms; it is left to the row form and written "$1:$1048576".
  if (b.top == 1 && b.bottom == kMaxRows && !(b.left == 1 && b.right == kMaxColumns)) {
    column(b.left);  // whole columns
    out += ':';
    column(b.right);
  } else if (b.left == 1 && b.right == kMaxColumns && b.top != b.bottom) {
    // A single full row does not come here but is written as cells, "$A$2:$XFD$2", which parses
    // back to the same block.
    row(b.top);  // whole rows
    out += ':';
    row(b.bottom);
  } else {
    column(b.left);
    row(b.top);
    if (b.top != b.bottom || b.left != b.right) {
      out += ':';
      column(b.right);
      row(b.bottom);
    }
  }
  return out;
}

std::string QuotedSheetName(const std::string& sheet) {
  bool plain = !sheet.empty() && !IsDigit(sheet[0]);
  for (char c : sheet)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) plain = false;
  if (plain) return sheet;
  std::string q = "'";
  for (char c : sheet) {
    // Doubles inner quotes, the form ParseSheetAddress undoes.
    if (c == '\'') q += '\'';
    q += c;
  }
  return q + "'";
}

}  // namespace bontaro::xl

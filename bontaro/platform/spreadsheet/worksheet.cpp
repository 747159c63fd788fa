/*
 * Applies a sheet's naming rules, gives access to its cells and plays its part in activation.
 * Range objects are built from a block and the sheet's shared pointer, after any address or
 * position passed in has been checked. The parent workbook is held weakly, so renaming and
 * activating test for it first. SheetNameFrom turns free text into a name that ValidSheetName
 * accepts.
 */
#include "bontaro/platform/spreadsheet/worksheet.h"

#include "bontaro/platform/spreadsheet/range.h"
#include "bontaro/platform/spreadsheet/workbook.h"
#include "bontaro/platform/spreadsheet/xl_error.h"
#include "bontaro/runtime/text.h"

namespace bontaro::xl {

std::shared_ptr<Worksheet> Worksheet::Create(const std::shared_ptr<Workbook>& parent,
                                             const std::string& name) {
  // Checks the form only; AddWorksheet has already ruled out duplicates.
  if (!ValidSheetName(name)) RaiseXl("'" + name + "' is not a valid sheet name.");
  std::shared_ptr<Worksheet> ws(new Worksheet());
  ws->parent_ = parent;
  ws->name_ = name;
  return ws;
}

void Worksheet::Name(const std::string& value) {
  if (!ValidSheetName(value)) RaiseXl("'" + value + "' is not a valid sheet name.");
  if (auto wb = Parent()) {
    for (int32_t i = 1; i <= wb->WorksheetCount(); ++i) {
      auto other = wb->Worksheets(i);
      // The sheet itself is skipped, so "data" can become "Data".
      if (other.get() != this && UCase(other->Name()) == UCase(value))
        RaiseXl("A sheet named '" + value + "' exists already.");
    }
  }
  name_ = value;
}

std::shared_ptr<xl::Range> Worksheet::Cells() {
  return xl::Range::Create(shared_from_this(), {1, 1, kMaxRows, kMaxColumns});
}

std::shared_ptr<xl::Range> Worksheet::Cells(int32_t row, int32_t column) {
  if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
    RaiseXl("Cells(" + std::to_string(row) + ", " + std::to_string(column) +
            ") lies outside the worksheet.");
  return xl::Range::Create(shared_from_this(), {row, column, row, column});
}

std::shared_ptr<xl::Range> Worksheet::Range(const std::string& address) {
  const auto block = ParseBlock(address);
  if (!block) RaiseXl("'" + address + "' is not a cell address.");
  return xl::Range::Create(shared_from_this(), *block);
}

std::shared_ptr<xl::Range> Worksheet::Columns(const std::string& address) {
  std::string text = address;
  // A single column is doubled into a range: "C" becomes "C:C".
  if (text.find(':') == std::string::npos) text += ":" + address;
  const auto block = ParseBlock(text);
  // The block must span all rows, which turns away "A1:B2" and "2:2".
  if (!block || block->top != 1 || block->bottom != kMaxRows)
    RaiseXl("'" + address + "' is no column address.");
  return xl::Range::Create(shared_from_this(), *block, xl::Range::Axis::Columns);
}

std::shared_ptr<xl::Range> Worksheet::UsedRange() {
  return xl::Range::Create(shared_from_this(), cells_.UsedBlock());
}

void Worksheet::Activate() {
  if (auto wb = Parent()) {
    // The sheet goes first, so the workbook already reports it when it becomes the active one.
    wb->SetActiveSheet(this);
    wb->Activate();
  }
}

void Worksheet::SetSelection(const CellBlock& block, int32_t row, int32_t column) {
  selection_ = block;
  activeRow_ = row;
  activeColumn_ = column;
}

bool ValidSheetName(const std::string& name) {
  // The emptiness test comes first because front and back need at least one character.
  if (name.empty() || Len(name) > 31) return false;
  if (name.front() == '\'' || name.back() == '\'') return false;
  return name.find_first_of(":\\/?*[]") == std::string::npos;
}

std::string SheetNameFrom(const std::string& text) {
  std::string name;
  // The forbidden characters are ASCII, so replacing single bytes leaves multi-byte UTF-8
  // characters intact.
  for (char c : text) name += std::string(":\\/?*[]").find(c) == std::string::npos ? c : '_';
  while (!name.empty() && name.front() == '\'') name.erase(name.begin());
  // The cut comes before trailing apostrophes are dropped, since it can leave one at the end.
  name = Left(name, 31);
  while (!name.empty() && name.back() == '\'') name.pop_back();
  return name.empty() ? std::string("Sheet1") : name;
}

}  // namespace bontaro::xl

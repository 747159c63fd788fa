// One worksheet of a workbook: a name, its cell values, and the selection and active cell
// that the application's Selection and ActiveCell report while the sheet is active.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/platform/spreadsheet/cell_address.h"
#include "bontaro/platform/spreadsheet/cell_store.h"
#include "bontaro/runtime/object.h"

namespace bontaro::xl {

class Range;
class Workbook;

class Worksheet : public Object, public std::enable_shared_from_this<Worksheet> {
 public:
  // A new sheet of `parent` (which holds it) named `name`; the name must pass
  // ValidSheetName (1004 otherwise).
  static std::shared_ptr<Worksheet> Create(const std::shared_ptr<Workbook>& parent,
                                           const std::string& name);

  // The sheet's name. Writing checks ValidSheetName and that no other sheet of the workbook
  // has it (letter case ignored); 1004 otherwise.
  const std::string& Name() const { return name_; }
  void Name(const std::string& value);

  // The workbook that holds the sheet; nullptr once the workbook is gone.
  std::shared_ptr<Workbook> Parent() const { return parent_.lock(); }

  // All cells of the sheet.
  std::shared_ptr<xl::Range> Cells();
  // One cell, 1-based; 1004 outside the sheet.
  std::shared_ptr<xl::Range> Cells(int32_t row, int32_t column);
  // The cells of an address ("B2", "A1:C3", "A:A", "2:2"); 1004 when it is none.
  std::shared_ptr<xl::Range> Range(const std::string& address);
  // Whole columns ("A:A", "B:D", or one column "C"); 1004 when the text is none.
  std::shared_ptr<xl::Range> Columns(const std::string& address);
  // The block from A1 to the last used row and column (an empty block on an empty sheet).
  std::shared_ptr<xl::Range> UsedRange();

  // Makes this sheet the active sheet of its workbook, and the workbook the active one.
  void Activate();

  // The cell values themselves.
  CellStore& Store() { return cells_; }
  const CellStore& Store() const { return cells_; }

  // The selected block and the active cell (A1 until something is selected).
  const CellBlock& SelectionBlock() const { return selection_; }
  int32_t ActiveRow() const { return activeRow_; }
  int32_t ActiveColumn() const { return activeColumn_; }
  // Selects `block` with the active cell at (row, column); used by Range::Select.
  void SetSelection(const CellBlock& block, int32_t row, int32_t column);

 private:
  Worksheet() = default;
  std::weak_ptr<Workbook> parent_;
  std::string name_;
  CellStore cells_;
  CellBlock selection_{1, 1, 1, 1};
  int32_t activeRow_ = 1;
  int32_t activeColumn_ = 1;
};

// True for a name a worksheet may carry: 1 to 31 characters, none of : \ / ? * [ ], not
// starting or ending with an apostrophe.
bool ValidSheetName(const std::string& name);
// A valid sheet name made from any text (a file name): forbidden characters become "_", cut
// to 31 characters; "Sheet1" when nothing is left.
std::string SheetNameFrom(const std::string& text);

}  // namespace bontaro::xl

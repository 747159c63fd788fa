// DataLayer spreadsheet import and export: ImportExcelTable, Excel and VisualizeToExcel.
#include <algorithm>
#include <exception>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/excel_tools.h"
#include "bontaro/io/get_excel_app.h"
#include "bontaro/platform/spreadsheet/spreadsheet.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"
#include "bontaro/runtime/work_progress.h"

namespace bontaro {
namespace {

// The conversion the component asks of the spreadsheet: ";"-separated, text in double
// quotes, columns 1 to 3 in the general format, the result from the application's A1.
xl::TextToColumnsArgs ComponentTextToColumns(xl::Application& app) {
  xl::TextToColumnsArgs a;
  a.Destination = app.Range("A1");
  a.DataType = xl::xlDelimited;
  a.TextQualifier = xl::xlTextQualifierDoubleQuote;
  a.ConsecutiveDelimiter = false;
  a.Tab = false;
  a.Semicolon = true;
  a.Comma = false;
  a.Space = false;
  a.Other = true;
  a.OtherChar.assign(1, ';');
  a.FieldInfo = {{1, xl::xlGeneralFormat}, {2, xl::xlGeneralFormat}, {3, xl::xlGeneralFormat}};
  return a;
}

// Splits the active sheet's data into columns and selects A1; failures are ignored (the
// data stay as they were opened).
void SplitIntoColumns(xl::Application& app, bool selectAllFirst) {
  try {
    const auto ws = app.ActiveSheet();
    if (selectAllFirst) ws->Cells()->Select();
    app.Selection()->TextToColumns(ComponentTextToColumns(app));
    ws->Cells(1, 1)->Select();
  } catch (const std::exception&) {
  }
}

}  // namespace

bool DataLayer::ImportExcelTable(const std::shared_ptr<xl::Worksheet>& xlTable,
                                 const std::string& OneCellBeginRange, const bool& HasHeaders) {
  try {
    if (!xlTable) RaiseRuntimeError(91);
    const auto wb = xlTable->Parent();
    const auto app = wb ? wb->Parent() : nullptr;
    if (!app) RaiseRuntimeError(91);
    // The start cell and the used block are taken on xlTable itself (selecting the cell makes
    // its sheet the active one), whichever sheet was active before.
    const auto start = xlTable->Range(OneCellBeginRange);
    const int32_t startRow = start->Row();
    const int32_t startCol = start->Column();
    start->Select();
    const auto block = app->ActiveCell()->SpecialCells(xl::xlCellTypeUsedBlock);
    const auto endRow = static_cast<int32_t>(block->Rows()->Count());
    const auto endCol = static_cast<int32_t>(block->Columns()->Count());
    if (endRow == 0 || endCol == 0) {
      ErrorStatus("ImportExcelTable: EndRow or EndCol = 0, no data found");
      return false;
    }
    std::string fields = "ID";
    bool consistent = true;
    for (int32_t c = startCol; c <= endCol; ++c) {
      std::string name =
          HasHeaders ? CStr(xlTable->Store().Get(startRow, c)) : "FIELD" + std::to_string(c);
      // An empty name (also in the last column) or one the table definition would split
      // would shift the values into the wrong fields.
      if (Trim(name).empty() || name.find_first_of(";,") != std::string::npos) consistent = false;
      fields += ";" + name;
    }
    const int32_t dataStart = HasHeaders ? startRow + 1 : startRow;
    if (!consistent) {
      ErrorStatus("ImportExcelTable: Header is not consistent");
      return false;
    }
    if (loaded_) {
      ErrorStatus("ImportExcelTable: Recordset already exists, cannot overwrite recordset");
      return false;
    }
    std::string table = "ExcelImport";
    std::string definition = fields;
    bool created = false;
    try {
      created = CreateNewVirtualOfflineTable(table, definition);
    } catch (const std::exception&) {
      created = false;
    }
    if (!created) {
      ErrorStatus("Could not create OfflineTable with that definition " + fields);
      return false;
    }
    SetAutoGuidColumn("ID", false);
    WorkProgress progress("Tabelle wird importiert...", std::max(endRow - dataStart + 1, 0));
    for (int32_t r = dataStart; r <= endRow; ++r) {
      progress.Step(r - dataStart);
      AddNew();
      for (int32_t c = startCol; c <= endCol; ++c)
        SetFieldValue("", xlTable->Store().Get(r, c), 2 + (c - startCol));
    }
    progress.Finish();
    return true;
  } catch (const std::exception& e) {
    ErrorStatus("Error in ImportExcelTable: " + DescriptionOf(e));
    return false;
  }
}

std::shared_ptr<ExcelTools> DataLayer::Excel() {
  if (excelDone_ && excelTools_ && excelTools_->IsWorkbookOpen()) return excelTools_;
  try {
    excelTools_ = ExcelTools::Create();
    const std::string path = WriteDataToCSV();
    if (!excelTools_->WBOpen(path, "", false)) {
      ErrorStatus("Could not open CSV-file " + path);
      return nullptr;
    }
    const auto wb = excelTools_->WBObject();
    if (!wb) RaiseRuntimeError(91);
    wb->ActiveSheet()->Columns("A:A")->Select();
    if (const auto app = wb->Parent()) SplitIntoColumns(*app, true);
    excelDone_ = true;
    return excelTools_;
  } catch (const std::exception& e) {
    ErrorStatus(DescriptionOf(e));
    return ExcelTools::Create();
  }
}

std::shared_ptr<xl::Application> DataLayer::VisualizeToExcel(const bool& HandOverObject) {
  const std::string path = WriteDataToCSV();
  auto app = GetExcelApp();
  if (!app) RaiseRuntimeError(91);
  app->Workbooks()->Open(path, false, false, xl::xlFormatSemicolons);
  app->ActiveWorkbook()->ActiveSheet()->Columns("A:A")->Select();
  SplitIntoColumns(*app, false);
  if (HandOverObject) return app;
  try {
    app->Visible(true);
    if (!app->DisplayNote().empty()) ErrorStatus("VisualizeToExcel: " + app->DisplayNote());
  } catch (const std::exception& e) {
    ErrorStatus(DescriptionOf(e));
  }
  return nullptr;
}

}  // namespace bontaro

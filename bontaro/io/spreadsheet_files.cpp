/*
 * Moves records between a DataLayer and workbook files, using a spreadsheet application created
 * for each call. The import opens the file, picks the sheet and leaves the reading to
 * ImportExcelTable; the export fills the cell store directly and saves at the end. The import
 * records a failed open in the layer and returns false, while the export raises.
 */
#include "bontaro/io/spreadsheet_files.h"

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/spreadsheet/spreadsheet.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/work_progress.h"

namespace bontaro::io {
namespace {

// A value as a cell holds it: numbers, texts, Booleans and dates as they are; Null empty;
// anything else by its text form (empty when it has none).
Variant CellValue(const Variant& v) {
  // A default Variant is Empty, so Null and Empty both give an empty cell.
  if (v.IsNull() || v.IsEmpty()) return Variant();
  if (v.IsString() || v.IsNumber() || v.IsBoolean() || v.IsDateValue()) return v;
  try {
    return Variant(CStr(v));
  } catch (const std::exception&) {
    return Variant();
  }
}

}  // namespace

bool ImportSpreadsheetFile(DataLayer& layer, const std::string& path, const std::string& sheet,
                           const std::string& range, bool hasHeaders) {
  std::shared_ptr<xl::Worksheet> ws;
  const auto app = xl::Application::Create();
  try {
    // The third argument opens the workbook read-only.
    const auto wb = app->Workbooks()->Open(path, Variant(), true);
    ws = sheet.empty() ? wb->ActiveSheet() : wb->Worksheets(sheet);
  } catch (const std::exception& e) {
    layer.ErrorStatus("Import: " + DescriptionOf(e));
    return false;
  }
  return layer.ImportExcelTable(ws, range.empty() ? std::string("A1") : range, hasHeaders);
}

void ExportToXlsx(DataLayer& layer, const std::string& path) {
  const auto rs = layer.GetOfflineRecordset();
  if (!rs) RaiseRuntimeError(91);
  const auto app = xl::Application::Create();
  const auto wb = app->Workbooks()->Add();
  const auto ws = wb->Worksheets(1);
  ws->Name("Data");
  auto& cells = ws->Store();
  const int32_t count = rs->RecordCount();
  WorkProgress progress("Arbeitsmappe wird geschrieben...", count);
  for (int32_t r = 1; r <= count; ++r) {
    // Step is told the number of records already finished, so it starts at 0.
    progress.Step(r - 1);
    const auto record = rs->Records(r);
    const int32_t fields = record->FieldCount();
    if (r == 1)
      for (int32_t f = 1; f <= fields; ++f)
        cells.Set(1, f, Variant(record->FieldAt(f)->Description()));
    // Row 1 holds the names, so record 1 goes to row 2 and at most xl::kMaxRows - 1 records fit.
    // The check comes before SaveAs, so records that do not fit leave the file at path untouched.
    if (r + 1 > xl::kMaxRows || fields > xl::kMaxColumns)
      xl::RaiseXl("The records do not fit into a worksheet.");
    for (int32_t f = 1; f <= fields; ++f)
      cells.Set(r + 1, f, CellValue(record->FieldAt(f)->Value()));
  }
  wb->SaveAs(path, xl::xlOpenXMLWorkbook);
  progress.Finish();
}

}  // namespace bontaro::io

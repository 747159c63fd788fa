// Spreadsheet export: write the loaded rows of a DataLayer as an .xlsx workbook (one sheet
// "Data", typed cells) and read the workbook back into a new DataLayer through the in-process
// spreadsheet application. Run it in an empty folder.
#include <filesystem>
#include <iostream>

#include "bontaro/bontaro.h"

using bontaro::CStr;

int main() {
  const std::string folder = std::filesystem::current_path().string();
  bontaro::State().logFolder = folder;
  const std::string db = folder + "/sales.mdb";
  std::filesystem::remove(db);
  auto tables = bontaro::clsTableManager::Create();
  tables->KeepDBOpen(true);
  tables->CreateDatabase(db);
  tables->DBExecute(
      "CREATE TABLE Sales (ID INTEGER PRIMARY KEY AUTOINCREMENT, Region TEXT(20), "
      "Amount DOUBLE, Sold DATETIME)");
  tables->DBExecute(
      "INSERT INTO Sales (Region, Amount, Sold) VALUES ('North', 1250.5, '2024-03-01 00:00:00'), "
      "('South', 980, '2024-03-02 00:00:00'), ('West', 12.75, NULL)");

  auto layer = bontaro::DataLayer::Create();
  layer->GetRecordset("SELECT * FROM Sales ORDER BY ID");

  // 1. The workbook: the field names in row 1, then one row per record.
  const std::string xlsx = folder + "/sales.xlsx";
  try {
    bontaro::io::ExportToXlsx(*layer, xlsx);
  } catch (const bontaro::AutomationError& e) {
    std::cerr << "export failed: " << e.Description() << "\n";
    return 1;
  }
  std::cout << "wrote " << xlsx << " (" << std::filesystem::file_size(xlsx) << " bytes)\n";

  // 2. Read it back: a new, empty DataLayer takes the sheet's block.
  auto back = bontaro::DataLayer::Create();
  if (!bontaro::io::ImportSpreadsheetFile(*back, xlsx, "Data")) {
    std::cerr << "import failed: " << back->ErrorStatus() << "\n";
    return 1;
  }
  std::cout << "read back " << back->RecordCount() << " rows:\n";
  for (int32_t i = 1; i <= back->RecordCount(); ++i) {
    back->MoveSpecific(i);
    std::cout << "  " << CStr(back->FieldValue("Region")) << " " << CStr(back->FieldValue("Amount"))
              << "\n";
  }
  back->MoveSpecific(1);
  return back->RecordCount() == 3 && CStr(back->FieldValue("Amount")) == "1250.5" ? 0 : 1;
}

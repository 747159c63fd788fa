// Extracts: numbered sub-views of the loaded records that satisfy one comparison. An extract
// shares the record objects with its DataLayer, so a value set through the extract is the
// DataLayer's value too, and Save writes it. Run it in an empty folder.
#include <filesystem>
#include <iostream>

#include "bontaro/bontaro.h"

using bontaro::CStr;
using bontaro::Variant;

int main() {
  const std::string folder = std::filesystem::current_path().string();
  bontaro::State().logFolder = folder;
  const std::string db = folder + "/stock.mdb";
  std::filesystem::remove(db);
  auto tables = bontaro::clsTableManager::Create();
  tables->KeepDBOpen(true);
  tables->CreateDatabase(db);
  tables->DBExecute(
      "CREATE TABLE Stock (ID INTEGER PRIMARY KEY AUTOINCREMENT, Item TEXT(40), Qty LONG, "
      "Reorder TEXT(3))");
  tables->DBExecute(
      "INSERT INTO Stock (Item, Qty, Reorder) VALUES ('Tea', 3, 'no'), ('Rice', 40, 'no'), "
      "('Salt', 0, 'no'), ('Sugar', 12, 'no')");

  auto layer = bontaro::DataLayer::Create();
  layer->GetRecordset("SELECT * FROM Stock ORDER BY ID");

  // 1. The records with fewer than 5 in stock, as extract number `low`.
  auto extracts = layer->Extract();
  const int32_t low = extracts->ExtractRecords("Qty", "<", Variant(int32_t{5}));
  auto view = extracts->Extracts(low);
  std::cout << "extract " << low << ": " << view->RecordCount() << " items low on stock\n";

  // 2. Walk the extract and mark the items; the DataLayer sees the same records.
  for (view->MoveFirst();; view->MoveNext()) {
    std::cout << "  " << CStr(view->FieldValue("Item")) << " (" << CStr(view->FieldValue("Qty"))
              << ")\n";
    view->SetFieldValue("Reorder", Variant("yes"));
    if (view->ActualPosition() >= view->RecordCount()) break;
  }
  std::cout << "sum of Qty in the extract: " << view->CalcSum("Qty") << "\n";

  // 3. Save through the DataLayer; the extract's changes are its changes.
  if (!layer->Save()) {
    std::cerr << "save failed: " << layer->ErrorStatus() << "\n";
    return 1;
  }
  extracts->DestroyExtract(low);

  auto check = bontaro::DataLayer::Create();
  check->GetRecordset("SELECT * FROM Stock WHERE Reorder = 'yes'");
  std::cout << "marked for reorder in the database: " << check->RecordCount() << "\n";
  return check->RecordCount() == 2 ? 0 : 1;
}

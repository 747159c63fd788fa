// Import a ";"-separated CSV file into a DataLayer and save its rows into a database table.
//
// The CSV import fills a virtual offline table (every value a text); a second DataLayer on the
// real table takes the rows with AddNew and SetFieldValue, and Save inserts them in one
// transaction, logging each record. Run it in an empty folder.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "bontaro/bontaro.h"

using bontaro::CStr;
using bontaro::Variant;

int main() {
  const std::string folder = std::filesystem::current_path().string();
  bontaro::State().logFolder = folder;
  const std::string csvPath = folder + "/customers.csv";
  std::ofstream(csvPath) << "Name;City;Revenue\n"
                            "Müller GmbH;München;125430.5\n"
                            "Bäckerei Schön;Köln;8420.75\n"
                            "Café Ångström;Zürich;312.4\n";

  // 1. The CSV file into an offline table of its own.
  auto imported = bontaro::DataLayer::Create();
  auto csv = imported->Import()->CSVImport(imported->Import()->AddCSVImport());
  csv->FileContainsHeader(true);
  csv->ImportFilePath(csvPath);
  csv->CreateDataLayerFromFile();
  if (!csv->Success()) {
    std::cerr << "import failed: " << imported->ErrorStatus() << "\n";
    return 1;
  }
  std::cout << "imported " << csv->LinesCount() << " lines from customers.csv\n";

  // 2. The target table; its auto-numbered "id" is made by CreateTable.
  auto tables = bontaro::clsTableManager::Create();
  tables->KeepDBOpen(true);
  const std::string db = folder + "/import.mdb";
  std::filesystem::remove(db);
  if (!tables->CreateDatabase(db) || !tables->CreateTable("Customers") ||
      !tables->AppendField("Customers", "Name", bontaro::dao::dbText) ||
      !tables->AppendField("Customers", "City", bontaro::dao::dbText) ||
      !tables->AppendField("Customers", "Revenue", bontaro::dao::dbCurrency)) {
    std::cerr << "could not create the table: " << tables->ErrorStatus() << "\n";
    return 1;
  }

  // 3. A DataLayer on the (empty) table takes every imported row and saves them.
  auto target = bontaro::DataLayer::Create();
  target->GetRecordset("SELECT * FROM Customers");
  auto rows = imported->GetOfflineRecordset();
  for (int32_t i = 1; i <= rows->RecordCount(); ++i) {
    imported->MoveSpecific(i);
    target->AddNew();
    target->SetFieldValue("Name", imported->FieldValue("Name"));
    target->SetFieldValue("City", imported->FieldValue("City"));
    // The CSV holds texts; a number column gets the number (point as decimal separator).
    target->SetFieldValue("Revenue", Variant(bontaro::Val(CStr(imported->FieldValue("Revenue")))));
  }
  if (!target->Save() || !target->ErrorStatus().empty()) {
    std::cerr << "save failed: " << target->ErrorStatus() << "\n";
    return 1;
  }

  // 4. Read back through a new query.
  auto check = bontaro::DataLayer::Create();
  check->GetRecordset("SELECT * FROM Customers ORDER BY Revenue DESC");
  std::cout << "saved " << check->RecordCount()
            << " customers; the largest: " << CStr(check->FieldValue("Name")) << " ("
            << CStr(check->FieldValue("Revenue")) << ")\n";
  return check->RecordCount() == 3 && CStr(check->FieldValue("Name")) == "Müller GmbH" ? 0 : 1;
}

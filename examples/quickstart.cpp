// Quickstart: create a database with one table, load its rows into a DataLayer, move the
// cursor, read and change values, add a record and save everything back.
//
// Run it in an empty folder: it writes "quickstart.mdb" there (and the session log of the
// DataLayer into "logs/").
#include <filesystem>
#include <iostream>

#include "bontaro/bontaro.h"

using bontaro::CStr;

int main() {
  const std::string folder = std::filesystem::current_path().string();
  const std::string path = folder + "/quickstart.mdb";
  std::filesystem::remove(path);
  std::filesystem::create_directories(folder + "/logs");

  // 1. The schema: a table manager creates the file and its table. Every table written back
  //    needs the auto-numbered "id" column that CreateTable makes.
  auto tables = bontaro::clsTableManager::Create();
  tables->KeepDBOpen(true);  // the DataLayer below keeps working on this connection
  if (!tables->CreateDatabase(path) || !tables->CreateTable("Customers")) {
    std::cerr << "could not create the database: " << tables->ErrorStatus() << "\n";
    return 1;
  }
  tables->AppendField("Customers", "Name", bontaro::dao::dbText);
  tables->AppendField("Customers", "City", bontaro::dao::dbText);
  tables->AppendField("Customers", "Orders", bontaro::dao::dbLong);
  tables->DBExecute(
      "INSERT INTO Customers (Name, City, Orders) VALUES "
      "('Ada', 'London', 3), ('Grace', 'New York', 7), ('Linus', 'Helsinki', 1)");

  // 2. A DataLayer loads the rows once; from here on it works on its in-memory copy.
  auto layer = bontaro::DataLayer::Create();
  bontaro::State().logFolder = folder + "/logs";  // session logs of this program
  if (!layer->GetRecordset("SELECT * FROM Customers ORDER BY id")) {
    std::cerr << "GetRecordset failed: " << layer->ErrorStatus() << "\n";
    return 1;
  }
  std::cout << "loaded " << layer->RecordCount() << " customers\n";

  // 3. The cursor: MoveFirst / MoveNext / MoveLast / MoveSpecific, values by column name.
  for (layer->MoveFirst();; layer->MoveNext()) {
    std::cout << "  " << layer->ActualPosition() << ": " << CStr(layer->FieldValue("Name")) << " ("
              << CStr(layer->FieldValue("City")) << ") " << CStr(layer->FieldValue("Orders"))
              << " orders\n";
    if (layer->ActualPosition() == layer->RecordCount()) break;
  }

  // 4. Edit: change a value of the second record and add a new record.
  layer->MoveSpecific(2);
  layer->SetFieldValue("Orders", bontaro::Variant(int32_t{8}));
  layer->AddNew();
  layer->SetFieldValue("Name", bontaro::Variant("Barbara"));
  layer->SetFieldValue("City", bontaro::Variant("Boston"));
  layer->SetFieldValue("Orders", bontaro::Variant(int32_t{2}));

  // 5. Save writes every change in one transaction and logs each written value; the new
  //    record's "id" is read back.
  const bool saved = layer->Save();
  std::cout << "saved: " << (saved ? "yes" : "no") << ", new id " << CStr(layer->FieldValue("id"))
            << "\n";

  // Failures are not raised: they are collected in one numbered error text.
  const std::string errors = layer->ErrorStatus();
  std::cout << "ErrorStatus: " << (errors.empty() ? "(none)" : errors) << "\n";
  if (!saved || !errors.empty()) return 1;

  // 6. A second DataLayer reads the saved rows back from the database.
  auto check = bontaro::DataLayer::Create();
  check->GetRecordset("SELECT * FROM Customers WHERE Orders >= 2 ORDER BY Orders DESC");
  std::cout << "customers with 2 or more orders: " << check->RecordCount()
            << ", most: " << CStr(check->FieldValue("Name")) << "\n";
  return check->RecordCount() == 3 && CStr(check->FieldValue("Name")) == "Grace" ? 0 : 1;
}

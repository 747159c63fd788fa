// Offline work on loaded rows: filter, narrow a filter, end it, sort and search, all in memory
// without going back to the database.
//
// Run it in an empty folder: it writes "offline_filter_sort.mdb" there.
#include <filesystem>
#include <iostream>
#include <string>

#include "bontaro/bontaro.h"

namespace {

// Prints name, city and price of every loaded record, in the current order.
void PrintRows(bontaro::DataLayer& layer, const std::string& heading) {
  std::cout << heading << " (" << layer.RecordCount() << " rows)\n";
  for (int32_t i = 1; i <= layer.RecordCount(); ++i) {
    layer.MoveSpecific(i);
    std::cout << "  " << bontaro::CStr(layer.FieldValue("Name")) << ", "
              << bontaro::CStr(layer.FieldValue("City")) << ", "
              << bontaro::CStr(layer.FieldValue("Price")) << "\n";
  }
}

}  // namespace

int main() {
  bontaro::SetRegionalSettings(bontaro::RegionalSettings::Preset("en-US"));
  const std::string folder = std::filesystem::current_path().string();
  const std::string path = folder + "/offline_filter_sort.mdb";
  std::filesystem::remove(path);

  auto tables = bontaro::clsTableManager::Create();
  tables->KeepDBOpen(true);
  if (!tables->CreateDatabase(path) || !tables->CreateTable("Hotels")) {
    std::cerr << "could not create the database: " << tables->ErrorStatus() << "\n";
    return 1;
  }
  tables->AppendField("Hotels", "Name", bontaro::dao::dbText);
  tables->AppendField("Hotels", "City", bontaro::dao::dbText);
  tables->AppendField("Hotels", "Price", bontaro::dao::dbDouble);
  tables->DBExecute(
      "INSERT INTO Hotels (Name, City, Price) VALUES ('Seaview Lodge', 'Brighton', 89), "
      "('Grand Central', 'London', 240), ('Old Mill Inn', 'York', 75), "
      "('Riverside House', 'London', 120), ('Harbour Rooms', 'Brighton', 110)");

  auto layer = bontaro::DataLayer::Create();
  bontaro::State().logFolder = folder;
  if (!layer->GetRecordset("SELECT * FROM Hotels")) {
    std::cerr << "GetRecordset failed: " << layer->ErrorStatus() << "\n";
    return 1;
  }
  PrintRows(*layer, "all hotels");

  // A filter keeps the matching records; an additional one narrows the active filter.
  layer->Filter("City", "=", bontaro::Variant("London"), false);
  PrintRows(*layer, "City = London");
  layer->Filter("Price", "<", bontaro::Variant(200.0), true);
  PrintRows(*layer, "... and Price < 200");
  const int32_t narrowed = layer->RecordCount();

  // "*" at the start or end of a compare value is a wildcard.
  layer->Filter("Name", "=", bontaro::Variant("*house"), false);
  PrintRows(*layer, "Name ends with 'house'");

  // DeleteFilter brings back every record that the first filter set aside.
  layer->DeleteFilter();

  // Sorting reorders the loaded records in place; bolNumberOnly sorts by number.
  bool ascending = false, descending = true, numbersOnly = true;
  layer->SortRecordset("Price", ascending, descending, numbersOnly);
  PrintRows(*layer, "all hotels, most expensive first");
  layer->MoveFirst();
  const std::string mostExpensive = bontaro::CStr(layer->FieldValue("Name"));

  // Full-text search: positions of the records in which any word occurs in a searched column,
  // or (with hit-list fields) the named values of each hit.
  auto hits = layer->FullTextSearch("mill brighton", "Name;City", "Name;City");
  std::cout << "search 'mill brighton': " << hits->Count() << " hits\n";
  for (int32_t i = 1; i <= hits->Count(); ++i)
    std::cout << "  " << bontaro::CStr(hits->Item(i)) << "\n";

  const std::string errors = layer->ErrorStatus();
  std::cout << "ErrorStatus: " << (errors.empty() ? "(none)" : errors) << "\n";
  const bool ok = narrowed == 1 && layer->RecordCount() == 5 && mostExpensive == "Grand Central" &&
                  hits->Count() == 3 && errors.empty();
  return ok ? 0 : 1;
}

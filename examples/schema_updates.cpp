// Schema updates: numbered update actions that a program ships with each version. Every
// action runs once per database; the bookkeeping table "sys_bontarodatalayer" remembers the
// highest number applied, so running the same list again changes nothing.
//
// Run it in an empty folder: it writes "schema_updates.mdb" there.
#include <filesystem>
#include <iostream>
#include <string>

#include "bontaro/bontaro.h"

namespace {

// The update list of the program: version 1 made the table, version 2 added fields and an
// index. Options: table, field, and the field type code (or "True" for a primary index).
void AppendActions(bontaro::clsUpdateDB& updates) {
  using namespace bontaro;
  updates.AppendUpdateAction(1, kActionCreateTable, std::string("Articles"));
  updates.AppendUpdateAction(2, kActionAppendField, std::string("Articles"), std::string("Title"),
                             std::to_string(dao::dbText));
  updates.AppendUpdateAction(3, kActionAppendField, std::string("Articles"), std::string("Price"),
                             std::to_string(dao::dbCurrency));
  updates.AppendUpdateAction(4, kActionSetIndex, std::string("Articles"), std::string("Title"),
                             std::string("False"));
}

// Prints the tables of the open database and the type names of the fields we made.
void ShowSchema(bontaro::clsTableManager& tables) {
  const auto names = tables.TableList();  // keep the list alive while iterating it
  for (const std::string& name : *names) std::cout << "  table " << name << "\n";
  for (const char* field : {"Title", "Price"}) {
    std::cout << "  Articles." << field << ": type " << tables.GetFieldTypeEnum("Articles", field)
              << "\n";
  }
}

}  // namespace

int main() {
  // Message boxes of failed actions go to standard error here; a GUI program shows them.
  bontaro::ui::SetMessageBoxHandler(
      [](const std::string& prompt, int32_t buttons, const std::string& title) {
        std::cerr << title << ": " << prompt << "\n";
        return bontaro::ui::SafeDefaultAnswer(buttons);
      });
  const std::string folder = std::filesystem::current_path().string();
  const std::string path = folder + "/schema_updates.mdb";
  std::filesystem::remove(path);

  auto tables = bontaro::clsTableManager::Create();
  tables->KeepDBOpen(true);
  if (!tables->CreateDatabase(path)) {
    std::cerr << "could not create the database: " << tables->ErrorStatus() << "\n";
    return 1;
  }
  bontaro::State().logFolder = folder;  // the bookkeeping DataLayer's session log

  // First start of the program: all four actions run.
  auto updates = tables->DBUpdate();
  AppendActions(*updates);
  updates->UpdateDatabase();
  std::cout << "after the first run:\n";
  ShowSchema(*tables);

  // A later start appends the same list again (plus one new action): only action 5 runs.
  auto again = bontaro::clsUpdateDB::Create();
  again->Parent(tables);
  AppendActions(*again);
  again->AppendUpdateAction(5, bontaro::kActionAppendField, std::string("Articles"),
                            std::string("Stock"), std::to_string(bontaro::dao::dbLong));
  again->UpdateDatabase();

  // The bookkeeping table lists each applied action once.
  auto layer = bontaro::DataLayer::Create();
  layer->GetRecordset("SELECT * FROM sys_bontarodatalayer ORDER BY UpdateID");
  std::cout << "applied actions:\n";
  for (int32_t i = 1; i <= layer->RecordCount(); ++i) {
    layer->MoveSpecific(i);
    std::cout << "  " << bontaro::CStr(layer->FieldValue("UpdateID")) << ": "
              << bontaro::CStr(layer->FieldValue("UpdateString")) << "\n";
  }
  const bool ok = layer->RecordCount() == 6 &&  // the first row, then actions 1 to 5
                  tables->GetFieldTypeEnum("Articles", "Stock") == bontaro::dao::dbLong;
  std::cout << (ok ? "schema is up to date" : "unexpected schema") << "\n";
  return ok ? 0 : 1;
}

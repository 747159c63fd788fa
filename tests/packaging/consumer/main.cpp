// A client of the installed library: creates a database with one table in the folder given as
// argument, loads it through a DataLayer and prints "RecordCount=N".
#include <iostream>
#include <string>

#include "bontaro/bontaro.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: consumer FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  bontaro::ui::SetMessageBoxHandler(
      [](const std::string& prompt, int32_t buttons, const std::string&) {
        std::cerr << "message box: " << prompt << "\n";
        return bontaro::ui::SafeDefaultAnswer(buttons);
      });
  auto db = bontaro::dao::DBEngine().CreateDatabase(folder + "/consumer.mdb");
  db->Execute("CREATE TABLE Items (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(50))");
  db->Execute("INSERT INTO Items (Name) VALUES ('one'), ('two'), ('three')");

  auto layer = bontaro::DataLayer::Create();
  bontaro::State().logFolder = folder;  // session logs beside the database
  layer->SetDatabase(db);
  if (!layer->GetRecordset("SELECT * FROM Items ORDER BY ID")) {
    std::cerr << "GetRecordset failed: " << layer->ErrorStatus() << "\n";
    return 1;
  }
  std::cout << "RecordCount=" << layer->RecordCount() << "\n";
  return 0;
}

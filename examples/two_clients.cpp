// Two clients on one database with change notification: each holds an offline copy of the
// same query; when one saves a new record, the other's refresh timer notices the new change
// token and reloads. Here both clients live in one program and the timers are driven by a
// replaced clock, so the example runs at once; in a real program the timer fires every
// minute while the program's event loop calls bontaro::ui::DoEvents.
#include <chrono>
#include <filesystem>
#include <iostream>

#include "bontaro/bontaro.h"

using bontaro::CStr;
using bontaro::Variant;

int main() {
  const std::string folder = std::filesystem::current_path().string();
  bontaro::State().logFolder = folder;
  const std::string db = folder + "/shared.mdb";
  std::filesystem::remove(db);
  auto tables = bontaro::clsTableManager::Create();
  tables->KeepDBOpen(true);
  tables->CreateDatabase(db);
  tables->DBExecute("CREATE TABLE Notes (ID INTEGER PRIMARY KEY AUTOINCREMENT, Text TEXT(80))");
  tables->DBExecute("INSERT INTO Notes (Text) VALUES ('first note')");

  // A clock that moves a minute each time the example says so.
  auto now = std::chrono::steady_clock::now();
  bontaro::ui::SetClock([&now] { return now; });
  auto tick = [&now] {
    now += std::chrono::minutes(1);
    bontaro::ui::DoEvents();  // runs the due timers: the refresh checks of both clients
  };

  const std::string query = "SELECT * FROM Notes ORDER BY ID";
  auto alice = bontaro::DataLayer::Create();
  auto bob = bontaro::DataLayer::Create();
  alice->GetRecordset(query);
  bob->GetRecordset(query);
  // Check for other clients' insertions every minute (0: at every timer tick).
  alice->RefreshTimer(true, 0);
  bob->RefreshTimer(true, 0);
  tick();  // the first check learns the current change token
  std::cout << "alice sees " << alice->RecordCount() << ", bob sees " << bob->RecordCount()
            << " notes\n";

  // Alice adds a note and saves: the save writes a new change token.
  alice->AddNew();
  alice->SetFieldValue("Text", Variant("alice was here"));
  if (!alice->Save()) {
    std::cerr << "save failed: " << alice->ErrorStatus() << "\n";
    return 1;
  }
  std::cout << "alice saved a note; bob still sees " << bob->RecordCount() << "\n";

  tick();  // bob's timer finds the new token and reloads
  bob->MoveLast();
  std::cout << "after the next timer tick bob sees " << bob->RecordCount() << " notes, the last: '"
            << CStr(bob->FieldValue("Text")) << "'\n";

  const bool ok = bob->RecordCount() == 2 && CStr(bob->FieldValue("Text")) == "alice was here" &&
                  alice->ErrorStatus().empty() && bob->ErrorStatus().empty();
  alice->RefreshTimer(false);
  bob->RefreshTimer(false);
  bontaro::ui::SetClock({});
  return ok ? 0 : 1;
}

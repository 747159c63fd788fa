// Fuzz target: clsUpdateDB reading and carrying out encoded update actions. Each input line is
// "number;action;option1;option2;option3" (missing parts empty); the numbers are read with the
// leading-number rule. The actions run against a fresh database file; failures must end in the
// component's message boxes and error texts, never in a crash or an unexpected exception.
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/schema/table_manager.h"
#include "bontaro/schema/update_db.h"
#include "fuzz/fuzz_support.h"

namespace {

std::vector<std::string> SplitParts(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t pos; parts.size() < 4 && (pos = line.find(';', start)) != std::string::npos;
       start = pos + 1)
    parts.push_back(line.substr(start, pos - start));
  parts.push_back(line.substr(start));  // the last option keeps any further ";"
  parts.resize(5);
  return parts;
}

int32_t WholeNumber(const std::string& text) {
  try {
    return bontaro::CLng(bontaro::Variant(bontaro::Val(text)));
  } catch (const bontaro::AutomationError&) {
    return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bontaro;
  static const std::string folder = [] {
    fuzz::SilenceMessageBoxes();
    // Settings and session logs of the bookkeeping DataLayer stay in the temporary folder.
    const std::string temp = fuzz::ProcessTempFolder();
    setenv("XDG_CONFIG_HOME", (temp + "/config").c_str(), 1);
    SaveSetting(kSettingsApp, kSettingsSection, "LogPath", temp);
    return temp;
  }();
  if (size > 4096) return 0;  // a few dozen actions are enough; keeps each run short
  const std::string path = folder + "/update.mdb";
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ignored);

  {
    auto tables = clsTableManager::Create();
    tables->KeepDBOpen(false);
    if (!tables->CreateDatabase(path)) fuzz::Fail("cannot create " + path);
    auto updates = tables->DBUpdate();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    for (int n = 0; n < 32 && std::getline(in, line); ++n) {
      std::vector<std::string> p = SplitParts(line);
      int32_t number = WholeNumber(p[0]);
      int32_t action = WholeNumber(p[1]);
      updates->AppendUpdateAction(number, action, p[2], p[3], p[4]);
    }
    try {
      std::string table;
      updates->UpdateDatabase(table);
      // A second run applies nothing new and must not fail either.
      updates->UpdateDatabase(table);
    } catch (const AutomationError&) {
      // failures of the bookkeeping rows are raised by design
    }
  }  // the manager closes the open database
  State().errorText.clear();
  return 0;
}

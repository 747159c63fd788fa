// Fuzz target: the loading path on a file of arbitrary bytes. The input is written as a
// database file, opened through a DataLayer and queried with "SELECT * FROM" its first table
// or view ("t" when the schema names none), and the first records' values are read in their
// text form. Nothing may crash, hang or raise anything but the component's own errors; and
// when plain SQLite reads the same query to its end, a load that succeeds holds exactly as
// many records as SQLite returned rows, and a load that fails has said why (a message box or
// the error list).
//
// Plain SQLite reads the file first, read-only and with a step budget: a file whose query
// needs more work than the budget (a view over a recursive query, a huge join) is skipped,
// as it would only measure how long loading takes.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/dao/database.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/ui/message_box.h"
#include "bontaro/ui/message_buttons.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace bontaro;

constexpr int kStepBudget = 200000;  // progress callbacks of 100 virtual machine steps each
constexpr size_t kMaxInput = 1 << 16;

std::string lastBox;  // the prompt of the last message box of this input

// What plain SQLite makes of the file: the query text and its row count, or why it failed.
struct PlainReading {
  std::string sql = "SELECT * FROM t";
  bool done = false;     // the query ran to its end
  bool tooMuch = false;  // the step budget ran out
  long long rows = 0;
};

int CountSteps(void* counter) {
  return ++*static_cast<int*>(counter) > kStepBudget ? 1 : 0;
}

PlainReading ReadPlain(const std::string& path) {
  PlainReading r;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return r;
  }
  int steps = 0;
  sqlite3_progress_handler(db, 100, CountSteps, &steps);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND "
                         "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid LIMIT 1",
                         -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
    // A name from the file: quoted, inner quotes doubled.
    std::string name(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    r.sql = "SELECT * FROM " + quoted + "\"";
  }
  sqlite3_finalize(stmt);
  stmt = nullptr;
  if (sqlite3_prepare_v2(db, r.sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) ++r.rows;
    r.done = rc == SQLITE_DONE;
  }
  r.tooMuch = steps > kStepBudget;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return r;
}

// Removes the input file and whatever opening it left beside it (journals, lock file): every
// file of the folder whose name starts with the input's stem.
void RemoveFiles(const std::string& path) {
  const std::filesystem::path input(path);
  const std::string stem = input.stem().string();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(input.parent_path(), ec)) {
    if (entry.path().filename().string().rfind(stem, 0) == 0) {
      std::error_code ignored;
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

// Back to a thread state without a database and with an empty error list.
void ResetState() {
  auto& state = State();
  if (state.database) {
    try {
      state.database->Close();
    } catch (const std::exception&) {
    }
  }
  state.database.reset();
  state.databaseSet = false;
  state.runningRecordset.reset();
  AppendError("");
}

// Reads every field of the first records by position, each in its text form, as a client
// shows them; values without one (a date beyond the calendar, a byte array) raise the
// runtime's errors.
void ReadValues(DataLayer& layer) {
  const int32_t count = std::min(layer.RecordCount(), 64);
  for (int32_t r = 1; r <= count; ++r) {
    layer.MoveSpecific(r);
    const auto record = layer.GetOfflineRecordset()->Records(r);
    const int32_t fields = record ? record->FieldCount() : 0;
    for (int32_t f = 1; f <= fields; ++f) {
      try {
        (void)CStr(layer.FieldValue("", f));
      } catch (const AutomationError&) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const std::string temp = fuzz::ProcessTempFolder();
    setenv("XDG_CONFIG_HOME", (temp + "/config").c_str(), 1);
    State().loggingDisabled = true;
    ui::SetMessageBoxHandler([](const std::string& prompt, int32_t buttons, const std::string&) {
      lastBox = prompt;
      return ui::SafeDefaultAnswer(buttons);
    });
    return temp + "/input.mdb";
  }();
  if (size > kMaxInput) return 0;
  RemoveFiles(path);
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) fuzz::Fail("cannot write " + path);
  }
  const PlainReading plain = ReadPlain(path);
  if (plain.tooMuch) return 0;

  lastBox.clear();
  bool loaded = false;
  int32_t records = -1;
  try {
    auto layer = DataLayer::Create();
    layer->SetDatabaseByPath(path);
    if (State().databaseSet) {
      loaded = layer->GetRecordset(plain.sql);
      records = layer->RecordCount();
      if (loaded) ReadValues(*layer);
    }
    layer->CloseDBConnection();
  } catch (const AutomationError&) {
    // the component's own errors are allowed to reach the caller
  }
  const std::string errors = ErrorList();
  ResetState();

  if (plain.done) {
    if (loaded && records != plain.rows)
      fuzz::Fail("loaded " + std::to_string(records) + " records of " + std::to_string(plain.rows) +
                 " rows: " + plain.sql);
    if (!loaded && plain.rows > 0 && lastBox.empty() && errors.empty())
      fuzz::Fail("the load failed without a word: " + plain.sql);
  }
  RemoveFiles(path);
  return 0;
}

// Benchmark of DataLayer::Save against plain SQLite in the same run:
//   save_update: Save after changing one field in each of 100,000 loaded records, against a
//                prepared "UPDATE ... WHERE ID = ?" loop over the same rows in one transaction;
//   save_insert: 10,000 new records through AddNew / SetFieldValue / Save, against a prepared
//                INSERT loop reading last_insert_rowid, in one transaction.
// The session log is on while DataLayer is measured. Each figure is the best of three turns.
// Prints one "bench:" line per figure.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/ui/message_box.h"

namespace {

namespace fs = std::filesystem;
using bontaro::Variant;

constexpr int kUpdateRows = 100000;
constexpr int kInsertRows = 10000;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// A database file with table t of `rows` rows, made through the engine.
void MakeDatabase(const std::string& path, int rows) {
  auto db = bontaro::dao::DBEngine().CreateDatabase(path);
  db->Execute("CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT(50), amount LONG)");
  db->Execute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
              std::to_string(rows) + ") INSERT INTO t (name, amount) SELECT 'row ' || x, x FROM c");
  db->Close();
}

sqlite3* OpenPlain(const std::string& path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db);
  sqlite3_busy_timeout(db, 10000);
  Check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db);
  return db;
}

double BaseUpdate(const std::string& path) {
  sqlite3* db = OpenPlain(path);
  // The rows are read first, as the DataLayer has them loaded.
  sqlite3_stmt* read = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT ID, amount FROM t", -1, &read, nullptr), db);
  std::vector<std::pair<int64_t, int64_t>> rows;
  while (sqlite3_step(read) == SQLITE_ROW)
    rows.emplace_back(sqlite3_column_int64(read, 0), sqlite3_column_int64(read, 1));
  sqlite3_finalize(read);
  const auto start = std::chrono::steady_clock::now();
  Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, "UPDATE t SET amount = ? WHERE ID = ?", -1, &st, nullptr), db);
  for (const auto& [id, amount] : rows) {
    sqlite3_bind_int64(st, 1, amount + 1);
    sqlite3_bind_int64(st, 2, id);
    Check(sqlite3_step(st), db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  const double s = Seconds(start);
  sqlite3_close(db);
  return s;
}

double BaseInsert(const std::string& path) {
  sqlite3* db = OpenPlain(path);
  const auto start = std::chrono::steady_clock::now();
  Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO t (name, amount) VALUES (?, ?)", -1, &st, nullptr), db);
  int64_t sum = 0;
  for (int i = 0; i < kInsertRows; ++i) {
    const std::string name = "new " + std::to_string(i);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, i);
    Check(sqlite3_step(st), db);
    sqlite3_reset(st);
    sum += sqlite3_last_insert_rowid(db);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  const double s = Seconds(start);
  sqlite3_close(db);
  if (sum == 0) std::exit(1);
  return s;
}

// Loads `query` from the file into a new DataLayer, lets `untimed` work on it, then times
// `timed` and Save together; exits when Save fails.
template <class Untimed, class Timed>
double TimeSave(const std::string& path, const char* query, Untimed untimed, Timed timed) {
  auto db = bontaro::dao::DBEngine().OpenDatabase(path);
  double s = 0;
  {
    auto dl = bontaro::DataLayer::Create();
    dl->SetDatabase(db);
    dl->GetRecordset(query);
    untimed(*dl);
    const auto start = std::chrono::steady_clock::now();
    timed(*dl);
    const bool ok = dl->Save();
    s = Seconds(start);
    if (!ok) {
      std::fprintf(stderr, "Save failed: %s\n", dl->ErrorStatus().c_str());
      std::exit(1);
    }
  }
  db->Close();
  return s;
}

double OursUpdate(const std::string& path) {
  return TimeSave(
      path, "SELECT * FROM t",
      [](bontaro::DataLayer& dl) {
        for (int32_t i = 1; i <= dl.RecordCount(); ++i) {
          dl.MoveSpecific(i);
          dl.SetFieldValue("", Variant(int32_t{i + 1}), 3);
        }
      },
      [](bontaro::DataLayer&) {});
}

double OursInsert(const std::string& path) {
  return TimeSave(
      path, "SELECT * FROM t WHERE ID = 0", [](bontaro::DataLayer&) {},
      [](bontaro::DataLayer& dl) {
        for (int i = 0; i < kInsertRows; ++i) {
          dl.AddNew();
          dl.SetFieldValue("name", Variant("new " + std::to_string(i)));
          dl.SetFieldValue("amount", Variant(int32_t{i}));
        }
      });
}

void Report(const char* name, double ours, double base) {
  std::printf("bench: %s ours=%.4f base=%.4f ratio=%.2f\n", name, ours, base,
              base > 0 ? ours / base : 0.0);
}

}  // namespace

int main() {
  const fs::path dir =
      fs::temp_directory_path() / ("bontaro_bench_save_" + std::to_string(::getpid()));
  fs::create_directories(dir / "config");
  fs::create_directories(dir / "logs");
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  bontaro::SaveSetting(bontaro::kSettingsApp, bontaro::kSettingsSection, "LogPath",
                       (dir / "logs").string());
  bontaro::ui::SetMessageBoxHandler([](const std::string& prompt, int32_t, const std::string&) {
    std::fprintf(stderr, "message: %s\n", prompt.c_str());
    return bontaro::ui::vbCancel;
  });

  const std::string ours = (dir / "ours.mdb").string();
  const std::string base = (dir / "base.mdb").string();
  MakeDatabase(ours, kUpdateRows);
  MakeDatabase(base, kUpdateRows);
  // Three turns of each, the best of each side (the machine's load comes and goes).
  double baseUpdate = 1e9, oursUpdate = 1e9, baseInsert = 1e9, oursInsert = 1e9;
  for (int turn = 0; turn < 3; ++turn) {
    baseUpdate = std::min(baseUpdate, BaseUpdate(base));
    oursUpdate = std::min(oursUpdate, OursUpdate(ours));
  }
  Report("save_update", oursUpdate, baseUpdate);
  for (int turn = 0; turn < 3; ++turn) {
    baseInsert = std::min(baseInsert, BaseInsert(base));
    oursInsert = std::min(oursInsert, OursInsert(ours));
  }
  Report("save_insert", oursInsert, baseInsert);

  bontaro::State().database.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

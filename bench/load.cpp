// Loading benchmark: DataLayer.GetRecordset of 1,000,000 rows x 8 columns (integers, doubles,
// short texts, a date, a Boolean) against a plain sqlite3_step loop that copies every value
// into a vector of rows, both on the same file in the same run.
//
// Prints: bench: load ours=SECONDS base=SECONDS ratio=R
// Optional argument: the row count (default 1000000).
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using Cell = std::variant<std::monostate, int64_t, double, std::string>;

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "bench load: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// The test table, made through the engine (so the declared types are its own) and filled
// in one statement.
void MakeDatabase(const std::string& path, int64_t rows) {
  auto db = bontaro::dao::DBEngine().CreateDatabase(path);
  db->Execute(
      "CREATE TABLE Messwerte (ID INTEGER PRIMARY KEY AUTOINCREMENT, Zaehler LONG, Menge LONG, "
      "Wert DOUBLE, Faktor DOUBLE, Bezeichnung TEXT(20), Datum DATETIME, Aktiv BOOLEAN)");
  db->Close();
  sqlite3* raw = nullptr;
  Check(sqlite3_open(path.c_str(), &raw), raw, "open");
  const std::string fill =
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
      std::to_string(rows) +
      ") INSERT INTO Messwerte (Zaehler, Menge, Wert, Faktor, Bezeichnung, Datum, Aktiv) "
      "SELECT i, i % 1000, i * 0.25, 1.0 / i, 'Artikel ' || (i % 5000), "
      "date('2020-01-01', '+' || (i % 1500) || ' days') || ' 00:00:00', "
      "CASE WHEN i % 3 = 0 THEN -1 ELSE 0 END FROM c";
  Check(sqlite3_exec(raw, fill.c_str(), nullptr, nullptr, nullptr), raw, "fill");
  sqlite3_close(raw);
}

const char kQuery[] =
    "SELECT ID, Zaehler, Menge, Wert, Faktor, Bezeichnung, Datum, Aktiv FROM Messwerte";

// The baseline: every value of every row copied into a vector of rows.
double Baseline(const std::string& path, size_t& rowsOut) {
  const auto start = Clock::now();
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
  sqlite3_stmt* stmt = nullptr;
  Check(sqlite3_prepare_v2(db, kQuery, -1, &stmt, nullptr), db, "prepare");
  std::vector<std::vector<Cell>> rows;
  const int cols = sqlite3_column_count(stmt);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<Cell> row;
    row.reserve(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, c)));
          break;
        case SQLITE_FLOAT:
          row.emplace_back(sqlite3_column_double(stmt, c));
          break;
        case SQLITE_TEXT:
          row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                       static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
          break;
        default:
          row.emplace_back(std::monostate{});
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  rowsOut = rows.size();
  return seconds;
}

// Ours: a DataLayer on the same file, GetRecordset of the same query.
double Ours(const std::string& path, int32_t& rowsOut) {
  const auto start = Clock::now();
  {
    auto layer = bontaro::DataLayer::Create();
    layer->SetDatabaseByPath(path);
    layer->GetRecordset(kQuery);
    rowsOut = layer->RecordCount();
    const auto measured = Clock::now();
    const double seconds = std::chrono::duration<double>(measured - start).count();
    layer->CloseDBConnection();
    return seconds;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
  char pattern[] = "/tmp/bontaro_bench_load_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  bontaro::State().loggingDisabled = true;
  const std::string path = dir + "/load.mdb";
  MakeDatabase(path, rows);

  size_t baseRows = 0;
  int32_t ourRows = 0;
  Baseline(path, baseRows);  // warms the page cache
  double base = Baseline(path, baseRows);
  double ours = Ours(path, ourRows);
  // Best of two for both, so one slow run does not decide the ratio.
  base = std::min(base, Baseline(path, baseRows));
  ours = std::min(ours, Ours(path, ourRows));
  if (static_cast<int64_t>(baseRows) != rows || ourRows != rows) {
    std::fprintf(stderr, "bench load: row counts differ: base %zu ours %d expected %lld\n",
                 baseRows, ourRows, static_cast<long long>(rows));
    return 1;
  }
  std::printf("bench: load ours=%.3f base=%.3f ratio=%.2f\n", ours, base, ours / base);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

// Loading benchmark: DataLayer.GetRecordset of 1,000,000 rows x 8 columns (integers, doubles,
// short texts, a date, a Boolean) against a plain sqlite3_step loop that copies every value
// as it comes (integer, double, text) into a row store: a vector of rows of the runtime's
// variants. Both on the same file in the same run.
//
// Each timed load is the first load of a fresh process (this program run again with
// "--turn ours|base PATH"), as in a user's program: a second load in one process would reuse
// the first one's freed record memory, which the baseline cannot. Seven turns of each side,
// alternating, the best of each. Before the turns, both results are compared value by value
// (rows, values, order) in this process, and every turn reports a digest of what it loaded,
// which must equal that of the compared rows.
//
// Prints: bench: load ours=SECONDS base=SECONDS ratio=R
// Optional argument: the row count (default 1000000).
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "bench_support.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// The test table, made through the engine (so the declared types are its own) and filled
// in one statement.
void MakeDatabase(const std::string& path, int64_t rows) {
  const std::string fill =
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
      std::to_string(rows) +
      ") INSERT INTO Messwerte (Zaehler, Menge, Wert, Faktor, Bezeichnung, Datum, Aktiv) "
      "SELECT i, i % 1000, i * 0.25, 1.0 / i, 'Artikel ' || (i % 5000), "
      "date('2020-01-01', '+' || (i % 1500) || ' days') || ' 00:00:00', "
      "CASE WHEN i % 3 = 0 THEN -1 ELSE 0 END FROM c";
  bench::MakeDatabaseBySql(
      "load", path,
      "CREATE TABLE Messwerte (ID INTEGER PRIMARY KEY AUTOINCREMENT, Zaehler LONG, Menge LONG, "
      "Wert DOUBLE, Faktor DOUBLE, Bezeichnung TEXT(20), Datum DATETIME, Aktiv BOOLEAN)",
      fill);
}

const char kQuery[] =
    "SELECT ID, Zaehler, Menge, Wert, Faktor, Bezeichnung, Datum, Aktiv FROM Messwerte";
constexpr int kTurns = 7;

// The cell of column `c` of the statement's current row.
bench::Cell RawCell(sqlite3_stmt* stmt, int c) {
  switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(stmt, c));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, c);
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                         static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
    default:
      return std::monostate{};
  }
}

// The value of column `c` of the statement's current row, as the variant of the runtime.
bontaro::Variant RawVariant(sqlite3_stmt* stmt, int c) {
  switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER:
      return bontaro::Variant(static_cast<long long>(sqlite3_column_int64(stmt, c)));
    case SQLITE_FLOAT:
      return bontaro::Variant(sqlite3_column_double(stmt, c));
    case SQLITE_TEXT:
      return bontaro::Variant(
          std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                           static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
    default:
      return bontaro::Variant::Null();
  }
}

// The baseline: every value of every row copied into a vector of rows of variants.
std::vector<std::vector<bontaro::Variant>> BaselineLoad(const std::string& path) {
  sqlite3* db = nullptr;
  bench::CheckSqlite("load", sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db,
                     "open");
  sqlite3_stmt* stmt = nullptr;
  bench::CheckSqlite("load", sqlite3_prepare_v2(db, kQuery, -1, &stmt, nullptr), db, "prepare");
  std::vector<std::vector<bontaro::Variant>> rows;
  const int cols = sqlite3_column_count(stmt);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<bontaro::Variant> row;
    row.reserve(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) row.push_back(RawVariant(stmt, c));
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

// The cell a raw variant holds (integers, doubles, texts, null as they came).
bench::Cell RawCellOf(const bontaro::Variant& v) {
  if (v.IsNull()) return std::monostate{};
  if (v.VarType() == bontaro::vbLongLong) return v.AsLongLong();
  if (v.VarType() == bontaro::vbDouble) return v.AsDouble();
  return std::string(v.AsString());
}

// Ours: a DataLayer on the same file, GetRecordset of the same query.
std::shared_ptr<bontaro::DataLayer> OurLoad(const std::string& path) {
  auto layer = bontaro::DataLayer::Create();
  layer->SetDatabaseByPath(path);
  if (!layer->GetRecordset(kQuery))
    bench::Fail("load", "GetRecordset failed: %s", bontaro::ErrorList().c_str());
  return layer;
}

// One timed load, the first of this process; prints "SECONDS DIGEST" and ends the process
// without releasing the rows (neither side pays for that).
[[noreturn]] void Turn(const std::string& side, const std::string& path) {
  bench::Digest digest;
  double seconds = 0;
  if (side == "base") {
    const auto start = Clock::now();
    const auto rows = BaselineLoad(path);
    seconds = bench::Seconds(start);
    for (const auto& row : rows)
      for (const auto& cell : row) digest.Add(RawCellOf(cell));
    std::printf("%.6f %016" PRIx64 "\n", seconds, digest.Value());
    std::fflush(stdout);
    _exit(0);  // while `rows` still holds the rows
  } else {
    const auto start = Clock::now();
    const auto layer = OurLoad(path);
    seconds = bench::Seconds(start);
    for (const auto& record : layer->GetOfflineRecordset()->RecordListRef().Items())
      for (const auto& field : record->FieldListRef().Items())
        digest.Add(bench::CellOf(field->ValueRef()));
    std::printf("%.6f %016" PRIx64 "\n", seconds, digest.Value());
    layer->CloseDBConnection();  // closes the file (and its lock file); the rows stay
    std::fflush(stdout);
    _exit(0);  // while `layer` still holds the rows
  }
}

// Loads the file both ways in this process and compares every value in order; returns the
// digest of the rows. Fails the benchmark at the first difference.
uint64_t CompareResults(const std::string& path, int64_t expectedRows) {
  const auto layer = OurLoad(path);
  const auto& records = layer->GetOfflineRecordset()->RecordListRef().Items();
  sqlite3* db = nullptr;
  bench::CheckSqlite("load", sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db,
                     "open");
  sqlite3_stmt* stmt = nullptr;
  bench::CheckSqlite("load", sqlite3_prepare_v2(db, kQuery, -1, &stmt, nullptr), db, "prepare");
  const int cols = sqlite3_column_count(stmt);
  bench::Digest digest;
  size_t r = 0;
  for (; sqlite3_step(stmt) == SQLITE_ROW; ++r) {
    if (r >= records.size())
      bench::Fail("load", "ours has %zu rows, the baseline more", records.size());
    const auto& fields = records[r]->FieldListRef().Items();
    if (fields.size() != static_cast<size_t>(cols))
      bench::Fail("load", "row %zu: ours has %zu fields, the baseline %d", r + 1, fields.size(),
                  cols);
    for (int c = 0; c < cols; ++c) {
      const bench::Cell base = RawCell(stmt, c);
      const bench::Cell ours = bench::CellOf(fields[static_cast<size_t>(c)]->ValueRef());
      if (ours != base)
        bench::Fail("load", "row %zu column %s: ours %s, baseline %s", r + 1,
                    sqlite3_column_name(stmt, c), bench::Show(ours).c_str(),
                    bench::Show(base).c_str());
      digest.Add(base);
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (r != records.size() || static_cast<int64_t>(r) != expectedRows)
    bench::Fail("load", "row counts differ: base %zu ours %zu expected %lld", r, records.size(),
                static_cast<long long>(expectedRows));
  layer->CloseDBConnection();
  return digest.Value();
}

}  // namespace

int main(int argc, char** argv) {
  bontaro::State().loggingDisabled = true;
  if (argc == 4 && std::string(argv[1]) == "--turn") Turn(argv[2], argv[3]);

  const int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const std::string dir = bench::MakeTempFolder("load", "bontaro_bench_load");
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);  // the turns inherit it: no user settings
  const std::string path = dir + "/load.mdb";
  MakeDatabase(path, rows);

  // The comparison also brings the file into the page cache for both sides.
  const uint64_t digest = CompareResults(path, rows);
  double base = 1e9, ours = 1e9;
  for (int turn = 0; turn < kTurns; ++turn) {
    base = std::min(base, bench::FreshTurn("load", "base", path, digest));
    ours = std::min(ours, bench::FreshTurn("load", "ours", path, digest));
  }
  bench::Report("load", ours, base, 3);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

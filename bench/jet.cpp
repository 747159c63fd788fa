// Dialect benchmarks.
//
// jet_select: a SELECT over 1,000,000 rows with "WHERE Name Like 'M*' AND Datum > #1/1/2020#"
// as a client writes it (translated, run on a connection of the engine) against the same query
// written by hand in SQLite SQL (LIKE 'm%' and an ISO text comparison) on a plain SQLite
// connection. Both read every matching row; both must find the same rows.
//
// jet_translate: the translation of a 2,000-character statement against SQLite's own prepare
// of the statement it becomes (the least any text costs before it runs); mean of many turns.
//
// Prints: bench: jet_select ours=SECONDS base=SECONDS ratio=R
//         bench: jet_translate ours=SECONDS base=SECONDS ratio=R
// Optional argument: the row count (default 1000000).
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/jet_translate.h"
#include "bontaro/platform/dao/sqlite_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

void MakeDatabase(const std::string& path, int64_t rows) {
  const std::string fill =
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
      std::to_string(rows) +
      ") INSERT INTO Kunden (Name, Ort, Datum, Umsatz) SELECT "
      "substr('MmKkSsÄäBbWw', 1 + (i % 12), 1) || 'eier ' || (i % 977), 'Ort ' || (i % 50), "
      "date('2015-01-01', '+' || (i % 3000) || ' days') || ' 00:00:00', i * 0.5 FROM c";
  bench::MakeDatabaseBySql(
      "jet", path,
      "CREATE TABLE Kunden (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(40), Ort TEXT(40), "
      "Datum DATETIME, Umsatz DOUBLE, Aktiv BOOLEAN)",
      fill);
}

// Steps `stmt` to the end, reading every column; the ids of the rows.
std::vector<int64_t> ReadAll(sqlite3* db, sqlite3_stmt* stmt) {
  std::vector<int64_t> ids;
  const int cols = sqlite3_column_count(stmt);
  int rc;
  size_t bytes = 0;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    ids.push_back(sqlite3_column_int64(stmt, 0));
    for (int c = 1; c < cols; ++c) bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, c));
  }
  bench::CheckSqlite("jet", rc, db, "step");
  if (bytes == 0 && !ids.empty()) std::fprintf(stderr, "bench jet: no column was read\n");
  return ids;
}

constexpr char kJetQuery[] =
    "SELECT ID, Name, Ort, Datum, Umsatz FROM Kunden WHERE Name Like 'M*' AND Datum > #1/1/2020#";
constexpr char kSqliteQuery[] =
    "SELECT ID, Name, Ort, Datum, Umsatz FROM Kunden WHERE Name LIKE 'm%' AND Datum > "
    "'2020-01-01 00:00:00'";

void JetSelect(const std::string& path) {
  // Ours: the client's text, translated and run on a connection of the engine (with the
  // dialect's collation and functions).
  double ours = 0;
  std::vector<int64_t> ourRows;
  {
    auto connection = bontaro::dao::sqlite::Connection::Open(path, true, false);
    const auto start = Clock::now();
    const std::string sql = bontaro::dao::TranslateSql(kJetQuery);
    sqlite3_stmt* stmt = nullptr;
    bench::CheckSqlite("jet",
                       sqlite3_prepare_v2(connection->Handle(), sql.c_str(), -1, &stmt, nullptr),
                       connection->Handle(), "prepare");
    ourRows = ReadAll(connection->Handle(), stmt);
    sqlite3_finalize(stmt);
    ours = bench::Seconds(start);
  }
  double base = 0;
  std::vector<int64_t> baseRows;
  {
    sqlite3* raw = nullptr;
    bench::CheckSqlite("jet", sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr),
                       raw, "open");
    const auto start = Clock::now();
    sqlite3_stmt* stmt = nullptr;
    bench::CheckSqlite("jet", sqlite3_prepare_v2(raw, kSqliteQuery, -1, &stmt, nullptr), raw,
                       "prepare");
    baseRows = ReadAll(raw, stmt);
    sqlite3_finalize(stmt);
    base = bench::Seconds(start);
    sqlite3_close(raw);
  }
  if (ourRows != baseRows || ourRows.empty()) {
    std::fprintf(stderr, "bench jet_select: results differ (%zu rows against %zu)\n",
                 ourRows.size(), baseRows.size());
    std::exit(1);
  }
  std::printf("bench: jet_select ours=%.6f base=%.6f ratio=%.3f\n", ours, base, ours / base);
}

// A statement of about 2,000 characters with the dialect's constructs throughout.
std::string LongStatement() {
  std::string sql =
      "SELECT TOP 100 k.ID, k.Name & ' ' & k.Ort AS Anschrift, IIf(k.Umsatz > 100, "
      "'gross', 'klein') AS Klasse, Format(k.Datum, 'yyyy-mm-dd') AS Tag FROM "
      "Kunden AS k WHERE k.Aktiv = True";
  int i = 0;
  while (sql.size() < 1950) {
    sql += " AND (k.Name Like 'M" + std::to_string(i) + "*' OR k.Datum > #1/" +
           std::to_string(1 + i % 28) + "/2020# OR k.Ort = 'Köln " + std::to_string(i) + "')";
    ++i;
  }
  sql += " ORDER BY k.Name, k.Datum DESC";
  return sql;
}

void JetTranslate(const std::string& path) {
  const std::string jet = LongStatement();
  const std::string expected = bontaro::dao::TranslateSql(jet);
  auto connection = bontaro::dao::sqlite::Connection::Open(path, true, false);
  constexpr int kTurns = 2000;
  auto start = Clock::now();
  size_t total = 0;
  for (int t = 0; t < kTurns; ++t) {
    const std::string sql = bontaro::dao::TranslateSql(jet);
    total += sql.size();
    if (sql != expected) {
      std::fprintf(stderr, "bench jet_translate: translation differs between turns\n");
      std::exit(1);
    }
  }
  const double ours = bench::Seconds(start) / kTurns;
  const std::string& translated = expected;
  start = Clock::now();
  for (int t = 0; t < kTurns; ++t) {
    sqlite3_stmt* stmt = nullptr;
    bench::CheckSqlite(
        "jet", sqlite3_prepare_v2(connection->Handle(), translated.c_str(), -1, &stmt, nullptr),
        connection->Handle(), "prepare translated");
    sqlite3_finalize(stmt);
  }
  const double base = bench::Seconds(start) / kTurns;
  if (total != expected.size() * kTurns) std::exit(1);
  std::printf("bench: jet_translate ours=%.9f base=%.9f ratio=%.3f chars=%zu limit=0.000050%s\n",
              ours, base, ours / base, jet.size(), ours < 50e-6 ? "" : " OVER-LIMIT");
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const std::string dir =
      std::filesystem::temp_directory_path() / ("bontaro_bench_jet_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/jet.mdb";
  MakeDatabase(path, rows);
  JetSelect(path);
  JetTranslate(path);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

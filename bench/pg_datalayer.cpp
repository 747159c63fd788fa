// Benchmark of the DataLayer on a PostgreSQL server database against plain libpq, on a
// throwaway local server (tests/support/pg_server.sh), in the same run:
//   pg_load: 1,000,000 rows x 8 columns loaded through a DataLayer opened by the server's URI,
//            against a plain libpq loop in single-row mode that copies every value's text into
//            a vector;
//   pg_save: Save of 100,000 changed records, against a plain prepared libpq UPDATE loop in
//            one transaction, each side on its own copy of the table.
// Both sides must end with the same results, else the benchmark fails. Best of the turns per
// side, alternating. When no server can be started the benchmark says so and is skipped.
#include <filesystem>
#include <string>
#include <vector>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "pg_bench_server.h"

namespace {

using namespace pgbench;

constexpr int kLoadRows = 1000000;
constexpr int kSaveRows = 100000;
constexpr int kLoadTurns = 2;
constexpr int kSaveTurns = 2;

const char* kSelect = "SELECT id, n, big, x, name, note, stamp, flag FROM t ORDER BY id";

double PlainLoad(const Server& s, size_t& values) {
  PGconn* c = Plain(s);
  const auto t0 = std::chrono::steady_clock::now();
  if (!PQsendQuery(c, kSelect) || !PQsetSingleRowMode(c)) Fail(PQerrorMessage(c));
  std::vector<std::string> cells;
  cells.reserve(static_cast<size_t>(kLoadRows) * 8);
  while (PGresult* r = PQgetResult(c)) {
    const auto st = PQresultStatus(r);
    if (st == PGRES_SINGLE_TUPLE) {
      for (int i = 0; i < 8; ++i) cells.emplace_back(PQgetvalue(r, 0, i), PQgetlength(r, 0, i));
    } else if (st != PGRES_TUPLES_OK) {
      Fail(PQresultErrorMessage(r));
    }
    PQclear(r);
  }
  const double secs = Seconds(t0);
  values = cells.size();
  PQfinish(c);
  return secs;
}

double OurLoad(const Server& s, int32_t& rows) {
  bontaro::State() = bontaro::ComponentState{};
  const auto t0 = std::chrono::steady_clock::now();
  auto dl = bontaro::DataLayer::Create();
  dl->SetDatabaseByPath(Uri(s));
  if (!dl->GetRecordset(kSelect)) Fail("GetRecordset: " + dl->ErrorStatus());
  const double secs = Seconds(t0);
  rows = dl->RecordCount();
  dl->CloseDBConnection();
  return secs;
}

void CopyTable(const Server& s, const char* name) {
  PGconn* c = Plain(s);
  Exec(c, std::string("DROP TABLE IF EXISTS ") + name + "; CREATE TABLE " + name +
              " AS SELECT * FROM u; ALTER TABLE " + name + " ADD PRIMARY KEY (id)");
  PQfinish(c);
}

double PlainSave(const Server& s) {
  CopyTable(s, "base");
  PGconn* c = Plain(s);
  const auto t0 = std::chrono::steady_clock::now();
  PlainUpdates(c, kSaveRows);
  const double secs = Seconds(t0);
  PQfinish(c);
  return secs;
}

// The records are loaded and changed first, as a user has them; Save alone is timed.
double OurSave(const Server& s) {
  CopyTable(s, "ours");
  bontaro::State() = bontaro::ComponentState{};
  auto dl = bontaro::DataLayer::Create();
  dl->SetDatabaseByPath(Uri(s));
  if (!dl->GetRecordset("SELECT * FROM ours ORDER BY id"))
    Fail("GetRecordset: " + dl->ErrorStatus());
  for (int32_t i = 1; i <= dl->RecordCount(); ++i) {
    dl->MoveSpecific(i);
    dl->SetFieldValue("name", bontaro::Variant("changed " + std::to_string(i)));
  }
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = dl->Save();
  const double secs = Seconds(t0);
  if (!ok || !dl->ErrorStatus().empty()) Fail("Save: " + dl->ErrorStatus());
  dl->CloseDBConnection();
  return secs;
}

}  // namespace

int main() {
  pgbench::benchName = "bench_pg_datalayer";
  const Server server = Start();
  if (server.dir.empty()) {
    std::printf("bench: pg_load skipped: %s\n", server.reason.c_str());
    std::printf("bench: pg_save skipped: %s\n", server.reason.c_str());
    std::remove(server.state.c_str());
    return 0;
  }
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("bontaro_bench_pgdl_" + std::to_string(getpid()));
  fs::create_directories(dir / "config");
  fs::create_directories(dir / "logs");
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  bontaro::SaveSetting(bontaro::kSettingsApp, bontaro::kSettingsSection, "LogPath",
                       (dir / "logs").string());
  {
    PGconn* admin = PQconnectdb(("host=" + server.dir + " user=bontaro dbname=postgres").c_str());
    Exec(admin, "CREATE DATABASE bench");
    PQfinish(admin);
    PGconn* c = Plain(server);
    Exec(c,
         "CREATE TABLE t (id integer PRIMARY KEY, n integer, big bigint, x double precision, "
         "name varchar(40), note text, stamp timestamp, flag boolean)");
    Exec(c,
         "INSERT INTO t SELECT g, g % 1000, g::bigint * 1000003, g / 7.0, 'name ' || g, "
         "repeat('n', g % 20), timestamp '2020-01-01' + g * interval '1 minute', g % 2 = 0 "
         "FROM generate_series(1, " +
             std::to_string(kLoadRows) + ") g");
    Exec(c, "CREATE TABLE u AS SELECT id, name FROM t WHERE id <= " + std::to_string(kSaveRows));
    Exec(c, "VACUUM ANALYZE");
    PQfinish(c);
  }
  double base = 1e9, ours = 1e9;
  for (int turn = 0; turn < kLoadTurns; ++turn) {
    size_t values = 0;
    int32_t rows = 0;
    base = std::min(base, PlainLoad(server, values));
    ours = std::min(ours, OurLoad(server, rows));
    if (values != size_t{kLoadRows} * 8 || rows != kLoadRows) Fail("the two loads differ");
  }
  std::printf("bench: pg_load ours=%.3f base=%.3f ratio=%.2f\n", ours, base, ours / base);
  std::fflush(stdout);

  base = ours = 1e9;
  for (int turn = 0; turn < kSaveTurns; ++turn) {
    base = std::min(base, PlainSave(server));
    ours = std::min(ours, OurSave(server));
    PGconn* c = Plain(server);
    const std::string diff =
        Scalar(c, "SELECT count(*) FROM (SELECT * FROM base EXCEPT SELECT * FROM ours) d");
    PQfinish(c);
    if (diff != "0") Fail("the two saves differ");
  }
  std::printf("bench: pg_save ours=%.3f base=%.3f ratio=%.2f\n", ours, base, ours / base);
  Stop(server);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

// Benchmark of the PostgreSQL backend against plain libpq, on a throwaway local server
// (tests/support/pg_server.sh), in the same run:
//   pg_backend_load: 1,000,000 rows x 8 columns read through a backend statement into typed
//                    values, against a plain libpq loop in single-row mode that copies every
//                    value's text into a vector;
//   pg_backend_save: 100,000 rows changed through a prepared backend UPDATE with bound
//                    values in one transaction, against a plain prepared libpq UPDATE loop in
//                    one transaction, each side on its own copy of the table.
// Both sides must end with the same results (row counts and checksums; the two tables equal),
// else the benchmark fails. Best of three turns per side, alternating. When no server can be
// started the benchmark says so and is skipped.
#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/runtime/conversions.h"
#include "pg_bench_server.h"

namespace {

using namespace pgbench;

constexpr int kLoadRows = 1000000;
constexpr int kSaveRows = 100000;
constexpr int kTurns = 3;

const char* kSelect = "SELECT id, n, big, x, name, note, stamp, flag FROM t ORDER BY id";

// Plain libpq, single-row mode: every value's text copied into one vector.
double PlainLoad(const Server& s, long long& idSum, size_t& values) {
  PGconn* c = Plain(s);
  const auto t0 = std::chrono::steady_clock::now();
  if (!PQsendQuery(c, kSelect) || !PQsetSingleRowMode(c)) Fail(PQerrorMessage(c));
  std::vector<std::string> cells;
  cells.reserve(static_cast<size_t>(kLoadRows) * 8);
  idSum = 0;
  while (PGresult* r = PQgetResult(c)) {
    const auto st = PQresultStatus(r);
    if (st == PGRES_SINGLE_TUPLE) {
      for (int i = 0; i < 8; ++i) cells.emplace_back(PQgetvalue(r, 0, i), PQgetlength(r, 0, i));
      idSum += std::atoll(PQgetvalue(r, 0, 0));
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

// The backend: one prepared statement, typed values into one vector.
double OurLoad(const Server& s, long long& idSum, size_t& values) {
  auto c = bontaro::dao::backend::Open("postgresql:///bench?host=" + s.dir + "&user=bontaro", {});
  const auto t0 = std::chrono::steady_clock::now();
  auto st = c->Prepare(kSelect);
  std::vector<bontaro::Variant> cells;
  cells.reserve(static_cast<size_t>(kLoadRows) * 8);
  idSum = 0;
  while (st->Step()) {
    for (int i = 0; i < 8; ++i) cells.push_back(st->Value(i));
    idSum += cells[cells.size() - 8].AsLong();
  }
  const double secs = Seconds(t0);
  values = cells.size();
  return secs;
}

double PlainSave(const Server& s) {
  PGconn* c = Plain(s);
  Exec(c,
       "DROP TABLE IF EXISTS base; CREATE TABLE base AS SELECT * FROM u; "
       "ALTER TABLE base ADD PRIMARY KEY (id)");
  const auto t0 = std::chrono::steady_clock::now();
  PlainUpdates(c, kSaveRows);
  const double secs = Seconds(t0);
  PQfinish(c);
  return secs;
}

double OurSave(const Server& s) {
  {
    PGconn* c = Plain(s);
    Exec(c,
         "DROP TABLE IF EXISTS ours; CREATE TABLE ours AS SELECT * FROM u; "
         "ALTER TABLE ours ADD PRIMARY KEY (id)");
    PQfinish(c);
  }
  auto c = bontaro::dao::backend::Open("postgresql:///bench?host=" + s.dir + "&user=bontaro", {});
  const auto t0 = std::chrono::steady_clock::now();
  auto st =
      c->Prepare("UPDATE " + c->QuoteIdentifier("ours") + " SET " + c->QuoteIdentifier("name") +
                 " = $1 WHERE " + c->QuoteIdentifier("id") + " = $2");
  c->Begin();
  for (int i = 1; i <= kSaveRows; ++i) {
    st->Reset();
    st->Bind(1, bontaro::Variant("changed " + std::to_string(i)));
    st->Bind(2, bontaro::Variant(static_cast<int32_t>(i)));
    st->Run();
    if (st->Changes() != 1) Fail("an update changed no row");
  }
  c->Commit();
  return Seconds(t0);
}

}  // namespace

int main() {
  pgbench::benchName = "bench_pg_backend";
  const Server server = Start();
  if (server.dir.empty()) {
    std::printf("bench: pg_backend skipped: %s\n", server.reason.c_str());
    std::remove(server.state.c_str());
    return 0;
  }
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
  for (int turn = 0; turn < kTurns; ++turn) {
    long long baseSum = 0, ourSum = 0;
    size_t baseValues = 0, ourValues = 0;
    base = std::min(base, PlainLoad(server, baseSum, baseValues));
    ours = std::min(ours, OurLoad(server, ourSum, ourValues));
    if (baseSum != ourSum || baseValues != ourValues || ourValues != size_t{kLoadRows} * 8)
      Fail("the two loads read different rows");
  }
  std::printf("bench: pg_backend_load ours=%.3f base=%.3f ratio=%.2f\n", ours, base, ours / base);

  base = ours = 1e9;
  for (int turn = 0; turn < kTurns; ++turn) {
    base = std::min(base, PlainSave(server));
    ours = std::min(ours, OurSave(server));
    PGconn* c = Plain(server);
    const std::string diff =
        Scalar(c, "SELECT count(*) FROM (SELECT * FROM base EXCEPT SELECT * FROM ours) d");
    const std::string changed = Scalar(c, "SELECT count(*) FROM ours WHERE name LIKE 'changed %'");
    PQfinish(c);
    if (diff != "0" || changed != std::to_string(kSaveRows)) Fail("the two saves differ");
  }
  std::printf("bench: pg_backend_save ours=%.3f base=%.3f ratio=%.2f\n", ours, base, ours / base);
  Stop(server);
  return 0;
}

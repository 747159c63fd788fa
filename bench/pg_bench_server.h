// The throwaway PostgreSQL server of a benchmark (tests/support/pg_server.sh) and plain libpq
// helpers on its database "bench", shared by the PostgreSQL benchmarks.
#pragma once

#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace pgbench {

// The program's name in its failure messages.
inline const char* benchName = "bench_pg";

// Ends the process with status 1 and never returns, so code after a check can rely on the check
// having passed.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "%s: FAILED: %s\n", benchName, what.c_str());
  std::exit(1);
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// BONTARO_SOURCE_DIR wins and is used as it stands; otherwise the root is derived from the running
// program's own path by cutting its last four components.
inline std::string SourceDir() {
  const char* env = std::getenv("BONTARO_SOURCE_DIR");
  if (env) return env;
  char buf[4096];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe = n > 0 ? std::string(buf, static_cast<size_t>(n)) : ".";
  // build/release/bench/bench_pg_backend -> source root
  for (int i = 0; i < 4; ++i) exe = exe.substr(0, exe.rfind('/'));
  return exe;
}

// An empty dir means that no server is available; reason counts only then.
struct Server {
  std::string state;
  std::string dir;
  std::string reason;
};

// A server that cannot start is no failure here: the caller must test dir before it connects.
inline Server Start() {
  Server s;
  char tmpl[] = "/tmp/bontaro_benchpg_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) Fail("no state file");
  close(fd);
  s.state = tmpl;
  const std::string cmd = "bash '" + SourceDir() + "/tests/support/pg_server.sh' start '" +
                          s.state + "' " + std::to_string(getpid()) + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) s.reason = "the server script failed";
  std::ifstream in(s.state);
  std::string line;
  // The script answers through the state file. A "skip=" line replaces the general reason set
  // above.
  while (std::getline(in, line)) {
    if (line.rfind("dir=", 0) == 0) s.dir = line.substr(4);
    if (line.rfind("skip=", 0) == 0) s.reason = line.substr(5);
  }
  if (s.dir.empty() && s.reason.empty()) s.reason = "the server did not start";
  return s;
}

inline void Stop(const Server& s) {
  const std::string cmd =
      "bash '" + SourceDir() + "/tests/support/pg_server.sh' stop '" + s.state + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "%s: server stop failed\n", benchName);
}

// The caller owns the connection and ends it with PQfinish. libpq takes a host that starts with a
// slash as a socket directory.
inline PGconn* Plain(const Server& s) {
  PGconn* c = PQconnectdb(("host=" + s.dir + " user=bontaro dbname=bench").c_str());
  if (PQstatus(c) != CONNECTION_OK) Fail(PQerrorMessage(c));
  PQsetNoticeProcessor(
      c, [](void*, const char*) {}, nullptr);
  return c;
}

// `sql` may hold several statements split by semicolons; PQexec stops at the first that fails and
// returns the last result.
inline void Exec(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  const auto st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail(PQresultErrorMessage(r));
  PQclear(r);
}

// The query must yield at least one row; a null comes back as an empty string.
inline std::string Scalar(PGconn* c, const std::string& sql) {
  PGresult* r = PQexec(c, sql.c_str());
  if (PQresultStatus(r) != PGRES_TUPLES_OK) Fail(PQresultErrorMessage(r));
  // The value points into the result, so it is copied before PQclear frees it.
  std::string v = PQgetvalue(r, 0, 0);
  PQclear(r);
  return v;
}

// The URI of the benchmark database on `s`.
inline std::string Uri(const Server& s) {
  return "postgresql:///bench?host=" + s.dir + "&user=bontaro";
}

// The baseline of a save: a prepared UPDATE of "name" in table base for ids 1..rows, in one
// transaction.
inline void PlainUpdates(PGconn* c, int rows) {
  // With no parameter types given, the server infers them from the columns, so the id can be sent
  // as text. The name "upd" stays taken on this connection, so a second call needs a new one.
  PGresult* p = PQprepare(c, "upd", "UPDATE base SET name = $1 WHERE id = $2", 0, nullptr);
  if (PQresultStatus(p) != PGRES_COMMAND_OK) Fail(PQresultErrorMessage(p));
  PQclear(p);
  Exec(c, "BEGIN");
  for (int i = 1; i <= rows; ++i) {
    const std::string name = "changed " + std::to_string(i);
    const std::string id = std::to_string(i);
    const char* values[2] = {name.c_str(), id.c_str()};
    PGresult* r = PQexecPrepared(c, "upd", 2, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) Fail(PQresultErrorMessage(r));
    PQclear(r);
  }
  Exec(c, "COMMIT");
}

}  // namespace pgbench

// The throwaway PostgreSQL server of a test run, and fresh databases on it.
//
// Under CTest the run's server is started once (tests/support/pg_server.sh, a CTest fixture)
// and named by the state file BONTARO_PG_STATE_FILE. A test program run by hand starts its own
// server on first use and stops it at exit. When no server can be started (the server binaries
// are missing), PostgreSQL cases skip with the reason: BONTARO_REQUIRE_PG().
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bontaro::testing {

class PgTestServer {
 public:
  // The run's server, started on first use when no running one is named by the state file.
  static PgTestServer& Get() {
    static PgTestServer server;
    return server;
  }

  bool Available() const { return !dir_.empty(); }
  // Why no server is available.
  const std::string& Reason() const { return reason_; }
  // Folder of the server's Unix socket.
  const std::string& SocketDir() const { return dir_; }

  // Connection URI of database `db` as `user` (the trusted superuser by default).
  std::string Uri(const std::string& db, const std::string& user = "bontaro") const {
    return "postgresql:///" + db + "?host=" + dir_ + "&user=" + user;
  }

  // A new empty database with a name unique to this process and call; returns its name.
  std::string NewDatabase(const std::string& prefix = "t") {
    static std::atomic<int> counter{0};
    const std::string name =
        prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    Admin("DROP DATABASE IF EXISTS \"" + name + "\"");
    Admin("CREATE DATABASE \"" + name + "\"");
    return name;
  }
  void DropDatabase(const std::string& name) {
    Admin("DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)");
  }

  // Runs SQL on database `db` as the superuser; returns libpq's message, empty on success.
  std::string Sql(const std::string& db, const std::string& sql) const {
    PGconn* c = PQconnectdb(("host=" + dir_ + " user=bontaro dbname=" + db).c_str());
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    std::string err;
    if (PQstatus(c) != CONNECTION_OK) {
      err = PQerrorMessage(c);
    } else {
      PGresult* r = PQexec(c, sql.c_str());
      const auto st = PQresultStatus(r);
      if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) err = PQresultErrorMessage(r);
      PQclear(r);
    }
    PQfinish(c);
    return err;
  }
  // First value of the first row of a query, empty when there is none.
  std::string Scalar(const std::string& db, const std::string& sql) const {
    PGconn* c = PQconnectdb(("host=" + dir_ + " user=bontaro dbname=" + db).c_str());
    std::string out;
    if (PQstatus(c) == CONNECTION_OK) {
      PGresult* r = PQexec(c, sql.c_str());
      if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0)
        out = PQgetvalue(r, 0, 0);
      PQclear(r);
    }
    PQfinish(c);
    return out;
  }

  ~PgTestServer() {
    if (!ownState_.empty())
      std::system(("bash '" + Script() + "' stop '" + ownState_ + "'").c_str());
  }

 private:
  PgTestServer() {
#ifdef BONTARO_PG_STATE_FILE
    if (ReadState(BONTARO_PG_STATE_FILE)) return;
#endif
    // No server of the run: start one for this process.
    char tmpl[] = "/tmp/bontaro_pgstate_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) {
      reason_ = "cannot make a state file";
      return;
    }
    close(fd);
    ownState_ = tmpl;
    // The script stops the server itself once this process has ended, however it ends.
    std::system(
        ("bash '" + Script() + "' start '" + ownState_ + "' " + std::to_string(getpid())).c_str());
    if (!ReadState(ownState_) && reason_.empty()) reason_ = "the test server did not start";
  }

  static std::string Script() {
    const char* src = std::getenv("BONTARO_SOURCE_DIR");
#ifdef BONTARO_SOURCE_ROOT
    if (!src) src = BONTARO_SOURCE_ROOT;
#endif
    return std::string(src ? src : ".") + "/tests/support/pg_server.sh";
  }

  // Reads "dir=" or "skip=" from a state file; True when it names a running server (its
  // socket exists) or a reason to skip.
  bool ReadState(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::string dir;
    std::string skip;
    while (std::getline(in, line)) {
      if (line.rfind("dir=", 0) == 0) dir = line.substr(4);
      if (line.rfind("skip=", 0) == 0) skip = line.substr(5);
    }
    if (!skip.empty()) {
      reason_ = skip;
      return true;
    }
    if (dir.empty() || !std::filesystem::exists(dir + "/.s.PGSQL.5432")) return false;
    dir_ = dir;
    return true;
  }

  void Admin(const std::string& sql) {
    const std::string err = Sql("postgres", sql);
    if (!err.empty()) ADD_FAILURE() << "test server: " << err;
  }

  std::string dir_;
  std::string reason_;
  std::string ownState_;
};

}  // namespace bontaro::testing

// Skips the current test, with the reason, when no PostgreSQL test server is available.
#define BONTARO_REQUIRE_PG()                                                              \
  do {                                                                                    \
    if (!::bontaro::testing::PgTestServer::Get().Available())                             \
      GTEST_SKIP() << "PostgreSQL: " << ::bontaro::testing::PgTestServer::Get().Reason(); \
  } while (0)

// The run's throwaway PostgreSQL server: reachable only through its Unix socket, running as an
// unprivileged user, and giving each test a database of its own.
#include <sys/stat.h>

#include "tests/support/pg_server.h"

namespace bontaro::testing {
namespace {

TEST(PgTestServer, ListensOnlyOnItsOwnSocket) {
  BONTARO_REQUIRE_PG();
  auto& server = PgTestServer::Get();
  // An empty listen_addresses makes PostgreSQL open no TCP port at all, so the Unix socket is the
  // only way in.
  EXPECT_EQ(server.Scalar("postgres", "SHOW listen_addresses"), "");
  EXPECT_EQ(server.Scalar("postgres", "SHOW unix_socket_directories"), server.SocketDir());
}

TEST(PgTestServer, RunsAsAnUnprivilegedUser) {
  BONTARO_REQUIRE_PG();
  struct stat st {};
  // PostgreSQL names its socket file after the port. The file belongs to the user the server
  // process runs as, so its owner tells whether that is root.
  ASSERT_EQ(stat((PgTestServer::Get().SocketDir() + "/.s.PGSQL.5432").c_str(), &st), 0);
  EXPECT_NE(st.st_uid, 0u) << "the server's socket belongs to root";
}

TEST(PgTestServer, GivesEachTestItsOwnDatabase) {
  BONTARO_REQUIRE_PG();
  auto& server = PgTestServer::Get();
  const std::string a = server.NewDatabase();
  const std::string b = server.NewDatabase();
  ASSERT_NE(a, b);
  EXPECT_EQ(server.Sql(a, "CREATE TABLE t (id integer)"), "");
  // The same query must give 1 in a and 0 in b: a table made by one test stays invisible to the
  // next.
  EXPECT_EQ(server.Scalar(a, "SELECT count(*) FROM pg_tables WHERE tablename = 't'"), "1");
  EXPECT_EQ(server.Scalar(b, "SELECT count(*) FROM pg_tables WHERE tablename = 't'"), "0");
  server.DropDatabase(a);
  server.DropDatabase(b);
  // Asked through the postgres database, since a dropped database accepts no connection.
  EXPECT_EQ(
      server.Scalar("postgres", "SELECT count(*) FROM pg_database WHERE datname = '" + a + "'"),
      "0");
}

TEST(PgTestServer, PasswordRoleRefusesAWrongPassword) {
  BONTARO_REQUIRE_PG();
  auto& server = PgTestServer::Get();
  const std::string base = "host=" + server.SocketDir() + " dbname=postgres user=bontaro_pw";
  // PQconnectdb hands back a connection object for a refused login too, so PQfinish is needed on
  // both paths.
  PGconn* wrong = PQconnectdb((base + " password=not-it").c_str());
  EXPECT_NE(PQstatus(wrong), CONNECTION_OK);
  PQfinish(wrong);
  PGconn* right = PQconnectdb((base + " password=secret-pw").c_str());
  EXPECT_EQ(PQstatus(right), CONNECTION_OK) << PQerrorMessage(right);
  PQfinish(right);
}

}  // namespace
}  // namespace bontaro::testing

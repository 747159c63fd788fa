// What only a server database does: connection URIs and their passwords, logins refused,
// databases created on the server, a server that drops the connection mid-transaction, and
// two processes writing into one table at once.
#include <sys/wait.h>
#include <unistd.h>

#include "bontaro/platform/dao/pg_errors.h"
#include "bontaro/platform/dao/server_uri.h"
#include "bontaro/runtime/conversions.h"
#include "tests/pg/backend_fixture.h"

namespace bontaro::dao::testing {
namespace {

using bontaro::testing::PgTestServer;

TEST(ServerUri, PasswordsNeverShow) {
  struct Case {
    const char* uri;
    const char* shown;
    const char* password;
  };
  constexpr Case kCases[] = {
      {"postgresql://ann:s3cr%40t@db.example:5432/shop", "postgresql://ann@db.example:5432/shop",
       "s3cr@t"},
      {"postgres://ann@db/shop?password=pw&sslmode=require",
       "postgres://ann@db/shop?sslmode=require", "pw"},
      {"POSTGRESQL:///shop?host=/tmp/s&Password=x", "POSTGRESQL:///shop?host=/tmp/s", "x"},
      {"postgresql://db/shop", "postgresql://db/shop", ""},
      {"postgresql://ann:@db/shop", "postgresql://ann@db/shop", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.uri);
    EXPECT_TRUE(IsServerUri(c.uri));
    EXPECT_EQ(RedactedUri(c.uri), c.shown);
    EXPECT_EQ(UriPassword(c.uri), c.password);
  }
  for (const char* path : {"/data/shop.mdb", "postgresql:/x", "shop.mdb", "file:postgres://"})
    EXPECT_FALSE(IsServerUri(path)) << path;
}

TEST(ServerErrors, SqlStatesMapToEngineNumbers) {
  struct Case {
    const char* sqlstate;
    const char* message;
    int32_t number;
  };
  constexpr Case kCases[] = {
      {"23505", "duplicate key value", kErrDuplicateKey},
      {"23502", "null value in column", kErrRequired},
      {"42P01", "relation does not exist", kErrInputTable},
      {"42P07", "relation already exists", kErrObjectExists},
      {"42703", "column does not exist", kErrTooFewParameters},
      {"42701", "column specified more than once", kErrFieldDefinedTwice},
      {"42601", "syntax error at or near", kErrSyntax},
      {"42601", "cannot insert multiple commands into a prepared statement",
       kErrCharactersAfterEnd},
      {"40P01", "deadlock detected", kErrLocked},
      {"55P03", "could not obtain lock", kErrLocked},
      {"25006", "cannot execute INSERT in a read-only transaction", kErrReadOnly},
      {"22P02", "invalid input syntax for type integer", kErrConversion},
      {"22001", "value too long for type character varying(5)", kErrFieldTooSmall},
      {"28P01", "password authentication failed", kErrBadAccount},
      {"42P04", "database already exists", kErrDatabaseExists},
      {"XX000", "internal error", kErrEngine},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sqlstate + std::string(" ") + c.message);
    const DaoError e = pg::MapServerError({c.sqlstate, c.message, "", ""}, "DAO.Database");
    EXPECT_EQ(e.Number(), c.number);
  }
  const DaoError required =
      pg::MapServerError({"23502", "null value", "Customers", "Name"}, "DAO.Database");
  EXPECT_NE(required.Description().find("'Customers.Name'"), std::string::npos);
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BONTARO_REQUIRE_PG();
    db_ = Server().NewDatabase("s");
  }
  void TearDown() override {
    if (!db_.empty()) Server().DropDatabase(db_);
  }
  static PgTestServer& Server() { return PgTestServer::Get(); }
  std::string db_;
};

TEST_F(ServerTest, RefusedLoginGivesTheReasonNeverThePassword) {
  const std::string secret = "Wr0ng-Secret-77";
  struct Case {
    const char* how;
    std::string uri;
    std::string optionPassword;
  };
  const Case cases[] = {
      {"password in the URI",
       "postgresql://bontaro_pw:" + secret + "@/" + db_ + "?host=" + Server().SocketDir(), ""},
      {"password from the caller", Server().Uri(db_, "bontaro_pw"), secret},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    backend::OpenOptions o;
    o.password = c.optionPassword;
    std::string description;
    EXPECT_EQ(ErrorOf([&] { backend::Open(c.uri, o); }, &description), kErrBadAccount);
    EXPECT_NE(description.find("password authentication failed"), std::string::npos) << description;
    EXPECT_EQ(description.find(secret), std::string::npos) << description;
  }
  backend::OpenOptions right;
  right.password = "secret-pw";
  EXPECT_EQ(backend::Open(Server().Uri(db_, "bontaro_pw"), right)->Kind(), "postgresql");
}

TEST_F(ServerTest, UnreachableServerGivesTheOpenError) {
  const std::string secret = "Another-Secret-1";
  const std::string uri =
      "postgresql://bontaro:" + secret + "@/" + db_ + "?host=/nonexistent/socket/folder";
  std::string description;
  EXPECT_EQ(ErrorOf([&] { backend::Open(uri, {}); }, &description), kErrFileNotFound);
  EXPECT_NE(description.find("/nonexistent/socket/folder"), std::string::npos) << description;
  EXPECT_EQ(description.find(secret), std::string::npos) << description;
  // A database that is not on the server.
  EXPECT_EQ(ErrorOf([&] { backend::Open(Server().Uri("no_such_database_here"), {}); }),
            kErrFileNotFound);
}

TEST_F(ServerTest, CreateMakesTheDatabaseOnTheServerOnce) {
  const std::string name = db_ + "_new";
  backend::OpenOptions create;
  create.create = true;
  auto c = backend::Open(Server().Uri(name), create);
  c->Exec("CREATE TABLE t (v integer)");
  c.reset();
  EXPECT_EQ(Server().Scalar(name, "SELECT count(*) FROM pg_tables WHERE tablename = 't'"), "1");
  EXPECT_EQ(ErrorOf([&] { backend::Open(Server().Uri(name), create); }), kErrDatabaseExists);
  Server().DropDatabase(name);
}

TEST_F(ServerTest, ServerThatDropsTheConnectionLosesOnlyTheOpenTransaction) {
  auto c = backend::Open(Server().Uri(db_), {});
  c->Exec("CREATE TABLE t (v integer)");
  auto ins = c->Prepare("INSERT INTO t VALUES ($1)");
  auto pid = c->Prepare("SELECT pg_backend_pid()");
  ASSERT_TRUE(pid->Step());
  const std::string backendPid = CStr(pid->Value(0));
  c->Begin();
  ins->Bind(1, Variant(int32_t{1}));
  ins->Run();
  // The server ends this session (as a restart would).
  EXPECT_EQ(Server().Sql("postgres", "SELECT pg_terminate_backend(" + backendPid + ")"), "");
  ins->Reset();
  ins->Bind(1, Variant(int32_t{2}));
  std::string description;
  EXPECT_NE(ErrorOf([&] { ins->Run(); }, &description), 0);
  EXPECT_NE(description.find("terminat"), std::string::npos) << description;
  c->Rollback();
  // The next transaction reconnects and prepares the statement again.
  c->Begin();
  ins->Reset();
  ins->Bind(1, Variant(int32_t{3}));
  ins->Run();
  c->Commit();
  EXPECT_EQ(Server().Scalar(db_, "SELECT string_agg(v::text, ',') FROM t"), "3");
}

TEST_F(ServerTest, TwoProcessesInsertingAtOnceLoseNothing) {
  {
    auto c = backend::Open(Server().Uri(db_), {});
    c->Exec(
        "CREATE TABLE t (id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, who integer, "
        "n integer)");
  }
  constexpr int kRows = 200;
  pid_t children[2];
  for (int who = 0; who < 2; ++who) {
    children[who] = fork();
    ASSERT_GE(children[who], 0);
    if (children[who] == 0) {
      int status = 0;
      try {
        auto c = backend::Open(Server().Uri(db_), {});
        auto ins = c->Prepare("INSERT INTO t (who, n) VALUES ($1, $2) RETURNING id");
        for (int i = 0; i < kRows; i += 10) {
          c->Begin();
          for (int j = i; j < i + 10; ++j) {
            ins->Reset();
            ins->Bind(1, Variant(int32_t{who}));
            ins->Bind(2, Variant(int32_t{j}));
            ins->Run();
          }
          c->Commit();
        }
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Server().Scalar(db_, "SELECT count(DISTINCT (who, n)) FROM t"),
            std::to_string(2 * kRows));
  EXPECT_EQ(Server().Scalar(db_, "SELECT count(DISTINCT id) FROM t"), std::to_string(2 * kRows));
}

}  // namespace
}  // namespace bontaro::dao::testing

// Users of a server database are the server's login roles: created and given passwords
// through the engine, logged in with, refused with a wrong password, and never sent in clear.
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "bontaro/platform/dao/database.h"
#include "bontaro/platform/dao/dbengine.h"
#include "bontaro/platform/dao/pg_sql_support.h"
#include "bontaro/platform/dao/workgroup.h"
#include "tests/datalayer/datalayer_fixture.h"
#include "tests/pg/backend_fixture.h"

namespace bontaro::dao::testing {
namespace {

using bontaro::testing::PgTestServer;

std::string QuotedRole(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

class ServerUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BONTARO_REQUIRE_PG();
    db_ = PgTestServer::Get().NewDatabase("roles");
    uri_ = PgTestServer::Get().Uri(db_);
  }
  void TearDown() override {
    // The engine of this thread goes back to its defaults for the next test.
    DBEngine().DefaultUser("Admin");
    DBEngine().DefaultPassword("");
    if (db_.empty()) return;
    PgTestServer::Get().DropDatabase(db_);
    for (const auto& role : roles_)
      PgTestServer::Get().Sql("postgres", "DROP ROLE IF EXISTS " + QuotedRole(role));
  }

  // A role name unique to this process, dropped after the test.
  std::string NewRole(const std::string& base) {
    static std::atomic<int> counter{0};
    roles_.push_back(base + " " + std::to_string(getpid()) + "_" + std::to_string(counter++));
    return roles_.back();
  }
  // Members of bontaro_login must give their password at login (tests/support/pg_server.sh).
  void RequirePassword(const std::string& role) {
    ASSERT_EQ(PgTestServer::Get().Sql("postgres", "GRANT bontaro_login TO " + QuotedRole(role)),
              "");
  }
  // Logs in as `user` through the engine and returns the server's current_user.
  std::string LoginAs(const std::string& user, const std::string& password) {
    DBEngine().DefaultUser(user);
    DBEngine().DefaultPassword(password);
    auto db = DBEngine().OpenDatabase(uri_);
    auto st = db->Backend().Prepare("SELECT current_user::text");
    EXPECT_TRUE(st->Step());
    return std::string(st->Value(0).AsString());
  }
  std::string RoleCount(const std::string& role) {
    auto c = backend::Open(uri_, {});
    auto st = c->Prepare("SELECT count(*)::text FROM pg_roles WHERE rolname = $1");
    st->Bind(1, Variant(role));
    EXPECT_TRUE(st->Step());
    return std::string(st->Value(0).AsString());
  }

  std::string db_;
  std::string uri_;
  std::vector<std::string> roles_;
};

TEST_F(ServerUsersTest, AddedUserLogsInWithItsPasswordOnly) {
  const std::string role = NewRole("clerk");
  const std::string password = "pa'ss\"w\\d $1 ;";
  AddWorkgroupUser(uri_, role, password);
  RequirePassword(role);
  EXPECT_EQ(LoginAs(role, password), role);

  std::string description;
  EXPECT_EQ(ErrorOf([&] { LoginAs(role, "not-" + password); }, &description), kErrBadAccount);
  EXPECT_NE(description.find("Not a valid account name or password."), std::string::npos);
  EXPECT_NE(description.find("password authentication failed"), std::string::npos) << description;
  EXPECT_EQ(description.find(password), std::string::npos) << description;
}

TEST_F(ServerUsersTest, ChangedPasswordReplacesTheOldOne) {
  const std::string role = NewRole("keeper");
  AddWorkgroupUser(uri_, role, "first-pw");
  RequirePassword(role);
  SetWorkgroupPassword(uri_, role, "second-pw");
  EXPECT_EQ(ErrorOf([&] { LoginAs(role, "first-pw"); }), kErrBadAccount);
  EXPECT_EQ(LoginAs(role, "second-pw"), role);
  // The role changes its own password through its own login.
  DBEngine().DefaultUser(role);
  DBEngine().DefaultPassword("second-pw");
  SetDatabaseUserPassword(*DBEngine().OpenDatabase(uri_), role, "third-pw");
  EXPECT_EQ(LoginAs(role, "third-pw"), role);
}

TEST_F(ServerUsersTest, NamesWithQuotesAndBlanksStayOneName) {
  const std::string kNames[] = {"Ann \"Q\" Lee", "x\"; DROP ROLE bontaro_pw; --",
                                "O'Brien  two blanks", "Jürgen"};
  for (const auto& base : kNames) {
    SCOPED_TRACE(base);
    const std::string role = NewRole(base);
    auto db = DBEngine().OpenDatabase(uri_);
    AddDatabaseUser(*db, role, "pw-" + base);
    EXPECT_EQ(RoleCount(role), "1");
    RequirePassword(role);
    EXPECT_EQ(LoginAs(role, "pw-" + base), role);
    DBEngine().DefaultUser("Admin");
    DBEngine().DefaultPassword("");
  }
  EXPECT_EQ(RoleCount("bontaro_pw"), "1");
}

TEST_F(ServerUsersTest, RefusalsGiveTheEngineNumbers) {
  const std::string role = NewRole("twice");
  auto db = DBEngine().OpenDatabase(uri_);
  AddDatabaseUser(*db, role, "pw");
  struct Case {
    const char* what;
    std::function<void()> run;
    int32_t number;
  };
  const std::string tooLong(64, 'r');
  const Case kCases[] = {
      {"existing role", [&] { AddDatabaseUser(*db, role, "pw"); }, kErrObjectExists},
      {"missing role", [&] { SetDatabaseUserPassword(*db, NewRole("absent"), "pw"); },
       kErrBadAccount},
      {"empty name", [&] { AddDatabaseUser(*db, "", "pw"); }, kErrInvalidName},
      {"name beyond 63 bytes", [&] { AddDatabaseUser(*db, tooLong, "pw"); }, kErrInvalidName},
      {"empty password", [&] { AddDatabaseUser(*db, NewRole("nopw"), ""); }, kErrBadAccount},
      {"workgroup file on a server", [&] { CreateWorkgroup(uri_, "Admin", "pw"); }, 3251},
      {"workgroup marks on a server", [&] { SecureDatabase(*db, "/tmp/none.mdw", "Admin", "pw"); },
       3251},
  };
  for (const auto& c : kCases) EXPECT_EQ(ErrorOf(c.run), c.number) << c.what;
  EXPECT_EQ(RoleCount(tooLong.substr(0, 63)), "0");
}

TEST_F(ServerUsersTest, StatementsSentHoldOnlyTheHash) {
  const std::string role = NewRole("logged");
  const std::string first = "clear-text-one-7f3a";
  const std::string second = "clear-text-two-9b1c";
  {
    auto db = DBEngine().OpenDatabase(uri_);
    // The server writes every statement of this session to its log.
    db->Backend().Exec("SET log_statement = 'all'");
    AddDatabaseUser(*db, role, first);
    SetDatabaseUserPassword(*db, role, second);
  }
  std::ifstream log(PgTestServer::Get().SocketDir() + "/server.log");
  ASSERT_TRUE(log.good()) << "the test server's log cannot be read";
  int statements = 0;
  for (std::string line; std::getline(log, line);) {
    EXPECT_EQ(line.find(first), std::string::npos) << line;
    EXPECT_EQ(line.find(second), std::string::npos) << line;
    if (line.find(QuotedRole(role)) == std::string::npos) continue;
    ++statements;
    EXPECT_NE(line.find("PASSWORD 'SCRAM-SHA-256$"), std::string::npos) << line;
  }
  EXPECT_EQ(statements, 2);
  EXPECT_EQ(
      PgTestServer::Get().Scalar(
          "postgres", "SELECT left(rolpassword, 14) FROM pg_authid WHERE rolname = '" + role + "'"),
      "SCRAM-SHA-256$");
}

// The credentials a client gives the component, on a server database.
class ServerLoginTest : public bontaro::testing::DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    BONTARO_REQUIRE_PG();
    db_ = PgTestServer::Get().NewDatabase("login");
    uri_ = PgTestServer::Get().Uri(db_);
    // As a database the component created: its owner installed the SQL definitions, which a
    // plain role may not create in the schema "public".
    pg::InstallSqlSupport(*backend::Open(uri_, {}));
    role_ = "login " + std::to_string(getpid());
    AddWorkgroupUser(uri_, role_, "right-pw");
    ASSERT_EQ(PgTestServer::Get().Sql("postgres", "GRANT bontaro_login TO " + QuotedRole(role_)),
              "");
  }
  void TearDown() override {
    DataLayerTest::TearDown();
    DBEngine().DefaultUser("Admin");
    DBEngine().DefaultPassword("");
    if (db_.empty()) return;
    PgTestServer::Get().DropDatabase(db_);
    PgTestServer::Get().Sql("postgres", "DROP ROLE IF EXISTS " + QuotedRole(role_));
  }
  std::string db_;
  std::string uri_;
  std::string role_;
};

TEST_F(ServerLoginTest, WorkgroupCredentialsLogInAndTheWorkgroupFileIsIgnored) {
  auto dl = NewLayer();
  dl->SetDatabaseByPathAndWorkgroup(uri_, dir_ + "/no such.mdw", role_, "right-pw");
  ASSERT_TRUE(State().databaseSet) << dl->ErrorStatus();
  auto st = State().database->Backend().Prepare("SELECT current_user::text");
  ASSERT_TRUE(st->Step());
  EXPECT_EQ(st->Value(0).AsString(), role_);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/no such.mdw"));
}

TEST_F(ServerLoginTest, WrongPasswordLeavesNoDatabaseAndShowsNoPassword) {
  auto dl = NewLayer();
  dl->SetDatabaseByPathAndWorkgroup(uri_, "", role_, "wrong-pw-5e2d");
  EXPECT_FALSE(State().databaseSet);
  const std::string status = dl->ErrorStatus();
  EXPECT_NE(status.find("password authentication failed"), std::string::npos) << status;
  EXPECT_EQ(status.find("wrong-pw-5e2d"), std::string::npos) << status;
}

TEST(FileUsers, DatabaseFileKeepsItsUsersInTheWorkgroupFile) {
  char tmpl[] = "/tmp/bontaro_users_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/users.db";
  {
    auto db = DBEngine().CreateDatabase(path);
    EXPECT_EQ(ErrorOf([&] { AddDatabaseUser(*db, "Anna", "pw"); }), 3251);
    EXPECT_EQ(ErrorOf([&] { SetDatabaseUserPassword(*db, "Admin", "pw"); }), 3251);
  }
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace bontaro::dao::testing

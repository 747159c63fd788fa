// Workgroup files and databases secured by them.
#include <fstream>

#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

// The workgroup file, user and password are settings of the one engine that DBEngine() returns, so
// they outlast a test. TearDown sets them back, otherwise the next test would open its databases
// with the credentials of the last.
class WorkgroupTest : public DaoTest {
 protected:
  void TearDown() override {
    DBEngine().SystemDB("");
    DBEngine().DefaultUser("Admin");
    DBEngine().DefaultPassword("");
    DaoTest::TearDown();
  }
};

TEST_F(WorkgroupTest, SecuredDatabaseOpensOnlyWithAValidUser) {
  const std::string wg = Path("system.mdw");
  CreateWorkgroup(wg, "Admin", "geheim");
  AddWorkgroupUser(wg, "Mia", "pass word");
  // User names ignore letter case, so "mia" is already taken by "Mia".
  EXPECT_EQ(ErrorOf([&] { AddWorkgroupUser(wg, "mia", "x"); }), kErrObjectExists);
  EXPECT_EQ(WorkgroupUsers(wg), (std::vector<std::string>{"Admin", "Mia"}));
  EXPECT_EQ(WorkgroupId(wg).size(), 32u);
  {
    auto db = NewDb("sicher.mdb");
    // Tried with a wrong password first; the refusal must leave the database in a state where the
    // right one can still secure it.
    EXPECT_EQ(ErrorOf([&] { SecureDatabase(*db, wg, "Admin", "falsch"); }), kErrBadAccount);
    SecureDatabase(*db, wg, "Admin", "geheim");
    EXPECT_TRUE(IsSecured(*db));
    EXPECT_EQ(DatabaseOwner(*db), "Admin");
  }
  // The password is nowhere in clear.
  std::ifstream in(wg, std::ios::binary);
  // Reads the raw file, so the passwords would be found wherever in it they stood.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("geheim"), std::string::npos);
  EXPECT_EQ(bytes.find("pass word"), std::string::npos);

  const std::string file = Path("sicher.mdb");
  auto& engine = DBEngine();
  // Settings for one attempt to open the file, and the error it must give; 0 means that it opens.
  struct Case {
    const char* systemDb;
    const char* user;
    const char* password;
    int32_t error;
  } cases[] = {
      {"", "Admin", "", kErrWorkgroupMissing},
      {"missing.mdw", "Admin", "geheim", kErrWorkgroupMissing},
      {"sicher.mdb", "Admin", "geheim", kErrWorkgroupMissing},  // not a workgroup file
      {"system.mdw", "Admin", "", kErrBadAccount},
      {"system.mdw", "Admin", "Geheim", kErrBadAccount},
      {"system.mdw", "Nobody", "geheim", kErrBadAccount},
      {"other.mdw", "Admin", "geheim", kErrNoPermission},
      {"system.mdw", "Admin", "geheim", 0},
      {"system.mdw", "MIA", "pass word", 0},
  };
  // Has the same user and password as system.mdw. The account is therefore valid, but the database
  // is tied to the other workgroup, so the error is about permission and not about the account.
  CreateWorkgroup(Path("other.mdw"), "Admin", "geheim");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.systemDb) + "/" + c.user + "/" + c.password);
    // An empty name stays empty, meaning no workgroup file is set, instead of becoming the path of
    // the test folder.
    engine.SystemDB(*c.systemDb ? Path(c.systemDb) : "");
    engine.DefaultUser(c.user);
    engine.DefaultPassword(c.password);
    std::string text;
    EXPECT_EQ(ErrorOf([&] { engine.OpenDatabase(file)->Close(); }, &text), c.error);
    if (c.error == kErrBadAccount) {
      EXPECT_EQ(text, "Not a valid account name or password.");
    }
    // Holds after a refused open and after a successful one that was closed again.
    EXPECT_FALSE(std::filesystem::exists(LockFilePath(file)));
  }
  // Compaction asks for the same credentials.
  engine.DefaultPassword("wrong");
  EXPECT_EQ(ErrorOf([&] { engine.CompactDatabase(file, Path("copy.mdb")); }), kErrBadAccount);
  EXPECT_FALSE(std::filesystem::exists(Path("copy.mdb")));
}

TEST_F(WorkgroupTest, UnsecuredDatabaseNeedsNoCredentials) {
  NewDb("offen.mdb")->Close();
  // The settings name a file that was never created and an unknown user. Opening must not look at
  // them, since the database is not secured.
  DBEngine().SystemDB(Path("nothing.mdw"));
  DBEngine().DefaultUser("whoever");
  DBEngine().DefaultPassword("x");
  auto db = DBEngine().OpenDatabase(Path("offen.mdb"));
  EXPECT_FALSE(IsSecured(*db));
}

TEST_F(WorkgroupTest, UserMaintenance) {
  const std::string wg = Path("w.mdw");
  CreateWorkgroup(wg, "Admin", "a");
  EXPECT_EQ(ErrorOf([&] { CreateWorkgroup(wg, "Admin", "a"); }), kErrDatabaseExists);
  // Changes the user created as "Admin": maintenance finds names without regard to case, like
  // AddWorkgroupUser.
  SetWorkgroupPassword(wg, "admin", "b");
  EXPECT_FALSE(VerifyWorkgroupUser(wg, "Admin", "a"));
  EXPECT_TRUE(VerifyWorkgroupUser(wg, "Admin", "b"));
  // An unknown user gives a different error here than in RemoveWorkgroupUser below.
  EXPECT_EQ(ErrorOf([&] { SetWorkgroupPassword(wg, "Nobody", "b"); }), kErrBadAccount);
  AddWorkgroupUser(wg, "Tom", "t");
  RemoveWorkgroupUser(wg, "tom");
  // For a user who does not exist, the check answers false and raises no error.
  EXPECT_FALSE(VerifyWorkgroupUser(wg, "Tom", "t"));
  EXPECT_EQ(ErrorOf([&] { RemoveWorkgroupUser(wg, "Tom"); }), kErrItemNotFound);
  EXPECT_EQ(ErrorOf([&] { WorkgroupId(Path("none.mdw")); }), kErrWorkgroupMissing);
}

TEST_F(WorkgroupTest, UserNamesIgnoreLetterCaseBeyondAscii) {
  const std::string wg = Path("w.mdw");
  CreateWorkgroup(wg, "J\u00fcrgen", "j1");   // "Jürgen", precomposed
  AddWorkgroupUser(wg, "Stra\u00dfe", "s1");  // "Straße"
  AddWorkgroupUser(wg, "\u00c9lodie", "e1");  // "Élodie"
  // Each spelling names the same user as the one already there.
  struct Case {
    const char* spelling;
    const char* password;
  };
  // Upper case, a combining mark and "ss" for "ß" must each lead to the stored name, so comparing
  // bytes or folding ASCII letters alone is not enough.
  constexpr Case cases[] = {
      {"J\u00dcRGEN", "j1"},   // "JÜRGEN"
      {"ju\u0308rgen", "j1"},  // "jürgen" with a combining diaeresis
      {"STRASSE", "s1"},       // full case folding: "ß" is "ss"
      {"\u00e9LODIE", "e1"},   // "éLODIE"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spelling);
    // Both directions are checked: the spelling cannot be added as a second user, and it logs in
    // as the first.
    EXPECT_EQ(ErrorOf([&] { AddWorkgroupUser(wg, c.spelling, "x"); }), kErrObjectExists);
    EXPECT_TRUE(VerifyWorkgroupUser(wg, c.spelling, c.password));
  }
  EXPECT_EQ(WorkgroupUsers(wg).size(), 3u);
  // Folding ignores case but not accents, so "u" and "ü" remain different letters.
  EXPECT_FALSE(VerifyWorkgroupUser(wg, "Jurgen", "j1"));

  // The engine takes any spelling of a user as the secured database's account.
  {
    auto db = NewDb("sicher.mdb");
    SecureDatabase(*db, wg, "J\u00dcRGEN", "j1");
  }
  auto& engine = DBEngine();
  engine.SystemDB(wg);
  // Secured as "JÜRGEN" and opened as "jürgen"; neither is the spelling kept in the workgroup
  // file.
  engine.DefaultUser("j\u00fcrgen");
  engine.DefaultPassword("j1");
  EXPECT_EQ(ErrorOf([&] { engine.OpenDatabase(Path("sicher.mdb"))->Close(); }), 0);

  SetWorkgroupPassword(wg, "J\u00dcRGEN", "j2");
  EXPECT_TRUE(VerifyWorkgroupUser(wg, "J\u00fcrgen", "j2"));
  RemoveWorkgroupUser(wg, "STRASSE");
  // The list shows the names as they were first added, not the spellings used in later calls.
  EXPECT_EQ(WorkgroupUsers(wg), (std::vector<std::string>{"J\u00fcrgen", "\u00c9lodie"}));
  EXPECT_EQ(ErrorOf([&] { RemoveWorkgroupUser(wg, "stra\u00dfe"); }), kErrItemNotFound);
}

}  // namespace
}  // namespace bontaro::dao::testing

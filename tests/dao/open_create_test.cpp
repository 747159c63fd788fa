// Opening and creating database files, and the errors for files that are missing, are no
// database or already exist.
#include <fstream>

#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

using OpenCreateTest = DaoTest;

// Creates, opens, damages and compacts files in the fixture's directory, taking failures as error
// numbers and, where the wording matters, as texts. After a failure the disk is checked too, since
// a refused call must leave existing files unchanged and no new ones behind. Databases are closed
// before their files are reopened, overwritten or measured, because an open connection may still
// hold changes outside the main file.
TEST_F(OpenCreateTest, CreateGivesAnOpenDatabaseWithFullPathAndLocale) {
  auto db = NewDb("neu.mdb");
  EXPECT_EQ(db->Name(), Path("neu.mdb"));
  EXPECT_EQ(db->Locale(), dbLangGeneral);
  db->Execute("CREATE TABLE t (a LONG)");
  db->Close();
  auto again = DBEngine().OpenDatabase(Path("neu.mdb"));
  EXPECT_EQ(again->Locale(), dbLangGeneral);
  EXPECT_EQ(again->TableDefs()->Item("t")->Name(), "t");
}

TEST_F(OpenCreateTest, CreateRefusesAnExistingFileAndLeavesItAlone) {
  { std::ofstream(Path("x.mdb")) << "keep me"; }
  std::string text;
  EXPECT_EQ(ErrorOf([&] { NewDb("x.mdb"); }, &text), kErrDatabaseExists);
  EXPECT_EQ(text, "Database already exists.");
  std::ifstream in(Path("x.mdb"));
  std::string content;
  // The text has no line break, so one getline reads the whole file.
  std::getline(in, content);
  EXPECT_EQ(content, "keep me");
}

TEST_F(OpenCreateTest, CreateInMissingFolderIsAnInvalidPath) {
  EXPECT_EQ(ErrorOf([&] { NewDb("nofolder/x.mdb"); }), kErrInvalidPath);
  // The missing parent folder is not created on the way to the error.
  EXPECT_FALSE(std::filesystem::exists(Path("nofolder")));
}

TEST_F(OpenCreateTest, BadFilesGiveTheirErrorNumbersAndTexts) {
  { std::ofstream(Path("text.mdb")) << "this is no database at all, just some text......"; }
  { std::ofstream(Path("empty.mdb")); }
  // A folder exists under the requested name, so it must count as an unrecognized format and not
  // as a missing file.
  std::filesystem::create_directory(Path("folder.mdb"));
  {
    auto db = NewDb("corrupt.mdb");
    db->Execute("CREATE TABLE t (a TEXT(10))");
    db->Close();
    std::fstream f(Path("corrupt.mdb"), std::ios::in | std::ios::out | std::ios::binary);
    // An SQLite file starts with a 16-byte signature. Writing from offset 0 in in|out mode
    // destroys it and keeps the rest of the file, so the damage is in the header and not in the
    // length.
    f.seekp(0);
    f << "garbage header that breaks the magic";
  }
  struct Case {
    const char* file;
    int32_t number;
    const char* prefix;
  } cases[] = {
      {"missing.mdb", kErrFileNotFound, "Could not find file '"},
      {"text.mdb", kErrUnrecognizedFormat, "Unrecognized database format '"},
      {"empty.mdb", kErrUnrecognizedFormat, "Unrecognized database format '"},
      {"folder.mdb", kErrUnrecognizedFormat, "Unrecognized database format '"},
      {"corrupt.mdb", kErrUnrecognizedFormat, "Unrecognized database format '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text;
    EXPECT_EQ(ErrorOf([&] { DBEngine().OpenDatabase(Path(c.file)); }, &text), c.number);
    // The message holds the full path between the prefix and a closing quote with a full stop, not
    // just the name the case gives.
    EXPECT_EQ(text, c.prefix + Path(c.file) + "'.");
    EXPECT_FALSE(std::filesystem::exists(LockFilePath(Path(c.file)))) << "no lock file left";
  }
  // The empty file was not turned into a database.
  EXPECT_EQ(std::filesystem::file_size(Path("empty.mdb")), 0u);
}

TEST_F(OpenCreateTest, ClosedDatabaseRaises3420) {
  auto db = NewDb();
  db->Close();
  db->Close();  // harmless
  EXPECT_EQ(ErrorOf([&] { db->Execute("CREATE TABLE t (a LONG)"); }), 3420);
  // Reading the schema is refused like writing, so the closed state is not checked in Execute
  // alone.
  EXPECT_EQ(ErrorOf([&] { db->TableDefs(); }), 3420);
}

TEST_F(OpenCreateTest, ExecuteRunsActionSqlAndRefusesSelect) {
  auto db = NewDb();
  db->ExecuteScript(
      "CREATE TABLE t (id COUNTER, a LONG); INSERT INTO t (a) VALUES (1); "
      "INSERT INTO t (a) VALUES (2)");
  db->Execute("UPDATE t SET a = a + 10");
  EXPECT_EQ(db->RecordsAffected(), 2);
  // Three kinds of failure stay apart: a valid statement that returns rows, a text that does not
  // parse, and a valid statement on a table that does not exist.
  EXPECT_EQ(ErrorOf([&] { db->Execute("SELECT * FROM t"); }), 3065);
  EXPECT_EQ(ErrorOf([&] { db->Execute("SELEKT nonsense"); }), kErrSyntax);
  EXPECT_EQ(ErrorOf([&] { db->Execute("DELETE FROM nosuchtable"); }), kErrInputTable);
}

TEST_F(OpenCreateTest, CompactDatabaseWritesACopyThatOpens) {
  auto db = NewDb("big.mdb");
  db->Execute("CREATE TABLE t (a MEMO)");
  // Each value is 500 random bytes as 1000 hex characters, about 50,000 characters in total,
  // enough for the later size comparison to show a difference.
  for (int i = 0; i < 50; ++i) db->Execute("INSERT INTO t VALUES (hex(randomblob(500)))");
  // Leaves rows 1 to 5. Without auto-vacuum SQLite keeps the freed pages in the file, so big.mdb
  // stays large until it is copied.
  db->Execute("DELETE FROM t WHERE rowid > 5");
  db->Close();
  DBEngine().CompactDatabase(Path("big.mdb"), Path("small.mdb"));
  auto copy = DBEngine().OpenDatabase(Path("small.mdb"));
  EXPECT_EQ(copy->TableDefs()->Item("t")->RecordCount(), 5);
  EXPECT_EQ(copy->Locale(), dbLangGeneral);
  // Closing the last connection lets SQLite fold its WAL into the main file and delete the side
  // files, which the size and side file checks below depend on.
  copy->Close();
  EXPECT_LT(std::filesystem::file_size(Path("small.mdb")),
            std::filesystem::file_size(Path("big.mdb")));
  for (const char* side : {"big.mdb-wal", "big.mdb-shm", "small.mdb-wal", "small.mdb-shm"})
    EXPECT_FALSE(std::filesystem::exists(Path(side))) << side;
  // small.mdb exists from the first call, and a second compaction must not overwrite it.
  EXPECT_EQ(ErrorOf([&] { DBEngine().CompactDatabase(Path("big.mdb"), Path("small.mdb")); }),
            kErrDatabaseExists);
  EXPECT_EQ(ErrorOf([&] { DBEngine().CompactDatabase(Path("none.mdb"), Path("x.mdb")); }),
            kErrFileNotFound);
}

}  // namespace
}  // namespace bontaro::dao::testing

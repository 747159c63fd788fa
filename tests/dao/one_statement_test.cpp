// Exactly one statement is prepared from a client's text: OpenRecordset, saved queries (on
// creation and when their SQL changes) and Execute refuse a second statement before anything
// runs, and accept what may close one statement (blanks, comments, one ";").
#include <gtest/gtest.h>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/runtime/conversions.h"
#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

// Sends two lists of SQL texts, one to be refused and one to be accepted, through recordsets and
// through unsaved and saved queries, with a list of its own for Execute. ErrorOf turns a thrown
// DaoError into its number and gives 0 when nothing was thrown; another kind of exception passes
// through and fails the test. SetUp provides three people and an empty table x, the targets of the
// refused tails, so Rows and TableXExists show afterwards whether a tail ran.
int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DaoError& e) {
    return e.Number();
  }
  return 0;
}

class OneStatementTest : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    db_ = NewDb();
    // ExecuteScript takes several statements in one text, which Execute refuses. The inserts leave
    // out ID, so SQLite numbers the people 1 to 3, and the texts below rely on those numbers.
    db_->ExecuteScript(
        "CREATE TABLE people (ID INTEGER PRIMARY KEY, name TEXT(20));"
        "INSERT INTO people (name) VALUES ('Anna'), ('Bert'), ('Cleo');"
        "CREATE TABLE x (a LONG);");
  }
  void TearDown() override {
    db_->Close();
    DaoTest::TearDown();
  }
  int32_t Rows() {
    auto rs = db_->OpenRecordset("SELECT COUNT(*) FROM people", dbOpenSnapshot);
    return CLng(rs->Fields(0)->Value());
  }
  bool TableXExists() { return db_->Connection().ObjectExists("x"); }

  std::shared_ptr<Database> db_;
};

// A second statement after the first one, in the ways a client's text can hold one.
constexpr const char* kSecondStatements[] = {
    "SELECT * FROM people ORDER BY ID; DELETE FROM people WHERE ID = 3",
    "SELECT * FROM people; DROP TABLE x",
    "SELECT * FROM people;DROP TABLE x;",
    "SELECT * FROM people; /* note */ DROP TABLE x",
    "SELECT * FROM people -- note\n; DROP TABLE x",
    "SELECT * FROM people;;",
};

// What may follow the one statement.
constexpr const char* kOneStatement[] = {
    "SELECT * FROM people",
    "SELECT * FROM people;",
    "SELECT * FROM people ;  \n",
    "SELECT * FROM people; -- the end",
    "SELECT * FROM people /* c */ ; /* d */",
    "SELECT * FROM people WHERE name <> 'a;b' -- ; DROP TABLE x",
};

TEST_F(OneStatementTest, OpenRecordsetRefusesASecondStatement) {
  for (const char* sql : kSecondStatements) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(ErrorOf([&] { db_->OpenRecordset(sql); }), kErrCharactersAfterEnd);
    // The lambda spans creation and opening, so the refusal may come from either step.
    EXPECT_EQ(ErrorOf([&] { db_->CreateQueryDef("", sql)->OpenRecordset(); }),
              kErrCharactersAfterEnd);
  }
  for (const char* sql : kOneStatement) {
    SCOPED_TRACE(sql);
    auto rs = db_->OpenRecordset(sql);
    // A DAO recordset's count is complete only once its last row has been visited.
    rs->MoveLast();
    // The last accepted text has one semicolon in a string literal and one in a comment; neither
    // ends the statement, and its condition holds for all three names.
    EXPECT_EQ(rs->RecordCount(), 3);
  }
  EXPECT_EQ(Rows(), 3);
  EXPECT_TRUE(TableXExists());
}

TEST_F(OneStatementTest, SavedQueriesRefuseASecondStatementAndRunNothing) {
  for (const char* sql : kSecondStatements) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(ErrorOf([&] { db_->CreateQueryDef("q", sql); }), kErrCharactersAfterEnd);
    // A view left behind would also make the next round fail with a name clash instead of the
    // expected number.
    EXPECT_FALSE(db_->Connection().ObjectExists("q"));
  }
  // A stored query keeps its SQL when a new text is refused.
  auto q = db_->CreateQueryDef("q", "SELECT name FROM people");
  for (const char* sql : kSecondStatements) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(ErrorOf([&] { q->SQL(sql); }), kErrCharactersAfterEnd);
    EXPECT_EQ(q->SQL(), "SELECT name FROM people");
    auto rs = db_->OpenRecordset("q");
    // The refused texts start with SELECT *, which would give two columns, so a count of 1 proves
    // that the view still has its old SQL and not just that the object reports it.
    EXPECT_EQ(rs->Fields()->Count(), 1);
  }
  for (const char* sql : kOneStatement) {
    SCOPED_TRACE(sql);
    q->SQL(sql);
    auto rs = db_->OpenRecordset("q");
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 3);
  }
  EXPECT_EQ(Rows(), 3);
  EXPECT_TRUE(TableXExists());
}

TEST_F(OneStatementTest, ExecuteRefusesASecondStatementBeforeRunningTheFirst) {
  // The first statement of each text changes data, so running it before noticing the second would
  // show: the DELETE would leave 2 people, the UPDATE would rename them to 'z'.
  constexpr const char* kRefused[] = {
      "DELETE FROM people WHERE ID = 1; DROP TABLE x",
      "DELETE FROM people WHERE ID = 1;; ",
      "UPDATE people SET name = 'z'; /* c */ DELETE FROM people",
  };
  for (const char* sql : kRefused) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(ErrorOf([&] { db_->Execute(sql); }), kErrCharactersAfterEnd);
    EXPECT_EQ(ErrorOf([&] { db_->CreateQueryDef("", sql)->Execute(); }), kErrCharactersAfterEnd);
  }
  EXPECT_EQ(Rows(), 3);
  EXPECT_TRUE(TableXExists());
  // An UPDATE leaves the row count at 3, so the names have to be checked as well.
  auto rs = db_->OpenRecordset("SELECT COUNT(*) FROM people WHERE name = 'z'", dbOpenSnapshot);
  EXPECT_EQ(CLng(rs->Fields(0)->Value()), 0);

  // A comment after the semicolon is no second statement: the delete runs and takes 3 people to 2.
  db_->Execute("DELETE FROM people WHERE ID = 1; -- done");
  EXPECT_EQ(db_->RecordsAffected(), 1);
  EXPECT_EQ(Rows(), 2);
}

}  // namespace
}  // namespace bontaro::dao::testing

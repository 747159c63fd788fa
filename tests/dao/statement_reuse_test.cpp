// Prepared statements kept for reuse: opening the same SQL again, writes with different column
// sets, action SQL run repeatedly, and schema changes between the runs.
#include <gtest/gtest.h>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/conversions.h"
#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

// Tests here run one SQL text or one recordset several times and change something in between: a
// view's SQL, a table's columns, or the set of columns written. Each test starts from its own
// table t holding (1, 1, 'x'), (2, 2, 'y') and (3, 3, 'z') as (ID, a, b). Expected values come
// from those rows, and many are read back through Text(), which runs a query of its own rather
// than looking at the recordset under test.
class StatementReuseTest : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    db_ = NewDb();
    // The IDs come from AUTOINCREMENT on a fresh table, so the three rows get 1, 2 and 3 in the
    // order of the VALUES list. The tests address rows by these numbers.
    db_->ExecuteScript(
        "CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, a LONG, b TEXT(20));"
        "INSERT INTO t (a, b) VALUES (1, 'x'), (2, 'y'), (3, 'z')");
  }
  void TearDown() override {
    db_->Close();
    DaoTest::TearDown();
  }
  // One value of the database, as text ("" for Null).
  std::string Text(const std::string& sql) {
    // Reads the first column of the first row, so the query has to return a row. Null and an empty
    // string both come back as "", so an expected "" does not tell them apart.
    auto rs = db_->OpenRecordset(sql, dbOpenSnapshot);
    const Variant v = rs->Fields(0)->Value();
    return v.IsNull() ? std::string() : CStr(v);
  }

  std::shared_ptr<Database> db_;
};

TEST_F(StatementReuseTest, ReopeningTheSameSqlFollowsSchemaChanges) {
  db_->CreateQueryDef("v", "SELECT ID, a FROM t");
  // This one object stays open over the steps. Its own SQL never changes; what changes is the view
  // v that its SELECT * expands to.
  auto q = db_->CreateQueryDef("", "SELECT * FROM v WHERE ID = :id");
  struct Step {
    const char* viewSql;  // new SQL of v before the open; nullptr keeps it
    int32_t id;
    int32_t columns;
    bool updatable;
    const char* firstValue;
  };
  // Column 1 shows which definition of v was used: with (ID, b, a) and id 2 it is b, so "y", where
  // the earlier definition gave a, so "2". The GROUP BY step turns the result read-only, and the
  // last step must make it writable again.
  const Step steps[] = {
      {nullptr, 1, 2, true, "1"},
      {nullptr, 2, 2, true, "2"},
      {"SELECT ID, b, a FROM t", 2, 3, true, "y"},
      {"SELECT ID, b FROM t GROUP BY ID, b", 3, 2, false, "z"},
      {"SELECT ID, a FROM t", 3, 2, true, "3"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.viewSql ? s.viewSql : "unchanged") + " id " + std::to_string(s.id));
    // The view is changed through the database's own collection, so q is not told about it
    // directly.
    if (s.viewSql) db_->QueryDefs()->Item("v")->SQL(s.viewSql);
    q->Parameters("id")->Value(Variant(s.id));
    auto rs = q->OpenRecordset();
    // ASSERT rather than EXPECT, because the checks below read column 1 and make no sense with a
    // wrong column count.
    ASSERT_EQ(rs->Fields()->Count(), s.columns);
    EXPECT_EQ(rs->Updatable(), s.updatable);
    EXPECT_EQ(CStr(rs->Fields(1)->Value()), s.firstValue);
    EXPECT_EQ(rs->RecordCount(), 1);
    rs->Close();
  }
  // Without the view, the same SQL fails as a fresh one does.
  db_->QueryDefs()->Delete("v");
  // The error must come from the open itself: q still exists and its parameter still has a value
  // from the last step.
  EXPECT_EQ(ErrorOf([&] { q->OpenRecordset(); }), kErrInputTable);
}

TEST_F(StatementReuseTest, TableRecreatedWithOtherColumnsIsReadAfresh) {
  const std::string sql = "SELECT * FROM t";
  {
    // The block ends this recordset before the table is dropped, so no reader of the old t is
    // left.
    auto rs = db_->OpenRecordset(sql);
    EXPECT_EQ(rs->Fields()->Count(), 3);
    EXPECT_EQ(rs->Fields(1)->Type(), dbLong);
  }
  // The new t shares the name t and the column name a, but a turns from LONG into TEXT, and the
  // key is now k instead of ID.
  db_->ExecuteScript("DROP TABLE t; CREATE TABLE t (k TEXT(5) PRIMARY KEY, a TEXT(9))");
  db_->Execute("INSERT INTO t (k, a) VALUES ('q', 'neu')");
  auto rs = db_->OpenRecordset(sql);
  ASSERT_EQ(rs->Fields()->Count(), 2);
  EXPECT_EQ(rs->Fields(1)->Type(), dbText);
  // Being updatable depends on the key of the new table. The edit below can reach its row only
  // through k, since ID no longer exists.
  EXPECT_TRUE(rs->Updatable());
  rs->Edit();
  rs->Fields("a")->Value(Variant("anders"));
  rs->Update();
  EXPECT_EQ(Text("SELECT a FROM t WHERE k = 'q'"), "anders");
}

// One recordset makes all the writes, so a statement kept from one write is at hand when the next
// one sets other columns.
TEST_F(StatementReuseTest, WritesWithDifferentColumnSetsEachWriteTheirColumns) {
  auto rs = db_->OpenRecordset("SELECT * FROM t ORDER BY ID");
  struct Edit {
    int32_t id;
    bool setA, setB;
    int32_t a;
    const char* b;
    const char* expectA;
    const char* expectB;
  };
  // The sets run a, b, both, b, a. Later rows build on earlier ones: the fourth edit sets only b
  // of row 1 and still expects a to be "10" from the first edit. A write with the wrong column set
  // would disturb the column that was not assigned.
  const Edit edits[] = {
      {1, true, false, 10, "", "10", "x"},   {2, false, true, 0, "B2", "2", "B2"},
      {3, true, true, 30, "B3", "30", "B3"}, {1, false, true, 0, "B1", "10", "B1"},
      {2, true, false, 20, "", "20", "B2"},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE("id " + std::to_string(e.id));
    // The loop below searches forwards only, so each edit starts at the top. Going from ID 3 to ID
    // 1 would otherwise run off the end.
    rs->MoveFirst();
    while (CLng(rs->Fields("ID")->Value()) != e.id) rs->MoveNext();
    rs->Edit();
    if (e.setA) rs->Fields("a")->Value(Variant(e.a));
    if (e.setB) rs->Fields("b")->Value(Variant(e.b));
    rs->Update();
    const std::string where = " FROM t WHERE ID = " + std::to_string(e.id);
    // Read through a new query, so the stored row is compared and not the recordset's copy of it.
    EXPECT_EQ(Text("SELECT a" + where), e.expectA);
    EXPECT_EQ(Text("SELECT b" + where), e.expectB);
  }
  // Insertions with different column sets, one with none (the table's defaults).
  struct Add {
    bool setA, setB;
    const char* expectA;
    const char* expectB;
  };
  // A column left out has no default in this table, so it is stored as Null, which Text() returns
  // as "".
  const Add adds[] = {{true, false, "7", ""},
                      {false, true, "", "nur b"},
                      {false, false, "", ""},
                      {true, true, "7", "nur b"}};
  for (const Add& a : adds) {
    // For the entry that sets neither column, Update follows AddNew directly and must still insert
    // a row.
    rs->AddNew();
    if (a.setA) rs->Fields("a")->Value(Variant(7));
    if (a.setB) rs->Fields("b")->Value(Variant("nur b"));
    rs->Update();
    // Update leaves the position where it was before AddNew; the new row stands at the end of the
    // recordset.
    rs->MoveLast();
    const std::string id = CStr(rs->Fields("ID")->Value());
    SCOPED_TRACE("new id " + id);
    EXPECT_EQ(Text("SELECT a FROM t WHERE ID = " + id), a.expectA);
    EXPECT_EQ(Text("SELECT b FROM t WHERE ID = " + id), a.expectB);
  }
  // Three rows from SetUp plus four insertions. The edits must not have added any.
  EXPECT_EQ(Text("SELECT count(*) FROM t"), "7");
}

TEST_F(StatementReuseTest, ActionSqlRunsEveryTimeAndFollowsSchemaChanges) {
  for (int i = 1; i <= 3; ++i) {
    db_->Execute("UPDATE t SET a = a + 1");
    // Checked after each run, so a run that silently did nothing would show at once.
    EXPECT_EQ(db_->RecordsAffected(), 3);
  }
  // The values 1 + 2 + 3 make 6, and three runs add 1 to each of three rows: 6 + 9 = 15.
  EXPECT_EQ(Text("SELECT sum(a) FROM t"), "15");
  // A text of several statements runs all of them, every time.
  for (int i = 1; i <= 2; ++i)
    db_->ExecuteScript("UPDATE t SET a = 0 WHERE ID = 1; DELETE FROM t WHERE ID = 3");
  // The second run finds ID 3 already gone and deletes nothing, so two rows remain.
  EXPECT_EQ(Text("SELECT count(*) FROM t"), "2");
  EXPECT_EQ(Text("SELECT a FROM t WHERE ID = 1"), "0");
  // The same text after its table was replaced works on the new table, and fails as a new
  // statement would once the column is gone.
  db_->ExecuteScript(
      "DROP TABLE t; CREATE TABLE t (ID INTEGER PRIMARY KEY, a LONG); "
      "INSERT INTO t (a) VALUES (5)");
  // The same text as in the loop at the top, now on a table with the single row a = 5.
  db_->Execute("UPDATE t SET a = a + 1");
  EXPECT_EQ(Text("SELECT a FROM t"), "6");
  db_->ExecuteScript("DROP TABLE t; CREATE TABLE t (ID INTEGER PRIMARY KEY, c LONG)");
  // A name that matches no column is taken for a parameter without a value, which is why the error
  // is about parameters and not about a missing column.
  EXPECT_EQ(ErrorOf([&] { db_->Execute("UPDATE t SET a = a + 1"); }), kErrTooFewParameters);
  // A select is still refused, also when run twice.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ErrorOf([&] { db_->Execute("SELECT * FROM t"); }), 3065);
}

TEST_F(StatementReuseTest, RequiredColumnThroughAViewIsNamedWithItsTable) {
  auto def = db_->CreateTableDef("Kunden");
  auto id = def->CreateField("ID", dbLong);
  id->Attributes(dbAutoIncrField);
  def->Fields()->Append(id);
  auto name = def->CreateField("Name", dbText, 20);
  // The two settings lead to two different refusals: Null gives kErrRequired and an empty string
  // gives kErrZeroLength.
  name->Required(true);
  name->AllowZeroLength(false);
  def->Fields()->Append(name);
  db_->TableDefs()->Append(def);
  db_->CreateQueryDef("KundenSicht", "SELECT * FROM Kunden");
  // A view over a view, so the column has to be traced through two levels to reach Kunden.
  db_->CreateQueryDef("Sicht2", "SELECT * FROM KundenSicht");
  // The message names the base table for each source below, also where the recordset was opened
  // over a view.
  const std::string required =
      "The field 'Kunden.Name' cannot contain a Null value because the Required property for "
      "this field is set to True. Enter a value in this field.";
  // The third source quotes the view's name and matches no rows, so the origin of the column must
  // be found without any row to look at.
  for (const char* source : {"SELECT * FROM Kunden", "SELECT * FROM KundenSicht",
                             "SELECT * FROM \"KundenSicht\" WHERE 1 = 0", "SELECT * FROM Sicht2"}) {
    SCOPED_TRACE(source);
    auto rs = db_->OpenRecordset(source);
    rs->AddNew();
    std::string text;
    // Null is refused on assignment already, and again by Update below, since Name has still not
    // been given a value.
    EXPECT_EQ(ErrorOf([&] { rs->Fields("Name")->Value(Variant::Null()); }, &text), kErrRequired);
    EXPECT_EQ(text, required);
    EXPECT_EQ(ErrorOf([&] { rs->Update(); }, &text), kErrRequired);
    EXPECT_EQ(text, required);
    // The failed Update leaves the new row pending, so a field can still be assigned and gives its
    // own error.
    EXPECT_EQ(ErrorOf([&] { rs->Fields("Name")->Value(Variant("")); }, &text), kErrZeroLength);
    EXPECT_NE(text.find("'Kunden.Name'"), std::string::npos) << text;
    // Drops the pending row, so Kunden stays empty for the next source.
    rs->CancelUpdate();
  }
}

}  // namespace
}  // namespace bontaro::dao::testing

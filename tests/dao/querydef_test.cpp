// Saved queries as views, unsaved queries and parameters bound by name.
#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

// Creates queries over a three-row table, opens or executes them and compares the rows with n = 1,
// 2, 3. A query with a name becomes a view that other SQL can select from, while one with an empty
// name lives only in its object. Parameters are set on the query object before it is opened or
// executed, and keep their values from one opening to the next.
class QueryDefTest : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    db_ = NewDb();
    db_->ExecuteScript(
        "CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(20), n LONG);"
        "INSERT INTO t (Name, n) VALUES ('a', 1), ('b', 2), ('c', 3)");
  }
  std::shared_ptr<Database> db_;
};

TEST_F(QueryDefTest, SavedQueryIsAViewAndNamesAreUnique) {
  auto q = db_->CreateQueryDef("qGross", "SELECT * FROM t WHERE n >= 2;");
  EXPECT_EQ(q->Name(), "qGross");
  auto qs = db_->QueryDefs();
  ASSERT_EQ(qs->Count(), 1);
  EXPECT_EQ(qs->Item(0)->Name(), "qGross");
  // The lookup ignores letter case, and the stored SQL comes back without its closing semicolon.
  EXPECT_EQ(qs->Item("QGROSS")->SQL(), "SELECT * FROM t WHERE n >= 2");
  auto viaView = db_->OpenRecordset("SELECT count(*) FROM qGross", dbOpenSnapshot);
  EXPECT_EQ(viaView->Fields(0)->Value().AsLong(), 2);

  std::string text;
  // The name clash ignores letter case too, while the message keeps the caller's spelling.
  EXPECT_EQ(ErrorOf([&] { db_->CreateQueryDef("qgross", "SELECT 1"); }, &text), kErrObjectExists);
  EXPECT_EQ(text, "Object 'qgross' already exists.");
  EXPECT_EQ(ErrorOf([&] { db_->CreateQueryDef("t", "SELECT 1"); }), kErrObjectExists)
      << "a table holds the name";
  // SQLite itself accepts a view on a missing table and complains only when it is used, so the
  // error at creation needs a check of its own.
  EXPECT_EQ(ErrorOf([&] { db_->CreateQueryDef("qBad", "SELECT * FROM nowhere"); }), kErrInputTable);
  EXPECT_EQ(qs->Count(), 1);

  q->SQL("SELECT * FROM t WHERE n >= 3");
  // The changed SQL is read through a newly fetched query object: n >= 3 leaves just 'c'.
  EXPECT_EQ(db_->QueryDefs()->Item("qGross")->OpenRecordset()->Collect("Name").AsString(), "c");

  qs->Delete("qGross");
  EXPECT_EQ(db_->QueryDefs()->Count(), 0);
  EXPECT_EQ(ErrorOf([&] { qs->Delete("qGross"); }), kErrItemNotFound);
  EXPECT_EQ(ErrorOf([&] { qs->Item("qGross"); }), kErrItemNotFound);
}

TEST_F(QueryDefTest, UnsavedQueryLeavesNoTrace) {
  auto q = db_->CreateQueryDef("", "SELECT * FROM t");
  EXPECT_EQ(q->Name(), "");
  EXPECT_EQ(db_->QueryDefs()->Count(), 0);
  EXPECT_EQ(q->OpenRecordset(dbOpenDynaset, dbSeeChanges)->Collect("Name").AsString(), "a");
  // Nothing is stored for an unsaved query, yet its SQL is checked at creation and not at the
  // first opening.
  EXPECT_EQ(ErrorOf([&] { db_->CreateQueryDef("", "SELECT * FROM t WHERE"); }), kErrSyntax);
  q->Close();
  EXPECT_EQ(ErrorOf([&] { q->OpenRecordset(); }), 3420);
}

TEST_F(QueryDefTest, ParametersBindByNameInAnySpelling) {
  // The two parameters use different prefix signs. Names are reported without the sign, and index
  // 0 is the first one in the text.
  auto q = db_->CreateQueryDef("", "SELECT Name FROM t WHERE n >= :lo AND n <= @hi");
  ASSERT_EQ(q->ParameterCount(), 2);
  EXPECT_EQ(q->Parameters(0)->Name(), "lo");
  // An unset parameter is an error; it is not taken as Null, which would silently give no rows.
  EXPECT_EQ(ErrorOf([&] { q->OpenRecordset(); }), kErrTooFewParameters);
  q->Parameters("[lo]")->Value(Variant(2));
  // The value is text but must compare as a number: n from 2 to 3 gives 'b' and 'c'.
  q->Parameters(":HI")->Value(Variant("3"));
  auto rs = q->OpenRecordset(dbOpenSnapshot);
  rs->MoveLast();
  EXPECT_EQ(rs->RecordCount(), 2);
  // Only hi changes and lo keeps its 2, so the range shrinks to the single row 'b'.
  q->Parameters("hi")->Value(Variant(2));
  EXPECT_EQ(q->OpenRecordset()->Collect("Name").AsString(), "b");
  EXPECT_EQ(ErrorOf([&] { q->Parameters("nope"); }), kErrItemNotFound);

  // A parameter carries data, never SQL.
  auto byName = db_->CreateQueryDef("", "SELECT count(*) FROM t WHERE Name = :n");
  byName->Parameters("n")->Value(Variant("a' OR '1'='1"));
  // Pasted into the SQL between quotes, this text would make the condition true for all 3 rows;
  // bound as a value it matches none.
  EXPECT_EQ(byName->OpenRecordset()->Fields(0)->Value().AsLong(), 0);

  // The id lookup of a save: the rows of a view whose ID equals a parameter, updatable.
  db_->CreateQueryDef("qAlle", "SELECT * FROM t");
  auto byId = db_->CreateQueryDef("", "SELECT * FROM qAlle WHERE ID = :id");
  byId->Parameters("id")->Value(Variant(2));
  auto row = byId->OpenRecordset();
  ASSERT_TRUE(row->Updatable());
  row->Edit();
  row->Collect("Name", Variant("B"));
  row->Update();
  // The edit was made on a row that came through the view, and reading the table directly shows
  // that it reached the row beneath.
  EXPECT_EQ(db_->OpenRecordset("SELECT Name FROM t WHERE ID = 2")->Collect("Name").AsString(), "B");
}

TEST_F(QueryDefTest, ActionQueryExecutesWithParameters) {
  auto q = db_->CreateQueryDef("", "UPDATE t SET n = n * 10 WHERE n > :min");
  q->Parameters("min")->Value(Variant(1));
  q->Execute();
  // n > 1 matches the rows with 2 and 3, which become 20 and 30.
  EXPECT_EQ(q->RecordsAffected(), 2);
  EXPECT_EQ(ErrorOf([&] { db_->CreateQueryDef("", "SELECT 1")->Execute(); }), 3065);
}

}  // namespace
}  // namespace bontaro::dao::testing

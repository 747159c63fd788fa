// Which recordsets can write, and what AddNew / Edit / Delete do to the origin table.
#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

// The tables differ in the one thing that decides whether a recordset can write: Kunden and
// Auftrag have a single key column, Paar has a key of two columns, and Ohne has none. Views over
// them carry the question one level further. The tests open recordsets over these tables, write
// through them, and check both the recordset's own state and the rows in the database.
class UpdatableTest : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    db_ = NewDb();
    // Kunden gets the IDs 1 Anna, 2 Bert and 3 Cem. Ort is not given, so each of them has the
    // default 'Bonn'.
    db_->ExecuteScript(
        "CREATE TABLE Kunden (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(30), Ort TEXT(30) "
        "DEFAULT 'Bonn');"
        "CREATE TABLE Auftrag (ID INTEGER PRIMARY KEY AUTOINCREMENT, KundeID LONG, Summe DOUBLE);"
        "CREATE TABLE Ohne (a LONG, b TEXT(5));"
        "CREATE TABLE Paar (x LONG NOT NULL, y LONG NOT NULL, v TEXT(9), PRIMARY KEY (x, y));"
        "INSERT INTO Kunden (Name) VALUES ('Anna'), ('Bert'), ('Cem');"
        "INSERT INTO Auftrag (KundeID, Summe) VALUES (1, 10), (1, 5), (2, 7);"
        "INSERT INTO Ohne VALUES (1, 'x');"
        "INSERT INTO Paar VALUES (1, 1, 'a'), (1, 2, 'b');");
    // qKunden passes its table through unchanged and can be written; qSumme groups, so its rows
    // stand for no single row of Auftrag.
    db_->CreateQueryDef("qKunden", "SELECT * FROM Kunden");
    db_->CreateQueryDef("qSumme", "SELECT KundeID, sum(Summe) AS s FROM Auftrag GROUP BY KundeID");
  }
  std::shared_ptr<Database> db_;
};

TEST_F(UpdatableTest, UpdatableOnlyOverOneTableWithItsKey) {
  struct Case {
    const char* sql;
    int32_t type;
    bool updatable;
  } cases[] = {
      {"SELECT * FROM Kunden", dbOpenDynaset, true},
      {"SELECT Name, ID FROM Kunden WHERE ID > 1 ORDER BY Name", dbOpenDynaset, true},
      {"SELECT ID, Name, upper(Name) AS U FROM Kunden", dbOpenDynaset, true},
      {"select * from qKunden", dbOpenDynaset, true},
      {"SELECT * FROM Paar", dbOpenDynaset, true},
      {"SELECT * FROM Kunden", dbOpenSnapshot, false},
      {"SELECT Name FROM Kunden", dbOpenDynaset, false},  // key missing
      {"SELECT x, v FROM Paar", dbOpenDynaset, false},    // part of the key missing
      {"SELECT * FROM Ohne", dbOpenDynaset, false},       // table without key
      {"SELECT k.ID, k.Name, a.Summe FROM Kunden k JOIN Auftrag a ON a.KundeID = k.ID",
       dbOpenDynaset, false},
      {"SELECT k.ID, k.Name FROM Kunden k, Auftrag a WHERE a.KundeID = k.ID", dbOpenDynaset, false},
      {"SELECT count(*) FROM Kunden", dbOpenDynaset, false},
      {"SELECT ID, max(Name) FROM Kunden", dbOpenDynaset, false},
      {"SELECT ID, Name FROM Kunden GROUP BY ID", dbOpenDynaset, false},
      {"SELECT DISTINCT ID, Name FROM Kunden", dbOpenDynaset, false},
      {"SELECT ID FROM Kunden UNION SELECT ID FROM Auftrag", dbOpenDynaset, false},
      {"SELECT 1 + 1 AS zwei", dbOpenDynaset, false},
      {"SELECT * FROM qSumme", dbOpenDynaset, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto rs = db_->CreateQueryDef("", c.sql)->OpenRecordset(c.type);
    EXPECT_EQ(rs->Updatable(), c.updatable);
    // A read-only recordset refuses at AddNew and Edit already, before a value is assigned.
    if (!c.updatable) {
      std::string text;
      EXPECT_EQ(ErrorOf([&] { rs->AddNew(); }, &text), kErrReadOnly);
      EXPECT_EQ(text, "Cannot update. Database or object is read-only.");
      EXPECT_EQ(ErrorOf([&] { rs->Edit(); }), kErrReadOnly);
    }
  }
}

TEST_F(UpdatableTest, ExpressionColumnOfAnUpdatableRecordsetRefusesAssignment) {
  auto rs = db_->OpenRecordset("SELECT ID, Name, upper(Name) AS U FROM Kunden");
  rs->Edit();
  // The refusal is per column: the recordset can be edited, but U has no column to write to. ID
  // has one, but is numbered by the database, so it gives a different error.
  EXPECT_EQ(ErrorOf([&] { rs->Collect("U", Variant("x")); }), kErrNotUpdatableField);
  EXPECT_EQ(ErrorOf([&] { rs->Collect("ID", Variant(9)); }), kErrFieldCannotBeUpdated);
  EXPECT_EQ(rs->Fields("U")->SourceTable(), "");
  EXPECT_EQ(rs->Fields("Name")->SourceTable(), "Kunden");
  EXPECT_EQ(rs->Fields("Name")->Attributes() & dbUpdatableField, dbUpdatableField);
  EXPECT_EQ(rs->Fields("U")->Attributes() & dbUpdatableField, 0);
}

TEST_F(UpdatableTest, AddNewIsReReadWithItsAutoNumberAndAppendedAtTheEnd) {
  auto rs = db_->CreateQueryDef("", "SELECT ID, Name, Ort FROM Kunden ORDER BY Name DESC")
                ->OpenRecordset(dbOpenDynaset);
  // Descending by name the rows are Cem, Bert, Anna, so Cem is current before the insertion.
  EXPECT_EQ(rs->Collect("Name").AsString(), "Cem");
  rs->AddNew();
  rs->Collect("Name", Variant("Aaron"));
  // The number is assigned when the row is inserted, so the pending row still shows Null.
  EXPECT_TRUE(rs->Collect("ID").IsNull());
  rs->Update();
  EXPECT_EQ(rs->Collect("Name").AsString(), "Cem") << "position stays where it was";
  rs->MoveLast();
  EXPECT_EQ(rs->RecordCount(), 4);
  EXPECT_EQ(rs->Collect("Name").AsString(), "Aaron");
  // The IDs 1 to 3 are taken, so the new row gets 4. It was Null before Update, so it must have
  // been read back from the table.
  EXPECT_EQ(rs->Collect("ID").AsLong(), 4);
  EXPECT_EQ(rs->Collect("Ort").AsString(), "Bonn") << "the table default was re-read";
  // Leaving the new row and returning shows that it has become a lasting part of the recordset.
  rs->MoveFirst();
  rs->MoveLast();
  EXPECT_EQ(rs->Fields("ID")->Value().AsLong(), 4);
}

TEST_F(UpdatableTest, EditAndDeleteWriteByKey) {
  auto rs = db_->OpenRecordset("SELECT * FROM Kunden WHERE Name = 'Bert'");
  rs->Edit();
  rs->Collect("Name", Variant("Berta"));
  rs->Update();
  // The row no longer matches the WHERE clause, yet it stays current with its new value, because
  // the recordset does not run its query again after a write.
  EXPECT_EQ(rs->Collect("Name").AsString(), "Berta");
  auto check = db_->OpenRecordset("SELECT Name FROM Kunden WHERE ID = 2", dbOpenSnapshot);
  EXPECT_EQ(check->Collect("Name").AsString(), "Berta");

  auto all = db_->OpenRecordset("Kunden");
  all->MoveNext();
  // Deletes Berta, the second row. The position stays on the deleted row, so reading a field fails
  // until the next move.
  all->Delete();
  EXPECT_EQ(ErrorOf([&] { all->Collect("Name"); }), kErrRecordDeleted);
  all->MoveNext();
  EXPECT_EQ(all->Collect("Name").AsString(), "Cem");
  // Three rows were reached, and the deleted one no longer counts.
  EXPECT_EQ(all->RecordCount(), 2);
  all->MovePrevious();
  EXPECT_EQ(all->Collect("Name").AsString(), "Anna") << "deleted rows are skipped";
  // Counted through the table definition, which shows that the row is gone from the table too.
  EXPECT_EQ(db_->TableDefs()->Item("Kunden")->RecordCount(), 2);

  // Composite keys work the same way; values with quotes are bound, never spliced.
  auto paar = db_->OpenRecordset("SELECT * FROM Paar WHERE y = 2");
  paar->Edit();
  paar->Collect("v", Variant("o'; DROP"));
  paar->Update();
  auto p2 = db_->OpenRecordset("SELECT v FROM Paar WHERE x = 1 AND y = 2", dbOpenSnapshot);
  EXPECT_EQ(p2->Collect("v").AsString(), "o'; DROP");
  // Both rows of Paar have x = 1. This one must keep 'a', which it would lose if the write went by
  // x alone.
  auto p1 = db_->OpenRecordset("SELECT v FROM Paar WHERE x = 1 AND y = 1", dbOpenSnapshot);
  EXPECT_EQ(p1->Collect("v").AsString(), "a");
}

TEST_F(UpdatableTest, MovesCountsAndEmptyResults) {
  auto rs = db_->OpenRecordset("SELECT * FROM Kunden ORDER BY ID");
  EXPECT_FALSE(rs->IsBOF());
  EXPECT_FALSE(rs->IsEOF());
  EXPECT_EQ(rs->RecordCount(), 1) << "rows are counted as they are reached";
  rs->MoveLast();
  EXPECT_EQ(rs->RecordCount(), 3);
  // One step past the last row is allowed and sets EOF; the next one is an error.
  rs->MoveNext();
  EXPECT_TRUE(rs->IsEOF());
  EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), kErrNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { rs->Collect("Name"); }), kErrNoCurrentRecord);
  // From EOF the step back lands on the last row, not on the one before it.
  rs->MovePrevious();
  EXPECT_EQ(rs->Collect("ID").AsLong(), 3);
  rs->MoveFirst();
  rs->MovePrevious();
  EXPECT_TRUE(rs->IsBOF());

  auto none = db_->OpenRecordset("SELECT * FROM Kunden WHERE ID < 0");
  // An empty result is at BOF and EOF at once, which a result with rows is not when it is opened.
  EXPECT_TRUE(none->IsBOF());
  EXPECT_TRUE(none->IsEOF());
  EXPECT_EQ(none->RecordCount(), 0);
  EXPECT_EQ(ErrorOf([&] { none->MoveLast(); }), kErrNoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { none->MoveFirst(); }), kErrNoCurrentRecord);
  EXPECT_EQ(none->Fields()->Count(), 3) << "columns exist without rows";
  none->Close();
  // After Close even a plain count is refused with the error for a closed object.
  EXPECT_EQ(ErrorOf([&] { none->RecordCount(); }), 3420);
}

TEST_F(UpdatableTest, ManyRowsReadInOrderAcrossBufferBlocks) {
  // The recursive query counts from 1 to 10000. The rows go in by that order, so n equals ID in
  // each of them.
  db_->ExecuteScript(
      "CREATE TABLE viele (ID INTEGER PRIMARY KEY AUTOINCREMENT, n LONG, s TEXT(40));"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 10000) "
      "INSERT INTO viele (n, s) SELECT i, 'text number ' || i || ' with more than 22 bytes' FROM "
      "c");
  auto rs = db_->OpenRecordset("SELECT * FROM viele ORDER BY ID");
  // Going to the end first makes the recordset reach all the rows; the loop then reads them again
  // from the start.
  rs->MoveLast();
  EXPECT_EQ(rs->RecordCount(), 10000);
  EXPECT_EQ(rs->ColumnValue(1).AsLong(), 10000);
  rs->MoveFirst();
  int32_t expected = 1;
  while (!rs->IsEOF()) {
    // ASSERT stops at the first row out of order instead of reporting thousands. Column 1 is n.
    ASSERT_EQ(rs->ColumnValue(1).AsLong(), expected);
    ++expected;
    rs->MoveNext();
  }
  // The counter is one ahead after the last row, so 10001 means that exactly 10000 rows were read.
  EXPECT_EQ(expected, 10001);
  // The loop has left the recordset at EOF, and adding a row needs no current one.
  rs->AddNew();
  rs->Collect("n", Variant(-1));
  rs->Update();
  rs->MoveLast();
  EXPECT_EQ(rs->Collect("ID").AsLong(), 10001);
  EXPECT_EQ(rs->Collect("n").AsLong(), -1);
}

TEST_F(UpdatableTest, ClosingTheDatabaseClosesItsRecordsets) {
  auto rs = db_->OpenRecordset("Kunden");
  db_->Close();
  EXPECT_TRUE(rs->IsClosed());
  // The same error as for a recordset that was closed by itself.
  EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), 3420);
}

TEST_F(UpdatableTest, TransactionsCommitAndRollBack) {
  db_->BeginTrans();
  db_->Execute("DELETE FROM Kunden");
  db_->Rollback();
  // The count comes from the table, so all three rows must be back.
  EXPECT_EQ(db_->TableDefs()->Item("Kunden")->RecordCount(), 3);
  db_->BeginTrans();
  db_->Execute("DELETE FROM Kunden WHERE ID = 1");
  db_->CommitTrans();
  EXPECT_EQ(db_->TableDefs()->Item("Kunden")->RecordCount(), 2);
  // The transaction has ended with the commit above, so a second commit finds none to end.
  EXPECT_EQ(ErrorOf([&] { db_->CommitTrans(); }), 3034);
}

}  // namespace
}  // namespace bontaro::dao::testing

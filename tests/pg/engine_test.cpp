// The engine object model on both backends: one database made by DBEngine (an SQLite file,
// or a database created on the run's PostgreSQL server from its URI), tables made through
// TableDefs, and the same expectations of recordsets, saved queries, row writers, action
// queries, transactions and errors on both.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/row_stream.h"
#include "bontaro/platform/dao/row_writer.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "tests/pg/backend_fixture.h"

namespace bontaro::dao::testing {
namespace {

// Runs the engine's objects, from creating a database to changing its table definitions, through
// one set of tests per backend. SetUp builds a fresh database for each test with the table Kunden
// and the rows Anna (3, active), bert (5, inactive) and Cem (Null, active), which get the IDs 1 to
// 3; the expected texts and counts are worked out from these rows. Tests change data through
// recordsets, row writers or Execute and mostly read it back with Column, a new snapshot, so that
// the stored state is compared and not what an object still holds. TearDown closes the database
// before it removes it.
class EngineTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    SetRegionalSettings(RegionalSettings::Preset("en-US"));
    if (GetParam() == Backend::kPostgres) {
      BONTARO_REQUIRE_PG();
      // Process id and counter together keep the names apart: the counter separates the tests of
      // one process, the id separates test processes that share the server. The first test of
      // process 4711 gets e_4711_0.
      static std::atomic<int> counter{0};
      dbName_ = "e_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
      location_ = bontaro::testing::PgTestServer::Get().Uri(dbName_);
    } else {
      // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
      // pointer to a literal.
      char tmpl[] = "/tmp/bontaro_engine_XXXXXX";
      ASSERT_NE(mkdtemp(tmpl), nullptr);
      dir_ = tmpl;
      location_ = (dir_ / "test.mdb").string();
    }
    db_ = DBEngine().CreateDatabase(location_, dbLangGeneral, dbVersion40);
    // Kunden: an auto-numbered key, a required text, a number with a default.
    auto t = db_->CreateTableDef("Kunden");
    auto id = t->CreateField("ID", dbLong);
    // The attribute is set before the field is appended and the table created, so that the column
    // is made as an auto-number from the start.
    id->Attributes(dbAutoIncrField);
    t->Fields()->Append(id);
    auto name = t->CreateField("Name", dbText, 20);
    // The test of failing writes relies on this: it leaves Name out and expects the error to name
    // the field.
    name->Required(true);
    t->Fields()->Append(name);
    t->Fields()->Append(t->CreateField("Menge", dbLong));
    t->Fields()->Append(t->CreateField("Aktiv", dbBoolean));
    auto pk = t->CreateIndex("PrimaryKey");
    pk->Primary(true);
    pk->Fields("ID");
    t->Indexes()->Append(pk);
    db_->TableDefs()->Append(t);
    // The inserts leave the ID out and run in this order, which is what gives Anna 1, bert 2 and
    // Cem 3. The small b in bert and the Null in Menge are there for the tests of letter case and
    // of Null.
    db_->Execute("INSERT INTO Kunden (Name, Menge, Aktiv) VALUES ('Anna', 3, True)");
    db_->Execute("INSERT INTO Kunden (Name, Menge, Aktiv) VALUES ('bert', 5, False)");
    db_->Execute("INSERT INTO Kunden (Name, Menge, Aktiv) VALUES ('Cem', NULL, True)");
  }
  void TearDown() override {
    // db_ is still null when SetUp stopped early, and googletest calls TearDown after a fatal
    // failure in SetUp too. The connection is closed first because PostgreSQL refuses to drop a
    // database that is in use.
    if (db_) db_->Close();
    db_.reset();
    if (!dbName_.empty()) bontaro::testing::PgTestServer::Get().DropDatabase(dbName_);
    if (!dir_.empty()) {
      // With an error code remove_all reports a failure instead of throwing, so leftovers on disk
      // do not fail a test.
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  // The first column of every row, joined with ";" (Null as "<null>").
  std::string Column(const std::string& sql) {
    auto rs = db_->OpenRecordset(sql, dbOpenSnapshot);
    std::string out;
    while (!rs->IsEOF()) {
      if (!out.empty()) out += ";";
      const Variant v = rs->Fields(0)->Value();
      out += v.IsNull() ? "<null>" : CStr(v);
      rs->MoveNext();
    }
    rs->Close();
    return out;
  }

  std::string location_;
  std::string dbName_;
  std::filesystem::path dir_;
  std::shared_ptr<Database> db_;
};

TEST_P(EngineTest, RecordsetsReadTypedValuesAndWriteByKey) {
  auto rs = db_->OpenRecordset("SELECT * FROM Kunden ORDER BY ID", dbOpenDynaset);
  ASSERT_TRUE(rs->Updatable());
  EXPECT_EQ(rs->Fields("ID")->Type(), dbLong);
  EXPECT_EQ(rs->Fields("Name")->Type(), dbText);
  EXPECT_EQ(rs->Fields("Aktiv")->Type(), dbBoolean);
  EXPECT_TRUE(rs->Fields("Name")->Required());
  // Masked, because a field may carry further attribute bits besides the auto-number.
  EXPECT_EQ(rs->Fields("ID")->Attributes() & dbAutoIncrField, dbAutoIncrField);
  EXPECT_EQ(rs->Fields("Name")->SourceTable(), "Kunden");
  EXPECT_TRUE(rs->Fields("Aktiv")->Value().AsBoolean());

  rs->AddNew();
  rs->Fields("Name")->Value(Variant("Dora"));
  rs->Fields("Menge")->Value(Variant(9));
  rs->Update();
  // The added record is expected at the end of the open dynaset, with the ID that the database
  // assigned: 4 after the three rows of SetUp.
  rs->MoveLast();
  EXPECT_EQ(rs->Fields("ID")->Value().AsLong(), 4) << "re-read with its auto-number";
  EXPECT_EQ(rs->Fields("Name")->Value().AsString(), "Dora");

  rs->MoveFirst();
  rs->Edit();
  rs->Fields("Menge")->Value(Variant(30));
  rs->Update();
  // Moves from Anna, just changed to 30, to bert, who is then deleted. With Dora added, three rows
  // remain, and Cem's Null shows as 0 through Nz.
  rs->MoveNext();
  rs->Delete();
  rs->Close();
  EXPECT_EQ(Column("SELECT Name & ':' & Nz(Menge, 0) FROM Kunden ORDER BY ID"),
            "Anna:30;Cem:0;Dora:9");
  EXPECT_EQ(db_->TableDefs()->Item("kunden")->RecordCount(), 3);
}

TEST_P(EngineTest, ReadOnlyShapesAndSnapshotsDoNotWrite) {
  const char* readOnly[] = {
      "SELECT Name FROM Kunden",  // key missing
      "SELECT count(*) AS n FROM Kunden",
      "SELECT DISTINCT ID, Name FROM Kunden",
  };
  for (const char* sql : readOnly) {
    SCOPED_TRACE(sql);
    auto rs = db_->OpenRecordset(sql, dbOpenDynaset);
    EXPECT_FALSE(rs->Updatable());
    EXPECT_EQ(ErrorOf([&] { rs->AddNew(); }), kErrReadOnly);
  }
  // The same statement is updatable as a dynaset in the test above, so it is the snapshot type
  // alone that makes this one read-only.
  EXPECT_FALSE(db_->OpenRecordset("SELECT * FROM Kunden", dbOpenSnapshot)->Updatable());
}

TEST_P(EngineTest, SavedQueriesKeepTheirTextAndTakeParameters) {
  // A view takes no parameters: refused, and nothing is stored.
  const std::string withParameter =
      "SELECT Name FROM Kunden WHERE Menge > :Mindestens ORDER BY Name";
  // The backends may refuse this with different numbers, so the test asks just for a failure.
  EXPECT_NE(ErrorOf([&] { db_->CreateQueryDef("Parametrisch", withParameter); }), 0);
  EXPECT_FALSE(db_->HasObject("Parametrisch"));
  const std::string sql = "SELECT Name, Menge FROM Kunden WHERE Name Like '[a-b]*' ORDER BY Name";
  db_->CreateQueryDef("Viele", sql);
  EXPECT_EQ(ErrorOf([&] { db_->CreateQueryDef("viele", "SELECT 1"); }), kErrObjectExists);
  EXPECT_EQ(db_->QueryDefs()->Item("viele")->SQL(), sql);
  // Column passes the bare name on as the source. The pattern [a-b]* takes Anna and, with letter
  // case ignored, bert, but not Cem.
  EXPECT_EQ(Column("Viele"), "Anna;bert");
  // An empty name gives a query that is not saved: it can hold a parameter, and the count at the
  // end of this test does not include it.
  auto q = db_->CreateQueryDef("", withParameter);
  ASSERT_EQ(q->ParameterCount(), 1);
  // Opening before the parameter has a value must fail and must leave the query usable, since the
  // same object is opened again below.
  EXPECT_EQ(ErrorOf([&] { q->OpenRecordset(); }), kErrTooFewParameters);
  q->Parameters("Mindestens")->Value(Variant(4));
  auto rs = q->OpenRecordset(dbOpenSnapshot);
  ASSERT_FALSE(rs->IsEOF());
  // Menge > 4 holds for bert with 5; Anna has 3, and a comparison with Cem's Null is not true.
  EXPECT_EQ(rs->Fields(0)->Value().AsString(), "bert");
  rs->Close();
  // A saved query reads like a table, and is updatable over one table with its key.
  db_->CreateQueryDef("Aktive", "SELECT * FROM Kunden WHERE Aktiv = True");
  EXPECT_EQ(Column("SELECT Name FROM Aktive ORDER BY ID"), "Anna;Cem");
  EXPECT_TRUE(db_->OpenRecordset("Aktive", dbOpenDynaset)->Updatable());
  db_->QueryDefs()->Delete("Viele");
  // Aktive is the one left: Viele was deleted and Parametrisch was never stored.
  EXPECT_EQ(db_->QueryDefs()->Count(), 1);
  EXPECT_FALSE(db_->HasObject("Viele"));
}

TEST_P(EngineTest, ActionQueriesCountTheirRowsAndCompareTextsWithoutCase) {
  db_->Execute("UPDATE Kunden SET Menge = Menge + 1 WHERE Name = 'BERT' OR Name Like 'a*'");
  // BERT finds bert and a* finds Anna, so 3 becomes 4 and 5 becomes 6, while Cem is not touched.
  EXPECT_EQ(db_->RecordsAffected(), 2);
  EXPECT_EQ(Column("SELECT Menge FROM Kunden ORDER BY ID"), "4;6;<null>");
  EXPECT_EQ(ErrorOf([&] { db_->Execute("SELECT * FROM Kunden"); }), 3065);
  // The second statement must be noticed before the first one runs, or the count below would be 0.
  EXPECT_EQ(ErrorOf([&] { db_->Execute("DELETE FROM Kunden; DELETE FROM Kunden"); }),
            kErrCharactersAfterEnd);
  EXPECT_EQ(Column("SELECT count(*) FROM Kunden"), "3") << "nothing ran";
  // Names are the engine's: letter case ignored, on the server too.
  EXPECT_EQ(Column("SELECT NAME FROM kunden WHERE id = 1"), "Anna");
  EXPECT_EQ(Column("SELECT [name] FROM [KUNDEN] WHERE [Id] = 2"), "bert");
}

TEST_P(EngineTest, ErrorsOfWritesAreTheEnginesAndLeaveTheTableAsItWas) {
  auto rs = db_->OpenRecordset("SELECT * FROM Kunden", dbOpenDynaset);
  rs->AddNew();
  // Name is left unset on purpose, so that Update fails on the required field.
  rs->Fields("Menge")->Value(Variant(1));
  std::string text;
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }, &text), kErrRequired);
  EXPECT_NE(text.find("Name"), std::string::npos) << text;
  // The failed Update leaves the new record pending; it is dropped before the recordset is closed.
  rs->CancelUpdate();
  rs->Close();

  // The pointer to the recordset ends with this statement while the writer is used further on, so
  // a writer must not need its caller to keep the recordset.
  auto writer = std::make_unique<RowWriter>(*db_->OpenRecordset("SELECT * FROM Kunden"));
  const int32_t menge = writer->IndexOf("Menge");
  // Convert checks a value against its column before anything is sent, so a bad value costs no
  // row.
  EXPECT_EQ(ErrorOf([&] { writer->Convert(menge, Variant("viel")); }), kErrConversion);
  EXPECT_EQ(Column("SELECT count(*) FROM Kunden"), "3");
}

TEST_P(EngineTest, RowWritersInsertAndUpdateAndTheAutoNumberFollowsExplicitIds) {
  auto rs = db_->OpenRecordset("SELECT * FROM Kunden", dbOpenDynaset);
  RowWriter w(*rs);
  rs->Close();
  const int32_t id = w.IndexOf("ID"), name = w.IndexOf("Name"), menge = w.IndexOf("Menge");
  // Both vectors have one entry per column of the writer; the flag tells which values count. ID
  // and Menge stay unflagged here, so the database fills them, and Insert hands the finished row
  // back with 4 and Null.
  std::vector<uint8_t> assigned(static_cast<size_t>(w.ColumnCount()), 0);
  std::vector<Variant> values(static_cast<size_t>(w.ColumnCount()));
  assigned[static_cast<size_t>(name)] = 1;
  values[static_cast<size_t>(name)] = w.Convert(name, Variant("Emil"));
  std::vector<Variant> row;
  w.Insert(assigned, values, row);
  EXPECT_EQ(CStr(row[static_cast<size_t>(id)]), "4");
  EXPECT_TRUE(row[static_cast<size_t>(menge)].IsNull());

  // A row with an explicit id (as a copy brings it): the next auto-number follows it.
  db_->Execute("INSERT INTO Kunden (ID, Name) VALUES (40, 'Fritz')");
  // An identity column of PostgreSQL does not move on when a row brings its own value. After the
  // explicit 40 the next number must still be 41, not one counted on from Emil's 4.
  auto next = db_->OpenRecordset("SELECT * FROM Kunden", dbOpenDynaset);
  next->AddNew();
  next->Fields("Name")->Value(Variant("Gabi"));
  next->Update();
  next->Close();
  EXPECT_EQ(Column("SELECT ID FROM Kunden WHERE Name = 'Gabi'"), "41");

  // A fresh set of flags with Menge alone: values still holds Emil's name from the insertion, but
  // it is not flagged as changed.
  std::vector<uint8_t> change(static_cast<size_t>(w.ColumnCount()), 0);
  change[static_cast<size_t>(menge)] = 1;
  values[static_cast<size_t>(menge)] = w.Convert(menge, Variant(77));
  w.Update(row.data(), change, values);
  EXPECT_EQ(Column("SELECT Menge FROM Kunden WHERE Name = 'Emil'"), "77");
  db_->Execute("DELETE FROM Kunden WHERE Name = 'Emil'");
  // The row handed in still describes Emil, who is gone. An update that finds no record must be
  // reported as an error and not pass as a change of zero rows.
  EXPECT_EQ(ErrorOf([&] { w.Update(row.data(), change, values); }), kErrRecordDeleted);
}

TEST_P(EngineTest, RowStreamsHandOutEveryRowOnce) {
  auto rs = db_->OpenRecordset("SELECT ID, Name FROM Kunden ORDER BY ID", dbOpenSnapshot);
  RowStream stream(*rs);
  std::string names;
  while (stream.Next()) {
    stream.Read(0);
    // The text is copied into names before Next moves the stream on.
    names += std::string(stream.Read(1).AsString()) + ";";
  }
  EXPECT_EQ(names, "Anna;bert;Cem;");
}

TEST_P(EngineTest, TransactionsCommitAndRollBack) {
  db_->BeginTrans();
  db_->Execute("DELETE FROM Kunden WHERE Name = 'Anna'");
  db_->Rollback();
  EXPECT_EQ(Column("SELECT count(*) FROM Kunden"), "3");
  // Beginning again also shows that Rollback ended the first transaction. This time the deletion
  // is committed and two rows remain.
  db_->BeginTrans();
  db_->Execute("DELETE FROM Kunden WHERE Name = 'Anna'");
  db_->CommitTrans();
  EXPECT_EQ(Column("SELECT count(*) FROM Kunden"), "2");
  // No transaction is open any more, so a further commit is an error.
  EXPECT_EQ(ErrorOf([&] { db_->CommitTrans(); }), 3034);
}

TEST_P(EngineTest, TableDefinitionsChangeAndReadBack) {
  auto t = db_->TableDefs()->Item("Kunden");
  // On a table that exists AddColumn and AddIndex change the database itself, unlike the Append
  // calls that SetUp uses to describe a table before it is created.
  t->AddColumn(t->CreateField("Ort", dbText, 30));
  auto ix = t->CreateIndex("NachName");
  ix->Fields("Name");
  t->AddIndex(ix);
  // Fetched anew, so that the definition is read from the database; it has the four fields of
  // SetUp and Ort.
  auto again = db_->TableDefs()->Item("Kunden");
  EXPECT_EQ(again->Fields()->Count(), 5);
  EXPECT_EQ(again->Fields()->Item("Ort")->Size(), 30);
  bool primary = false, byName = false;
  for (int32_t i = 0; i < again->Indexes()->Count(); ++i) {
    const auto& x = again->Indexes()->Item(i);
    // The primary key is recognised by its flag and not by its name.
    if (x->Primary()) primary = true;
    if (x->Name() == "NachName") byName = true;
  }
  EXPECT_TRUE(primary);
  EXPECT_TRUE(byName);
  again->DropIndex("NachName");
  again->RenameColumn("Ort", "Stadt");
  EXPECT_GE(db_->TableDefs()->Item("Kunden")->Fields()->IndexOf("Stadt"), 0);
  EXPECT_TRUE(db_->HasObject("KUNDEN"));
  EXPECT_EQ(db_->Locale(), dbLangGeneral);
}

TEST_P(EngineTest, NamesFromDataAreQuoted) {
  // A table whose name holds quotes and SQL is just a name.
  auto t = db_->CreateTableDef("x\";DROP/**/TABLE/**/Kunden;--");
  auto id = t->CreateField("ID", dbLong);
  id->Attributes(dbAutoIncrField);
  t->Fields()->Append(id);
  t->Fields()->Append(t->CreateField("it's", dbText, 10));
  db_->TableDefs()->Append(t);
  // The same text is now a source for OpenRecordset, which has to recognise it as the name of a
  // table and not run it as a statement.
  auto rs = db_->OpenRecordset("x\";DROP/**/TABLE/**/Kunden;--", dbOpenDynaset);
  rs->AddNew();
  rs->Fields("it's")->Value(Variant("o'k"));
  rs->Update();
  rs->Close();
  EXPECT_TRUE(db_->HasObject("Kunden"));
  EXPECT_EQ(db_->TableDefs()->Item("x\";DROP/**/TABLE/**/Kunden;--")->RecordCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, EngineTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

}  // namespace
}  // namespace bontaro::dao::testing

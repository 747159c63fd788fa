// The engine's dialect on a real database: the constructs, the registered functions and text
// comparison ignoring letter case give the engine's results; saved queries keep the text as
// written; and what a plain SQLite connection (another program) sees of the file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

// Runs SQL in the engine's dialect against a database holding one table, Kunden, and compares the
// answers as text. SetUp builds the table through the object model and fills it with INSERT
// statements, whose date and Boolean literals already pass through the dialect. Column and One
// open a snapshot and turn its first column into strings for the expectations. The fixture is set
// up anew for each test, so a test may change or delete rows freely. The last two tests close the
// database to see what the file itself holds, one by reopening it, the other through the bare
// sqlite3 library.
class JetSqlTest : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    db_ = NewDb();
    auto def = db_->CreateTableDef("Kunden");
    auto id = def->CreateField("ID", dbLong);
    // The INSERT statements leave ID out, so the rows are numbered 1 to 6 in the order of the
    // list. Tests rely on this: ID = 1 is Müller and ID > 2 finds four rows.
    id->Attributes(dbAutoIncrField);
    def->Fields()->Append(id);
    def->Fields()->Append(def->CreateField("Name", dbText, 40));
    def->Fields()->Append(def->CreateField("Datum", dbDate));
    def->Fields()->Append(def->CreateField("Aktiv", dbBoolean));
    def->Fields()->Append(def->CreateField("Betrag", dbDouble));
    db_->TableDefs()->Append(def);
    // Müller and müller differ only in letter case, which shows whether a comparison ignores it.
    // Dates are read month first: #2/1/2026 10:30# is 1 February, so Meier lies outside January.
    // One date and one amount are Null, and they satisfy no comparison.
    const char* rows[] = {
        "('Müller', #1/15/2026#, True, 10)",
        "('müller', #12/1/2025#, False, 20)",
        "('Meier', #2/1/2026 10:30#, True, 30)",
        "('apple', #6/1/2024#, False, NULL)",
        "('Banana', NULL, True, 50)",
        "('Cherry', #1/1/2026#, False, 60)",
    };
    for (const char* r : rows)
      db_->Execute(std::string("INSERT INTO Kunden (Name, Datum, Aktiv, Betrag) VALUES ") + r);
  }
  void TearDown() override {
    // db_ is null here when a test has closed and released the database itself.
    if (db_) db_->Close();
    DaoTest::TearDown();
  }

  // The first column of every row of `sql`, as text ("<null>" for Null).
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    auto rs = db_->OpenRecordset(sql, dbOpenSnapshot);
    while (!rs->IsEOF()) {
      const Variant v = rs->Fields(0)->Value();
      // Null gets a marker of its own, because empty text is a different result: Nz(NULL) gives ""
      // while NULL & NULL gives "<null>".
      out.push_back(v.IsNull() ? "<null>" : CStr(v));
      rs->MoveNext();
    }
    return out;
  }
  std::string One(const std::string& sql) {
    const auto c = Column(sql);
    return c.empty() ? "<none>" : c.front();
  }

  std::shared_ptr<Database> db_;
};

using Rows = std::vector<std::string>;

TEST_F(JetSqlTest, TheIssuesExamplesFindTheirRows) {
  // The müller of 1 December 2025 matches the pattern but fails the date, which leaves two of the
  // three M names.
  EXPECT_EQ(Column("SELECT Name FROM Kunden WHERE Datum > #12/31/2025# AND Name Like 'M*' "
                   "ORDER BY ID"),
            (Rows{"Müller", "Meier"}));
  // Ü and ü must be equal too, which SQLite's built-in NOCASE does not give, since it folds ASCII
  // letters only.
  EXPECT_EQ(Column("SELECT Name FROM Kunden WHERE Name = 'MÜLLER' ORDER BY ID"),
            (Rows{"Müller", "müller"}));
  EXPECT_EQ(Column("SELECT Name FROM Kunden WHERE Name Like 'mü*' ORDER BY ID"),
            (Rows{"Müller", "müller"}));
  EXPECT_EQ(Column("SELECT Name FROM Kunden WHERE Aktiv = True ORDER BY ID"),
            (Rows{"Müller", "Meier", "Banana"}));
  // BETWEEN includes both ends: Cherry lies exactly on the first of January.
  EXPECT_EQ(Column("SELECT Name FROM Kunden WHERE Datum BETWEEN #1/1/2026# AND #1/31/2026# "
                   "ORDER BY Datum"),
            (Rows{"Cherry", "Müller"}));
}

TEST_F(JetSqlTest, TextsCompareGroupAndSortIgnoringCase) {
  EXPECT_EQ(Column("SELECT Name FROM Kunden WHERE Name IN ('APPLE', 'banana') ORDER BY Name"),
            (Rows{"apple", "Banana"}));
  // In byte order capitals come before 'b', so Banana, Cherry and the names in M would be found as
  // well.
  EXPECT_EQ(Column("SELECT Name FROM Kunden WHERE Name < 'b' ORDER BY Name"), (Rows{"apple"}));
  EXPECT_EQ(Column("SELECT Name FROM Kunden WHERE Name <> 'müller' ORDER BY Name"),
            (Rows{"apple", "Banana", "Cherry", "Meier"}));
  // Müller and müller fall into one group of 2; the other four names have one row each.
  EXPECT_EQ(Column("SELECT COUNT(*) FROM Kunden GROUP BY Name ORDER BY COUNT(*) DESC"),
            (Rows{"2", "1", "1", "1", "1"}));
  EXPECT_EQ(Column("SELECT COUNT(*) FROM (SELECT DISTINCT Name FROM Kunden)"), (Rows{"5"}));
  // A saved query compares the same way.
  db_->CreateQueryDef("Muellers", "SELECT Name FROM Kunden WHERE Name = 'MÜLLER'");
  EXPECT_EQ(Column("SELECT COUNT(*) FROM Muellers"), (Rows{"2"}));
}

TEST_F(JetSqlTest, ColumnsWithoutTextsAreComparedWithoutTheCollation) {
  // So SQLite keeps using their indexes; a name that holds texts in any table keeps it.
  db_->Execute("CREATE TABLE Andere (Betrag TEXT(10), Datum DATETIME)");
  // Betrag is a number in Kunden but text in Andere, so it gets the collation: the decision goes
  // by column name across all tables. That is also why k.Name is recognised although the statement
  // declares no k.
  EXPECT_EQ(db_->Translate("SELECT * FROM Kunden WHERE ID = :id AND Datum > :d AND Betrag = :b "
                           "AND k.Name = :n ORDER BY Datum, Name"),
            "SELECT * FROM Kunden WHERE ID = :id AND Datum > :d AND Betrag COLLATE BONTARO_TEXT "
            "= :b AND k.Name COLLATE BONTARO_TEXT = :n ORDER BY Datum, Name COLLATE BONTARO_TEXT");
  // A table made later is seen at once.
  db_->Execute("CREATE TABLE Mehr (Stufe LONG)");
  EXPECT_EQ(db_->Translate("SELECT * FROM Mehr WHERE Stufe = :s"),
            "SELECT * FROM Mehr WHERE Stufe = :s");
}

TEST_F(JetSqlTest, StatementFormsRunAsTheEngineRunsThem) {
  // The amounts are 60 for Cherry and 50 for Banana; the Null of apple sorts last in descending
  // order.
  EXPECT_EQ(Column("SELECT TOP 2 Name FROM Kunden ORDER BY Betrag DESC"),
            (Rows{"Cherry", "Banana"}));
  // 50 percent of six rows is three.
  EXPECT_EQ(Column("SELECT TOP 50 PERCENT Name FROM Kunden ORDER BY ID"),
            (Rows{"Müller", "müller", "Meier"}));
  EXPECT_EQ(Column("SELECT DISTINCTROW Name FROM Kunden WHERE ID = 1"), (Rows{"Müller"}));
  db_->Execute("SELECT Name, Betrag INTO Kopie FROM Kunden WHERE Betrag >= 30");
  // The rows copied, not what SQLite's changes() still holds of the INSERT before.
  EXPECT_EQ(db_->RecordsAffected(), 3);
  // The table is created even when no row qualifies, and the count must drop to 0 instead of
  // staying at the 3 of the statement before.
  db_->Execute("SELECT Name INTO [Leere Kopie] FROM Kunden WHERE ID < 0");
  EXPECT_EQ(db_->RecordsAffected(), 0);
  EXPECT_EQ(Column("SELECT Name FROM Kopie ORDER BY Betrag"), (Rows{"Meier", "Banana", "Cherry"}));
  db_->Execute(
      "INSERT INTO Kopie (Name, Betrag) SELECT Name & '!', Betrag FROM Kunden WHERE ID = 1");
  EXPECT_EQ(One("SELECT Name FROM Kopie WHERE Betrag = 10"), "Müller!");
  // Yes is stored as -1, which the next query checks by comparing Aktiv with the number.
  db_->Execute("UPDATE Kunden SET Datum = #3/4/2027#, Aktiv = Yes WHERE Name = 'APPLE'");
  EXPECT_EQ(One("SELECT COUNT(*) FROM Kunden WHERE Datum = #3/4/2027# AND Aktiv = -1"), "1");
  // The pattern takes Müller, müller and Meier, so three of the six rows remain.
  db_->Execute("DELETE * FROM Kunden WHERE Name Like 'M*'");
  EXPECT_EQ(db_->RecordsAffected(), 3);
  EXPECT_EQ(One("SELECT COUNT(*) FROM Kunden"), "3");
}

TEST_F(JetSqlTest, FunctionsGiveWhatTheRuntimeGives) {
  // CStr and Format follow the regional settings, so the expected texts below hold only for en-US.
  SetRegionalSettings(RegionalSettings::Preset("en-US"));
  struct Case {
    const char* expression;
    const char* result;
  };
  // Halves round to the even number: CInt('2.5') is 2, CLng(3.5) is 4. Int goes down and Fix cuts
  // off, so -1.5 gives -2 and -1. Str keeps a leading space for the sign. DateSerial carries 30
  // February 2024 over to 1 March, while DateAdd stops at the month's last day. DateDiff counts
  // month boundaries, so one day across New Year is 1. Weekday counts from Sunday unless told
  // otherwise; with 2 it starts on Monday, which makes a Wednesday 3. Date values come back as
  // 19-character text.
  constexpr Case kCases[] = {
      {"Val('12.5abc')", "12.5"},
      {"Len('Müller')", "6"},
      {"Left('Müller', 2)", "Mü"},
      {"Right('Müller', 3)", "ler"},
      {"Mid('Müller', 2, 3)", "üll"},
      {"Mid$('Müller', 4)", "ler"},
      {"InStr(2, 'abcabc', 'C', 1)", "3"},
      {"UCase('straße müller')", "STRAßE MÜLLER"},
      {"LCase('ÄÖÜ')", "äöü"},
      {"Trim('  a b  ')", "a b"},
      {"Str(5)", " 5"},
      {"Str(-2.5)", "-2.5"},
      {"CStr(1.5)", "1.5"},
      {"CStr(Datum)", "1/15/2026"},
      {"Len(Now())", "19"},
      {"Right(Date(), 8)", "00:00:00"},
      {"Left(Time(), 10)", "1899-12-30"},
      {"CInt('2.5')", "2"},
      {"CLng(3.5)", "4"},
      {"CDbl('1.25')", "1.25"},
      {"CBool(5)", "-1"},
      {"Int(-1.5)", "-2"},
      {"Fix(-1.5)", "-1"},
      {"Abs(-3)", "3"},
      {"Sgn(-7)", "-1"},
      {"Round(2.5)", "2"},
      {"Round(3.14159, 2)", "3.14"},
      {"Sqr(16)", "4"},
      {"IIf(1 > 2, 'yes', 'no')", "no"},
      {"Nz(NULL, 'leer')", "leer"},
      {"Nz(NULL)", ""},
      {"Switch(1 > 2, 'a', 2 > 1, 'b')", "b"},
      {"Choose(2, 'a', 'b', 'c')", "b"},
      {"'a' & NULL & 1.5", "a1.5"},
      {"NULL & NULL", "<null>"},
      {"CDate('1/2/2026')", "2026-01-02 00:00:00"},
      {"DateSerial(2024, 2, 30)", "2024-03-01 00:00:00"},
      {"DateAdd('m', 1, #1/31/2024#)", "2024-02-29 00:00:00"},
      {"DateAdd('h', 25, #1/1/2024#)", "2024-01-02 01:00:00"},
      {"DateDiff('d', #1/1/2024#, #3/1/2024#)", "60"},
      {"DateDiff('m', #12/31/2024#, #1/1/2025#)", "1"},
      {"DatePart('q', #8/15/2025#)", "3"},
      {"Year(#12/31/2025#)", "2025"},
      {"Month('2025-12-31 10:11:12')", "12"},
      {"Day(#12/31/2025#)", "31"},
      {"Hour(#12/31/2025 2:03:04 PM#)", "14"},
      {"Minute(#12/31/2025 2:03:04 PM#)", "3"},
      {"Second(#12/31/2025 2:03:04 PM#)", "4"},
      {"Weekday(#1/4/2026#)", "1"},
      {"Weekday(#12/31/2025#, 2)", "3"},
      {"Format(1234.5, '#,##0.00')", "1,234.50"},
      {"Format(0.256, '0.0%')", "25.6%"},
      {"Format(-3, '0;(0)')", "(3)"},
      {"Format(#12/31/2025 2:03:00 PM#, 'yyyy-mm-dd hh:nn')", "2025-12-31 14:03"},
      {"Format(#12/31/2025#, 'dddd, mmmm d')", "Wednesday, December 31"},
      {"Format(12.5, 'Fixed')", "12.50"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expression);
    // The condition limits the result to one row and gives CStr(Datum) its date, 15 January 2026.
    EXPECT_EQ(One(std::string("SELECT ") + c.expression + " FROM Kunden WHERE ID = 1"), c.result);
  }
  // Regional settings: the same function, the decimal comma of de-DE.
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  EXPECT_EQ(One("SELECT CStr(1.5) FROM Kunden WHERE ID = 1"), "1,5");
  EXPECT_EQ(One("SELECT Format(1234.5, '#,##0.00') FROM Kunden WHERE ID = 1"), "1.234,50");
  SetRegionalSettings(RegionalSettings::Preset("en-US"));
  // A failing conversion is the statement's failure, with the runtime's description.
  try {
    One("SELECT CInt('abc') FROM Kunden");
    // Reached only if the conversion raised no error.
    ADD_FAILURE() << "not refused";
  } catch (const DaoError& e) {
    EXPECT_NE(e.Description().find("Type mismatch"), std::string::npos) << e.Description();
  }
}

TEST_F(JetSqlTest, SavedQueriesKeepTheirTextAsWritten) {
  const std::string jet = "SELECT Name FROM Kunden WHERE Datum > #12/31/2025# AND Name Like 'M*'";
  auto q = db_->CreateQueryDef("Neue", jet);
  EXPECT_EQ(q->SQL(), jet);
  db_->Close();
  // Opening the file again makes the query come from disk, so the text must have been saved with
  // it and not just held by the object.
  db_ = DBEngine().OpenDatabase(Path("test.mdb"));
  auto again = db_->QueryDefs()->Item("Neue");
  EXPECT_EQ(again->SQL(), jet);
  auto rs = again->OpenRecordset();
  // In DAO, RecordCount covers the rows visited so far, so the move to the last row has to come
  // first.
  rs->MoveLast();
  EXPECT_EQ(rs->RecordCount(), 2);
  // A view needing no translation is stored as written.
  db_->CreateQueryDef("Plain", "SELECT ID FROM Kunden WHERE ID > 2");
  EXPECT_EQ(db_->QueryDefs()->Item("Plain")->SQL(), "SELECT ID FROM Kunden WHERE ID > 2");
}

// What another program sees: tables and indexes never need this component's collation or
// functions; only saved queries that compare texts or call the dialect's functions do.
TEST_F(JetSqlTest, APlainSqliteConnectionReadsEveryTableOfTheFile) {
  auto def = db_->CreateTableDef("Orte");
  def->Fields()->Append(def->CreateField("Ort", dbText, 30));
  auto ix = def->CreateIndex("OrtIndex");
  ix->Fields()->Append(ix->CreateField("Ort"));
  def->Indexes()->Append(ix);
  db_->TableDefs()->Append(def);
  db_->Execute("INSERT INTO Orte (Ort) VALUES ('Köln'), ('köln')");
  db_->CreateQueryDef("Ids", "SELECT ID FROM Kunden WHERE ID > 2");
  db_->CreateQueryDef("Muellers", "SELECT Name FROM Kunden WHERE Name = 'müller'");
  db_->Close();
  // Released as well as closed, so TearDown finds nothing left to close while the file is used
  // through sqlite3.
  db_.reset();

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(Path("test.mdb").c_str(), &raw), SQLITE_OK);
  // Returns the number of rows the statement delivers, or -1 if it fails. An INSERT that succeeds
  // therefore gives 0.
  auto run = [&](const char* sql, std::string* error = nullptr) {
    char* err = nullptr;
    int rows = 0;
    // The callback adds one per row and returns 0, since any other value would make sqlite3_exec
    // stop.
    const int rc = sqlite3_exec(
        raw, sql, [](void* n, int, char**, char**) { return ++*static_cast<int*>(n), 0; }, &rows,
        &err);
    if (error) *error = err ? err : "";
    // sqlite3_exec allocates the message and leaves it to the caller to free; on success it is
    // null, which sqlite3_free accepts.
    sqlite3_free(err);
    return rc == SQLITE_OK ? rows : -1;
  };
  EXPECT_EQ(run("PRAGMA integrity_check"), 1);
  // Without the collation the comparison is by bytes, so müller is not found.
  EXPECT_EQ(run("SELECT * FROM Kunden WHERE Name = 'Müller' ORDER BY Name"), 1);
  EXPECT_EQ(run("SELECT * FROM Orte WHERE Ort = 'Köln'"), 1);
  // The new row also has to be entered in OrtIndex, which would fail here if the index were built
  // on the component's collation.
  EXPECT_EQ(run("INSERT INTO Orte (Ort) VALUES ('Bonn')"), 0);
  EXPECT_EQ(run("SELECT * FROM Ids"), 4);
  std::string error;
  // The saved query names the collation in its stored text, so this connection cannot even prepare
  // it.
  EXPECT_EQ(run("SELECT * FROM Muellers", &error), -1);
  EXPECT_NE(error.find("no such collation sequence: BONTARO_TEXT"), std::string::npos) << error;
  sqlite3_close(raw);
}

}  // namespace
}  // namespace bontaro::dao::testing

// The engine's dialect on both backends: each statement of one table of cases is translated
// for SQLite and for PostgreSQL, run on a real SQLite file and on the run's throwaway server,
// and both must give the engine's result. Also the server-only forms (TOP with ties,
// SELECT ... INTO, parameters), the quoting of names and what is refused.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/jet_emit_pg.h"
#include "bontaro/platform/dao/jet_translate.h"
#include "bontaro/platform/dao/pg_sql_support.h"
#include "bontaro/platform/dao/type_codes.h"
#include "bontaro/platform/dao/type_mapping.h"
#include "bontaro/runtime/conversions.h"
#include "tests/pg/backend_fixture.h"

namespace bontaro::dao::testing {
namespace {

// Translates statements written in the engine's SQL, runs them and compares the results as text.
// The fixture creates Kunden with six rows, and its helpers form one path: Translate picks the
// dialect from the test parameter, Rows prepares, binds and steps the statement, Show turns values
// into texts, and Column also turns an error into text. The translator learns from the function
// here which columns hold no text; it compares exact spellings, so a new non-text column of the
// fixture has to be added to it. The server tests reuse all this, while the last two tests check
// translated text without a connection.
bool NonTextColumn(std::string_view name) {
  return name == "ID" || name == "Datum" || name == "Aktiv" || name == "Betrag";
}

// Owns no connection itself: c_ comes from BackendTest, whose SetUp must have succeeded before any
// helper here is used.
class JetPgTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be checked here before c_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Translated statements may call the support functions on the server, so these are installed
    // before the first one runs.
    if (Pg()) pg::InstallSqlSupport(*c_);
    const bool pg = Pg();
    // Written directly for the backend and not translated; ColumnTypeSql supplies the type that
    // each backend uses for an engine type, and the key clause is added on the server alone.
    c_->Exec("CREATE TABLE " + Q("Kunden") + " (" + Q("ID") + " " +
             c_->ColumnTypeSql(dbLong, 0, true) + (pg ? " PRIMARY KEY" : "") + ", " + Q("Name") +
             " " + c_->ColumnTypeSql(dbText, 40, false) + ", " + Q("Datum") + " " +
             c_->ColumnTypeSql(dbDate, 0, false) + ", " + Q("Aktiv") + " " +
             c_->ColumnTypeSql(dbBoolean, 0, false) + ", " + Q("Betrag") + " " +
             c_->ColumnTypeSql(dbDouble, 0, false) + ")");
    // Inserted one at a time without an ID, so the position in this array becomes the ID that the
    // expected results name. Two names differ just in letter case, one amount and one date are
    // Null, and the literals use both True/False and Yes/No.
    const char* rows[] = {
        "('Müller', #1/15/2026#, True, 10)",    "('müller', #12/1/2025#, False, 20)",
        "('Meier', #2/1/2026 10:30#, Yes, 30)", "('apple', #6/1/2024#, No, NULL)",
        "('Banana', NULL, True, 50)",           "('Cherry', #1/1/2026#, False, 60)",
    };
    // The insertions go through the translator too, so a fault in date or Yes/No literals shows up
    // in the cases that follow.
    for (const char* r : rows)
      Run(std::string("INSERT INTO Kunden (Name, Datum, Aktiv, Betrag) VALUES ") + r);
  }

  bool Pg() const { return GetParam() == Backend::kPostgres; }
  SqlDialect Dialect() const { return Pg() ? SqlDialect::kPostgreSQL : SqlDialect::kSQLite; }
  std::string Translate(const std::string& jet) const {
    // The callback lets the translator tell text columns, whose comparisons ignore letter case,
    // from numbers, dates and Yes/No columns.
    return TranslateSql(jet, Dialect(), NonTextColumn);
  }
  void Run(const std::string& jet) { c_->Prepare(Translate(jet))->Run(); }

  // One value as the engine shows it: Null as "<null>", Yes/No as -1/0, dates as ISO texts.
  static std::string Show(const Variant& v) {
    if (v.IsNull()) return "<null>";
    if (v.IsBoolean()) return v.AsBoolean() ? "-1" : "0";
    if (v.IsDateValue()) return DateToIso(v.AsDate());
    return CStr(v);
  }
  // The first column of every row, joined with ";".
  std::string Column(const std::string& jet, const std::vector<Variant>& params = {}) {
    // An error becomes part of the result, so a failing case shows up as a mismatch with its
    // number and description and the loops over the tables go on to the next case.
    try {
      return Rows(jet, params);
    } catch (const DaoError& e) {
      return "error " + std::to_string(e.Number()) + ": " + e.Description();
    }
  }
  // Lets errors through, for tests that expect one.
  std::string Rows(const std::string& jet, const std::vector<Variant>& params = {}) {
    const std::string sql = Translate(jet);
    SCOPED_TRACE(sql);
    auto st = c_->Prepare(sql);
    // Parameters are counted from 1, the vector from 0: params[0] goes to parameter 1.
    for (size_t i = 0; i < params.size(); ++i) st->Bind(static_cast<int>(i) + 1, params[i]);
    std::string out;
    // A flag and not a test for empty text, so that an empty first value still gets its separator:
    // '' and 'a' give ";a".
    bool first = true;
    while (st->Step()) {
      if (!first) out += ";";
      first = false;
      out += Show(st->Value(0));
    }
    return out;
  }
};

// What the fields hold depends on the table: jet is a whole statement or a single expression that
// the test wraps in a SELECT, and expected is either the text from Column or the translated SQL.
struct Case {
  const char* jet;
  const char* expected;
};

// Rows: 1 Müller 2026-01-15 True 10, 2 müller 2025-12-01 False 20, 3 Meier 2026-02-01 10:30
// True 30, 4 apple 2024-06-01 False Null, 5 Banana Null True 50, 6 Cherry 2026-01-01 False 60.
constexpr Case kRowCases[] = {
    // Date literals, month first or ISO, with times.
    {"SELECT ID FROM Kunden WHERE Datum > #12/31/2025# ORDER BY ID", "1;3;6"},
    {"SELECT ID FROM Kunden WHERE Datum = #2/1/2026 10:30:00 AM#", "3"},
    {"SELECT ID FROM Kunden WHERE Datum >= #2026-01-15# AND Datum < #1/16/2026 0:00#", "1"},
    // Texts compared ignoring letter case, umlauts too.
    {"SELECT ID FROM Kunden WHERE Name = 'MÜLLER' ORDER BY ID", "1;2"},
    {"SELECT ID FROM Kunden WHERE Name <> 'müller' ORDER BY ID", "3;4;5;6"},
    {"SELECT ID FROM Kunden WHERE Name IN ('APPLE', 'cherry') ORDER BY ID", "4;6"},
    {"SELECT ID FROM Kunden WHERE Name BETWEEN 'b' AND 'c' ORDER BY ID", "5"},
    {"SELECT ID FROM Kunden WHERE UCase(Name) = 'meier'", "3"},
    {"SELECT Name FROM Kunden WHERE ID > 2 ORDER BY Name", "apple;Banana;Cherry;Meier"},
    {"SELECT Name FROM Kunden WHERE ID > 2 ORDER BY Name DESC", "Meier;Cherry;Banana;apple"},
    {"SELECT DISTINCT Name FROM Kunden WHERE ID > 2 ORDER BY Name", "apple;Banana;Cherry;Meier"},
    {"SELECT COUNT(*) FROM (SELECT DISTINCT Name FROM Kunden WHERE Name Like 'm*') AS d", "2"},
    {"SELECT COUNT(*) FROM (SELECT Name FROM Kunden GROUP BY Name) AS g", "5"},
    {"SELECT COUNT(*) FROM Kunden WHERE Name Like 'm*' GROUP BY Name HAVING Name = 'MÜLLER'", "2"},
    {"SELECT UCase(Name) FROM Kunden WHERE ID < 4 GROUP BY Name ORDER BY Name", "MEIER;MÜLLER"},
    {"SELECT Max(Betrag) FROM Kunden AS k GROUP BY k.Name, Aktiv ORDER BY Max(Betrag)",
     "<null>;10;20;30;50;60"},
    // Like: the engine's wildcards, case ignored; SQL's % and _ without them.
    {"SELECT ID FROM Kunden WHERE Name Like 'M*' ORDER BY ID", "1;2;3"},
    {"SELECT ID FROM Kunden WHERE Name Like '?ü*' ORDER BY ID", "1;2"},
    {"SELECT ID FROM Kunden WHERE Name Like '[a-c]*' ORDER BY ID", "4;5;6"},
    {"SELECT ID FROM Kunden WHERE Name Like '[!a-c]*' ORDER BY ID", "1;2;3"},
    {"SELECT ID FROM Kunden WHERE Name NOT Like '*e*' ORDER BY ID", "5"},
    {"SELECT ID FROM Kunden WHERE CStr(ID) Like '#' ORDER BY ID", "1;2;3;4;5;6"},
    {"SELECT ID FROM Kunden WHERE Name Like 'm%' ORDER BY ID", "1;2;3"},
    {"SELECT ID FROM Kunden WHERE ('ax' & Name) Like 'a%*'", ""},
    {"SELECT ID FROM Kunden WHERE ('a%' & Name) Like 'a%b*'", "5"},
    {"SELECT ID FROM Kunden WHERE Name Like 'app.e'", ""},
    {"SELECT ID FROM Kunden WHERE Name Like Left('M*x', 2) ORDER BY ID", "1;2;3"},
    {"SELECT ID FROM Kunden WHERE Name Like Left('[!a-c]*', 7) ORDER BY ID", "1;2;3"},
    // &, Yes/No, TOP, DISTINCTROW; Null sorts first as the engine sorts it.
    {"SELECT Name & '-' & Betrag FROM Kunden WHERE ID IN (1, 4) ORDER BY ID", "Müller-10;apple-"},
    {"SELECT ID FROM Kunden WHERE Aktiv = True ORDER BY ID", "1;3;5"},
    {"SELECT ID FROM Kunden WHERE Aktiv = No ORDER BY ID", "2;4;6"},
    {"SELECT ID FROM Kunden WHERE Aktiv = -1 ORDER BY ID", "1;3;5"},
    {"SELECT ID FROM Kunden WHERE Aktiv <> 0 AND 0 <> Aktiv ORDER BY ID", "1;3;5"},
    {"SELECT ID FROM Kunden WHERE Aktiv = 1", ""},
    {"SELECT TOP 2 ID FROM Kunden ORDER BY Betrag DESC", "6;5"},
    {"SELECT TOP 1 ID FROM Kunden ORDER BY Betrag", "4"},
    {"SELECT TOP 50 PERCENT ID FROM Kunden ORDER BY ID", "1;2;3"},
    {"SELECT DISTINCTROW Name FROM Kunden WHERE ID < 3 ORDER BY ID", "Müller;müller"},
    {"SELECT [Name] FROM [Kunden] WHERE [ID] = 3", "Meier"},
};

// One value of row 1 (Müller, 2026-01-15, True, 10) or row 4 (Betrag Null).
constexpr Case kValueCases[] = {
    {"IIf(Betrag > 5, 'big', 'small')", "big"},
    {"Switch(Betrag > 50, 'a', Betrag > 5, 'b')", "b"},
    {"Choose(2, 'x', 'y', 'z')", "y"},
    {"Len(Name)", "6"},
    {"Left(Name, 2)", "Mü"},
    {"Right(Name, 3)", "ler"},
    {"Mid(Name, 2, 3)", "üll"},
    {"Mid(Name, 3)", "ller"},
    {"InStr(1, Name, 'l')", "3"},
    {"InStr(4, Name, 'l')", "4"},
    {"InStr(Name, 'er')", "5"},
    {"UCase(Name)", "MÜLLER"},
    {"LCase(Name)", "müller"},
    {"Trim('  a b  ') & '|'", "a b|"},
    {"LTrim('  a ') & '|'", "a |"},
    {"RTrim(' a  ') & '|'", " a|"},
    {"Val('  12.5abc')", "12.5"},
    {"Val('1 2 3')", "123"},
    {"Val('x1')", "0"},
    {"CStr(Betrag)", "10"},
    {"CInt(2.5)", "2"},
    {"CInt(3.5)", "4"},
    {"CLng(-2.5)", "-2"},
    {"CDbl('1.25')", "1.25"},
    {"CDate('2025-12-31')", "2025-12-31 00:00:00"},
    {"Hour(CDate('2025-12-31 14:03'))", "14"},
    {"CBool(5)", "-1"},
    {"CBool(0)", "0"},
    {"Int(-2.5)", "-3"},
    {"Fix(-2.5)", "-2"},
    {"Abs(-3)", "3"},
    {"Sgn(-7)", "-1"},
    {"Round(2.5)", "2"},
    {"Round(-2.5)", "-2"},
    {"Round(0.125, 2)", "0.12"},
    {"Round(Betrag / 3, 1)", "3.3"},
    {"Sqr(16)", "4"},
    {"7 Mod 3", "1"},
    {"7 \\ 2", "3"},
    {"2 ^ 10", "1024"},
    {"Year(Datum)", "2026"},
    {"Month(Datum)", "1"},
    {"Day(Datum)", "15"},
    {"Hour(#2/1/2026 10:30#)", "10"},
    {"Minute(#2/1/2026 10:30#)", "30"},
    {"Second(#1/1/2026 10:30:45#)", "45"},
    {"Weekday(Datum)", "5"},
    {"Weekday(Datum, 2)", "4"},
    {"Year(DateSerial(2024, 2, 30)) * 100 + Month(DateSerial(2024, 2, 30))", "202403"},
    {"Month(DateSerial(2024, 14, 1))", "2"},
    {"Day(DateAdd('m', 1, #1/31/2026#))", "28"},
    {"Day(DateAdd('d', -1, #3/1/2024#))", "29"},
    {"Hour(DateAdd('h', 5, Datum))", "5"},
    {"DateDiff('d', #1/1/2026#, Datum)", "14"},
    {"DateDiff('m', #12/31/2025#, #1/1/2026#)", "1"},
    {"DateDiff('yyyy', #12/31/2025#, #1/1/2026#)", "1"},
    {"DateDiff('ww', #1/3/2026#, #1/4/2026#)", "1"},
    {"DateDiff('h', #1/1/2026 23:59#, #1/2/2026 0:01#)", "1"},
    {"DatePart('q', #5/1/2026#)", "2"},
    {"DatePart('y', #2/1/2026#)", "32"},
    {"DatePart('ww', #1/4/2026#)", "2"},
    {"Format(Datum, 'yyyy-mm-dd')", "2026-01-15"},
    {"Format(#1/15/2026 14:03:09#, 'dd.mm.yyyy hh:nn:ss')", "15.01.2026 14:03:09"},
    {"Format(5, '000')", "005"},
    {"IIf(Year(Now()) >= 2024, 'ok', 'no')", "ok"},
    {"IIf(Date() <= Now(), 'ok', 'no')", "ok"},
    {"IIf(Time() < #1/1/1900#, 'ok', 'no')", "ok"},
    // A comparison used as a value is the engine's Boolean, -1 or 0.
    {"(Betrag > 5) + 1", "0"},
    {"-(Name = 'müller')", "1"},
    {"Nz(Betrag > 50, 7)", "0"},
};

// Evaluated on apple, whose Betrag is Null. Null > 5 is Null and not False, so IIf takes its last
// argument while the product with 2 stays Null; & treats Null as empty text, and Nz(Betrag, 0) + 1
// gives 0 + 1.
constexpr Case kNullRowCases[] = {
    {"Nz(Betrag, -1)", "-1"},
    {"Nz(Betrag, 0) + 1", "1"},
    {"IIf(Betrag > 5, 'big', 'small')", "small"},
    {"Name & Betrag", "apple"},
    {"(Betrag > 5) * 2", "<null>"},
};

// The expected IDs can be checked against the row list above the table. BETWEEN 'b' AND 'c' finds
// Banana alone, because Cherry is longer than 'c' and sorts after it. In 'a%b*' the star makes %
// an ordinary character, so of the joined texts just a%Banana matches, whereas 'm%' without engine
// wildcards works as in standard SQL.
TEST_P(JetPgTest, RowCasesGiveTheEngineResultsOnBothBackends) {
  for (const Case& c : kRowCases) {
    SCOPED_TRACE(c.jet);
    EXPECT_EQ(Column(c.jet), c.expected);
  }
}

// Halves round to the even neighbour, so CInt(2.5) is 2 and CInt(3.5) is 4. 2026-01-15 is a
// Thursday: day 5 counted from Sunday, day 4 when the week starts on Monday. DateDiff counts
// crossed boundaries, so 23:59 to 0:01 is one hour. A true comparison is -1, which makes (Betrag >
// 5) + 1 equal 0.
TEST_P(JetPgTest, FunctionsGiveTheEngineResultsOnBothBackends) {
  for (const Case& c : kValueCases) {
    SCOPED_TRACE(c.jet);
    // The condition leaves exactly one row, so the result is the bare value without a separator.
    EXPECT_EQ(Column(std::string("SELECT ") + c.jet + " FROM Kunden WHERE ID = 1"), c.expected);
  }
  for (const Case& c : kNullRowCases) {
    SCOPED_TRACE(c.jet);
    EXPECT_EQ(Column(std::string("SELECT ") + c.jet + " FROM Kunden WHERE ID = 4"), c.expected);
  }
}

TEST_P(JetPgTest, ActionStatementsChangeTheRows) {
  // The steps of this test build on each other. Here apple's Null stays Null after adding 1, and
  // Banana goes from 50 to 51.
  Run("UPDATE Kunden SET Betrag = Betrag + 1 WHERE Name = 'APPLE' OR Name = 'banana'");
  EXPECT_EQ(Column("SELECT Betrag FROM Kunden WHERE ID IN (4, 5) ORDER BY ID"), "<null>;51");
  // Banana is the one name with b, so five rows remain.
  Run("DELETE * FROM Kunden WHERE Name Like 'b*'");
  EXPECT_EQ(Column("SELECT COUNT(*) FROM Kunden"), "5");
  // Creates the table from the result. Rows 1, 3 and 5 were active, but Banana is already deleted,
  // so Müller with 10 and Meier with 30 are copied.
  Run("SELECT Name, Betrag INTO [Alte Kunden] FROM Kunden WHERE Aktiv = True");
  EXPECT_EQ(Column("SELECT Name FROM [Alte Kunden] ORDER BY Betrag"), "Müller;Meier");
  Run("INSERT INTO [Alte Kunden] (Name, Betrag) SELECT Name & '!', Betrag FROM Kunden "
      "WHERE ID = 6");
  // Of the amounts 10, 30 and 60 just the last one, copied from Cherry, is above 50.
  EXPECT_EQ(Column("SELECT Name FROM [Alte Kunden] WHERE Betrag > 50"), "Cherry!");
}

TEST_P(JetPgTest, ParametersBindByNumberAndName) {
  // Named and unnamed parameters share one numbering from left to right: :who is the first value
  // and ? the second. Rows 1 and 2 match the name, and of their amounts 10 and 20 just 20 is above
  // 15.
  EXPECT_EQ(Column("SELECT ID FROM Kunden WHERE Name = :who AND Betrag > ? ORDER BY ID",
                   {Variant("MÜLLER"), Variant(15.0)}),
            "2");
  // The pattern is not known when the statement is translated, so its wildcards have to be
  // converted while the query runs.
  EXPECT_EQ(Column("SELECT ID FROM Kunden WHERE Name Like ? ORDER BY ID", {Variant("[a-c]*")}),
            "4;5;6");
}

TEST_P(JetPgTest, NamesFromTheTextStayOneQuotedName) {
  // A name that holds quotes and SQL is one name: the statement fails and the table stays.
  const int err = ErrorOf([&] { Rows("SELECT [x\"; DROP TABLE \"Kunden\"; --] FROM Kunden"); });
  EXPECT_NE(err, 0);
  EXPECT_EQ(Column("SELECT COUNT(*) FROM Kunden"), "6");
  // A text literal with quotes and backslashes keeps its value.
  EXPECT_EQ(Column("SELECT 'it''s \\ 100%' FROM Kunden WHERE ID = 1"), "it's \\ 100%");
}

INSTANTIATE_TEST_SUITE_P(Backends, JetPgTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

// ---- the server only ----

class JetPgServerTest : public JetPgTest {};

TEST_P(JetPgServerTest, TopKeepsTheRowsThatTieWithTheLast) {
  // False sorts first, which puts rows 2, 4 and 6 in front; the descending ID then breaks the tie,
  // so one row is left.
  EXPECT_EQ(Column("SELECT TOP 1 ID FROM Kunden ORDER BY Aktiv, ID DESC"), "6");
  // Without the ID those three rows tie for the first place, and TOP 1 returns all of them. The
  // subquery is counted because the order among tied rows is not fixed.
  EXPECT_EQ(Column("SELECT COUNT(*) FROM (SELECT TOP 1 ID FROM Kunden ORDER BY Aktiv) AS t"), "3");
}

TEST_P(JetPgServerTest, LikePatternsInTheServerMatchTheTranslation) {
  // The server's bontaro_like_regex (patterns held in columns or parameters) writes what the
  // translation writes for a pattern in the statement.
  constexpr const char* kPatterns[] = {"M*", "?ü*", "[a-c]*",   "[!a-c]#", "a%b*", "m%_",   "a.b+c",
                                       "[",  "[]x", "x[\\^]y*", "",        "100%", "(a|b)", "$1"};
  // Besides ordinary wildcards the list has unclosed and empty brackets, an empty pattern and
  // characters with a meaning in regular expressions, where two implementations are most likely to
  // differ.
  for (const char* p : kPatterns) {
    SCOPED_TRACE(p);
    // Written in the server's own SQL with $1 and not translated, so that the function is called
    // directly.
    auto st = c_->Prepare("SELECT bontaro_like_regex($1)");
    st->Bind(1, Variant(p));
    ASSERT_TRUE(st->Step());
    // The expected text comes from the C++ function, so this test demands agreement and not a
    // particular expression: a change to one of the two has to be made in the other as well.
    EXPECT_EQ(CStr(st->Value(0)), jet::LikeToPgRegex(p));
  }
}

TEST_P(JetPgServerTest, InstallingAgainChangesNothing) {
  // SetUp has already installed the support on this connection, so this is the second time.
  pg::InstallSqlSupport(*c_);
  auto st = c_->Prepare("SELECT bontaro_sql_version()");
  ASSERT_TRUE(st->Step());
  EXPECT_EQ(CStr(st->Value(0)), std::to_string(pg::kSqlSupportVersion));
}

TEST_P(JetPgServerTest, TwoClientsInstallingAtOnceBothSucceed) {
  auto& server = bontaro::testing::PgTestServer::Get();
  // The fixture's database already has the support functions, so the race needs a new, empty one.
  const std::string db = server.NewDatabase("inst");
  auto a = backend::Open(server.Uri(db), {});
  auto b = backend::Open(server.Uri(db), {});
  // Written by both threads and therefore guarded by the mutex; it is read without the lock after
  // both have been joined.
  std::string errors;
  std::mutex m;
  auto install = [&](backend::Connection& c) {
    // An exception that leaves a thread's function ends the whole process, so the engine's errors
    // are collected here and compared later.
    try {
      pg::InstallSqlSupport(c);
    } catch (const DaoError& e) {
      std::lock_guard<std::mutex> lock(m);
      errors += e.Description() + "\n";
    }
  };
  // std::thread copies its arguments; std::ref passes on the connection itself. Each thread has a
  // connection of its own, so the two meet only in the database.
  std::thread first(install, std::ref(*a));
  std::thread second(install, std::ref(*b));
  first.join();
  second.join();
  EXPECT_EQ(errors, "");
  // Proves that the installed functions work and not just that no error came: Val reads 4.5 up to
  // the x, and the Thursday adds 5.
  auto st = b->Prepare(TranslateSql("SELECT Val('4.5x') + Weekday(#1/15/2026#)", Dialect()));
  ASSERT_TRUE(st->Step());
  EXPECT_EQ(CStr(st->Value(0)), "9.5");
  // Both connections are closed first, because PostgreSQL does not drop a database while sessions
  // are open on it.
  a.reset();
  b.reset();
  server.DropDatabase(db);
}

// Instantiates the server suite alone, so the tests of JetPgTest are not run again. Googletest
// expands the suite when it is initialised, which is why the test defined below this line is
// included.
INSTANTIATE_TEST_SUITE_P(Server, JetPgServerTest, ::testing::Values(Backend::kPostgres),
                         BackendName);

TEST_P(JetPgServerTest, TableDefinitionsGetTheServersColumnTypes) {
  // Run in order: each statement builds on the one before.
  constexpr Case kCases[] = {
      {"CREATE TABLE [Neu] (ID INTEGER PRIMARY KEY AUTOINCREMENT, Code TEXT(10) NOT NULL, "
       "Menge LONG, Preis CURRENCY, Aktiv YESNO, Am DATETIME, Notiz MEMO, Wert DOUBLE, "
       "CHECK (Menge > 0))",
       "CREATE TABLE \"Neu\" (\"ID\" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
       "\"Code\" varchar(10) NOT NULL, \"Menge\" integer, \"Preis\" numeric(19,4), \"Aktiv\" "
       "boolean, \"Am\" timestamp, \"Notiz\" text, \"Wert\" double precision, CHECK (\"Menge\" "
       "> 0))"},
      {"CREATE TABLE Zwei (Nr COUNTER(1, 1), [Name] VARCHAR (20), Zahl SHORT DEFAULT 3)",
       "CREATE TABLE \"Zwei\" (\"Nr\" integer GENERATED BY DEFAULT AS IDENTITY, \"Name\" "
       "varchar(20), \"Zahl\" smallint DEFAULT 3)"},
      {"ALTER TABLE Neu ADD COLUMN Extra TEXT(5)",
       "ALTER TABLE \"Neu\" ADD COLUMN \"Extra\" varchar(5)"},
      {"ALTER TABLE Neu ALTER COLUMN Extra TEXT(30)",
       "ALTER TABLE \"Neu\" ALTER COLUMN \"Extra\" TYPE varchar(30)"},
      {"ALTER TABLE Neu RENAME COLUMN Extra TO Mehr",
       "ALTER TABLE \"Neu\" RENAME COLUMN \"Extra\" TO \"Mehr\""},
      {"ALTER TABLE Neu RENAME TO [Alt]", "ALTER TABLE \"Neu\" RENAME TO \"Alt\""},
  };
  // The translator has no connection, so this callback supplies the column types of the server
  // when a definition is translated.
  auto columnType = [&](int32_t type, int32_t size, bool autoIncrement) {
    return c_->ColumnTypeSql(type, size, autoIncrement);
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.jet);
    const std::string sql =
        TranslateSql(c.jet, SqlDialect::kPostgreSQL, {}, nullptr, {}, columnType);
    // The text is compared and then executed: this shows that the server accepts it, and the next
    // case needs the table as this one leaves it.
    EXPECT_EQ(sql, c.expected);
    c_->Prepare(sql)->Run();
    // SQLite reads the dialect's definitions itself: they pass as written.
    EXPECT_EQ(TranslateSql(c.jet, SqlDialect::kSQLite), c.jet);
  }
  // The table and the column go by their names after the two renames. The text has 16 characters,
  // so it fits because Extra was widened from 5 to 30. Menge is left out, and a CHECK on Null does
  // not fail.
  c_->Prepare("INSERT INTO \"Alt\" (\"Code\", \"Mehr\") VALUES ('x', 'longer than five')")->Run();
  c_->Prepare("INSERT INTO \"Zwei\" (\"Name\") VALUES ('a')")->Run();
  EXPECT_EQ(Column("SELECT ID & '/' & Mehr FROM Alt"), "1/longer than five");
  // Both values come from the definition: Nr from the counter, which starts at 1, and Zahl from
  // its default 3.
  EXPECT_EQ(Column("SELECT Nr & '/' & Zahl FROM Zwei"), "1/3");
  bool found = false;
  const auto columns = c_->TableColumns("Alt", found);
  ASSERT_TRUE(found);
  // Eight columns from CREATE TABLE and the one added later; the CHECK clause is not a column.
  ASSERT_EQ(columns.size(), 9u);
  constexpr int32_t kTypes[] = {dbLong, dbText, dbLong,   dbCurrency, dbBoolean,
                                dbDate, dbMemo, dbDouble, dbText};
  // Reads the way back: the server's types must be reported as the engine's types again, in the
  // order of definition, with the renamed text column last.
  for (size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(columns[i].type, kTypes[i]) << i;
  EXPECT_EQ(columns[1].size, 10);
}

// ---- the translation's text ----

TEST(JetPgTranslation, WritesTheServersForms) {
  // Compares text without running it, so the tables need not exist. The ? takes $1, while :p and
  // :P are one parameter regardless of letter case and share $2. Comments and the closing
  // semicolon are dropped, a quote inside a name is doubled, and TOP without ORDER BY has no ties
  // to keep, so it becomes a plain LIMIT.
  constexpr Case kCases[] = {
      {"SELECT * FROM Kunden WHERE Datum > #12/31/2025#",
       "SELECT * FROM \"Kunden\" WHERE \"Datum\" > TIMESTAMP '2025-12-31 00:00:00'"},
      {"SELECT [Na\"me] FROM [My Table] WHERE x = ? AND y = :p AND z = :P",
       "SELECT \"Na\"\"me\" FROM \"My Table\" WHERE \"x\" = $1 AND \"y\" = $2 AND \"z\" = $2"},
      {"DELETE * FROM t WHERE a = True", "DELETE FROM \"t\" WHERE \"a\" = TRUE"},
      {"SELECT a /* c */ FROM t -- x", "SELECT \"a\" FROM \"t\""},
      {"SELECT 0x1F, 'a\\b' FROM t;", "SELECT 31, E'a\\\\b' FROM \"t\""},
      {"SELECT TOP 3 a FROM t", "SELECT \"a\" FROM \"t\" LIMIT 3"},
      {"SELECT a INTO [New] FROM t", "CREATE TABLE \"New\" AS SELECT \"a\" FROM \"t\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.jet);
    EXPECT_EQ(TranslateSql(c.jet, SqlDialect::kPostgreSQL), c.expected);
  }
}

TEST(JetPgTranslation, RefusesWhatItCannotWrite) {
  // Each of these must fail during translation, before a server sees it, instead of turning into a
  // statement with another meaning.
  constexpr const char* kRefused[] = {
      "SELECT 1; SELECT 2",                     // a second statement
      "SELECT Format(a, b) FROM t",             // a pattern that is not a literal
      "SELECT Format(a, 'q') FROM t",           // a pattern it does not know
      "SELECT Switch(a, 1, b) FROM t",          // an odd count
      "SELECT DateAdd('x', 1, a) FROM t",       // an unknown date part
      "SELECT DatePart('ww', a, 1, 2) FROM t",  // a first week of the year
  };
  for (const char* sql : kRefused) {
    SCOPED_TRACE(sql);
    // The error number is left open; any engine error counts as a refusal.
    EXPECT_NE(ErrorOf([&] { TranslateSql(sql, SqlDialect::kPostgreSQL); }), 0);
  }
}

}  // namespace
}  // namespace bontaro::dao::testing

// The engine's Boolean values and TOP on a real database: a comparison used as a value gives
// -1 or 0 (True and False) wherever it stands, a condition stays a plain condition; TOP n with
// ORDER BY takes all rows equal to the n-th, TOP n PERCENT too.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/jet_translate.h"
#include "bontaro/runtime/conversions.h"
#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

class JetValuesAndTopTest : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    db_ = NewDb();
    db_->Execute(
        "CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Name TEXT(40), Betrag DOUBLE, "
        "Aktiv BOOLEAN)");
    db_->Execute(
        "INSERT INTO Kunden VALUES (1, 'Müller', 10, 0), (2, 'müller', 20, 0), "
        "(3, 'apple', NULL, 0)");
    db_->Execute("CREATE TABLE Scores (ID INTEGER PRIMARY KEY, Name TEXT(20), Punkte INTEGER)");
    db_->Execute(
        "INSERT INTO Scores (Name, Punkte) VALUES ('Anna', 90), ('anna', 80), "
        "('Bert', 80), ('Carl', 70), ('Dora', 70), ('Emil', 70), ('Fritz', 60)");
  }
  void TearDown() override {
    if (db_) db_->Close();
    DaoTest::TearDown();
  }

  // The first column of every row of `sql`, as text ("<null>" for Null).
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    auto rs = db_->OpenRecordset(sql, dbOpenSnapshot);
    while (!rs->IsEOF()) {
      const Variant v = rs->Fields(0)->Value();
      out.push_back(v.IsNull() ? "<null>" : CStr(v));
      rs->MoveNext();
    }
    return out;
  }

  // The first column of the first row of `sql` on a plain SQLite connection (another program).
  std::string RawOne(const std::string& sql) {
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(Path("test.mdb").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    std::string out = "<none>";
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      out = text ? reinterpret_cast<const char*>(text) : "<null>";
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return out;
  }

  std::shared_ptr<Database> db_;
};

TEST_F(JetValuesAndTopTest, APredicateUsedAsAValueIsTrueOrFalse) {
  struct Case {
    const char* expression;
    const char* id2;  // its value for ID 2 ('müller', 20)
    const char* id3;  // and for ID 3 ('apple', Null)
  };
  constexpr Case kCases[] = {
      {"Betrag > 15", "-1", "<null>"},
      {"Betrag < 15", "0", "<null>"},
      {"Name = 'MÜLLER'", "-1", "0"},
      {"Name <> 'MÜLLER'", "0", "-1"},
      {"Name Like 'M*'", "-1", "0"},
      {"Name Like 'mü*'", "-1", "0"},
      {"NOT Name Like 'M*'", "0", "-1"},
      {"Betrag > 15 AND Name Like 'm*'", "-1", "0"},
      {"Betrag < 15 OR Name = 'x'", "0", "<null>"},
      {"Betrag IS NULL", "0", "-1"},
      {"Betrag IS NOT NULL", "-1", "0"},
      {"Betrag BETWEEN 10 AND 30", "-1", "<null>"},
      {"Name IN ('MÜLLER', 'x')", "-1", "0"},
      {"EXISTS (SELECT 1 FROM Scores WHERE Punkte > 85)", "-1", "-1"},
      // Inside other expressions and function arguments.
      {"(Betrag > 15) = True", "-1", "<null>"},
      {"(Name = 'apple') + 1", "1", "0"},
      {"Nz(Betrag > 15, 7)", "-1", "7"},
      {"IIf(Name Like 'm*', 'ja', 'nein')", "ja", "nein"},
      {"Abs(Name = 'apple') * 5", "0", "5"},
      {"-(Name = 'apple')", "0", "1"},
      {"coalesce(Betrag > 15, 3)", "-1", "3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expression);
    const std::string sql = std::string("SELECT ") + c.expression + " FROM Kunden WHERE ID = ";
    EXPECT_EQ(Column(sql + "2"), std::vector<std::string>{c.id2});
    EXPECT_EQ(Column(sql + "3"), std::vector<std::string>{c.id3});
  }
}

TEST_F(JetValuesAndTopTest, SetStoresTheEngineBoolean) {
  db_->Execute("UPDATE Kunden SET Aktiv = (Betrag > 15), Betrag = Betrag + (Name = 'MÜLLER')");
  EXPECT_EQ(RawOne("SELECT Aktiv FROM Kunden WHERE ID = 2"), "-1");
  EXPECT_EQ(RawOne("SELECT Aktiv FROM Kunden WHERE ID = 1"), "0");
  EXPECT_EQ(RawOne("SELECT Betrag FROM Kunden WHERE ID = 2"), "19.0");
}

TEST_F(JetValuesAndTopTest, ConditionsStayPlainConditionsAndUseIndexes) {
  db_->Execute("CREATE INDEX ixBetrag ON Kunden (Betrag)");
  const std::string sql =
      TranslateSql("SELECT ID FROM Kunden WHERE Betrag > 15 AND NOT Betrag IS NULL");
  EXPECT_EQ(sql, "SELECT ID FROM Kunden WHERE Betrag > 15 AND NOT Betrag IS NULL");
  EXPECT_EQ(Column("SELECT ID FROM Kunden WHERE Betrag > 15 AND NOT Betrag IS NULL"),
            std::vector<std::string>{"2"});
  // The plan another program makes of the translation searches the index.
  const std::string plan = RawOne("EXPLAIN QUERY PLAN " + sql + "");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(Path("test.mdb").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &stmt, nullptr),
            SQLITE_OK);
  std::string details;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    details += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
  EXPECT_NE(details.find("ixBetrag"), std::string::npos) << details << " / " << plan;
}

TEST_F(JetValuesAndTopTest, TopWithOrderByTakesTheTies) {
  struct Case {
    const char* sql;
    const char* names;  // the names of the rows, sorted, comma-separated
  };
  constexpr Case kCases[] = {
      {"SELECT TOP 1 Name FROM Scores ORDER BY Punkte DESC", "Anna"},
      {"SELECT TOP 2 Name FROM Scores ORDER BY Punkte DESC", "Anna,Bert,anna"},
      {"SELECT TOP 3 Name FROM Scores ORDER BY Punkte DESC", "Anna,Bert,anna"},
      {"SELECT TOP 4 Name FROM Scores ORDER BY Punkte DESC", "Anna,Bert,Carl,Dora,Emil,anna"},
      {"SELECT TOP 2 Name FROM Scores ORDER BY Punkte", "Carl,Dora,Emil,Fritz"},
      {"SELECT TOP 2 Name FROM Scores ORDER BY Punkte DESC, Name DESC", "Anna,Bert"},
      {"SELECT TOP 1 Name FROM Scores WHERE Punkte < 90 ORDER BY Punkte DESC", "Bert,anna"},
      // Letter case is ignored: "Anna" and "anna" are equal.
      {"SELECT TOP 1 Name FROM Scores ORDER BY Name", "Anna,anna"},
      // An alias or a column number of the select list.
      {"SELECT TOP 2 Name, Punkte AS P FROM Scores ORDER BY P DESC", "Anna,Bert,anna"},
      {"SELECT TOP 2 Name, Punkte AS [P Wert] FROM Scores ORDER BY [P Wert] DESC",
       "Anna,Bert,anna"},
      {"SELECT TOP 2 Name, Punkte FROM Scores ORDER BY 2 DESC", "Anna,Bert,anna"},
      {"SELECT TOP 2 s.Name FROM Scores AS s ORDER BY s.Punkte DESC", "Anna,Bert,anna"},
      // 30% of 7 rows is 3 rows (rounded up), 50% is 4.
      {"SELECT TOP 30 PERCENT Name FROM Scores ORDER BY Punkte DESC", "Anna,Bert,anna"},
      {"SELECT TOP 50 PERCENT Name FROM Scores ORDER BY Punkte DESC",
       "Anna,Bert,Carl,Dora,Emil,anna"},
      // Without ORDER BY there are no ties: the first n rows.
      {"SELECT TOP 2 Name FROM Scores", "Anna,anna"},
      {"SELECT TOP 30 PERCENT Name FROM Scores", "Anna,Bert,anna"},
      // Over groups: the count of each score.
      {"SELECT TOP 1 Name FROM Scores WHERE Punkte IN (SELECT TOP 1 Punkte FROM Scores GROUP BY "
       "Punkte ORDER BY COUNT(*) DESC)",
       "Carl"},
      {"SELECT TOP 1 CStr(Punkte), COUNT(*) AS n FROM Scores GROUP BY Punkte ORDER BY n", "60,90"},
      // A subquery with TOP takes n rows (SQLite's LIMIT cannot see the outer query).
      {"SELECT Name FROM Scores WHERE ID IN (SELECT TOP 1 ID FROM Scores ORDER BY Punkte)",
       "Fritz"},
      {"SELECT Name FROM Scores AS s WHERE ID IN (SELECT TOP 1 ID FROM Scores AS u WHERE "
       "u.Punkte = s.Punkte ORDER BY u.Name DESC)",
       "Anna,Bert,Emil,Fritz"},
      // A statement around the SELECT keeps the ties.
      {"SELECT Name FROM (SELECT TOP 1 Name FROM Scores ORDER BY Punkte DESC)", "Anna"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> names = Column(c.sql);
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ",") + n;
    EXPECT_EQ(joined, c.names);
  }
  // An action statement around the SELECT takes the ties too.
  db_->Execute("INSERT INTO Kunden (Name) SELECT TOP 2 Name FROM Scores ORDER BY Punkte DESC");
  EXPECT_EQ(Column("SELECT COUNT(*) FROM Kunden"), std::vector<std::string>{"6"});
  // The rows come in the order of the ORDER BY.
  EXPECT_EQ(Column("SELECT TOP 2 Punkte FROM Scores ORDER BY Punkte DESC"),
            (std::vector<std::string>{"90", "80", "80"}));
}

}  // namespace
}  // namespace bontaro::dao::testing

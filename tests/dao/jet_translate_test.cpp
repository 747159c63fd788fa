// The dialect translation, text in and text out: each construct, plain SQLite SQL passing
// through, and what is refused.
#include "bontaro/platform/dao/jet_translate.h"

#include <gtest/gtest.h>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/jet_like.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro::dao {
namespace {

// Translates statements without opening a database and compares the output, character for
// character, with the SQLite text expected. Most tests hand a table of pairs to Check; the others
// walk tables of their own for text that must stay unchanged, for error numbers and for pattern
// matches. With no table definitions at hand, the statement alone decides where BONTARO_TEXT goes:
// next to a text literal, or on a column that is sorted, grouped or made distinct.
struct Case {
  const char* jet;
  const char* sqlite;
};

// `end` is exclusive, as with iterators. The trace names the statement, since the failing line is
// the same for every pair.
void Check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->jet);
    // Spacing counts too: a removed word leaves its blanks behind, so SELECT TOP 5 * becomes
    // SELECT, two blanks and the star.
    EXPECT_EQ(TranslateSql(c->jet), c->sqlite);
  }
}

TEST(JetTranslateTest, LiteralsAndOperators) {
  // Month first inside #...# whatever the regional settings.
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  // True and Yes become -1, False and No become 0. A chain of & turns into a single call with all
  // its operands, and + binds tighter, so a + b & c joins the sum with c. A date without a time
  // gets midnight, to match the full form of the stored text.
  constexpr Case kCases[] = {
      {"SELECT * FROM t WHERE d > #12/31/2025#", "SELECT * FROM t WHERE d > '2025-12-31 00:00:00'"},
      {"SELECT * FROM t WHERE d = #2025-12-31#", "SELECT * FROM t WHERE d = '2025-12-31 00:00:00'"},
      {"SELECT * FROM t WHERE d < #12/31/2025 2:03:00 PM#",
       "SELECT * FROM t WHERE d < '2025-12-31 14:03:00'"},
      {"SELECT * FROM t WHERE d <= #12/31/2025 14:03#",
       "SELECT * FROM t WHERE d <= '2025-12-31 14:03:00'"},
      {"SELECT * FROM t WHERE a = True OR b = False", "SELECT * FROM t WHERE a = -1 OR b = 0"},
      {"SELECT * FROM t WHERE a = Yes AND b <> No", "SELECT * FROM t WHERE a = -1 AND b <> 0"},
      {"SELECT Name & ' ' & Ort FROM t", "SELECT bontaro_concat(Name, ' ', Ort) FROM t"},
      {"SELECT a + b & c FROM t", "SELECT bontaro_concat(a + b, c) FROM t"},
      {"SELECT x MOD 3, 2 ^ 8 FROM t", "SELECT ((x) % (3)), bontaro_power(2, 8) FROM t"},
      {"SELECT * FROM t WHERE a IS NULL", "SELECT * FROM t WHERE a IS NULL"},
  };
  Check(std::begin(kCases), std::end(kCases));
  // The settings outlast this test, so de-DE must not stay in force for the ones that follow.
  SetRegionalSettings(RegionalSettings::Preset("ISO"));
}

TEST(JetTranslateTest, LikePatterns) {
  // * and ? become % and _. A % or _ that stood for itself is escaped, and only then is an ESCAPE
  // clause added. The function takes over where LIKE falls short: ü, because SQLite folds ASCII
  // letters only; [a-c] and #, which LIKE does not have; and a parameter, whose pattern is unknown
  // until the statement runs.
  constexpr Case kCases[] = {
      // Patterns SQLite's LIKE can say stay with it (ASCII letters; it ignores their case).
      {"SELECT * FROM t WHERE Name Like 'M*'", "SELECT * FROM t WHERE Name LIKE 'm%'"},
      {"SELECT * FROM t WHERE Name Like 'a?c'", "SELECT * FROM t WHERE Name LIKE 'a_c'"},
      {"SELECT * FROM t WHERE Name Like '*50%*'",
       "SELECT * FROM t WHERE Name LIKE '%50\\%%' ESCAPE '\\'"},
      {"SELECT * FROM t WHERE Name NOT LIKE 'x_*'",
       "SELECT * FROM t WHERE NOT (Name LIKE 'x\\_%' ESCAPE '\\')"},
      // SQL's own patterns pass through.
      {"SELECT * FROM t WHERE Name LIKE 'm%'", "SELECT * FROM t WHERE Name LIKE 'm%'"},
      {"SELECT * FROM t WHERE Name LIKE 'm%' ESCAPE '!'",
       "SELECT * FROM t WHERE Name LIKE 'm%' ESCAPE '!'"},
      // The rest through the registered function.
      {"SELECT * FROM t WHERE Name Like 'Mü*'", "SELECT * FROM t WHERE bontaro_like(Name, 'Mü*')"},
      {"SELECT * FROM t WHERE Code Like '[a-c]#*'",
       "SELECT * FROM t WHERE bontaro_like(Code, '[a-c]#*')"},
      {"SELECT * FROM t WHERE Name Like :p", "SELECT * FROM t WHERE bontaro_like(Name, :p)"},
  };
  Check(std::begin(kCases), std::end(kCases));
}

TEST(JetTranslateTest, StatementForms) {
  // TOP moves to the end as LIMIT, ahead of a closing semicolon. For PERCENT the limit is a count
  // of the same SELECT without its ORDER BY, and adding 0.999999999 before the cast rounds up: 10
  // percent of 25 rows is 2.5, becomes 3.499999999 and gives 3, while 20 rows give exactly 2. In
  // UPDATE the = of SET is an assignment and stays bare; only the one in WHERE compares.
  constexpr Case kCases[] = {
      {"SELECT TOP 5 * FROM t", "SELECT  * FROM t LIMIT 5"},
      {"SELECT TOP 5 a FROM t ORDER BY a DESC;",
       "SELECT  a FROM t ORDER BY a COLLATE BONTARO_TEXT DESC LIMIT 5;"},
      {"SELECT TOP 10 PERCENT a FROM t ORDER BY a",
       "SELECT  a FROM t ORDER BY a COLLATE BONTARO_TEXT LIMIT (SELECT CAST(COUNT(*) * 10 / "
       "100.0 + 0.999999999 AS INTEGER) FROM (SELECT  a FROM t ))"},
      {"SELECT DISTINCTROW a FROM t", "SELECT  a FROM t"},
      {"DELETE * FROM t WHERE x = 1", "DELETE  FROM t WHERE x = 1"},
      {"DELETE t.* FROM t WHERE x = 1", "DELETE  FROM t WHERE x = 1"},
      {"SELECT a, b INTO [Neu Tab] FROM t", "CREATE TABLE [Neu Tab] AS SELECT a, b  FROM t"},
      {"INSERT INTO u (a) SELECT a FROM t WHERE d > #1/2/2020#",
       "INSERT INTO u (a) SELECT a FROM t WHERE d > '2020-01-02 00:00:00'"},
      {"UPDATE t SET a = 'x', b = #1/2/2020# WHERE c = 'y'",
       "UPDATE t SET a = 'x', b = '2020-01-02 00:00:00' WHERE c COLLATE BONTARO_TEXT = 'y'"},
      {"SELECT (SELECT TOP 1 b FROM u) FROM t", "SELECT (SELECT  b FROM u LIMIT 1) FROM t"},
  };
  Check(std::begin(kCases), std::end(kCases));
}

TEST(JetTranslateTest, TextsAreComparedIgnoringCase) {
  // The collation is put on the left operand. a || b needs brackets, because COLLATE binds tighter
  // and would otherwise apply to b alone. With DISTINCT a bare column also gets AS with its own
  // name, so that the result column is still called Name; an alias already there is kept. The 2 in
  // ORDER BY is a column number and stays as it is.
  constexpr Case kCases[] = {
      {"SELECT * FROM t WHERE Name = 'müller'",
       "SELECT * FROM t WHERE Name COLLATE BONTARO_TEXT = 'müller'"},
      {"SELECT * FROM t WHERE Name IN ('a', 'b')",
       "SELECT * FROM t WHERE Name COLLATE BONTARO_TEXT IN ('a', 'b')"},
      {"SELECT * FROM t WHERE a || b BETWEEN 'a' AND 'c'",
       "SELECT * FROM t WHERE (a || b) COLLATE BONTARO_TEXT BETWEEN 'a' AND 'c'"},
      {"SELECT Ort FROM t GROUP BY Ort ORDER BY Ort DESC, 2",
       "SELECT Ort FROM t GROUP BY Ort COLLATE BONTARO_TEXT ORDER BY Ort COLLATE BONTARO_TEXT "
       "DESC, 2"},
      {"SELECT DISTINCT Name, t.Ort AS o FROM t",
       "SELECT DISTINCT Name COLLATE BONTARO_TEXT AS \"Name\", t.Ort COLLATE BONTARO_TEXT AS o "
       "FROM t"},
      // Numbers and dates need no letter case rule.
      {"SELECT * FROM t WHERE ID = 5 AND d > #1/1/2020# AND x <> -1",
       "SELECT * FROM t WHERE ID = 5 AND d > '2020-01-01 00:00:00' AND x <> -1"},
  };
  Check(std::begin(kCases), std::end(kCases));
}

TEST(JetTranslateTest, PlainSqliteSqlPassesThrough) {
  // The CHECK stays free of the collation although it compares texts, so the table definition
  // needs nothing registered. In the trigger, semicolons inside the body do not end the statement,
  // and the first END closes the CASE, not the body. A comment after the final semicolon does not
  // count as a second statement.
  constexpr const char* kPlain[] = {
      "SELECT * FROM t",
      "SELECT a, \"b c\", [d] FROM t LIMIT 5 OFFSET 2",
      "CREATE TABLE x (ID INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT(5) DEFAULT 'x' NOT NULL, "
      "CHECK (a = lower(a)))",
      "CREATE INDEX ix ON t (a, b)",
      "INSERT INTO t (a, b) VALUES (1, 'x'), (2, NULL)",
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10) SELECT x FROM "
      "c",
      "PRAGMA journal_mode = WAL",
      "CREATE TRIGGER tr AFTER UPDATE ON t BEGIN SELECT CASE WHEN 1 THEN 2 END; END",
      "SELECT count(*), max(a), a || b, upper(c), substr(d, 1, 2) FROM t",
      "SAVEPOINT sp",
      "SELECT * FROM t WHERE b > 3; -- note",
  };
  for (const char* sql : kPlain) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(TranslateSql(sql), sql);
  }
}

TEST(JetTranslateTest, RefusedBeforeAnythingRuns) {
  struct Refusal {
    const char* sql;
    int32_t number;
  };
  // The numbers separate three kinds of refusal: text after the end of the statement, malformed
  // SQL, and well-formed SQL that cannot be translated, such as TOP in a UNION or one PERCENT
  // inside another. Len in a CHECK belongs to the last kind, although the same call is accepted in
  // a query. A trigger's own END does not open the way for a further statement.
  constexpr Refusal kCases[] = {
      {"SELECT 1; SELECT 2", kErrCharactersAfterEnd},
      {"SELECT 1;;", kErrCharactersAfterEnd},
      {"CREATE TRIGGER tr AFTER UPDATE ON t BEGIN SELECT 1; END; DROP TABLE t",
       kErrCharactersAfterEnd},
      {"SELECT * FROM t WHERE d = #13/45/2020#", kErrSyntax},
      {"SELECT * FROM t WHERE d = #12/31/2020", kErrSyntax},
      {"SELECT * FROM t WHERE n = 'open", kErrSyntax},
      {"SELECT * FROM [open", kErrSyntax},
      {"SELECT Left(a) FROM t", kErrSyntax},
      {"SELECT TOP x a FROM t", kErrSyntax},
      {"SELECT a FROM t)", kErrSyntax},
      {"SELECT TOP 1 a FROM t UNION SELECT a FROM u", kErrEngine},
      {"SELECT TOP 5 PERCENT (SELECT TOP 1 PERCENT b FROM u) FROM t", kErrEngine},
      {"CREATE TABLE x (a TEXT(5), CHECK (Len(a) > 1))", kErrEngine},
      {"SELECT (SELECT a INTO u FROM t) FROM t", kErrSyntax},
  };
  for (const Refusal& c : kCases) {
    SCOPED_TRACE(c.sql);
    try {
      TranslateSql(c.sql);
      // Reached only when the translation returned; ADD_FAILURE throws nothing here, so the loop
      // goes on to the next statement.
      ADD_FAILURE() << "not refused";
    } catch (const DaoError& e) {
      EXPECT_EQ(e.Number(), c.number) << e.Description();
    }
  }
  // Nesting beyond any real query is refused, not a crash.
  EXPECT_THROW(TranslateSql(std::string(100000, '(')), DaoError);
}

TEST(JetLikeTest, PatternsMatchIgnoringCase) {
  struct Match {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // Once a pattern contains * the percent sign stands for itself: 50%* needs the % in the text.
  // Without any of the dialect's wildcards, % and _ act as SQL wildcards, so m% finds Müller. A
  // backslash is an ordinary character, hence m\% matches m\x. # stands for one digit, brackets
  // make a star literal, and ranges ignore case, which puts Berta inside [a-c]. The star accepts
  // empty text; the question mark needs exactly one character.
  constexpr Match kCases[] = {
      {"M*", "müller", true},
      {"mü*", "MÜLLER", true},
      {"*ß", "Straß", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"#1", "21", true},
      {"#1", "x1", false},
      {"[a-c]*", "Berta", true},
      {"[!a-c]*", "Berta", false},
      {"[!a-c]*", "Dora", true},
      {"50%*", "50%x", true},
      {"50%*", "50x", false},
      {"a[*]b", "a*b", true},
      {"a[*]b", "axb", false},
      {"*a*a*", "banana", true},
      {"m%", "Müller", true},
      {"m_ller", "Müller", true},
      {"m\\%", "m\\x", true},
      {"É*", "école", true},
      {"*", "", true},
      {"?", "", false},
  };
  for (const Match& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    EXPECT_EQ(jet::LikePattern(c.pattern).Matches(c.text), c.matches);
  }
}

}  // namespace
}  // namespace bontaro::dao

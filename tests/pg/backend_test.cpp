// The backend interface, the same cases against SQLite and PostgreSQL: type codes and values
// through tables made with each backend's column types, column origins, transactions and
// savepoints, error numbers, new ids, schema reading and client functions.
#include "tests/pg/backend_fixture.h"

#include "bontaro/platform/dao/type_codes.h"
#include "bontaro/runtime/conversions.h"

namespace bontaro::dao::testing {
namespace {

// Runs one set of cases against SQLite and PostgreSQL through the connection the fixture opens on
// a fresh database for each test. The kTypes table drives the round trip: it gives the columns to
// create, the order of the bound parameters and the metadata expected on reading, while SampleOf
// supplies the value both to write and to compare with. The other tests build small tables of
// their own with the backend's column types and check origins, transactions, error numbers, schema
// reading and client functions. Where the backends differ, the test branches on Kind().
struct TypeCase {
  const char* name;
  int32_t type;
  int32_t size;
};
constexpr TypeCase kTypes[] = {
    {"flag", dbBoolean, 0}, {"small", dbInteger, 0},   {"whole", dbLong, 0},
    {"big", dbBigInt, 0},   {"money", dbCurrency, 0},  {"single", dbSingle, 0},
    {"dbl", dbDouble, 0},   {"stamp", dbDate, 0},      {"word", dbText, 40},
    {"memo", dbMemo, 0},    {"blob", dbLongBinary, 0}, {"guid", dbGUID, 0},
};

// Returns an equal value each time it is called for a type, so the round trip can bind one call's
// result and compare with another's. A type added to kTypes needs a case here, otherwise it is
// bound as Null and its value is not tested.
Variant SampleOf(int32_t type) {
  switch (type) {
    case dbBoolean:
      return Variant(true);
    case dbInteger:
      return Variant(static_cast<int16_t>(-1234));
    case dbLong:
      return Variant(static_cast<int32_t>(2000000000));
    case dbBigInt:
      return Variant(static_cast<long long>(9000000000123LL));
    case dbCurrency:
      return Variant::FromCurrencyScaled(-1234567891234LL);  // -123456789.1234
    case dbSingle:
      return Variant(1.5f);
    case dbDouble:
      // As a double this is 0.30000000000000004, not 0.3, so a path through text with only 15
      // digits would fail the exact comparison.
      return Variant(0.1 + 0.2);
    case dbDate:
      return Variant::FromDate(45123.5);  // noon
    case dbText:
      return Variant("O'Brien \"quoted\"; DROP TABLE x");
    case dbMemo:
      return Variant(std::string(5000, 'm'));
    case dbLongBinary:
      // The zero bytes would cut the value short if it were handled as a C string, and 39 is the
      // apostrophe, which would end an SQL literal.
      return Variant(Variant::Bytes{0, 1, 2, 255, 0, 39});
    case dbGUID:
      return Variant("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    default:
      return Variant::Null();
  }
}

// Puts an auto-numbered "id" in front of one column per kTypes entry, so entry i is found in
// result column i + 1. PRIMARY KEY is added here only for PostgreSQL; for SQLite the column type
// text is used as it comes.
void CreateTypedTable(backend::Connection& c, const std::string& table) {
  std::string sql = "CREATE TABLE " + c.QuoteIdentifier(table) + " (" + c.QuoteIdentifier("id") +
                    " " + c.ColumnTypeSql(dbLong, 0, true) +
                    (c.Kind() == "postgresql" ? " PRIMARY KEY" : "");
  for (const auto& t : kTypes)
    sql += ", " + c.QuoteIdentifier(t.name) + " " + c.ColumnTypeSql(t.type, t.size, false);
  c.Exec(sql + ")");
}

TEST_P(BackendTest, ValuesKeepTheirTypeCodesThroughTheTable) {
  CreateTypedTable(*c_, "Typed");
  std::string cols, params;
  int n = 0;
  for (const auto& t : kTypes) {
    cols += (n ? ", " : "") + Q(t.name);
    // Placeholders count from 1, so entry i gets number i + 1, the same number Bind uses below.
    params += (n ? ", " : "") + P(n + 1);
    ++n;
  }
  // The key column is left out of the list so that the backend numbers the row itself; naming it
  // here is what lets LastInsertId report it after Run.
  auto ins = c_->Prepare(c_->InsertReturningKey(
      "INSERT INTO " + Q("Typed") + " (" + cols + ") VALUES (" + params + ")", "id"));
  ASSERT_EQ(ins->ParameterCount(), n);
  for (int i = 0; i < n; ++i) ins->Bind(i + 1, SampleOf(kTypes[i].type));
  ins->Run();
  EXPECT_EQ(c_->LastInsertId(), 1);

  auto sel = c_->Prepare("SELECT * FROM " + Q("Typed"));
  ASSERT_EQ(sel->ColumnCount(), n + 1);
  ASSERT_TRUE(sel->Step());
  for (int i = 0; i < n; ++i) {
    const auto& t = kTypes[i];
    SCOPED_TRACE(t.name);
    // Column 0 is "id", hence the shift by one: with 12 entries in kTypes the result has 13
    // columns.
    const ColumnMeta& m = sel->Column(i + 1);
    EXPECT_EQ(m.name, t.name);
    EXPECT_EQ(m.type, t.type);
    EXPECT_EQ(m.table, "Typed");
    EXPECT_EQ(m.column, t.name);
    if (t.type == dbText) {
      EXPECT_EQ(m.size, 40);
    }
    const Variant got = sel->Value(i + 1);
    const Variant want = SampleOf(t.type);
    // The kinds must agree before the values are read, because the branches below choose the
    // accessor from the expected kind alone.
    ASSERT_EQ(got.VarType(), want.VarType());
    if (want.VarType() == vbByteArray)
      EXPECT_EQ(got.AsBytes(), want.AsBytes());
    else if (want.VarType() == vbString)
      EXPECT_EQ(got.AsString(), want.AsString());
    else if (want.VarType() == vbCurrency)
      EXPECT_EQ(got.AsCurrency().scaled, want.AsCurrency().scaled);
    else
      EXPECT_EQ(CDbl(got), CDbl(want));
  }
  EXPECT_FALSE(sel->Step());
}

TEST_P(BackendTest, NullsReadAsNullInEveryType) {
  CreateTypedTable(*c_, "Typed");
  // Only "flag" gets an explicit NULL; the other columns are left out and have no default, so they
  // become null as well. The loop below starts at 1 to pass over the numbered key.
  c_->Exec("INSERT INTO " + Q("Typed") + " (" + Q("flag") + ") VALUES (NULL)");
  auto sel = c_->Prepare("SELECT * FROM " + Q("Typed"));
  ASSERT_TRUE(sel->Step());
  for (int i = 1; i < sel->ColumnCount(); ++i) EXPECT_EQ(sel->Value(i).VarType(), vbNull) << i;
}

TEST_P(BackendTest, ColumnsKnowTheirOriginKeyAndRules) {
  c_->Exec("CREATE TABLE " + Q("People") + " (" + Q("Id") + " " +
           c_->ColumnTypeSql(dbLong, 0, true) + (c_->Kind() == "postgresql" ? " PRIMARY KEY" : "") +
           ", " + Q("Name") + " " + c_->ColumnTypeSql(dbText, 30, false) + " NOT NULL, " +
           Q("Note") + " " + c_->ColumnTypeSql(dbMemo, 0, false) + ")");
  // The four columns cover a numbered key, a renamed column, a plain one and an expression. For
  // the renamed one, name must give the alias "Who" while column still gives "Name".
  auto st = c_->Prepare("SELECT " + Q("Id") + ", " + Q("Name") + " AS " + Q("Who") + ", " +
                        Q("Note") + ", 1 + 1 AS " + Q("Two") + " FROM " + Q("People"));
  ASSERT_EQ(st->ColumnCount(), 4);
  EXPECT_TRUE(st->IsReadOnly());
  const ColumnMeta& id = st->Column(0);
  EXPECT_TRUE(id.autoIncrement);
  EXPECT_TRUE(id.primaryKey);
  EXPECT_EQ(id.type, dbLong);
  const ColumnMeta& who = st->Column(1);
  EXPECT_EQ(who.name, "Who");
  EXPECT_EQ(who.table, "People");
  EXPECT_EQ(who.column, "Name");
  EXPECT_TRUE(who.required);
  EXPECT_FALSE(who.autoIncrement);
  EXPECT_EQ(who.size, 30);
  EXPECT_FALSE(st->Column(2).required);
  EXPECT_EQ(st->Column(2).type, dbMemo);
  EXPECT_TRUE(st->Column(3).table.empty()) << "an expression has no origin";
}

TEST_P(BackendTest, RollbackAndSavepointsUndoWhatTheyCover) {
  c_->Exec("CREATE TABLE " + Q("T") + " (" + Q("v") + " " + c_->ColumnTypeSql(dbLong, 0, false) +
           ")");
  auto ins = c_->Prepare("INSERT INTO " + Q("T") + " VALUES (" + P(1) + ")");
  auto insert = [&](int v) {
    // The statement is prepared once and used in both transactions. Reset has to come before Bind,
    // since SQLite refuses new bindings on a statement that has run and was not reset.
    ins->Reset();
    ins->Bind(1, Variant(static_cast<int32_t>(v)));
    ins->Run();
    EXPECT_EQ(ins->Changes(), 1);
  };
  // Row 1 goes with the full rollback. In the second transaction row 2 comes before the savepoint
  // and stays, row 3 is undone with it and row 4 follows it, so 2 and 4 are left.
  c_->Begin();
  insert(1);
  c_->Rollback();
  c_->Begin();
  insert(2);
  c_->Savepoint("part");
  insert(3);
  c_->RollbackToSavepoint("part");
  // Rolling back to a savepoint leaves the savepoint itself in place, so it is released separately
  // before the transaction goes on.
  c_->ReleaseSavepoint("part");
  insert(4);
  c_->Commit();
  // A second connection sees only committed rows, which shows that Commit really ended the
  // transaction.
  auto other = Reopen();
  auto sel = other->Prepare("SELECT " + Q("v") + " FROM " + Q("T") + " ORDER BY 1");
  std::vector<int32_t> seen;
  while (sel->Step()) seen.push_back(CLng(sel->Value(0)));
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 4}));
}

TEST_P(BackendTest, FailuresCarryTheEngineNumbers) {
  c_->Exec("CREATE TABLE " + Q("K") + " (" + Q("id") + " " + c_->ColumnTypeSql(dbLong, 0, false) +
           " PRIMARY KEY, " + Q("name") + " " + c_->ColumnTypeSql(dbText, 10, false) +
           " NOT NULL)");
  c_->Exec("INSERT INTO " + Q("K") + " VALUES (1, 'a')");
  struct Case {
    const char* what;
    std::string sql;
    int32_t number;
  };
  const Case cases[] = {
      {"duplicate key", "INSERT INTO " + Q("K") + " VALUES (1, 'b')", kErrDuplicateKey},
      {"required", "INSERT INTO " + Q("K") + " VALUES (2, NULL)", kErrRequired},
      {"missing table", "SELECT * FROM " + Q("Nowhere"), kErrInputTable},
      {"existing table", "CREATE TABLE " + Q("K") + " (x integer)", kErrObjectExists},
      {"second statement", "SELECT 1; SELECT 2", kErrCharactersAfterEnd},
      {"syntax", "SELEC 1", kErrSyntax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string description;
    // Prepare and Run are both inside the lambda, because a backend may report a fault such as a
    // missing table at either step; only the resulting number counts.
    EXPECT_EQ(ErrorOf([&] { c_->Prepare(c.sql)->Run(); }, &description), c.number) << description;
    if (c.number == kErrRequired) {
      // The message has to name the field as table.column, here K.name, and not just say that some
      // value is missing.
      EXPECT_NE(description.find("'K.name'"), std::string::npos);
    }
  }
  // The connection stays usable after each failure.
  auto n = c_->Prepare("SELECT count(*) FROM " + Q("K"));
  ASSERT_TRUE(n->Step());
  // Still the one row from the start: neither failed INSERT left anything behind, and no failed
  // statement blocks the next one.
  EXPECT_EQ(CDbl(n->Value(0)), 1);
}

TEST_P(BackendTest, SchemaReadsTablesIndexesAndViews) {
  c_->Exec("CREATE TABLE " + Q("Orders") + " (" + Q("No") + " " +
           c_->ColumnTypeSql(dbLong, 0, false) + " PRIMARY KEY, " + Q("Customer") + " " +
           c_->ColumnTypeSql(dbText, 20, false) + " NOT NULL, " + Q("Total") + " " +
           c_->ColumnTypeSql(dbCurrency, 0, false) + ")");
  c_->Exec("CREATE UNIQUE INDEX " + Q("ByCustomer") + " ON " + Q("Orders") + " (" + Q("Customer") +
           ", " + Q("No") + ")");
  c_->Exec("CREATE VIEW " + Q("Big") + " AS SELECT " + Q("No") + " FROM " + Q("Orders") +
           " WHERE " + Q("Total") + " > 100");

  const auto objects = c_->Objects();
  // Tables and views come in one list ordered by name, so the view "Big" stands before the table
  // "Orders". Anything else listed, such as a system table, would break the count.
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].name, "Big");
  EXPECT_TRUE(objects[0].view);
  EXPECT_EQ(objects[1].name, "Orders");
  EXPECT_FALSE(objects[1].view);

  bool found = false;
  const auto cols = c_->TableColumns("orders", found);  // letter case ignored
  ASSERT_TRUE(found);
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0].name, "No");
  EXPECT_TRUE(cols[0].primaryKey);
  EXPECT_EQ(cols[1].type, dbText);
  EXPECT_EQ(cols[1].size, 20);
  EXPECT_TRUE(cols[1].required);
  EXPECT_EQ(cols[2].type, dbCurrency);
  // The flag is still true from the call above, so this also checks that a failed lookup sets it
  // to false.
  c_->TableColumns("Nothing", found);
  EXPECT_FALSE(found);

  bool unique = false;
  // The primary key may be listed as an index too and is passed over. The column order counts:
  // Customer before No, as in the CREATE statement.
  for (const auto& i : c_->Indexes("Orders"))
    if (i.unique && !i.primary && i.columns == std::vector<std::string>{"Customer", "No"})
      unique = true;
  EXPECT_TRUE(unique);

  const std::string view = c_->ViewSql("Big", found);
  ASSERT_TRUE(found);
  EXPECT_NE(view.find("100"), std::string::npos) << view;
  // The view's text prepares again on its own.
  EXPECT_EQ(c_->Prepare(view)->ColumnCount(), 1);
}

TEST_P(BackendTest, ClientFunctionsWhereTheBackendRunsThem) {
  const bool registered = c_->RegisterFunction(
      "twice", 1, [](const std::vector<Variant>& a) { return Variant(CDbl(a[0]) * 2); });
  // Comparing b with a instead of a with b turns the order round, so an ascending sort under this
  // collation gives "b" before "a".
  const bool collated = c_->RegisterCollation(
      "reverse", [](std::string_view a, std::string_view b) { return b.compare(a); });
  // Here PostgreSQL must answer false to both registrations instead of raising an error; the rest
  // needs the functions and runs on SQLite only.
  if (c_->Kind() == "postgresql") {
    EXPECT_FALSE(registered) << "a server runs no client code";
    EXPECT_FALSE(collated);
    return;
  }
  ASSERT_TRUE(registered);
  ASSERT_TRUE(collated);
  auto st = c_->Prepare("SELECT twice(21)");
  ASSERT_TRUE(st->Step());
  EXPECT_EQ(CDbl(st->Value(0)), 42);
  // Results of every numeric type reach SQL as numbers.
  ASSERT_TRUE(c_->RegisterFunction("typed", 1, [](const std::vector<Variant>& a) -> Variant {
    switch (CLng(a[0])) {
      case 0:
        return Variant(static_cast<int32_t>(7));
      case 1:
        return Variant(static_cast<int16_t>(7));
      default:
        return Variant(7.0f);
    }
  }));
  // The three calls return a Long, an Integer and a Single, each 7. The sum is 21 only if all
  // three arrive as numbers; a single null would make the whole sum null.
  auto typed = c_->Prepare("SELECT typed(0) + typed(1) + typed(2)");
  ASSERT_TRUE(typed->Step());
  EXPECT_EQ(CDbl(typed->Value(0)), 21);
  auto order = c_->Prepare(
      "SELECT v FROM (SELECT 'a' AS v UNION ALL SELECT 'b') ORDER BY v COLLATE reverse");
  ASSERT_TRUE(order->Step());
  EXPECT_EQ(order->Value(0).AsString(), "b");
}

TEST_P(BackendTest, AStatementKeptAfterItsConnectionRaisesInsteadOfCrashing) {
  c_->Exec("CREATE TABLE " + Q("T") + " (" + Q("v") + " " + c_->ColumnTypeSql(dbLong, 0, false) +
           ")");
  // A second connection is closed here, so the fixture's own c_ stays usable for the Kind() call
  // below.
  auto other = Reopen();
  auto st = other->Prepare("SELECT * FROM " + Q("T"));
  other.reset();
  // ErrorOf gives 0 when nothing is raised: on SQLite the step has to end normally, on PostgreSQL
  // it has to raise 3420.
  EXPECT_EQ(ErrorOf([&] { st->Step(); }), c_->Kind() == "sqlite" ? 0 : 3420);
}

INSTANTIATE_TEST_SUITE_P(Both, BackendTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         BackendName);

}  // namespace
}  // namespace bontaro::dao::testing

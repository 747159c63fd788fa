// 64-bit integers: a column that another program declared INTEGER (or any other integer name)
// takes 64-bit values on assignment, as SQLite stores them; only this engine's LONG columns
// keep the 32-bit range of the Long type.
#include <limits>

#include "bontaro/runtime/conversions.h"
#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

// The file is created by plain SQL and only then opened by the engine, so the column types are
// names chosen outside it. Column n is declared LONG, the one name here that limits the range to
// 32 bits.
class WideIntegerTest : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    RawSql(Path("f.sqlite"),
           "CREATE TABLE m (id INTEGER PRIMARY KEY, big INTEGER, i INT, b8 BIGINT, "
           "mi MEDIUMINT, other UNSIGNED BIG INT, n LONG);"
           "INSERT INTO m VALUES (1, 5000000000, 1, 1, 1, 1, 1)");
    db_ = DBEngine().OpenDatabase(Path("f.sqlite"));
  }
  int64_t Stored(const std::string& column) {
    // The alias gives the result column a fixed name for any column asked for. Descending order
    // reads the row with the highest id.
    auto rs = db_->OpenRecordset("SELECT " + column + " AS v FROM m ORDER BY id DESC");
    // Null becomes -1, which no test expects. Going through Double loses nothing, since it holds
    // integers exactly up to 2^53, far above the values used here.
    return rs->Collect("v").IsNull() ? -1 : static_cast<int64_t>(CDbl(rs->Collect("v")));
  }
  std::shared_ptr<Database> db_;
};

TEST_F(WideIntegerTest, ForeignIntegerColumnsTakeSixtyFourBitValues) {
  // The same number as a 64-bit integer, a Double and a text, because each takes its own path
  // through the conversion.
  const Variant kValues[] = {Variant(static_cast<long long>(6000000000LL)), Variant(6e9),
                             Variant("6000000000")};
  for (const char* column : {"big", "i", "b8", "mi", "other"}) {
    for (const auto& value : kValues) {
      SCOPED_TRACE(std::string(column) + " = " + CStr(value));
      auto rs = db_->OpenRecordset("SELECT * FROM m");
      rs->Edit();
      // A result of 0 from ErrorOf means that no error was raised. The range is checked on
      // assignment, not first in Update.
      EXPECT_EQ(ErrorOf([&] { rs->Fields(column)->Value(value); }), 0);
      rs->Update();
      EXPECT_EQ(Stored(column), 6000000000LL);
    }
  }
}

TEST_F(WideIntegerTest, ValueJustReadIsWrittenBackAndCopied) {
  auto rs = db_->OpenRecordset("SELECT * FROM m");
  ASSERT_EQ(rs->Fields("big")->Type(), dbBigInt);
  const Variant read = rs->Collect("big");
  // 5000000000 is above 2147483647, so it cannot be read as Long.
  ASSERT_EQ(read.VarType(), vbLongLong);
  rs->Edit();
  rs->Fields("big")->Value(read);
  rs->Update();
  // The id is not assigned; as an INTEGER PRIMARY KEY it is filled in on insertion.
  rs->AddNew();  // a copy of the row
  rs->Fields("big")->Value(read);
  rs->Update();
  auto all = db_->OpenRecordset("SELECT count(*) AS n FROM m WHERE big = 5000000000");
  // Both the row written back and its copy must hold the exact number.
  EXPECT_EQ(all->Collect("n").AsLong(), 2);
  // Small values still read as Long.
  rs->Edit();
  // The position has stayed on the first row after the insertion, so this edit changes id 1, the
  // row that the query below reads first.
  rs->Fields("big")->Value(Variant(7));
  rs->Update();
  EXPECT_EQ(db_->OpenRecordset("SELECT big FROM m ORDER BY id")->Collect("big").VarType(), vbLong);
}

TEST_F(WideIntegerTest, LongColumnsOfThisEngineKeepTheirRange) {
  auto db = NewDb("own.mdb");
  auto td = db->CreateTableDef("t");
  auto id = td->CreateField("ID", dbLong);
  id->Attributes(dbAutoIncrField);
  td->Fields()->Append(id);
  td->Fields()->Append(td->CreateField("n", dbLong));
  db->TableDefs()->Append(td);
  db->Execute("INSERT INTO t (n) VALUES (1)");
  // The loop takes pointers to the two database handles; comparing the handle with db picks the
  // table that exists in that file. LONG must behave alike in a table made by the engine and in
  // one made by plain SQL.
  for (auto* target : {&db, &db_}) {
    auto rs = (*target)->OpenRecordset(*target == db ? "SELECT * FROM t" : "SELECT * FROM m");
    rs->Edit();
    EXPECT_EQ(
        ErrorOf([&] { rs->Fields("n")->Value(Variant(static_cast<long long>(6000000000LL))); }),
        kErrConversion);
    // The largest value of 32 bits is still accepted, also as a Double. The refused assignment
    // before it has not ended the edit.
    EXPECT_EQ(ErrorOf([&] { rs->Fields("n")->Value(Variant(2147483647.0)); }), 0);
    rs->CancelUpdate();
  }
}

}  // namespace
}  // namespace bontaro::dao::testing

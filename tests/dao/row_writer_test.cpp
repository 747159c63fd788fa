// RowWriter: single-row writes through the columns of an updatable recordset, checked as a
// recordset assignment is; inserts hand back the stored row; updates by key.
#include "bontaro/platform/dao/row_writer.h"

#include <map>

#include "bontaro/runtime/conversions.h"
#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

// Builds a RowWriter from a recordset, writes rows through it and checks the table with separate
// queries. A write takes two lists parallel to the recordset's columns: flags saying which columns
// are assigned, and the values, where an unassigned column has just a placeholder. Rows that are
// read back arrive as one flat list, column after column. Convert comes before a write, as it does
// the checks and conversions of a recordset assignment.
class RowWriterTest : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    db_ = NewDb();
    db_->Execute(
        "CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT(5), qty LONG DEFAULT 7 "
        "CHECK (qty >= 0), "
        "made DATETIME DEFAULT '2020-05-06 07:08:09')");
    db_->Execute("INSERT INTO t (name, qty) VALUES ('a', 1), ('b', 2)");
  }
  void TearDown() override {
    db_->Close();
    DaoTest::TearDown();
  }
  std::unique_ptr<RowWriter> WriterFor(const std::string& sql) {
    auto rs = db_->OpenRecordset(sql, dbOpenDynaset);
    auto w = std::make_unique<RowWriter>(*rs);
    // The writer is used long after this, so it must take what it needs in its constructor and not
    // lean on the open recordset.
    rs->Close();
    return w;
  }
  std::string Text(const std::string& sql) {
    auto rs = db_->OpenRecordset(sql, dbOpenSnapshot);
    const std::string t = rs->IsEOF() ? "<none>" : CStr(rs->Fields(0)->Value());
    rs->Close();
    return t;
  }
  std::shared_ptr<Database> db_;
};

TEST_F(RowWriterTest, ConvertRefusesAsARecordsetAssignmentDoes) {
  auto w = WriterFor("SELECT ID, name, qty, qty * 2 AS twice FROM t");
  struct Case {
    const char* name;
    int32_t column;
    Variant value;
    int32_t error;
  };
  // The columns are numbered 0 to 3, so 4 is just past the end. "abcdef" has 6 characters for a
  // TEXT(5) column, and the calculated column has no table field to write to. An error of 0 means
  // that nothing was thrown.
  const Case cases[] = {
      {"auto-numbered", 0, Variant(int32_t{5}), kErrFieldCannotBeUpdated},
      {"expression", 3, Variant(int32_t{5}), kErrNotUpdatableField},
      {"no number", 2, Variant("abc"), kErrConversion},
      {"too long", 1, Variant("abcdef"), kErrFieldTooSmall},
      {"out of range", 4, Variant(int32_t{5}), kErrItemNotFound},
      {"fits", 2, Variant("12"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { w->Convert(c.column, c.value); }), c.error);
  }
  // The text comes out as the column's own type, ready to be passed to a write.
  EXPECT_EQ(w->Convert(2, Variant("12")).VarType(), vbLong);
}

TEST_F(RowWriterTest, InsertHandsBackTheStoredRowWithDefaults) {
  auto w = WriterFor("SELECT ID, name, qty, made, qty * 2 AS twice FROM t");
  // Only name is assigned. The Nulls in the other places are not written, otherwise qty would
  // become Null instead of its default 7.
  std::vector<uint8_t> assigned = {0, 1, 0, 0, 0};
  std::vector<Variant> values = {Variant::Null(), w->Convert(1, Variant("neu")), Variant::Null(),
                                 Variant::Null(), Variant::Null()};
  std::vector<Variant> row;
  w->Insert(assigned, values, row);
  ASSERT_EQ(row.size(), 5u);
  // Two rows exist already, so the new one gets ID 3.
  EXPECT_EQ(CLng(row[0]), 3);
  EXPECT_EQ(CStr(row[1]), "neu");
  EXPECT_EQ(CLng(row[2]), 7);
  EXPECT_TRUE(row[3].IsDateValue());
  EXPECT_TRUE(row[4].IsNull());  // no origin: not read back
  EXPECT_EQ(Text("SELECT qty FROM t WHERE name = 'neu'"), "7");

  // A failing insert stores nothing.
  assigned[2] = 1;
  // This value skips Convert and breaks the CHECK on qty, so the refusal comes from the engine.
  values[2] = Variant(int32_t{-1});
  EXPECT_NE(ErrorOf([&] { w->Insert(assigned, values, row); }), 0);
  EXPECT_EQ(Text("SELECT COUNT(*) FROM t"), "3");
}

TEST_F(RowWriterTest, UpdateWritesByKeyAndReportsAMissingRow) {
  auto w = WriterFor("SELECT name, ID, qty FROM t");
  std::vector<Variant> rows;
  db_->CreateQueryDef("v", "SELECT name, ID, qty FROM t");
  // ?1 takes the first value of the list. The view has the writer's columns in the same order,
  // which ReadRows requires.
  ASSERT_EQ(w->ReadRows("SELECT * FROM v WHERE ID = ?1", {Variant(int32_t{2})}, rows), 1u);
  std::vector<uint8_t> assigned = {0, 0, 1};
  std::vector<Variant> values = {Variant(), Variant(), Variant(int32_t{22})};
  // The row read before tells Update which record to write. Just qty is flagged, so the empty
  // values for name and ID do no harm.
  w->Update(rows.data(), assigned, values);
  EXPECT_EQ(Text("SELECT qty FROM t WHERE ID = 2"), "22");
  EXPECT_EQ(Text("SELECT qty FROM t WHERE ID = 1"), "1");

  db_->Execute("DELETE FROM t WHERE ID = 2");
  // The same call now matches no record, and that is raised as an error instead of passing as a
  // write of zero rows.
  EXPECT_EQ(ErrorOf([&] { w->Update(rows.data(), assigned, values); }), kErrRecordDeleted);
  // Rows of other columns than the writer's are refused.
  EXPECT_EQ(ErrorOf([&] { w->ReadRows("SELECT ID FROM t", {}, rows); }), kErrInvalidOperation);
}

TEST_F(RowWriterTest, RowsInsertedWithoutReadingAreFoundByRowid) {
  auto w = WriterFor("SELECT ID, name, qty FROM t");
  // In SQLite an INTEGER PRIMARY KEY column is the rowid under another name, so the number an
  // insert returns is already the ID. This does not hold for name.
  ASSERT_TRUE(w->RowidIsId(0));
  EXPECT_FALSE(w->RowidIsId(1));
  std::vector<uint8_t> assigned = {0, 1, 0};
  std::vector<int64_t> ids;
  for (const char* name : {"c", "d", "e"})
    ids.push_back(w->InsertOnly(assigned, {Variant(), Variant(name), Variant()}));
  EXPECT_EQ(ids, (std::vector<int64_t>{3, 4, 5}));
  EXPECT_EQ(w->IdValue(5).VarType(), vbLong);
  // An ID that fits 32 bits comes back as a Long; 2^40 = 1099511627776 does not fit and becomes a
  // LongLong.
  EXPECT_EQ(w->IdValue(int64_t{1} << 40).VarType(), vbLongLong);
  struct Case {
    const char* name;
    std::vector<int64_t> rowids;
    std::string rows;  // "ID:name:qty," per row, in ID order
  };
  // The rowids may come unsorted, with gaps or repeated: {3, 3, 4} gives two rows, and {4, 9}
  // gives one, because an unknown rowid is skipped without an error.
  const Case cases[] = {
      {"consecutive", {5, 3, 4}, "3:c:7,4:d:7,5:e:7,"},
      {"with a gap", {1, 5}, "1:a:1,5:e:7,"},
      {"repeated", {3, 3, 4}, "3:c:7,4:d:7,"},
      {"one missing", {4, 9}, "4:d:7,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Variant> rows;
    const size_t n = w->ReadByRowid(c.rowids, rows);
    ASSERT_EQ(rows.size(), n * 3);
    // The map sorts by ID, so the comparison does not depend on the order in which ReadByRowid
    // delivers the rows.
    std::map<int32_t, std::string> byId;
    for (size_t r = 0; r < n; ++r)
      byId[CLng(rows[r * 3])] =
          CStr(rows[r * 3]) + ":" + CStr(rows[r * 3 + 1]) + ":" + CStr(rows[r * 3 + 2]) + ",";
    std::string text;
    for (const auto& [id, row] : byId) text += row;
    EXPECT_EQ(text, c.rows);
  }
  // A trigger may change an inserted row: it must then be read back at once.
  db_->ExecuteScript("CREATE TRIGGER t_seen AFTER INSERT ON t BEGIN SELECT 1; END");
  // The trigger changes nothing, but its presence is enough to turn the shortcut off. A new writer
  // is built so that it sees the changed schema.
  EXPECT_FALSE(WriterFor("SELECT ID, name, qty FROM t")->RowidIsId(0));
}

TEST_F(RowWriterTest, ReadOnlyRecordsetHasNoWriter) {
  // Joining the table to itself gives rows without a single record to write to, so the recordset
  // is read-only even though a dynaset was asked for.
  auto rs = db_->OpenRecordset("SELECT a.ID, b.name FROM t a, t b", dbOpenDynaset);
  EXPECT_EQ(ErrorOf([&] { RowWriter w(*rs); }), kErrReadOnly);
}

}  // namespace
}  // namespace bontaro::dao::testing

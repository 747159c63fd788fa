// RowStream: the rows and type codes it hands out match the buffered recordset's, whatever
// the recordset had read before; it closes the recordset, refuses one it cannot take over and
// passes the engine's failure on.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bontaro/platform/dao/row_stream.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/runtime/compare.h"
#include "tests/dao/dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

// Reads one query twice, through an ordinary recordset and through a RowStream built from a second
// recordset, and compares the cells by value and type code. Building the stream closes the
// recordset it is given, so Buffered opens and closes its own. The table has one column per kind
// of value, among them one without a declared type, and its rows mix Null, empty text, byte arrays
// and a number beyond 32 bits. The remaining tests cover an empty result, recordsets that can't be
// taken over and an SQL function that fails in the middle of reading.
class RowStreamTest : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    db_ = NewDb();
    db_->Execute(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, b BOOLEAN, n LONG, d DOUBLE, "
        "c CURRENCY, t TEXT(40), m MEMO, dt DATETIME, bin LONGBINARY, loose)");
    db_->Execute(
        "INSERT INTO T (b, n, d, c, t, m, dt, bin, loose) VALUES "
        "(-1, 5, 2.5, 1.25, 'kurz', 'ein etwas längerer Text über 22 Bytes', "
        "'2024-02-29 13:45:00', X'00FF', 7),"
        "(0, 6000000000, -0.5, 0, '', NULL, NULL, NULL, 'Text'),"
        "(NULL, NULL, NULL, NULL, NULL, 'x', '1999-12-31 00:00:00', X'01', 2.5),"
        "(-1, -7, 1e300, 99.99, 'Grüße', '', '2000-01-01 06:00:00', NULL, NULL)");
  }
  void TearDown() override {
    db_->Close();
    DaoTest::TearDown();
  }

  struct Cell {
    Variant value;
    int32_t type;
  };
  // Every row as the buffered recordset shows it: each field's Value and Type.
  std::vector<std::vector<Cell>> Buffered(const std::string& sql) {
    // A recordset opens on its first row, so the loop reads before it moves.
    auto rs = db_->OpenRecordset(sql);
    std::vector<std::vector<Cell>> rows;
    while (!rs->IsEOF()) {
      std::vector<Cell> row;
      for (int32_t c = 0; c < rs->Fields()->Count(); ++c)
        row.push_back({rs->Fields(c)->Value(), rs->Fields(c)->Type()});
      rows.push_back(std::move(row));
      rs->MoveNext();
    }
    rs->Close();
    return rows;
  }
  // Every row the stream hands out.
  static std::vector<std::vector<Cell>> Streamed(RowStream& stream) {
    std::vector<std::vector<Cell>> rows;
    // The stream starts before its first row, so Next has to come before the first Read.
    while (stream.Next()) {
      std::vector<Cell> row;
      for (int32_t c = 0; c < stream.ColumnCount(); ++c) {
        Variant v = stream.Read(c);
        // TypeOf needs the value, so it is called before v is moved into the cell.
        const int32_t type = stream.TypeOf(c, v);
        row.push_back({std::move(v), type});
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  std::shared_ptr<Database> db_;
};

// The fixed order lets rows of two separate readings be compared by position.
const char kQuery[] = "SELECT * FROM T ORDER BY ID";

// Same type and same value (byte arrays byte by byte).
bool Same(const Variant& a, const Variant& b) {
  if (a.VarType() != b.VarType()) return false;
  if (a.VarType() == vbByteArray) return a.AsBytes() == b.AsBytes();
  // Null and Empty carry no value, so the equal types found above already settle it.
  if (a.IsNull() || a.IsEmpty()) return true;
  return VariantEquals(a, b);
}

TEST_F(RowStreamTest, HandsOutWhatTheRecordsetShowsWhateverItHadReadBefore) {
  const auto expected = Buffered(kQuery);
  ASSERT_EQ(expected.size(), 4u);
  struct Case {
    const char* name;
    int moves;  // MoveNext calls before the stream takes over; -1: MoveLast
  };
  // After two MoveNext calls the recordset stands on its third row, and after MoveLast on its
  // fourth, yet the stream must still hand out all four from the first one on.
  const Case cases[] = {{"fresh", 0}, {"two rows read", 2}, {"all rows read", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rs = db_->OpenRecordset(kQuery);
    if (c.moves < 0) rs->MoveLast();
    for (int i = 0; i < c.moves; ++i) rs->MoveNext();
    // Asking first keeps a refusal apart from an exception in the constructor below.
    ASSERT_TRUE(RowStream::CanTakeOver(*rs));
    RowStream stream(*rs);
    EXPECT_TRUE(rs->IsClosed());
    ASSERT_EQ(stream.ColumnCount(), 10);
    EXPECT_EQ(stream.ColumnName(0), "ID");
    EXPECT_EQ(stream.ColumnName(9), "loose");
    const auto rows = Streamed(stream);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t col = 0; col < rows[r].size(); ++col) {
        SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(col));
        const auto& got = rows[r][col];
        const auto& want = expected[r][col];
        EXPECT_EQ(got.type, want.type);
        EXPECT_TRUE(Same(got.value, want.value));
      }
    }
    EXPECT_FALSE(stream.Next());  // stays finished
  }
}

TEST_F(RowStreamTest, TypeCodesFollowTheValueWhereTheColumnAllowsIt) {
  auto rs = db_->OpenRecordset(kQuery);
  RowStream stream(*rs);
  const auto rows = Streamed(stream);
  // n is LONG: 64-bit values report 16; loose has no declared type: each value its own.
  const int32_t nTypes[] = {dbLong, dbBigInt, dbLong, dbLong};
  // The values are 7, 'Text', 2.5 and Null; with neither a value nor a declared type to go by, the
  // last one reports text.
  const int32_t looseTypes[] = {dbLong, dbText, dbDouble, dbText};
  for (size_t r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(rows[r][2].type, nTypes[r]);
    EXPECT_EQ(rows[r][9].type, looseTypes[r]);
    // The double and date columns keep their code even in the rows where they are Null.
    EXPECT_EQ(rows[r][3].type, dbDouble);
    EXPECT_EQ(rows[r][7].type, dbDate);
  }
  EXPECT_EQ(rows[1][2].value.VarType(), vbLongLong);
  EXPECT_EQ(rows[0][7].value.VarType(), vbDate);
  EXPECT_EQ(rows[0][6].value.AsString(), "ein etwas längerer Text über 22 Bytes");
}

TEST_F(RowStreamTest, EmptyResultHasColumnsButNoRow) {
  auto rs = db_->OpenRecordset("SELECT ID, t FROM T WHERE ID < 0");
  RowStream stream(*rs);
  EXPECT_EQ(stream.ColumnCount(), 2);
  EXPECT_FALSE(stream.Next());
  // Columns are known without a row, but reading a value needs a current one.
  EXPECT_EQ(ErrorOf([&] { stream.Read(0); }), kErrNoCurrentRecord);
}

TEST_F(RowStreamTest, RefusesARecordsetItCannotTakeOver) {
  {
    auto rs = db_->OpenRecordset(kQuery);
    // A pending new record blocks the takeover. The refusal leaves the recordset open and usable,
    // so CancelUpdate can clear the way.
    rs->AddNew();
    EXPECT_FALSE(RowStream::CanTakeOver(*rs));
    EXPECT_EQ(ErrorOf([&] { RowStream s(*rs); }), kErrInvalidOperation);
    EXPECT_FALSE(rs->IsClosed());
    rs->CancelUpdate();
    EXPECT_TRUE(RowStream::CanTakeOver(*rs));
  }
  {
    auto rs = db_->OpenRecordset(kQuery);
    // A current row that was just deleted blocks the takeover too.
    rs->Delete();
    EXPECT_FALSE(RowStream::CanTakeOver(*rs));
  }
  {
    auto rs = db_->OpenRecordset(kQuery);
    rs->Close();
    EXPECT_FALSE(RowStream::CanTakeOver(*rs));
    // A closed recordset gives the general closed-object error and not the invalid operation of a
    // pending edit.
    EXPECT_EQ(ErrorOf([&] { RowStream s(*rs); }), 3420);
  }
}

// fail_on(x, k): x, or an SQL error once x reaches k.
void FailOn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_int64(argv[0]) >= sqlite3_value_int64(argv[1])) {
    // The length of -1 tells SQLite to measure the zero-terminated message itself.
    sqlite3_result_error(ctx, "engine failure while reading", -1);
    return;
  }
  sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
}

TEST_F(RowStreamTest, AnEngineFailureIsRaisedAndEndsTheStream) {
  // SQLite registers functions per connection, so this must be the one the recordset runs on.
  ASSERT_EQ(sqlite3_create_function(db_->Connection().Handle(), "fail_on", 2, SQLITE_UTF8, nullptr,
                                    FailOn, nullptr, nullptr),
            SQLITE_OK);
  // IDs 1 and 2 pass and 3 fails. Ordering by the primary key needs no sort, which would evaluate
  // the later rows before handing out the first.
  auto rs = db_->OpenRecordset("SELECT fail_on(ID, 3) AS v FROM T ORDER BY ID");
  RowStream stream(*rs);
  EXPECT_TRUE(stream.Next());
  EXPECT_TRUE(stream.Next());
  std::string description;
  EXPECT_NE(ErrorOf([&] { stream.Next(); }, &description), 0);
  EXPECT_NE(description.find("engine failure while reading"), std::string::npos);
  // After the error the stream counts as finished: it reports no more rows instead of raising
  // again or going on to the fourth.
  EXPECT_FALSE(stream.Next());
}

}  // namespace
}  // namespace bontaro::dao::testing

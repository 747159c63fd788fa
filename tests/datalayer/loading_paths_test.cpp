// FillFromDAORecordset reads the rows in one pass when it closes the engine recordset and
// through the recordset's moves when it keeps it open: both give the same records, and an
// engine failure while the rows are read fails the load on both ways.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/runtime/compare.h"
#include "tests/datalayer/datalayer_fixture.h"

namespace bontaro::testing {
namespace {

class LoadingPathsTest : public DataLayerTest {
 protected:
  std::shared_ptr<dao::Recordset> Open(const std::string& sql) {
    return State().database->OpenRecordset(sql);
  }
  // The records of `sql`, loaded with or without closing the engine recordset.
  std::shared_ptr<clsOfflineRecordset> Load(const std::string& sql, bool withClose) {
    auto rs = clsOfflineRecordset::Create();
    auto source = Open(sql);
    EXPECT_TRUE(rs->FillFromDAORecordset(source, withClose));
    if (source) source->Close();
    return rs;
  }
};

bool Same(const Variant& a, const Variant& b) {
  if (a.VarType() != b.VarType()) return false;
  if (a.VarType() == vbByteArray) return a.AsBytes() == b.AsBytes();
  if (a.IsNull() || a.IsEmpty()) return true;
  return VariantEquals(a, b);
}

TEST_F(LoadingPathsTest, OnePassAndMovesGiveTheSameRecords) {
  UseDb(MakeDb("paths.mdb",
               "CREATE TABLE P (ID INTEGER PRIMARY KEY AUTOINCREMENT, b BOOLEAN, n LONG, "
               "s SHORT, d DOUBLE, t TEXT(40), m MEMO, dt DATETIME, bin LONGBINARY, loose);"
               "INSERT INTO P (b, n, s, d, t, m, dt, bin, loose) VALUES "
               "(-1, 5, 3, 2.5, 'kurz', 'ein Text mit mehr als zweiundzwanzig Bytes', "
               "'2024-02-29 13:45:00', X'00FF', 7),"
               "(0, 6000000000, 40000, NULL, '', NULL, NULL, NULL, 'Text'),"
               "(NULL, NULL, NULL, 1e300, NULL, 'x', '1999-12-31 00:00:00', X'01', 2.5);"));
  const std::string sql = "SELECT * FROM P ORDER BY ID";
  auto streamed = Load(sql, true);
  auto moved = Load(sql, false);
  ASSERT_EQ(streamed->RecordCount(), 3);
  ASSERT_EQ(moved->RecordCount(), 3);
  for (int32_t r = 1; r <= 3; ++r) {
    auto a = streamed->Records(r);
    auto b = moved->Records(r);
    ASSERT_EQ(a->FieldCount(), 10);
    ASSERT_EQ(b->FieldCount(), 10);
    for (int32_t c = 1; c <= 10; ++c) {
      SCOPED_TRACE("row " + std::to_string(r) + " field " + std::to_string(c));
      auto fa = a->Fields(c);
      auto fb = b->Fields(c);
      EXPECT_TRUE(Same(fa->varValue(), fb->varValue()));
      EXPECT_EQ(fa->Description(), fb->Description());
      EXPECT_EQ(fa->lngFieldType(), fb->lngFieldType());
      EXPECT_FALSE(fa->HasChanged());
      EXPECT_FALSE(fa->IsStatusSet());
    }
  }
  // The type code follows the row where the column allows it: a 64-bit value in a LONG
  // column and the values of a column without declared type.
  struct Case {
    int32_t row, field, type;
  };
  const Case cases[] = {{1, 3, 4},  {2, 3, 16}, {2, 4, 3},  {1, 10, 4}, {2, 10, 10},
                        {3, 10, 7}, {1, 8, 8},  {1, 9, 11}, {1, 7, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " field " + std::to_string(c.field));
    EXPECT_EQ(streamed->Records(c.row)->Fields(c.field)->lngFieldType(), c.type);
    EXPECT_EQ(moved->Records(c.row)->Fields(c.field)->lngFieldType(), c.type);
  }
  EXPECT_EQ(streamed->Records(2)->Fields(3)->varValue().VarType(), vbLongLong);
  EXPECT_EQ(streamed->Records(2)->Fields(4)->varValue().VarType(), vbLong);  // beyond SHORT
  EXPECT_EQ(streamed->Records(1)->Fields(7)->varValue().AsString(),
            "ein Text mit mehr als zweiundzwanzig Bytes");
}

TEST_F(LoadingPathsTest, RecordsetReadPartlyBeforeIsLoadedWhole) {
  UseDb(MakeCustomers());
  for (bool withClose : {true, false}) {
    SCOPED_TRACE(withClose);
    auto source = Open("SELECT Name FROM Kunden ORDER BY ID");
    source->MoveNext();
    source->MoveNext();  // positioned anywhere
    auto rs = clsOfflineRecordset::Create();
    ASSERT_TRUE(rs->FillFromDAORecordset(source, withClose));
    ASSERT_EQ(rs->RecordCount(), 3);
    EXPECT_EQ(rs->Records(1)->Fields(1)->varValue().AsString(), "Müller");
    EXPECT_EQ(rs->Records(3)->Fields(1)->varValue().AsString(), "Weiß");
    EXPECT_EQ(source == nullptr, withClose);
    if (source) source->Close();
  }
}

// fail_on(x, k): x, or an SQL error once x reaches k.
void FailOn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_int64(argv[0]) >= sqlite3_value_int64(argv[1])) {
    sqlite3_result_error(ctx, "engine failure while reading", -1);
    return;
  }
  sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
}

TEST_F(LoadingPathsTest, EngineFailureWhileReadingFailsTheLoad) {
  UseDb(MakeDb("fail.mdb",
               "CREATE TABLE F (ID INTEGER PRIMARY KEY, t TEXT(10));"
               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 50) "
               "INSERT INTO F SELECT i, 'r' || i FROM c;"));
  ASSERT_EQ(sqlite3_create_function(State().database->Connection().Handle(), "fail_on", 2,
                                    SQLITE_UTF8, nullptr, FailOn, nullptr, nullptr),
            SQLITE_OK);
  for (bool withClose : {true, false}) {
    SCOPED_TRACE(withClose);
    auto source = Open("SELECT fail_on(ID, 30) AS v, t FROM F ORDER BY ID");
    auto keep = source;
    auto rs = clsOfflineRecordset::Create();
    // Not a success with only the rows read before the failure.
    EXPECT_FALSE(rs->FillFromDAORecordset(source, withClose, true));
    EXPECT_LT(rs->RecordCount(), 30);
    EXPECT_EQ(source == nullptr, withClose);
    EXPECT_EQ(keep->IsClosed(), withClose);
    keep->Close();
  }
  EXPECT_EQ(ErrorList(), "");
}

}  // namespace
}  // namespace bontaro::testing

// Rows of a server SELECT come as a stream: every row of a large result in order, a statement
// dropped or reset before its last row leaves the connection ready, another command on the
// connection while a stream is open gets the connection without losing a row, and an error
// of a later row is raised there with the connection usable afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/runtime/conversions.h"
#include "tests/support/pg_server.h"

namespace bontaro::dao {
namespace {

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BONTARO_REQUIRE_PG();
    auto& server = bontaro::testing::PgTestServer::Get();
    db_ = server.NewDatabase("s");
    c_ = backend::Open(server.Uri(db_), {});
  }
  void TearDown() override {
    c_.reset();
    if (!db_.empty()) bontaro::testing::PgTestServer::Get().DropDatabase(db_);
  }

  // The single value of `sql` on the connection under test.
  Variant Scalar(const std::string& sql) {
    auto st = c_->Prepare(sql);
    EXPECT_TRUE(st->Step()) << sql;
    return st->Value(0);
  }

  std::string db_;
  std::unique_ptr<backend::Connection> c_;
};

// The engine error number raised by `f`, 0 when nothing is raised.
int32_t ErrorNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const DaoError& e) {
    return e.Number();
  }
  return 0;
}

constexpr int kRows = 200000;
const std::string kSeries = "SELECT g, 'row ' || g, g / 4.0::float8 FROM generate_series(1, " +
                            std::to_string(kRows) + ") g ORDER BY g";

// Reads the next `rows` rows of `st`, expecting the series from `first` on.
void ExpectSeries(backend::Statement& st, int first, int rows) {
  for (int g = first; g < first + rows; ++g) {
    ASSERT_TRUE(st.Step()) << "row " << g;
    ASSERT_EQ(CLng(st.Value(0)), g);
    ASSERT_EQ(CStr(st.Value(1)), "row " + std::to_string(g));
    ASSERT_EQ(CDbl(st.Value(2)), g / 4.0);
  }
}

TEST_F(StreamTest, LargeResultGivesEveryRowInOrder) {
  auto st = c_->Prepare(kSeries);
  ExpectSeries(*st, 1, kRows);
  EXPECT_FALSE(st->Step());
  EXPECT_FALSE(st->Step());
  EXPECT_EQ(CLng(Scalar("SELECT 42")), 42);
}

TEST_F(StreamTest, StatementLeftBeforeItsLastRowLeavesTheConnectionReady) {
  c_->Exec("CREATE TABLE kept (v integer)");
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "outside a transaction");
    if (inTransaction) c_->Begin();
    c_->Exec("INSERT INTO kept VALUES (1)");
    {
      auto st = c_->Prepare(kSeries);
      ExpectSeries(*st, 1, 10);
      // Reset starts over; the rows come again from the first.
      st->Reset();
      ExpectSeries(*st, 1, 3);
    }  // dropped with most of its rows unread
    EXPECT_EQ(CLng(Scalar("SELECT 42")), 42);
    // The transaction goes on: the row inserted before is committed with it.
    if (inTransaction) c_->Commit();
    auto other = backend::Open(bontaro::testing::PgTestServer::Get().Uri(db_), {});
    auto count = other->Prepare("SELECT count(*) FROM kept");
    ASSERT_TRUE(count->Step());
    EXPECT_EQ(CLng(count->Value(0)), inTransaction ? 2 : 1);
  }
}

TEST_F(StreamTest, RecordsetClosedAfterAFewRowsLeavesTheDatabaseReady) {
  c_.reset();
  auto db = DBEngine().OpenDatabase(bontaro::testing::PgTestServer::Get().Uri(db_));
  db->Execute("CREATE TABLE big (id integer PRIMARY KEY, v varchar(20))");
  db->Execute("INSERT INTO big SELECT g, 'v' || g FROM generate_series(1, " +
              std::to_string(kRows) + ") g");
  auto rs = db->OpenRecordset("SELECT id, v FROM big ORDER BY id", dbOpenSnapshot);
  for (int id = 1; id <= 3; ++id) {
    EXPECT_EQ(CLng(rs->Fields(0)->Value()), id);
    rs->MoveNext();
  }
  rs->Close();
  auto other = db->OpenRecordset("SELECT count(*), max(v) FROM big", dbOpenSnapshot);
  EXPECT_EQ(CLng(other->Fields(0)->Value()), kRows);
  EXPECT_EQ(CStr(other->Fields(1)->Value()), "v99999");
  other->Close();
  db->Close();
}

TEST_F(StreamTest, OtherCommandsWhileStreamingLoseNoRow) {
  c_->Exec("CREATE TABLE t (v integer)");
  auto st = c_->Prepare(kSeries);
  ExpectSeries(*st, 1, 5);
  // A prepared statement, a script and a transaction on the same connection meanwhile.
  auto insert = c_->Prepare("INSERT INTO t VALUES ($1)");
  insert->Bind(1, Variant(7));
  insert->Run();
  c_->Begin();
  c_->Exec("INSERT INTO t VALUES (8)");
  c_->Commit();
  EXPECT_EQ(CLng(Scalar("SELECT sum(v) FROM t")), 15);
  ExpectSeries(*st, 6, kRows - 5);
  EXPECT_FALSE(st->Step());
}

TEST_F(StreamTest, ErrorOfALaterRowIsRaisedThereAndTheConnectionStaysUsable) {
  // Division by zero in row 5000; an interruption takes the rest off the connection first.
  for (const bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "rest buffered" : "read as it comes");
    auto st = c_->Prepare("SELECT g, 1 / (5000 - g) FROM generate_series(1, 10000) g");
    int rows = 0;
    int32_t number = 0;
    std::string description;
    try {
      while (st->Step()) {
        ASSERT_EQ(CLng(st->Value(0)), ++rows);
        if (interrupted && rows == 2) {
          EXPECT_EQ(CLng(Scalar("SELECT 1")), 1);
        }
      }
    } catch (const DaoError& e) {
      number = e.Number();
      description = e.Description();
    }
    EXPECT_EQ(number, kErrConversion);
    EXPECT_NE(description.find("division by zero"), std::string::npos) << description;
    EXPECT_EQ(rows, 4999);
    // The rows read are not all of them: the statement keeps saying so.
    EXPECT_EQ(ErrorNumber([&] { st->Step(); }), kErrConversion);
    EXPECT_EQ(CLng(Scalar("SELECT 42")), 42);
  }
}

}  // namespace
}  // namespace bontaro::dao

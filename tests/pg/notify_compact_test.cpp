// Change notification between two connections without a query, and compaction in place,
// against both backends where they apply.
#include "bontaro/runtime/conversions.h"
#include "bontaro/schema/db_compacter.h"
#include "tests/pg/backend_fixture.h"

namespace bontaro::dao::testing {
namespace {

TEST_P(BackendTest, ListenersLearnOfCommittedNotificationsOnly) {
  auto listener = Reopen();
  const bool listens = listener->Listen("refresh Orders");
  if (c_->Kind() == "sqlite") {
    EXPECT_FALSE(listens) << "a file has no notifications";
    EXPECT_TRUE(listener->TakeNotifications("refresh Orders").empty());
    return;
  }
  ASSERT_TRUE(listens);
  c_->Begin();
  c_->Notify("refresh Orders", "inserted 'x'");
  c_->Notify("other", "not for this listener");
  EXPECT_TRUE(listener->TakeNotifications("refresh Orders").empty()) << "before the commit";
  c_->Commit();
  // Delivered asynchronously by the server: wait for the socket, never for a clock.
  std::vector<std::string> got;
  for (int i = 0; i < 1000 && got.empty(); ++i) {
    got = listener->TakeNotifications("refresh Orders");
    if (got.empty()) usleep(2000);
  }
  EXPECT_EQ(got, std::vector<std::string>{"inserted 'x'"});
  EXPECT_TRUE(listener->TakeNotifications("refresh Orders").empty()) << "taken once";
}

TEST_P(BackendTest, CompactionKeepsEveryRowInPlace) {
  c_->Exec("CREATE TABLE " + Q("T") + " (" + Q("v") + " " + c_->ColumnTypeSql(dbLong, 0, false) +
           ")");
  auto ins = c_->Prepare("INSERT INTO " + Q("T") + " VALUES (" + P(1) + ")");
  c_->Begin();
  for (int i = 0; i < 500; ++i) {
    ins->Reset();
    ins->Bind(1, Variant(static_cast<int32_t>(i)));
    ins->Run();
  }
  c_->Commit();
  c_->Exec("DELETE FROM " + Q("T") + " WHERE " + Q("v") + " >= 10");
  c_->Compact(5000);
  auto other = Reopen();
  auto n = other->Prepare("SELECT count(*), sum(" + Q("v") + ") FROM " + Q("T"));
  ASSERT_TRUE(n->Step());
  EXPECT_EQ(CDbl(n->Value(0)), 10);
  EXPECT_EQ(CDbl(n->Value(1)), 45);
}

TEST(ServerCompaction, CompacterWorksOnTheServerAndNamesNoPassword) {
  BONTARO_REQUIRE_PG();
  auto& server = bontaro::testing::PgTestServer::Get();
  const std::string db = server.NewDatabase("k");
  ASSERT_EQ(server.Sql(db, "CREATE TABLE t AS SELECT g FROM generate_series(1, 100) g"), "");
  // VACUUM FULL writes each table anew: its file node changes, its rows stay.
  const std::string before = server.Scalar(db, "SELECT pg_relation_filenode('t')");
  auto compacter = DBCompacter::Create();
  std::string uri = server.Uri(db);
  EXPECT_TRUE(compacter->CompactAndRepair(uri)) << compacter->ErrorStatus();
  EXPECT_EQ(server.Scalar(db, "SELECT count(*) FROM t"), "100");
  EXPECT_NE(server.Scalar(db, "SELECT pg_relation_filenode('t')"), before);

  auto failing = DBCompacter::Create();
  std::string bad = "postgresql://bontaro_pw:Not-The-Pw-9@/" + db + "?host=" + server.SocketDir();
  EXPECT_FALSE(failing->CompactAndRepair(bad));
  EXPECT_NE(failing->ErrorStatus().find("password authentication failed"), std::string::npos)
      << failing->ErrorStatus();
  EXPECT_EQ(failing->ErrorStatus().find("Not-The-Pw-9"), std::string::npos);
  server.DropDatabase(db);
}

}  // namespace
}  // namespace bontaro::dao::testing

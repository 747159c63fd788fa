// Copying tables between backends: a file onto the server and back keeps type codes, sizes,
// required flags, keys, auto-numbering, indexes and every value; a failure leaves the
// destination as it was.
#include "bontaro/platform/dao/database_copy.h"
#include "bontaro/platform/dao/type_codes.h"
#include "bontaro/runtime/conversions.h"
#include "tests/pg/backend_fixture.h"

namespace bontaro::dao::testing {
namespace {

using bontaro::testing::PgTestServer;

// Copies tables from an SQLite file to a PostgreSQL database and back, and compares what arrives
// with what was there. Each test gets a temporary folder for its files and a server database of
// its own, and is skipped when there is no server. MakeShop fills a source file, CopyTables moves
// it, and Rows turns a query result into strings so that values and type codes from both sides can
// be compared at once.
class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BONTARO_REQUIRE_PG();
    char tmpl[] = "/tmp/bontaro_copy_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    db_ = PgTestServer::Get().NewDatabase("c");
  }
  void TearDown() override {
    // Both members are checked because SetUp may have stopped before setting them. The tests hold
    // their connections in local variables, so these are closed before the database is dropped.
    if (!db_.empty()) PgTestServer::Get().DropDatabase(db_);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  std::unique_ptr<backend::Connection> File(const std::string& name) {
    backend::OpenOptions o;
    o.create = true;
    return backend::Open((dir_ / name).string(), o);
  }
  std::unique_ptr<backend::Connection> Server() {
    return backend::Open(PgTestServer::Get().Uri(db_), {});
  }
  std::filesystem::path dir_;
  std::string db_;
};

// A file table as this engine writes them: declared types, an auto-numbered key, an index.
void MakeShop(backend::Connection& c) {
  // One Exec runs all the statements. The keys are not given, so the rows get 1 and 2; "Desk"
  // leaves four columns null, so nulls are copied too.
  c.Exec(
      "CREATE TABLE \"Items\" (\"Id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Name\" TEXT(30) NOT "
      "NULL, \"Price\" CURRENCY, \"InStock\" BOOLEAN, \"Added\" DATETIME, \"Weight\" DOUBLE, "
      "\"Picture\" LONGBINARY, \"Code\" GUID, \"Notes\" LONGTEXT);"
      "CREATE UNIQUE INDEX \"Items.ByName\" ON \"Items\" (\"Name\");"
      "INSERT INTO \"Items\" (\"Name\", \"Price\", \"InStock\", \"Added\", \"Weight\", "
      "\"Picture\", \"Code\", \"Notes\") VALUES "
      "('Chair', 49.95, -1, '2024-03-01 10:30:00', 7.25, x'00FF10', "
      "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}', 'it''s wooden'),"
      "('Desk', 199.5, 0, '2023-12-24 00:00:00', NULL, NULL, NULL, NULL);");
}

// Writes each row as one string, value#type joined by "|", so a changed type code fails the
// comparison even when the text is equal. Byte values appear as their length: the picture
// x'00FF10' reads "3 bytes".
std::vector<std::string> Rows(backend::Connection& c, const std::string& sql) {
  auto st = c.Prepare(sql);
  std::vector<std::string> out;
  while (st->Step()) {
    std::string row;
    for (int i = 0; i < st->ColumnCount(); ++i) {
      const Variant v = st->Value(i);
      row += (i ? "|" : "") + (v.VarType() == vbNull ? std::string("<null>")
                               : v.VarType() == vbByteArray
                                   ? std::to_string(v.AsBytes().size()) + " bytes"
                                   : CStr(v));
      row += "#" + std::to_string(st->Column(i).type);
    }
    out.push_back(row);
  }
  return out;
}

TEST_F(CopyTest, FileToServerAndBackKeepsSchemaAndValues) {
  auto file = File("shop.db");
  MakeShop(*file);
  const std::string select = "SELECT * FROM \"Items\" ORDER BY \"Id\"";
  const auto before = Rows(*file, select);

  auto server = Server();
  const CopyResult up = CopyTables(*file, *server);
  EXPECT_EQ(up.tables, std::vector<std::string>{"Items"});
  EXPECT_EQ(up.rows, 2);
  EXPECT_EQ(Rows(*server, select), before);

  bool found = false;
  const auto cols = server->TableColumns("Items", found);
  ASSERT_TRUE(found);
  EXPECT_TRUE(cols[0].autoIncrement);
  EXPECT_TRUE(cols[0].primaryKey);
  EXPECT_TRUE(cols[1].required);
  EXPECT_EQ(cols[1].size, 30);
  bool uniqueName = false;
  for (const auto& i : server->Indexes("Items"))
    uniqueName = uniqueName || (i.unique && i.columns == std::vector<std::string>{"Name"});
  EXPECT_TRUE(uniqueName);
  // Numbering goes on after the copied rows.
  auto ins = server->Prepare(
      server->InsertReturningKey("INSERT INTO \"Items\" (\"Name\") VALUES ('Lamp')", "Id"));
  ins->Run();
  // The copied rows brought keys 1 and 2 with them, so the server's numbering must have been moved
  // past them; otherwise this insert would collide with key 1.
  EXPECT_EQ(server->LastInsertId(), 3);

  auto back = File("back.db");
  const CopyResult down = CopyTables(*server, *back);
  EXPECT_EQ(down.rows, 3);
  auto rows = Rows(*back, select);
  ASSERT_EQ(rows.size(), 3u);
  // "Lamp" was added on the server only. Ordered by Id it comes last, and without it the rows must
  // equal the original file's.
  rows.pop_back();
  EXPECT_EQ(rows, before);
}

TEST_F(CopyTest, ExistingTableLeavesTheDestinationAsItWas) {
  auto file = File("shop.db");
  MakeShop(*file);
  file->Exec("CREATE TABLE \"Other\" (\"v\" LONG); INSERT INTO \"Other\" VALUES (1)");
  auto server = Server();
  // Only "Other" exists already; "Items" would copy without trouble, so its absence afterwards
  // shows that the copy is undone as a whole.
  server->Exec("CREATE TABLE \"Other\" (\"v\" integer)");
  EXPECT_EQ(ErrorOf([&] { CopyTables(*file, *server); }), kErrObjectExists);
  // Starts as true so that the lookup itself has to clear it.
  bool found = true;
  server->TableColumns("Items", found);
  EXPECT_FALSE(found) << "the table copied before the failure stays behind";
  // The file's "Other" holds one row, so 0 shows that nothing was added to the server's own table.
  EXPECT_EQ(PgTestServer::Get().Scalar(db_, "SELECT count(*) FROM \"Other\""), "0");
}

}  // namespace
}  // namespace bontaro::dao::testing

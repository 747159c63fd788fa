// Extracts over rows loaded from a real SQLite file: a value written through an extract with
// realtime save on reaches the database, as another connection reads it; without realtime
// save it waits for the DataLayer's Save.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "extract_fixture.h"

namespace bontaro::testing {
namespace {

// Name of the customer with `id`, read through a plain SQLite connection.
std::string NameInFile(const std::string& path, int id) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT Name FROM Kunden WHERE ID = ?", -1, &st, nullptr);
  sqlite3_bind_int(st, 1, id);
  std::string name = "(none)";
  if (sqlite3_step(st) == SQLITE_ROW)
    name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return name;
}

using ExtractDatabaseTest = ExtractTest;

TEST_F(ExtractDatabaseTest, RealtimeSaveWritesThroughTheExtract) {
  const std::string path = MakeCustomers();
  auto dl = NewLayer();
  dl->SetDatabaseByPath(path);
  bool realtime = true;
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM Kunden ORDER BY ID", realtime));
  const int32_t h = dl->Extract()->ExtractRecords("Ort", "=", Variant("Köln"));
  auto x = dl->Extract()->Extracts(h);
  ASSERT_EQ(x->RecordCount(), 1);
  x->SetFieldValue("Name", Variant("Schulz"));
  EXPECT_EQ(NameInFile(path, 2), "Schulz") << State().errorText;
  EXPECT_EQ(NameInFile(path, 1), "Müller");
}

TEST_F(ExtractDatabaseTest, WithoutRealtimeSaveTheDataLayerSavesTheExtractsChange) {
  const std::string path = MakeCustomers();
  auto dl = NewLayer();
  dl->SetDatabaseByPath(path);
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM Kunden ORDER BY ID"));
  const int32_t h = dl->Extract()->ExtractRecords("Aktiv", "=", Variant(true));
  auto x = dl->Extract()->Extracts(h);
  ASSERT_EQ(x->RecordCount(), 2);
  x->MoveLast();
  x->SetFieldValue("Name", Variant("Weiß-Neu"));
  EXPECT_EQ(NameInFile(path, 3), "Weiß");
  EXPECT_TRUE(dl->Save()) << State().errorText;
  EXPECT_EQ(NameInFile(path, 3), "Weiß-Neu");
}

}  // namespace
}  // namespace bontaro::testing

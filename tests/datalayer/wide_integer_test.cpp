// 64-bit integers of another program's file through the DataLayer: loaded, edited, written
// back as read, and copied into a new record, all saved.
#include <sqlite3.h>

#include "bontaro/runtime/conversions.h"
#include "datalayer_fixture.h"

namespace bontaro::testing {
namespace {

// The tests edit through the layer but check the result with a separate SQLite connection, so what
// they compare is the file and not the layer's memory.
class WideIntegerLayerTest : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    path_ = dir_ + "/fremd.mdb";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    // 5000000000 is above 2147483647, the largest 32-bit integer, so it would be lost in a Long.
    // The 7 in the second row fits and must stay untouched by every save.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE konten (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "saldo INTEGER, name TEXT);"
                           "INSERT INTO konten (saldo, name) VALUES (5000000000, 'a'), (7, 'b')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    layer_ = NewLayer();
    layer_->SetDatabaseByPath(path_);
    ASSERT_TRUE(layer_->GetRecordset("SELECT * FROM konten ORDER BY ID")) << State().errorText;
  }
  // saldo of every row, in ID order, read with a plain connection.
  std::vector<long long> Saldi() {
    std::vector<long long> out;
    sqlite3* db = nullptr;
    // Each call opens the file afresh and read-only: it sees only saved values and cannot create a
    // missing file.
    sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT saldo FROM konten ORDER BY ID", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  std::string path_;
  std::shared_ptr<DataLayer> layer_;
};

TEST_F(WideIntegerLayerTest, LoadsTheValueAsSixtyFourBits) {
  const Variant v = layer_->FieldValue("saldo");
  EXPECT_EQ(v.VarType(), vbLongLong);
  EXPECT_EQ(v.AsLongLong(), 5000000000LL);
}

TEST_F(WideIntegerLayerTest, SavesANewSixtyFourBitValue) {
  // The same number as a 64-bit integer, a Double and a text. 6e9 is a whole number that a Double
  // holds exactly, so all three must store 6000000000.
  const Variant kValues[] = {Variant(static_cast<long long>(6000000000LL)), Variant(6e9),
                             Variant("6000000000")};
  for (const auto& value : kValues) {
    SCOPED_TRACE(CStr(value));
    layer_->SetFieldValue("saldo", value);
    EXPECT_TRUE(layer_->Save()) << State().errorText;
    EXPECT_EQ(Saldi(), (std::vector<long long>{6000000000LL, 7}));
    // Puts the old value back so that the next round again has a real change to save.
    layer_->SetFieldValue("saldo", Variant(static_cast<long long>(5000000000LL)));
    ASSERT_TRUE(layer_->Save()) << State().errorText;
  }
}

TEST_F(WideIntegerLayerTest, WritesBackTheValueJustRead) {
  // The value goes back in the type it was read in, and the edit of name gives the record a true
  // change to save.
  layer_->SetFieldValue("saldo", layer_->FieldValue("saldo"));
  layer_->SetFieldValue("name", Variant("changed"));
  EXPECT_TRUE(layer_->Save()) << State().errorText;
  EXPECT_EQ(Saldi(), (std::vector<long long>{5000000000LL, 7}));
}

TEST_F(WideIntegerLayerTest, SavesACopyOfTheRow) {
  layer_->CopyCurrentRecord("ID");
  EXPECT_TRUE(layer_->Save()) << State().errorText;
  // The copy comes last because AUTOINCREMENT gives it the highest ID; its saldo is that of the
  // first row, the current one after loading.
  EXPECT_EQ(Saldi(), (std::vector<long long>{5000000000LL, 7, 5000000000LL}));
}

}  // namespace
}  // namespace bontaro::testing

// A database file damaged behind the rows already read: the load breaks off and says why.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "bontaro/core/offline_recordset.h"
#include "tests/datalayer/datalayer_fixture.h"

namespace bontaro::testing {
namespace {

// Overwrites the last page of the SQLite file at `path` (for a table filled in key order, a
// leaf with its last rows) with bytes that are no page.
void DamageLastPage(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(file);
  unsigned char header[18];
  file.read(reinterpret_cast<char*>(header), sizeof header);
  const uint32_t pageSize =
      header[16] == 0 && header[17] == 1 ? 65536u : header[16] << 8 | header[17];
  const auto size = std::filesystem::file_size(path);
  ASSERT_GE(size, 3u * pageSize);
  file.seekp(static_cast<std::streamoff>(size - pageSize));
  const std::string junk(pageSize, '\xFF');
  file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  ASSERT_TRUE(file);
}

TEST_F(DataLayerTest, LoadOfADamagedFileFailsWithTheEnginesError) {
  const std::string path =
      MakeDb("kaputt.mdb",
             "CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, s TEXT(200));"
             "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 400) "
             "INSERT INTO t (s) SELECT printf('%0100d', i) FROM c;");
  DamageLastPage(path);
  auto dl = NewLayer();
  dl->SetDatabaseByPath(path);
  ASSERT_TRUE(State().databaseSet) << State().errorText;
  EXPECT_FALSE(dl->GetRecordset("SELECT * FROM t ORDER BY ID"));
  const auto rs = dl->GetOfflineRecordset();
  ASSERT_TRUE(rs);
  EXPECT_GT(rs->RecordCount(), 0) << "the rows before the damage were read";
  EXPECT_LT(rs->RecordCount(), 400);
  EXPECT_NE(rs->LastFillError(), "");
  EXPECT_NE(dl->ErrorStatus().find("GetRecordset: " + rs->LastFillError()), std::string::npos)
      << dl->ErrorStatus();
}

}  // namespace
}  // namespace bontaro::testing

/*
 * Runs a query on a connection of its own and collects the first field of each row as text,
 * closing the recordset before the database.
 */
#include "tests/schema/schema_fixture.h"

#include "bontaro/runtime/conversions.h"

namespace bontaro::schema_test {

std::vector<std::string> SchemaTest::Column(const std::string& path, const std::string& sql) {
  std::vector<std::string> values;
  auto db = dao::DBEngine().OpenDatabase(path);
  {
    auto rs = db->OpenRecordset(sql);
    while (!rs->IsEOF()) {
      const Variant v = rs->Fields(0)->Value();
      // A null becomes the word NULL.
      values.push_back(v.IsNull() ? "NULL" : CStr(v));
      rs->MoveNext();
    }
    rs->Close();
  }
  db->Close();
  return values;
}

}  // namespace bontaro::schema_test

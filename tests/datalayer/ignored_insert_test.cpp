// An insert that the table drops silently (a constraint with ON CONFLICT IGNORE) is a failed
// insert: the record stays new and unsaved, no other row's id is taken for it.
#include <gtest/gtest.h>

#include "save_fixture.h"

namespace bontaro::testing {
namespace {

using IgnoredInsertTest = SaveFixture;

TEST_F(IgnoredInsertTest, ADroppedRowIsReportedAndTheRecordStaysNew) {
  db_->Execute(
      "CREATE TABLE tags (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(20), "
      "UNIQUE (Name) ON CONFLICT IGNORE)");
  db_->Execute("INSERT INTO tags (Name) VALUES ('red')");
  auto dl = Load("SELECT * FROM tags ORDER BY ID");
  ASSERT_EQ(dl->RecordCount(), 1) << dl->ErrorStatus();
  for (const char* name : {"blue", "red"}) {  // the second one is dropped by the table
    dl->AddNew();
    dl->SetFieldValue("Name", Variant(name));
  }
  dl->Save();
  EXPECT_NE(dl->ErrorStatus().find("duplicate"), std::string::npos) << dl->ErrorStatus();
  EXPECT_EQ(CLng(Scalar("SELECT count(*) FROM tags")), 2);
  // "blue" got its own id; the dropped "red" keeps its marks and no id of another row.
  dl->MoveSpecific(2);
  EXPECT_EQ(CLng(dl->FieldValue("ID")), CLng(Scalar("SELECT ID FROM tags WHERE Name = 'blue'")));
  dl->MoveSpecific(3);
  EXPECT_TRUE(dl->GetOfflineRecordset()->Records(3)->NewlyAdded());
  EXPECT_NE(CStr(dl->FieldValue("ID")), CStr(Scalar("SELECT ID FROM tags WHERE Name = 'blue'")));
}

}  // namespace
}  // namespace bontaro::testing

// What a save and a removal in the database build from the client's SQL text: a second
// statement never runs, names keep their letters, clauses are found as keywords, and fields
// that are no columns of the table (virtual fields) are left out.
#include <gtest/gtest.h>

#include "bontaro/runtime/text.h"
#include "save_fixture.h"

namespace bontaro::testing {
namespace {

using ClientTextSaveTest = OnBothBackends<SaveFixture>;

TEST_P(ClientTextSaveTest, ASecondStatementInTheSelectTextNeverRuns) {
  auto dl = DataLayer::Create();
  dl->SetDatabase(db_);
  EXPECT_FALSE(
      dl->GetRecordset("SELECT * FROM people ORDER BY ID; DELETE FROM people WHERE ID = 3"));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("Characters found after end of SQL statement."), std::string::npos)
      << boxes_[0];
  // A save after the refused load runs nothing either, also with a record to insert: its
  // temporary query would hold the same text.
  dl->Save();
  dl->AddNew();
  dl->SetFieldValue("name", Variant("Dora"));
  EXPECT_FALSE(dl->Save());
  EXPECT_EQ(Count(), 3);
  EXPECT_TRUE(ViewsStartingWith("DataLayer_").empty());
}

TEST_P(ClientTextSaveTest, SaveAndRemovalKeepNamesBeyondAscii) {
  database_->CreateTable("Bücher", "ID", {{"Titel", dao::dbText, 40}});
  db_->Execute("INSERT INTO Bücher (Titel) VALUES ('Faust'), ('Tell')");
  auto dl = Load("SELECT * FROM Bücher WHERE ID = 1");
  ASSERT_EQ(dl->RecordCount(), 1);
  dl->SetFieldValue("Titel", Variant("Faust I"));
  ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
  EXPECT_EQ(Text("SELECT Titel FROM Bücher WHERE ID = 1"), "Faust I");
  EXPECT_TRUE(dl->RemoveRecord(true)) << dl->ErrorStatus();
  EXPECT_EQ(Text("SELECT COUNT(*) FROM Bücher"), "1");
}

TEST_P(ClientTextSaveTest, RemovalFindsOrderByAndWhereAsKeywords) {
  struct Case {
    const char* table;
    const char* sql;
  };
  constexpr Case kCases[] = {
      {"Orders", "SELECT * FROM Orders"},
      {"Reorder", "select * from Reorder order by name;"},
      {"Nowhere", "SELECT * FROM Nowhere ORDER BY ID DESC"},
      {"Nowhere", "SELECT * FROM [Nowhere] WHERE name <> 'order by' ORDER BY name"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    const std::string table = std::string("\"") + c.table + "\"";
    db_->Execute("DROP TABLE IF EXISTS " + table);
    database_->CreateTable(c.table, "ID", {{"name", dao::dbText, 20}});
    db_->Execute("INSERT INTO " + table + " (ID, name) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    auto dl = Load(c.sql);
    ASSERT_EQ(dl->RecordCount(), 3);
    dl->MoveSpecific(2);
    const std::string id = CStr(dl->FieldValue("id"));
    EXPECT_TRUE(dl->RemoveRecord(true)) << dl->ErrorStatus();
    EXPECT_EQ(Text("SELECT COUNT(*) FROM " + table), "2");
    EXPECT_EQ(Text("SELECT COUNT(*) FROM " + table + " WHERE ID = " + id), "0");
  }
}

TEST_P(ClientTextSaveTest, VirtualFieldsAreLeftOutOfTheSave) {
  // Few records update row by row, many through the prefetch; a new record is inserted.
  for (const int32_t changed : {1, 3}) {
    SCOPED_TRACE(changed);
    TearDown();
    SetUp();
    auto dl = Load();
    dl->AddVirtualField("Bemerkung");
    for (int32_t i = 1; i <= changed; ++i) {
      dl->MoveSpecific(i);
      dl->SetFieldValue("Bemerkung", Variant("offline only"));
      dl->SetFieldValue("amount", Variant(int32_t{100 + i}));
    }
    dl->AddNew();
    dl->SetFieldValue("name", Variant("Dora"));
    dl->SetFieldValue("Bemerkung", Variant("new"));
    ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
    for (int32_t i = 1; i <= changed; ++i)
      EXPECT_EQ(Text("SELECT amount FROM people WHERE ID = " + std::to_string(i)),
                std::to_string(100 + i));
    EXPECT_EQ(Text("SELECT COUNT(*) FROM people WHERE name = 'Dora'"), "1");
    EXPECT_FALSE(dl->DataChanged());
    // The virtual values stay offline; the log names only columns.
    dl->MoveSpecific(1);
    EXPECT_EQ(CStr(dl->FieldValue("Bemerkung")), "offline only");
    EXPECT_EQ(LogText().find("Bemerkung"), std::string::npos);
    EXPECT_FALSE(dl->Save());
  }
}

BONTARO_ON_BOTH_BACKENDS(ClientTextSaveTest);

}  // namespace
}  // namespace bontaro::testing

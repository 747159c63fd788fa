// A DataLayer on SQL texts in the engine's dialect: loading, saving through the temporary
// query and removing in the database all read the client's text as the engine reads it.
#include <gtest/gtest.h>

#include "save_fixture.h"

namespace bontaro::testing {
namespace {

using JetDialectTest = SaveFixture;

TEST_F(JetDialectTest, LoadSaveAndRemoveWithTheDialectsText) {
  struct Case {
    const char* sql;
    int32_t rows;
    const char* firstName;
  };
  constexpr Case kCases[] = {
      {"SELECT * FROM people WHERE name Like 'B*' AND active = False", 1, "Bert"},
      {"SELECT * FROM people WHERE name = 'ANNA' OR name = 'cleo' ORDER BY name DESC", 2, "Cleo"},
      {"SELECT TOP 2 * FROM people WHERE active = True ORDER BY ID", 2, "Anna"},
      {"SELECT DISTINCTROW * FROM people WHERE name IN ('bert', 'CLEO') ORDER BY ID", 2, "Bert"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    TearDown();
    SetUp();
    auto dl = Load(c.sql);
    ASSERT_EQ(dl->RecordCount(), c.rows) << dl->ErrorStatus();
    dl->MoveFirst();
    ASSERT_EQ(CStr(dl->FieldValue("name")), c.firstName);
    const std::string id = CStr(dl->FieldValue("ID"));
    dl->SetFieldValue("amount", Variant(int32_t{99}));
    ASSERT_TRUE(dl->Save()) << dl->ErrorStatus();
    EXPECT_EQ(Text("SELECT amount FROM people WHERE ID = " + id), "99");
    EXPECT_TRUE(ViewsStartingWith("DataLayer_").empty());
    dl->MoveFirst();
    EXPECT_TRUE(dl->RemoveRecord(true)) << dl->ErrorStatus();
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Count("ID = " + id), 0);
  }
}

}  // namespace
}  // namespace bontaro::testing

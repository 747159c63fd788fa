// DataLayer sorting by column name on rows loaded from a database.
#include <string>
#include <vector>

#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/runtime/conversions.h"
#include "tests/datalayer/datalayer_fixture.h"

namespace bontaro::testing {
namespace {

// Each test loads its own four-row table, sorts it through the layer by column name, then reads a
// column back record by record to compare the order.
class DataLayerSortTest : public DataLayerTest {
 protected:
  // The insert order (b Öl 9, a Zange 12.5, b Apfel 10, a Äxte 2) is unsorted in Gruppe, Name and
  // Preis alike, so a sort that does nothing cannot pass.
  std::shared_ptr<DataLayer> LoadArticles() {
    UseDb(MakeDb("artikel.mdb",
                 "CREATE TABLE Artikel (ID INTEGER PRIMARY KEY AUTOINCREMENT, Gruppe TEXT(10), "
                 "Name TEXT(20), Preis DOUBLE);"
                 "INSERT INTO Artikel (Gruppe, Name, Preis) VALUES ('b', 'Öl', 9), ('a', 'Zange', "
                 "12.5), ('b', 'Apfel', 10), ('a', 'Äxte', 2);"));
    auto dl = NewLayer();
    EXPECT_TRUE(dl->GetRecordset("SELECT * FROM Artikel ORDER BY ID"));
    return dl;
  }

  // Reading moves the current record, which ends on the last one. Call it only where the position
  // no longer matters.
  std::vector<std::string> Column(DataLayer& dl, const std::string& name) {
    std::vector<std::string> values;
    for (int32_t i = 1; i <= dl.RecordCount(); ++i) {
      dl.MoveSpecific(i);
      values.push_back(CStr(dl.FieldValue(name)));
    }
    return values;
  }
};

TEST_F(DataLayerSortTest, SortsByNameAndWritesDirectionsBack) {
  auto dl = LoadArticles();
  // The flags are passed as variables because the sort writes them back. Number mode matters here:
  // as texts the prices would run 10, 12.5, 2, 9.
  bool asc = true, desc = true, numeric = true;
  dl->SortRecordset("Preis", asc, desc, numeric);
  EXPECT_FALSE(desc);  // both directions: descending dropped
  EXPECT_TRUE(numeric);
  EXPECT_EQ(Column(*dl, "Preis"), (std::vector<std::string>{"2", "9", "10", "12.5"}));

  bool a2 = false, d2 = true, n2 = true;
  dl->SortRecordset("Name", a2, d2, n2);  // texts switch number mode off
  EXPECT_FALSE(n2);
  // Folded keys: "zange" > "oel" > "apfel" > "aexte".
  EXPECT_EQ(Column(*dl, "Name"), (std::vector<std::string>{"Zange", "Öl", "Apfel", "Äxte"}));
}

TEST_F(DataLayerSortTest, InnerSortKeepsGroupsAndSortsInside) {
  auto dl = LoadArticles();
  // The inner sort expects its groups to stand together already, so Gruppe is sorted first. That
  // leaves Zange, Äxte under a and Öl, Apfel under b.
  dl->SortRecordset("Gruppe", true, false);
  bool desc = false;
  dl->SortRecordsetNextInside("Gruppe", "Name", true, desc);
  EXPECT_EQ(Column(*dl, "Gruppe"), (std::vector<std::string>{"a", "a", "b", "b"}));
  // Inside a group values compare as they are (code points), so "Zange" < "Äxte".
  EXPECT_EQ(Column(*dl, "Name"), (std::vector<std::string>{"Zange", "Äxte", "Apfel", "Öl"}));
}

TEST_F(DataLayerSortTest, UnknownColumnSortsNothingAndReportsIt) {
  auto dl = LoadArticles();
  const auto before = Column(*dl, "Name");
  AppendError("");
  // With neither direction set, ascending is switched on.
  bool asc = false, bothDesc = false;
  dl->SortRecordset("Gibtsnicht", asc, bothDesc);
  EXPECT_TRUE(asc);  // the directions are normalised even when no column is found
  EXPECT_FALSE(bothDesc);
  asc = true;
  bothDesc = true;
  dl->SortRecordset("Gibtsnicht", asc, bothDesc);
  EXPECT_FALSE(bothDesc);
  bool desc = false;
  dl->SortRecordsetNextInside("Gruppe", "Gibtsnicht", true, desc);
  EXPECT_EQ(Column(*dl, "Name"), before);
  EXPECT_NE(ErrorList().find("Gibtsnicht"), std::string::npos) << ErrorList();
}

}  // namespace
}  // namespace bontaro::testing

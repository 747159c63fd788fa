// The Parent of an offline recordset: the client's reference to a DataLayer, held weakly so
// that a layer whose own recordset names it as Parent is still destroyed when the client lets
// it go (a counted reference would make a cycle layer -> recordset -> layer).
#include <memory>

#include "bontaro/core/offline_recordset.h"
#include "datalayer_fixture.h"

namespace bontaro::testing {
namespace {

TEST_F(DataLayerTest, RecordsetParentNamesTheLayerWithoutKeepingItAlive) {
  const std::string path = MakeCustomers();
  auto dl = NewLayer();
  dl->SetDatabaseByPath(path);
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM Kunden ORDER BY ID"));
  const auto rs = dl->GetOfflineRecordset();
  rs->Parent(dl);
  EXPECT_EQ(rs->Parent(), dl);

  // The filter's copy for the undo keeps the Parent, and DeleteFilter brings it back.
  dl->Filter("Ort", "=", Variant("Köln"), false);
  EXPECT_EQ(dl->RecordCount(), 1);
  EXPECT_EQ(dl->GetOfflineRecordset()->Parent(), dl);
  dl->DeleteFilter();
  EXPECT_EQ(dl->RecordCount(), 3);
  EXPECT_EQ(dl->GetOfflineRecordset()->Parent(), dl);

  // Released by the client, the layer is destroyed (its closing steps run: DebugMode shows
  // the error list), although its recordset still names it.
  dl->DebugMode(true);
  dl->ErrorStatus("closing");
  const std::weak_ptr<DataLayer> watch = dl;
  const auto keptRecordset = dl->GetOfflineRecordset();
  dl.reset();
  EXPECT_TRUE(watch.expired());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "DATALAYER DEBUG MODE = ON");
  EXPECT_EQ(keptRecordset->Parent(), nullptr);
  EXPECT_EQ(keptRecordset->RecordCount(), 3);
}

}  // namespace
}  // namespace bontaro::testing

// Virtual fields and tables: adding, removing and renaming offline columns, empty offline
// tables from a list of names, and attaching a prepared recordset.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "datalayer_fixture.h"
#include "offline_rows.h"

namespace bontaro::testing {
namespace {

// Tests run on the rows of Kunden. They look at two places that hold column names, the fields of
// each record and the layer's own name list, which can differ once virtual fields are added.
class VirtualTest : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    UseDb(MakeCustomers());
  }
  // The error text and counter live in the shared state, not in the layer. Clearing them after
  // loading lets a test compare the text with "" and blame only its own calls.
  std::shared_ptr<DataLayer> Loaded() {
    auto dl = NewLayer();
    EXPECT_TRUE(dl->GetRecordset("SELECT ID, Name, Ort FROM Kunden ORDER BY ID"));
    State().errorText.clear();
    State().errorCounter = 0;
    return dl;
  }
  // Reads the names from the record's fields and not from the layer's name list, so a change that
  // reached only one of the two shows up.
  static std::vector<std::string> Names(const clsOfflineRecord& record) {
    std::vector<std::string> out;
    for (const auto& f : record.FieldListRef().Items()) out.push_back(f->Description());
    return out;
  }
};

TEST_F(VirtualTest, AddVirtualFieldGivesEveryRecordAnEmptyNamedField) {
  auto dl = Loaded();
  dl->AddVirtualField("Extra");
  auto rs = dl->GetOfflineRecordset();
  // Every record carries its own field list, so checking just the first would miss a column added
  // to one record alone.
  for (int32_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Names(*rs->Records(i)), (std::vector<std::string>{"ID", "Name", "Ort", "Extra"}));
    EXPECT_TRUE(rs->Records(i)->FieldAt(4)->varValue().IsEmpty());
  }
  EXPECT_EQ(dl->FieldID("extra"), 4);
  EXPECT_EQ(State().errorText, "");

  // Two cases without records: a layer that has no table yet, and a table with columns but no
  // rows. The error text is cleared in between, so only the second call is held to leave it empty.
  auto empty = NewLayer();
  empty->AddVirtualField("Extra");
  std::string table = "T";
  std::string fields = "ID";
  empty->CreateNewVirtualOfflineTable(table, fields);
  State().errorText.clear();
  empty->AddVirtualField("Extra");
  EXPECT_EQ(empty->RecordCount(), 0);
  EXPECT_EQ(State().errorText, "");
}

TEST_F(VirtualTest, RenameVirtualFieldRenamesRecordsAndTheNameList) {
  auto dl = Loaded();
  // The old name is matched without regard to case: "ort" finds the column Ort.
  dl->RenameVirtualField("ort", "Stadt");
  EXPECT_EQ(State().errorText, "");
  auto rs = dl->GetOfflineRecordset();
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(rs->Records(i)->FieldAt(3)->Description(), "Stadt");
  EXPECT_EQ(dl->FieldID("Stadt"), 3);
  EXPECT_TRUE(dl->CheckContainsFieldName("stadt"));
  EXPECT_FALSE(dl->CheckContainsFieldName("Ort"));
  // The value is still reached under the new name, so the rename changes the label and leaves the
  // data alone.
  EXPECT_EQ(dl->FieldValue("Stadt").AsString(), "München");

  dl->AddVirtualField("V");
  dl->RenameVirtualField("V", "W");  // no list entry at that position: records only
  EXPECT_EQ(State().errorText, "");
  EXPECT_EQ(rs->Records(2)->FieldAt(4)->Description(), "W");
}

TEST_F(VirtualTest, RenameAndRemoveReportTheirRefusals) {
  auto dl = Loaded();
  struct Case {
    std::function<void()> call;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[&] { dl->RenameVirtualField("Town", "X"); },
       "RenameVirtualField: OldName 'Town' not found"},
      {[&] { dl->RenameVirtualField("Ort", ""); },
       "RenameVirtualField: empty NewName is not allowed"},
      {[&] { dl->RemoveVirtualField("Town"); }, "RemoveVirtualField: Fieldname 'Town' not found"},
  };
  // All cases share one layer, so a refusal that changed a field would also spoil the cases after
  // it. The text is cleared each time so that an earlier message cannot satisfy the search.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    State().errorText.clear();
    c.call();
    EXPECT_NE(State().errorText.find(c.text), std::string::npos) << State().errorText;
    EXPECT_EQ(Names(*dl->GetOfflineRecordset()->Records(1)),
              (std::vector<std::string>{"ID", "Name", "Ort"}));
  }
}

TEST_F(VirtualTest, RemoveVirtualFieldRemovesColumnAndListEntry) {
  auto dl = Loaded();
  // Removing the middle column moves Ort from position 3 to 2. The FieldID check below shows that
  // the name lookup moved along with the records.
  dl->RemoveVirtualField("Name");
  EXPECT_EQ(State().errorText, "");
  auto rs = dl->GetOfflineRecordset();
  EXPECT_EQ(Names(*rs->Records(3)), (std::vector<std::string>{"ID", "Ort"}));
  EXPECT_EQ(dl->FieldID("Ort"), 2);

  // A virtual field has no list entry: removed all the same, with the step's error.
  dl->AddVirtualField("Extra");
  dl->RemoveVirtualField("Extra");
  EXPECT_EQ(Names(*rs->Records(1)), (std::vector<std::string>{"ID", "Ort"}));
  EXPECT_NE(State().errorText.find("RemoveVirtualField-Error: Subscript out of range"),
            std::string::npos)
      << State().errorText;
}

TEST_F(VirtualTest, CreateNewVirtualOfflineTableStartsAnEmptyTable) {
  auto dl = NewLayer();
  // Both strings are written back by the call, so they must be variables: the table name becomes a
  // full SELECT and the commas become semicolons.
  std::string table = "Orders";
  std::string fields = "ID, Name ,Amount";
  EXPECT_TRUE(dl->CreateNewVirtualOfflineTable(table, fields));
  EXPECT_EQ(table, "SELECT * FROM Orders");
  // The blanks around Name stay in the text written back, yet the column itself is called "Name",
  // as the record added below shows.
  EXPECT_EQ(fields, "ID; Name ;Amount");
  EXPECT_EQ(dl->SQLStringInUse(), "SELECT * FROM Orders");
  EXPECT_EQ(dl->RecordCount(), 0);
  EXPECT_EQ(State().errorText, "");
  // The names form the column name list: found at their positions before any record exists.
  EXPECT_EQ(dl->FieldID("id"), 1);
  EXPECT_EQ(dl->FieldID("name"), 2);
  EXPECT_EQ(dl->FieldID("AMOUNT"), 3);
  EXPECT_EQ(State().errorText, "");
  // The table has no rows to copy a layout from, so the new record takes its fields from the name
  // list.
  dl->AddNew();
  ASSERT_EQ(dl->RecordCount(), 1);
  EXPECT_EQ(Names(*dl->GetOfflineRecordset()->Records(1)),
            (std::vector<std::string>{"ID", "Name", "Amount"}));

  auto noId = NewLayer();
  // An empty table name is replaced by Dummy. The missing ID column is reported in the error text,
  // but the table is still made and the call returns true.
  std::string none;
  std::string two = "Name;;Amount";
  EXPECT_TRUE(noId->CreateNewVirtualOfflineTable(none, two));
  EXPECT_EQ(none, "SELECT * FROM Dummy");
  EXPECT_NE(State().errorText.find("New virtual offline table created without an ID column. ID "
                                   "column is needed and it can cause errors if missing!"),
            std::string::npos);
  noId->AddNew();
  // The empty part in "Name;;Amount" ends the list of names, so Amount never becomes a column.
  EXPECT_EQ(Names(*noId->GetOfflineRecordset()->Records(1)), (std::vector<std::string>{"Name"}));
}

TEST_F(VirtualTest, CreateNewVirtualOfflineTableRaises40000) {
  struct Case {
    bool afterQuery;
    std::string fields;
    std::string description;
  };
  const std::vector<Case> cases = {
      {false, "", "Cannot create new offline table because no fields stated!"},
      {true, "ID;Name",
       "Cannot create table if a table already exists. Use new instance of the Bontaro "
       "DataLayer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    // A layer that has run a query already has a table and must refuse a second one; a new layer
    // gets as far as the check for empty fields.
    auto dl = c.afterQuery ? Loaded() : NewLayer();
    const int32_t before = dl->RecordCount();
    std::string table = "T";
    std::string fields = c.fields;
    try {
      dl->CreateNewVirtualOfflineTable(table, fields);
      ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.Number(), 40000);
      EXPECT_EQ(e.Source(), "Bontaro DataLayer");
      EXPECT_EQ(e.Description(), c.description);
    }
    // The table name is normally rewritten to a SELECT, so finding "T" shows that the error came
    // before any write-back.
    EXPECT_EQ(table, "T");  // nothing changed
    EXPECT_EQ(dl->RecordCount(), before);
  }
}

TEST_F(VirtualTest, AttachOfflineRecordsetRefusesInOrder) {
  auto source = Loaded();
  auto rs = source->GetOfflineRecordset();
  struct Case {
    Variant sure;
    std::string query;
    bool loadedLayer;
    std::string tag;
    std::string text;
  };
  const std::string prefix = "Attach OfflineRecordSet: ";
  // The rows pin the order of the checks: certainty, query, loaded layer, tag. The first row
  // breaks all four and must get the first message; the third also has a loaded layer and no tag,
  // yet gets the query message. The text "True" does not count as certainty, and the tag is
  // compared with case, so "allowattach" is refused.
  const std::vector<Case> cases = {
      {Variant(false), "", true, "", prefix + "If you are not sure, nothing will be done!"},
      {Variant("True"), "Q", false, "AllowAttach",
       prefix + "If you are not sure, nothing will be done!"},
      {Variant(true), "", true, "", prefix + "Query Must be handed over!"},
      {Variant(true), "Q", true, "",
       prefix + "Recordset already loaded, use new Datalayer-Object!"},
      {Variant(true), "Q", false, "allowattach",
       prefix + "This OfflineRecordSet ist not allowed for attachement! .Tag=\"AllowAttach\""},
      {Variant(true), "Q", false, "",
       prefix + "This OfflineRecordSet ist not allowed for attachement! .Tag=\"AllowAttach\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / tag " + c.tag);
    auto dl = c.loadedLayer ? Loaded() : NewLayer();
    // The old recordset and SQL text are kept to show that a refusal leaves the layer as it was,
    // whether it was loaded or new.
    const auto before = dl->GetOfflineRecordset();
    const std::string sql = dl->SQLStringInUse();
    rs->Tag(c.tag);
    // One recordset serves all cases, so its tag and read-only flag are set anew. Starting from
    // false makes the last check meaningful: a refused attach must not lock the recordset for its
    // owner.
    rs->RecordsetIsReadOnly(false);
    State().errorText.clear();
    dl->AttachOfflineRecordset(rs, c.query, c.sure);
    EXPECT_NE(State().errorText.find(c.text), std::string::npos) << State().errorText;
    EXPECT_EQ(dl->GetOfflineRecordset(), before);
    EXPECT_EQ(dl->SQLStringInUse(), sql);
    EXPECT_FALSE(rs->RecordsetIsReadOnly());
  }
}

TEST_F(VirtualTest, AttachedRecordsetIsSharedReadOnlyAndLoaded) {
  auto source = Loaded();
  auto rs = source->GetOfflineRecordset();
  rs->Tag("AllowAttach");
  auto dl = NewLayer();
  // The number -1 is accepted as certainty, being the numeric form of True in Visual Basic,
  // although the text "True" is not.
  dl->AttachOfflineRecordset(rs, "SELECT * FROM Kunden", Variant(int16_t{-1}));
  EXPECT_EQ(State().errorText, "");
  // The pointers are equal: the layer holds the same recordset as the source layer, not a copy.
  EXPECT_EQ(dl->GetOfflineRecordset(), rs);
  EXPECT_TRUE(dl->ReadOnly());
  EXPECT_EQ(dl->SQLStringInUse(), "SELECT * FROM Kunden");
  dl->MoveLast();
  EXPECT_EQ(dl->ActualPosition(), 3);
  EXPECT_EQ(dl->FieldValue("Name").AsString(), "Weiß");
  // A null recordset raises an error instead of adding to the error text, even with the query and
  // certainty in order.
  EXPECT_THROW(NewLayer()->AttachOfflineRecordset(nullptr, "Q", Variant(true)), AutomationError);
}

}  // namespace
}  // namespace bontaro::testing

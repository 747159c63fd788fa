// Pivot and PivotCountOnly: result tables, sums per criteria text, the parent left sorted,
// the message loop per record, the progress window, and a parent walked through its cursor.
#include <algorithm>
#include <string>
#include <vector>

#include "bontaro/calc/analyzer_parent.h"
#include "bontaro/ui/event_loop.h"
#include "bontaro/ui/progress_window.h"
#include "tests/calc/analyzer_fixture.h"

namespace bontaro::testing {
namespace {

// A parent that offers only the cursor members (as an extract may), over a DataLayer.
class CursorOnlyParent : public Object, public AnalyzerParent {
 public:
  explicit CursorOnlyParent(std::shared_ptr<DataLayer> layer) : layer_(std::move(layer)) {}
  Variant SortRecordset(const std::string& FieldName, ByRef<bool> bolAsc, ByRef<bool> bolDesc,
                        ByRef<bool> bolNumberOnly, const bool& WithProgressBar) override {
    ++sorts;
    return layer_->SortRecordset(FieldName, bolAsc, bolDesc, bolNumberOnly, WithProgressBar);
  }
  int32_t RecordCount() const override { return layer_->RecordCount(); }
  Variant MoveSpecific(const int32_t& Position) override {
    ++moves;
    return layer_->MoveSpecific(Position);
  }
  Variant FieldValue(const std::string& strFieldname) override {
    return layer_->FieldValue(strFieldname);
  }
  int sorts = 0;
  int moves = 0;

 private:
  std::shared_ptr<DataLayer> layer_;
};

class PivotTest : public AnalyzerTest {
 protected:
  // The rows of a result as "field=value" texts joined by ", ", without the ID column.
  static std::vector<std::string> Rows(DataLayer& result) {
    std::vector<std::string> rows;
    auto rs = result.GetOfflineRecordset();
    if (!rs) return rows;
    for (const auto& record : rs->RecordListRef().Items()) {
      std::string row;
      for (const auto& field : record->FieldListRef().Items()) {
        if (field->Description() == "ID") continue;
        if (!row.empty()) row += ", ";
        row += field->Description() + "=" + CStr(field->Value());
      }
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(PivotTest, SumsPerCriteriaTextInSortOrder) {
  auto dl = Sales("('B', 2, 0, 20, '', 0), ('A', 1, 0, 10, '', 0), ('A', 3.5, 0, 30, '', 0)");
  auto result = dl->Analyzer()->Pivot("Umsatz;Menge", "Art");
  EXPECT_EQ(Rows(*result),
            (std::vector<std::string>{"Art=A, Umsatz=4.5, Menge=40", "Art=B, Umsatz=2, Menge=20"}));
  EXPECT_EQ(result->SQLStringInUse(), "SELECT * FROM Pivot");
  // Every row has its own identifier.
  result->MoveSpecific(1);
  const std::string id1 = CStr(result->FieldValue("ID"));
  result->MoveSpecific(2);
  EXPECT_EQ(id1.size(), 32u);
  EXPECT_NE(id1, CStr(result->FieldValue("ID")));
  // The parent stays sorted by the criteria field, its cursor on the last record.
  EXPECT_EQ(Texts(*dl, "Art"), (std::vector<std::string>{"A", "A", "B"}));
  EXPECT_EQ(dl->ActualPosition(), 3);
  EXPECT_TRUE(Errors().empty()) << State().errorText;
}

TEST_F(PivotTest, CriteriaAsValueFieldAndColumnLists) {
  auto dl = Sales("('A', 1, 2, 5, '', 0), ('B', 2, 4, 5, '', 0), ('C', 3, 6, 7, '', 0)");
  auto result = dl->Analyzer()->Pivot("Menge;Umsatz", "Menge");
  // The Menge column holds the criteria text plus the group's sum.
  EXPECT_EQ(Rows(*result), (std::vector<std::string>{"Menge=15, Umsatz=3", "Menge=14, Umsatz=3"}));
  // A number as criteria: the criteria column holds its text form.
  auto byNumber = dl->Analyzer()->Pivot("Umsatz", "Menge");
  byNumber->MoveSpecific(1);
  EXPECT_EQ(byNumber->FieldValue("Menge").VarType(), vbString);
  EXPECT_EQ(Rows(*byNumber), (std::vector<std::string>{"Menge=5, Umsatz=3", "Menge=7, Umsatz=3"}));
  // An empty entry ends the value list; the table has the columns up to it.
  auto only = dl->Analyzer()->Pivot("Umsatz;;UmsatzVorjahr", "Art");
  EXPECT_EQ(Rows(*only),
            (std::vector<std::string>{"Art=A, Umsatz=1", "Art=B, Umsatz=2", "Art=C, Umsatz=3"}));
  EXPECT_TRUE(Errors().empty()) << State().errorText;
}

TEST_F(PivotTest, CriteriaTextsThatFoldAlikeGiveOneRowEach) {
  auto dl = Sales(
      "('a', 1, 0, 0, '', 0), ('A', 2, 0, 0, '', 0), ('a', 4, 0, 0, '', 0), ('b', 8, 0, 0, '', 0)");
  auto result = dl->Analyzer()->Pivot("Umsatz", "Art");
  EXPECT_EQ(Rows(*result),
            (std::vector<std::string>{"Art=A, Umsatz=2", "Art=a, Umsatz=5", "Art=b, Umsatz=8"}));
}

TEST_F(PivotTest, EmptyCriteriaMissingFieldsAndCommaDecimals) {
  auto dl = Sales("('', 100, 0, 0, '', 0), ('X', 1.5, 0, 0, '', 0), ('X', 2, 0, 0, '', 0)");
  // Records before the first row (empty criteria texts sort first) are added to no row.
  auto result = dl->Analyzer()->Pivot("Umsatz;Nope", "Art");
  EXPECT_EQ(Rows(*result), std::vector<std::string>{"Art=X, Umsatz=3.5, Nope=0"});
  EXPECT_EQ(Errors(), std::vector<std::string>{"Analyzer.Pivot: Fehler bei Aufbereitung: Object "
                                               "variable or With block variable not set"});
  ClearErrors();
  // A criteria field the parent does not have: no rows, a result all the same.
  auto none = dl->Analyzer()->Pivot("Umsatz", "Nope");
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(Rows(*none).empty());
  ClearErrors();
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  auto comma = dl->Analyzer()->Pivot("Umsatz", "Art");
  EXPECT_EQ(Rows(*comma), std::vector<std::string>{"Art=X, Umsatz=3"});
}

TEST_F(PivotTest, AtMostOneHundredValueFields) {
  auto dl = NewLayer();
  std::string table = "Wide";
  std::string columns = "ID;K";
  std::vector<std::string> names;
  std::string values;
  for (int i = 1; i <= 101; ++i) {
    std::string name = "V";
    name.append(std::to_string(i));
    columns.append(";").append(name);
    if (i > 1) values.push_back(';');
    values.append(name);
    names.push_back(name);
  }
  ASSERT_TRUE(dl->CreateNewVirtualOfflineTable(table, columns));
  dl->AddNew();
  dl->SetFieldValue("K", Variant("k"));
  for (int i = 1; i <= 101; ++i) dl->SetFieldValue(names[static_cast<size_t>(i - 1)], Variant(i));
  ClearErrors();
  auto result = dl->Analyzer()->Pivot(values, "K");
  result->MoveSpecific(1);
  EXPECT_EQ(CStr(result->FieldValue("V100")), "100");
  EXPECT_EQ(CStr(result->FieldValue("V101")), "");
}

TEST_F(PivotTest, CursorWalkGivesTheSameResultAndServicesMessagesPerRecord) {
  const std::string rows =
      "('k2', 1.25, 0, 3, '', 0), ('k1', -2, 0, 4, '', 0), ('K1', 7, 0, 5, '', 0), "
      "('k2', 0.5, 0, 6, '', 0), ('k1', '12 kg', 0, 7, '', 0)";
  auto fast = Sales(rows);
  int ticks = 0;
  const int64_t timer = ui::StartTimer(0, [&ticks] { ++ticks; });
  auto direct = fast->Analyzer()->Pivot("Umsatz;Menge", "Art");
  EXPECT_EQ(ticks, 5);

  auto slow = Sales(rows);
  auto parent = std::make_shared<CursorOnlyParent>(slow);
  auto analyzer = slow->Analyzer();
  analyzer->Parent(parent);
  ticks = 0;
  auto walked = analyzer->Pivot("Umsatz;Menge", "Art");
  ui::StopTimer(timer);
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(parent->sorts, 1);
  EXPECT_EQ(parent->moves, 5);
  EXPECT_EQ(Rows(*direct), Rows(*walked));
  EXPECT_EQ(Rows(*direct),
            (std::vector<std::string>{"Art=K1, Umsatz=7, Menge=5", "Art=k1, Umsatz=10, Menge=11",
                                      "Art=k2, Umsatz=1.75, Menge=9"}));
  EXPECT_EQ(slow->ActualPosition(), 5);
  EXPECT_TRUE(Errors().empty()) << State().errorText;
}

TEST_F(PivotTest, ProgressWindowShowsPivotingAndIsClosed) {
  auto dl = Sales("('A', 1, 0, 0, '', 0), ('B', 2, 0, 0, '', 0)");
  dl->Analyzer()->Pivot("Umsatz", "Art", true);
  auto window = ui::ProgressWindow();
  EXPECT_EQ(window->DescriptionCaption(), "Pivotieren....");
  EXPECT_EQ(window->PercentCaption(), "100%");
  EXPECT_FALSE(window->Visible());
}

TEST_F(PivotTest, CountOnlyListsDistinctValuesWithCaseIgnoringCounts) {
  auto dl = Sales(
      "('a', 0, 0, 0, '', 0), ('A', 0, 0, 0, '', 0), ('a', 0, 0, 0, '', 0), ('b', 0, 0, 0, '', 0)");
  auto result = dl->Analyzer()->PivotCountOnly("Art");
  EXPECT_EQ(Rows(*result),
            (std::vector<std::string>{"Art=A, Count=3", "Art=a, Count=3", "Art=b, Count=1"}));
  // The parent is neither sorted nor moved.
  EXPECT_EQ(Texts(*dl, "Art"), (std::vector<std::string>{"a", "A", "a", "b"}));
  EXPECT_EQ(dl->ActualPosition(), 1);
  auto none = dl->Analyzer()->PivotCountOnly("Nope");
  EXPECT_TRUE(Rows(*none).empty());
  EXPECT_TRUE(Errors().empty()) << State().errorText;
}

// A data field named like one of the result's own columns keeps its name and its values; the
// own column takes the first free name instead.
TEST_F(PivotTest, DataFieldsNamedLikeOwnColumnsKeepTheirValues) {
  struct Case {
    std::string values;  // empty: PivotCountOnly
    std::string criteria;
    std::vector<std::string> columns;
    std::vector<std::string> rows;  // without the identifier column, the first one
  };
  const std::vector<Case> cases = {
      {"ID", "City", {"ID_1", "City", "ID"}, {"City=Bonn, ID=4", "City=Koeln, ID=2"}},
      {"id;Count",
       "City",
       {"ID_1", "City", "id", "Count"},
       {"City=Bonn, id=4, Count=12", "City=Koeln, id=2, Count=6"}},
      {"ID;ID_1",
       "City",
       {"ID_2", "City", "ID", "ID_1"},
       {"City=Bonn, ID=4, ID_1=40", "City=Koeln, ID=2, ID_1=20"}},
      {"Count", "ID", {"ID_1", "ID", "Count"}, {"ID=1, Count=5", "ID=2, Count=6", "ID=3, Count=7"}},
      // The criteria column of a value field holds the criteria text plus the sum.
      {"ID", "ID", {"ID_1", "ID"}, {"ID=2", "ID=4", "ID=6"}},
      {"", "ID", {"ID_1", "ID", "Count"}, {"ID=1, Count=1", "ID=2, Count=1", "ID=3, Count=1"}},
      {"",
       "Count",
       {"ID", "Count", "Count_1"},
       {"Count=5, Count_1=1", "Count=6, Count_1=1", "Count=7, Count_1=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values + " by " + c.criteria);
    auto dl = Load(
        "CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, City TEXT(20), Count LONG, ID_1 LONG);"
        "INSERT INTO Kunden VALUES (1, 'Bonn', 5, 10), (2, 'Koeln', 6, 20), (3, 'Bonn', 7, 30);",
        "SELECT * FROM Kunden ORDER BY ID");
    State().autoGuidColumn = "Before";
    auto result = c.values.empty() ? dl->Analyzer()->PivotCountOnly(c.criteria)
                                   : dl->Analyzer()->Pivot(c.values, c.criteria);
    // A renamed identifier column does not become the thread's auto GUID column: new records
    // of other tables would fill their own field of that name.
    EXPECT_EQ(State().autoGuidColumn, c.columns[0] == "ID" ? "ID" : "Before");
    auto rs = result->GetOfflineRecordset();
    ASSERT_NE(rs, nullptr);
    std::vector<std::string> ids;
    std::vector<std::string> rows;
    for (const auto& record : rs->RecordListRef().Items()) {
      std::vector<std::string> columns;
      std::string row;
      for (const auto& field : record->FieldListRef().Items()) {
        columns.push_back(field->Description());
        if (columns.size() == 1) {
          ids.push_back(CStr(field->Value()));
          continue;
        }
        if (!row.empty()) row += ", ";
        row += field->Description() + "=" + CStr(field->Value());
      }
      EXPECT_EQ(columns, c.columns);
      rows.push_back(row);
    }
    EXPECT_EQ(rows, c.rows);
    // The own identifier column holds a new identifier per row.
    for (const std::string& id : ids) EXPECT_EQ(id.size(), 32u) << id;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace bontaro::testing

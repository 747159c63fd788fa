// Offline filters: the prepared condition against MatchCondition, Filter with its inverted
// operator and stacked filters, DeleteFilter, the undo copy and the filter history.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bontaro/core/compare_operators.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/cls_filter.h"
#include "bontaro/datalayer/filter_condition.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/regional_settings.h"
#include "datalayer_fixture.h"
#include "offline_rows.h"

namespace bontaro::testing {
namespace {

// MatchCondition's outcome for one input: the Boolean, or the error number it raised.
std::string Outcome(const std::function<bool()>& test) {
  // Turning both results and error numbers into text lets one EXPECT_EQ compare them. Other
  // exception types are not caught here and fail the test.
  try {
    return test() ? "true" : "false";
  } catch (const AutomationError& e) {
    return "error " + std::to_string(e.Number());
  }
}

// MatchCondition serves as the reference: the prepared FilterCondition has to give the same
// Boolean, or raise the same error number, for each combination of value, compare value and
// operator.
TEST(FilterCondition, AgreesWithMatchConditionOnEveryPair) {
  const RegionalSettings before = CurrentRegionalSettings();
  // With German settings the comma is the decimal sign, so "1,5" and "1.2" are read differently.
  // The settings outlive the test, hence the copy taken before and put back at the end.
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  const std::vector<Variant> values = {
      Variant(), Variant::Null(), Variant(""), Variant("abc"), Variant("ABC"), Variant("Jackson"),
      Variant("jackie"), Variant("Miller"), Variant("10"), Variant("9"), Variant("10a"),
      Variant("1,5"), Variant("1.2"), Variant("2020-01-02"), Variant("München"), Variant("MÜNCHEN"),
      Variant("straße"), Variant(int32_t{10}), Variant(9.5), Variant(true),
      Variant::FromDate(43831.0), Variant(int16_t{-1}), Variant("*"), Variant(" 10 "),
      // Latin-1 letters, and characters whose upper case leaves Latin-1 or is no change.
      Variant("àéîõüþ"), Variant("ÀÉÎÕÜÞ"), Variant("ÿ"), Variant("µ"), Variant("÷×"), Variant("ß"),
      Variant("ı"), Variant("\xC3"), Variant("\xE4"), Variant("Ä"), Variant("ä z"),
      // Decided (or not) before a character outside Latin-1 or an invalid byte comes.
      Variant("abcı"), Variant("abdı"), Variant("ab\xE4"), Variant("Ä\xFF"), Variant("ıabc")};
  // Covers the wildcard at the start, at the end, on both sides, alone and doubled, next to plain
  // texts, numbers, a date, a Boolean, null and texts whose case mapping is unusual.
  const std::vector<Variant> compares = {Variant("abc"),
                                         Variant("*son"),
                                         Variant("Jack*"),
                                         Variant("*ack*"),
                                         Variant("*"),
                                         Variant("**"),
                                         Variant("10"),
                                         Variant(int32_t{9}),
                                         Variant("9"),
                                         Variant(""),
                                         Variant::Null(),
                                         Variant("2020-01-02"),
                                         Variant("münchen"),
                                         Variant("*ü*"),
                                         Variant(true),
                                         Variant(1.5),
                                         Variant::FromDate(43831.0),
                                         Variant("1.2"),
                                         Variant("ÀÉÎÕÜÞ"),
                                         Variant("Ÿ"),
                                         Variant("Μ"),
                                         Variant("I"),
                                         Variant("ä"),
                                         Variant("Ä Z"),
                                         Variant("\xE4"),
                                         Variant("ä")};
  // The last two are not among the six comparison operators; both sides must treat such input
  // alike.
  const std::vector<std::string> ops = {"=", "<>", ">", "<", ">=", "<=", "==", " ="};
  int checked = 0;
  for (const auto& b : compares) {
    for (const auto& op : ops) {
      // Built once and then used for the whole list of values, so a Match that left something
      // behind for the next call would show up as well.
      const FilterCondition condition(b, op);
      for (const auto& a : values) {
        SCOPED_TRACE("op=" + op + " a=" + (a.IsNull() ? "Null" : CStr(a)) +
                     " b=" + (b.IsNull() ? "Null" : CStr(b)));
        EXPECT_EQ(Outcome([&] { return condition.Match(a); }),
                  Outcome([&] { return MatchCondition(a, b, op); }));
        ++checked;
      }
    }
  }
  // Guards against a loop that ran short, which would otherwise let the test pass with pairs
  // unchecked.
  EXPECT_EQ(checked, static_cast<int>(values.size() * compares.size() * ops.size()));
  // EXPECT_EQ does not leave the function, so the settings are put back after mismatches too.
  SetRegionalSettings(before);
}

class FilterTest : public DataLayerTest {
 protected:
  // Five orders: ID, City, Amount.
  std::shared_ptr<DataLayer> Orders() {
    auto dl = NewLayer();
    // Berlin occurs twice with a capital and once in lower case, to show that comparisons ignore
    // case; the amounts are not sorted by ID, so a filter by amount must pick scattered records.
    FillTable(*dl, "ID;City;Amount",
              {{Variant(int32_t{1}), Variant("Berlin"), Variant(50.0)},
               {Variant(int32_t{2}), Variant("Köln"), Variant(150.0)},
               {Variant(int32_t{3}), Variant("Berlin"), Variant(250.0)},
               {Variant(int32_t{4}), Variant("berlin"), Variant(120.0)},
               {Variant(int32_t{5}), Variant("Hamburg"), Variant(90.0)}});
    return dl;
  }
  // The IDs of the visible records as texts, which shows both what a filter kept and in which
  // order.
  static std::vector<std::string> Ids(const DataLayer& dl) { return ColumnTexts(dl, 1); }
};

TEST_F(FilterTest, StackedFiltersKeepRecordsSatisfyingBothAndDeleteFilterRestoresAll) {
  auto dl = Orders();
  // Amounts 50 and 90 fall out, which leaves orders 2, 3 and 4.
  dl->Filter("Amount", ">", Variant(100), false);
  EXPECT_EQ(Ids(*dl), (std::vector<std::string>{"2", "3", "4"}));
  // Order 1 is in Berlin too but stays hidden, because the additional filter works on what the
  // first one left. BERLIN matches both spellings.
  dl->Filter("City", "=", Variant("BERLIN"), true);
  EXPECT_EQ(Ids(*dl), (std::vector<std::string>{"3", "4"}));
  EXPECT_TRUE(dl->FilterActive());
  EXPECT_EQ(dl->ActualPosition(), 1);

  // A change made while filtered is not seen in the saved records and is lost.
  dl->SetFieldValue("City", Variant("Paris"));
  // One call undoes both filters and brings back the records saved before the first. Paris was
  // written to the visible copy of order 3, so that order shows Berlin again.
  dl->DeleteFilter();
  EXPECT_FALSE(dl->FilterActive());
  EXPECT_EQ(Ids(*dl), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(ColumnTexts(*dl, 2),
            (std::vector<std::string>{"Berlin", "Köln", "Berlin", "berlin", "Hamburg"}));
  EXPECT_EQ(dl->RecordCount(), 5);
  EXPECT_EQ(State().errorText, "");
}

TEST_F(FilterTest, OperatorsKeepExactlyTheRecordsSatisfyingTheComparison) {
  struct Case {
    const char* field;
    const char* op;
    Variant value;
    std::vector<std::string> ids;
  };
  // In the case "<" with the text "100", orders 1 and 5 stay only because the comparison is
  // numeric: as texts, neither "50" nor "90" is less than "100". An unknown or empty operator
  // keeps all the records.
  const std::vector<Case> cases = {
      {"City", "<>", Variant("Berlin"), {"2", "5"}},
      {"City", "=", Variant("berlin"), {"1", "3", "4"}},
      {"Amount", ">=", Variant(120), {"2", "3", "4"}},
      {"Amount", "<", Variant("100"), {"1", "5"}},
      {"Amount", "<=", Variant(90), {"1", "5"}},      // the compare value itself stays ...
      {"Amount", ">", Variant(90), {"2", "3", "4"}},  // ... and goes with ">"
      {"Amount", "<", Variant(90), {"1"}},
      {"Amount", ">=", Variant(250), {"3"}},
      {"City", "=", Variant("*burg"), {"5"}},
      {"City", "<>", Variant("*erl*"), {"2", "5"}},
      {"City", "=", Variant("*"), {"1", "2", "3", "4", "5"}},        // wildcard alone: every value
      {"City", "<>", Variant("*"), {}},                              // ... and none is unequal
      {"City", "==", Variant("Berlin"), {"1", "2", "3", "4", "5"}},  // not an operator
      {"City", "", Variant("Berlin"), {"1", "2", "3", "4", "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.op + " " + CStr(c.value));
    // Fresh data for each case, so that no filter or history carries over to the next.
    auto dl = Orders();
    dl->Filter(c.field, c.op, c.value, false);
    EXPECT_EQ(Ids(*dl), c.ids);
    EXPECT_EQ(dl->RecordCount(), static_cast<int32_t>(c.ids.size()));
    // The undo must also work when the filter left no record at all, as "<>" with a lone wildcard
    // does.
    dl->DeleteFilter();
    EXPECT_EQ(dl->RecordCount(), 5);
  }
}

TEST_F(FilterTest, SecondPlainFilterReplacesTheFirst) {
  auto dl = Orders();
  dl->Filter("City", "=", Variant("Berlin"), false);
  // Köln is not among the Berlin orders, so order 2 can appear only if the first filter is undone
  // before the second is applied.
  dl->Filter("City", "=", Variant("Köln"), false);
  EXPECT_EQ(Ids(*dl), (std::vector<std::string>{"2"}));
  // Brings back all five orders, not the result of the first filter: the saved records are those
  // from before any filter.
  dl->DeleteFilter();
  EXPECT_EQ(Ids(*dl), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(FilterTest, AdditionalFilterWithoutActiveFilterCanBeUndone) {
  auto dl = Orders();
  // Although called as additional, this is the first filter, so it still has to save the full set.
  // If it did not, DeleteFilter at the end would have nothing to restore.
  dl->Filter("Amount", ">", Variant(100), true);
  EXPECT_EQ(Ids(*dl), (std::vector<std::string>{"2", "3", "4"}));
  dl->Filter("City", "=", Variant("Köln"), true);
  EXPECT_EQ(Ids(*dl), (std::vector<std::string>{"2"}));
  dl->DeleteFilter();
  EXPECT_EQ(Ids(*dl), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(FilterTest, UnknownColumnIsReportedOnceAndRemovesNothing) {
  auto dl = Orders();
  State().errorText.clear();
  // Cleared so that the count below covers the entries of this one call.
  State().errorCounter = 0;
  dl->Filter("Town", "=", Variant("Berlin"), false);
  EXPECT_EQ(dl->RecordCount(), 5);
  EXPECT_FALSE(dl->FilterActive());
  const std::string& errors = State().errorText;
  EXPECT_NE(errors.find("Filter: Fieldname 'Town' not found"), std::string::npos) << errors;
  EXPECT_EQ(State().errorCounter, 2);  // FieldID's own entry and Filter's
  // The call is recorded in the history even though its column was not found.
  ASSERT_EQ(dl->FilterHistory()->Count(), 1);

  // An unknown column in an additional filter leaves the active filter as it was.
  dl->Filter("City", "=", Variant("Berlin"), false);
  // Still the three Berlin orders afterwards: the failed call neither removes records nor undoes
  // the filter before it.
  dl->Filter("Town", "=", Variant("x"), true);
  EXPECT_EQ(Ids(*dl), (std::vector<std::string>{"1", "3", "4"}));
  dl->DeleteFilter();
  EXPECT_EQ(dl->RecordCount(), 5);
}

TEST_F(FilterTest, HistoryRecordsEachCallAsPassed) {
  auto dl = Orders();
  dl->Filter("Amount", ">", Variant(100), false);
  dl->Filter("City", "<=", Variant("Berlin"), true);
  // The fifth argument keeps this call out of the history, though it filters like the others.
  dl->Filter("City", "=", Variant("x"), true, true);  // not recorded
  auto history = dl->FilterHistory();
  ASSERT_EQ(history->Count(), 2);
  EXPECT_EQ(history->Item(1)->strFieldname(), "Amount");
  EXPECT_EQ(history->Item(1)->strOperator(), ">");
  EXPECT_EQ(CStr(history->Item(1)->varCompareValue()), "100");
  EXPECT_FALSE(history->Item(1)->bolAdditionalFilter());
  // The history holds the operator as the caller wrote it, whatever form Filter works with
  // internally, so the entry can be passed to Filter again.
  EXPECT_EQ(history->Item(2)->strOperator(), "<=");
  EXPECT_TRUE(history->Item(2)->bolAdditionalFilter());
  dl->DeleteFilter();
  EXPECT_EQ(history->Count(), 2);  // DeleteFilter keeps the history
}

TEST_F(FilterTest, RecordsComeBackWithValuesNamesTypesAndMarks) {
  auto dl = Orders();
  auto rs = dl->GetOfflineRecordset();
  // The pointer is kept to check later whether the very same record object comes back, and not
  // merely an equal one.
  auto second = rs->Records(2);
  // From here on a null value, a field type, the change, status and new marks and two recordset
  // properties are set, each of which a careless copy could drop.
  second->FieldAt(2)->varValue(Variant::Null());
  second->FieldAt(2)->lngFieldType(10);
  second->FieldAt(3)->HasChanged(true);
  second->FieldAt(3)->FieldStatus(true);
  second->HasChanged(true);
  second->NewlyAdded(true);
  rs->RecordsetIsReadOnly(true);
  rs->Tag("kept");

  // Only order 2 has the amount 150, so the single visible record is the copy of `second`.
  dl->Filter("Amount", "=", Variant(150), false);
  ASSERT_EQ(dl->RecordCount(), 1);
  auto copy = dl->GetOfflineRecordset()->Records(1);
  EXPECT_NE(copy.get(), second.get());  // the visible record is a copy ...
  EXPECT_TRUE(copy->FieldAt(2)->varValue().IsNull());
  EXPECT_EQ(copy->FieldAt(2)->lngFieldType(), 10);
  EXPECT_EQ(copy->FieldAt(2)->Description(), "City");
  EXPECT_TRUE(copy->FieldAt(3)->HasChanged());
  EXPECT_TRUE(copy->FieldAt(3)->IsStatusSet());
  EXPECT_TRUE(copy->HasChanged());
  EXPECT_TRUE(copy->NewlyAdded());
  EXPECT_TRUE(dl->ReadOnly());

  // Written to the copy only; the original must still read 150 after the filter is removed.
  copy->FieldAt(3)->Value(Variant(1.0));
  dl->DeleteFilter();
  auto back = dl->GetOfflineRecordset();
  EXPECT_EQ(back->Records(2).get(), second.get());  // ... and the original comes back
  EXPECT_EQ(CStr(back->Records(2)->FieldAt(3)->Value()), "150");
  EXPECT_TRUE(back->RecordsetIsReadOnly());
  EXPECT_EQ(back->Tag(), "kept");
}

TEST_F(FilterTest, EmptyTableAndUnloadedLayerDoNotFail) {
  auto dl = NewLayer();
  std::string table = "T";
  std::string fields = "ID;Name";
  dl->CreateNewVirtualOfflineTable(table, fields);
  dl->Filter("Name", "=", Variant("x"), false);  // the column is known from the name list
  EXPECT_EQ(dl->RecordCount(), 0);
  dl->DeleteFilter();
  EXPECT_EQ(dl->RecordCount(), 0);

  auto fresh = NewLayer();
  fresh->Filter("Name", "=", Variant("x"), false);
  EXPECT_NE(State().errorText.find("Filter: Fieldname 'Name' not found"), std::string::npos);
  // VarType 0 is an empty Variant: with nothing loaded there is nothing to restore, and the call
  // returns without raising an error.
  EXPECT_EQ(fresh->DeleteFilter().VarType(), 0);
}

TEST_F(FilterTest, AttachedReadOnlyRecordsetFiltersAndComesBack) {
  auto source = Orders();
  auto rs = source->GetOfflineRecordset();
  rs->Tag("AllowAttach");
  auto dl = NewLayer();
  // The third argument attaches the recordset as read-only, which the next line confirms.
  dl->AttachOfflineRecordset(rs, "SELECT * FROM Orders", Variant(true));
  ASSERT_TRUE(dl->ReadOnly());
  dl->Filter("City", "=", Variant("Hamburg"), false);
  EXPECT_EQ(Ids(*dl), (std::vector<std::string>{"5"}));
  // Filtering replaces the visible records by copies, and DeleteFilter swaps them back. The
  // read-only state must survive both swaps, or Save would no longer refuse.
  EXPECT_TRUE(dl->ReadOnly());
  dl->DeleteFilter();
  EXPECT_EQ(dl->RecordCount(), 5);
  EXPECT_TRUE(dl->ReadOnly());
  EXPECT_FALSE(dl->Save());
}

TEST_F(FilterTest, FailedUndoCopyShowsTheMessageAndLosesNothing) {
  auto dl = Orders();
  auto rs = dl->GetOfflineRecordset();
  // Replaces the first record by a null pointer through the list itself. The recordset still
  // counts 5 records, but copying it fails at the first one.
  rs->RecordListRef().Items()[0] = nullptr;  // a record that cannot be copied
  dl->Filter("City", "<>", Variant("x"), false);
  // The fixture's handler records the box instead of showing it, so the whole text can be
  // compared: the count of 5 comes from the recordset and the last line from the error raised
  // while copying.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Fehler im Bontaro DataLayer");
  EXPECT_EQ(boxes_[0].buttons, ui::vbCritical);
  EXPECT_EQ(boxes_[0].prompt,
            "Fehler bei der Funktion 'CopyRecordset'. Das Originalrecordset hat 5 "
            "Datensätze.\r\nWahrscheinlich wurden zuviele Filteraktionen ausgeführt. "
            "Schliessen Sie das Dialogfeld \r\noder starten Sie Ihr Programm neu.\r\n\r\n"
            "Object variable or With block variable not set");
  // The filter counts as active in spite of the failed copy, so DeleteFilter still has something
  // to undo and must return all five entries.
  EXPECT_TRUE(dl->FilterActive());
  dl->DeleteFilter();
  EXPECT_EQ(dl->GetOfflineRecordset()->RecordCount(), 5);
  // Looks at record 2, as the first entry is the null pointer set above.
  EXPECT_EQ(dl->GetOfflineRecordset()->Records(2)->FieldAt(2)->Description(), "City");
}

TEST_F(FilterTest, FiltersRowsLoadedFromSqlite) {
  // The database is opened in the state shared by the thread, which is why a second DataLayer can
  // query it without a path of its own.
  UseDb(MakeCustomers());
  auto dl = NewLayer();
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM Kunden ORDER BY ID"));
  // Neither the case of the column name nor that of the value matters, including the Ö outside
  // ASCII.
  dl->Filter("ort", "=", Variant("KÖLN"), false);
  ASSERT_EQ(dl->RecordCount(), 1);
  EXPECT_EQ(CStr(dl->FieldValue("Name")), "Schön");
  dl->Filter("Ort", "=", Variant(""), false);  // null reads as ""
  ASSERT_EQ(dl->RecordCount(), 1);
  EXPECT_EQ(CStr(dl->FieldValue("Name")), "Weiß");
  // The text "20" is compared as a number: 100.5 is greater, and the row with exactly 20 falls
  // out. As texts, "100.5" would sort before "20" and Müller would be lost.
  dl->Filter("Umsatz", ">", Variant("20"), false);
  ASSERT_EQ(dl->RecordCount(), 1);
  EXPECT_EQ(CStr(dl->FieldValue("Name")), "Müller");
  dl->DeleteFilter();
  EXPECT_EQ(dl->RecordCount(), 3);
}

TEST_F(FilterTest, RefreshAppliesTheWholeHistoryToTheReloadedRows) {
  UseDb(MakeCustomers());
  auto dl = NewLayer();
  ASSERT_TRUE(dl->GetRecordset("SELECT * FROM Kunden ORDER BY ID"));
  dl->Filter("Aktiv", "=", Variant(true), false);
  // The first filter leaves Müller and Weiß; Weiß has a turnover of 0, so only Müller passes both.
  dl->Filter("Umsatz", ">", Variant(10), true);
  ASSERT_EQ(dl->RecordCount(), 1);
  // Inserted directly into the database, so the loaded records know nothing of these rows until
  // Refresh. Neu satisfies both filters; Alt has enough turnover but is not active.
  State().database->Execute(
      "INSERT INTO Kunden (Name, Ort, Aktiv, Umsatz) VALUES ('Neu', 'Bonn', -1, 50),"
      "('Alt', 'Bonn', 0, 70)");
  dl->Refresh(false);
  EXPECT_TRUE(dl->FilterActive());
  // Alt is missing, which shows that the first history entry was applied again and not just the
  // last one.
  EXPECT_EQ(ColumnTexts(*dl, 2), (std::vector<std::string>{"Müller", "Neu"}));
  EXPECT_EQ(dl->FilterHistory()->Count(), 2);  // re-applied, not recorded again
  dl->DeleteFilter();
  // The undo copy now belongs to the reloaded data: three old rows and two new ones.
  EXPECT_EQ(dl->RecordCount(), 5);

  dl->Refresh(false);  // no filter active: the history is not applied
  EXPECT_EQ(dl->RecordCount(), 5);
}

}  // namespace
}  // namespace bontaro::testing

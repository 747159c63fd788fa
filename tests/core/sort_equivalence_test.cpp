// The fast sorts against the adjacent-exchange sorts they replace, written out here step by
// step, on many random small recordsets: the same order, the same written-back flags, the
// same error-list text and the same progress window calls.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bontaro/core/sorting.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/text.h"
#include "bontaro/ui/event_loop.h"
#include "bontaro/ui/progress_window.h"
#include "core_test_support.h"

namespace bontaro::testing {
namespace {

// ---- the exchange sorts, as plainly as they are described ----

std::shared_ptr<clsOfflineField> FieldOf(clsOfflineRecordset& rs, int32_t j, int32_t col) {
  // A missing record and a missing field both raise error 91 instead of being dereferenced.
  // OracleSort catches the error and logs it, while OracleInnerSort lets it reach the test.
  auto rec = rs.Records(j);
  if (!rec) RaiseRuntimeError(91);
  auto f = rec->Fields(col);
  if (!f) RaiseRuntimeError(91);
  return f;
}

// Moves record j one place down. Once it is removed, its old neighbour stands at j, so adding it
// after j puts it at j + 1. With A B C and j = 1, the list becomes B C and then B A C. Record j +
// 1 must exist.
void SwapAt(clsOfflineRecordset& rs, int32_t j) {
  auto list = rs.RecordCollection();
  auto rec = list->Item(j);
  list->Remove(j);
  list->Add(rec, std::nullopt, j);  // after the record now at j
}

// Reference bubble sort: passes over neighbouring pairs repeat until one pass changes nothing. The
// three flags are references, so the caller sees the normalised directions and whether number mode
// was given up. An error ends the sort with the exchanges made so far left in place.
void OracleSort(clsOfflineRecordset& rs, int32_t col, bool& asc, bool& desc, bool& numberOnly,
                bool withProgress) {
  // Ascending wins when both flags are set and is the default when neither is. This comes before
  // the column check, so column 0 still normalises the flags.
  if (asc && desc) desc = false;
  if (!asc && !desc) asc = true;
  if (col == 0) return;
  int32_t pass = 0;
  try {
    bool swapped = true;
    while (swapped) {
      swapped = false;
      ++pass;
      // The count includes the final pass that finds nothing to swap, and the report comes before
      // that pass compares anything. A list shorter than 100 records in reverse order therefore
      // ends without a report.
      if (withProgress && pass % 100 == 0) {
        auto w = ui::ProgressWindow();
        int32_t p = pass, n = rs.RecordCount();
        std::string text = "Sortiere...";
        w->SetProgress(p, n, text);
        w->Show();
        // Lets due timers run, which is how the progress test below gets to sample the window
        // during a sort.
        ui::DoEvents();
      }
      // The bound is the recordset's counter, not the length of the list, and it is read again for
      // each pair. A counter that Attach has shifted thus changes which pairs are compared. With 0
      // or 1 records the loop body does not run.
      for (int32_t j = 1; j <= rs.RecordCount() - 1; ++j) {
        auto rec = rs.Records(j);
        if (!rec) RaiseRuntimeError(91);
        // Only record j is checked here. If record j + 1 is the short one, FieldOf raises error 91
        // instead, so the position of a faulty record decides which error text appears.
        if (col > rec->FieldCount()) {
          AppendErrorUnnumbered("Sortrecordset: FieldColumn Index is higher than fieldcount!");
          return;
        }
        if (numberOnly) {
          Variant a = FieldOf(rs, j, col)->Value();
          Variant b = FieldOf(rs, j + 1, col)->Value();
          // One value that is not numeric ends number mode for good. Setting swapped forces
          // another pass, which starts again at the first pair in text mode. Number-mode exchanges
          // already made are kept, and they can decide the order of records whose text keys tie.
          if (!IsNumeric(a) || !IsNumeric(b)) {
            numberOnly = false;
            swapped = true;
            break;
          }
          // The numbers are compared after a trip through text, so the regional settings matter:
          // with a decimal comma 1.5 becomes "1,5" and Val reads 1. The strict comparisons leave
          // ties in their order; swapping equal values would keep the loop running forever.
          double x = Val(CStr(a)), y = Val(CStr(b));
          if ((asc && x > y) || (!asc && x < y)) {
            SwapAt(rs, j);
            swapped = true;
          }
        } else {
          // Text mode reads Anything() where number mode reads Value(), so a status mark takes
          // part in the text order only. FoldSortText changes the string in place, and the folded
          // strings are then compared byte by byte.
          std::string a = CStr(FieldOf(rs, j, col)->Anything());
          FoldSortText(a);
          std::string b = CStr(FieldOf(rs, j + 1, col)->Anything());
          FoldSortText(b);
          if ((asc && a > b) || (!asc && a < b)) {
            SwapAt(rs, j);
            swapped = true;
          }
        }
      }
    }
  } catch (const std::exception& e) {
    // This return, like the one for a column that is too high, skips the release of the progress
    // window below.
    AppendErrorUnnumbered("Fehler bei RecordsetSort: " + DescriptionOf(e));
    return;
  }
  if (withProgress) ui::ReleaseProgressWindow();
}

// Reference for the inner sort: it exchanges neighbours by column toSort only where their values
// in column last are equal. Nothing is caught here, so errors go to the caller. Only desc is a
// reference and can be written back.
void OracleInnerSort(clsOfflineRecordset& rs, int32_t last, int32_t toSort, bool asc, bool& desc) {
  if (last == 0 || toSort == 0) return;
  // Unlike in OracleSort, two false flags stay as they are, and the tests on !asc below then sort
  // descending.
  if (asc && desc) desc = false;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int32_t j = 1; j <= rs.RecordCount() - 1; ++j) {
      Variant ga = FieldOf(rs, j, last)->Anything();
      Variant gb = FieldOf(rs, j + 1, last)->Anything();
      // Unequal group values block the exchange, so records do not cross from one run to another.
      // Equality is tested afresh for each pair in each pass, because earlier exchanges may have
      // changed who is next to whom.
      if (!VariantEquals(ga, gb)) continue;
      int c = CompareVariants(FieldOf(rs, j, toSort)->Anything(),
                              FieldOf(rs, j + 1, toSort)->Anything());
      // As long as CompareVariants answers the opposite when its arguments are reversed, a pair
      // once exchanged is not exchanged back. The loop therefore ends even for values without a
      // consistent order.
      if ((asc && c > 0) || (!asc && c < 0)) {
        SwapAt(rs, j);
        swapped = true;
      }
    }
  }
}

// ---- random recordsets ----

Variant RandomValue(std::mt19937& rng, bool mostlyNumbers) {
  // The texts mix upper and lower case, umlauts, and numbers with a point, comma, spaces or
  // exponent, so folding and the numeric test both matter. The literal before "cole" is split
  // because c is a hex digit and would be read as part of the escape.
  static const char* texts[] = {"Apfel",
                                "\xC3\xA4pfel",
                                "\xC3\x84rger",
                                "apfel",
                                "Zebra",
                                "zebra",
                                "\xC3\xA9"
                                "cole",
                                "Ecole",
                                "10",
                                "9",
                                "100",
                                "1.5",
                                "1,5",
                                " 7 ",
                                "1e3",
                                "-2",
                                "10a",
                                "",
                                "abc",
                                "ABC",
                                "True"};
  // Values from 9 up fall to the default case. With 0 to 30 that is 22 of 31 draws, so number mode
  // often survives; with 0 to 12 it is only 4 of 13.
  std::uniform_int_distribution<int> pick(0, mostlyNumbers ? 30 : 12);
  switch (pick(rng)) {
    case 0:
      return Variant();
    case 1:
      return Variant::Null();
    case 2:
      return Variant(rng() % 2 == 0);
    case 3:
      // Gives -0.5 to 1.0 in steps of 0.25, so whole numbers and fractions meet.
      return Variant(static_cast<double>(static_cast<int>(rng() % 7)) / 4.0 - 0.5);
    case 4:
      return Variant::FromDate(45000 + static_cast<int>(rng() % 3));
    case 5:
      return Variant(std::string(texts[rng() % std::size(texts)]));
    case 6:
      return Variant(std::string(texts[rng() % std::size(texts)]));
    case 7:
      return Variant(std::string(texts[rng() % std::size(texts)]));
    case 8:
      return Variant(0.1 + 0.2);
    default:
      // Only the nine values -3 to 5 occur, which makes ties frequent and shows whether a sort
      // keeps their order.
      return Variant(static_cast<int32_t>(rng() % 9) - 3);
  }
}

// Holds the records that both recordsets of a comparison share. The sorts reorder pointers in
// separate lists, so the same table can be attached twice.
struct Table {
  std::vector<std::shared_ptr<clsOfflineRecord>> records;
};

// Records with a value column 1, a group column 2 and the record number in column 3; now and
// then one record lacks columns, a status mark is set, or the counter disagrees with the list.
Table RandomTable(std::mt19937& rng, int n, bool mostlyNumbers, bool withFaults) {
  Table t;
  for (int i = 0; i < n; ++i) {
    auto rec = clsOfflineRecord::CreateWithFields(3);
    rec->Fields(1)->varValue(RandomValue(rng, mostlyNumbers));
    static const char* groups[] = {"g", "G", "h"};
    Variant group =
        rng() % 5 == 0 ? Variant(static_cast<int32_t>(rng() % 2)) : Variant(groups[rng() % 3]);
    // Overrides the group just chosen in about one record of nine. Empty equals the number 0,
    // which the line above can also produce.
    if (rng() % 9 == 0) group = Variant();
    rec->Fields(2)->varValue(group);
    rec->Fields(3)->varValue(static_cast<int32_t>(i));
    if (rng() % 11 == 0) rec->Fields(1)->FieldStatus(rng() % 2 == 0);
    t.records.push_back(rec);
  }
  if (withFaults && n > 0 && rng() % 6 == 0) {
    // One record loses its value columns (its number moves to position 1).
    auto& rec = t.records[rng() % static_cast<size_t>(n)];
    // After the first removal the group column has moved up to position 1, so the same call
    // removes it too. One field is left: a sort by column 1 then reads the record number, and
    // column 2 no longer exists.
    rec->Remove(1);
    rec->Remove(1);
  }
  return t;
}

// Builds a new list around the shared records, so sorting one recordset leaves the other's order
// alone while their record pointers stay comparable.
std::shared_ptr<clsOfflineRecordset> Attach(const Table& t, int32_t countDelta) {
  auto list = clsOfflineRecordset::RecordList::Create();
  for (const auto& r : t.records) list->Add(r);
  auto rs = clsOfflineRecordset::Create();
  rs->OverwriteRecordCollection(list);
  // With 5 records and a delta of -1 the counter says 4, so the last pair compared is 3 and 4 and
  // the fifth record stays put.
  rs->SetRecordCount(rs->RecordCount() + countDelta);
  return rs;
}

// Compares by identity, not by value, so two records with equal keys in the wrong order are
// noticed. The pointers own nothing and rely on the Table to keep the records alive.
std::vector<const clsOfflineRecord*> Order(const clsOfflineRecordset& rs) {
  std::vector<const clsOfflineRecord*> out;
  for (const auto& r : rs.RecordCollection()->Items()) out.push_back(r.get());
  return out;
}

// The inner sort of column 1 within the runs of column 2 gives the exchange sort's order.
void ExpectInnerSortByGroupInColumnTwo(const Table& t, bool asc) {
  auto expected = Attach(t, 0);
  auto actual = Attach(t, 0);
  bool ed = false, ad = false;
  OracleInnerSort(*expected, 2, 1, asc, ed);
  actual->RecordsetInnerSort(2, 1, asc, ad);
  // A failed ASSERT leaves only this helper, so the calling loop goes on with its next round.
  ASSERT_EQ(Order(*actual), Order(*expected));
}

class SortEquivalenceTest : public CoreTest {
 protected:
  void TearDown() override {
    ui::SetClock({});
    CoreTest::TearDown();
  }
};

// The fixed seed makes each run draw the same rounds, and the trace names the failing one. A draw
// added or removed in the loop or in RandomTable changes all later rounds.
TEST_F(SortEquivalenceTest, RecordsetSortMatchesTheExchangeSort) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 4000; ++round) {
    // One round in three uses German settings, where the decimal comma changes both what counts as
    // numeric and what Val reads.
    SetRegionalSettings(RegionalSettings::Preset(round % 3 == 0 ? "de-DE" : "en-US"));
    const int n = static_cast<int>(rng() % 13);
    const bool mostlyNumbers = rng() % 2 == 0;
    const bool withFaults = rng() % 4 == 0;
    Table t = RandomTable(rng, n, mostlyNumbers, withFaults);
    const int32_t countDelta =
        withFaults && rng() % 5 == 0 ? static_cast<int32_t>(rng() % 3) - 1 : 0;
    // Column 4 lies beyond the three fields and leads to the error line for a column that is too
    // high, provided there is a pair to compare.
    const int32_t col = withFaults && rng() % 8 == 0 ? 4 : 1;
    const bool asc0 = rng() % 2 == 0, desc0 = rng() % 2 == 0, num0 = rng() % 2 == 0;
    SCOPED_TRACE("round " + std::to_string(round) + " n=" + std::to_string(n) +
                 " asc=" + std::to_string(asc0) + " desc=" + std::to_string(desc0) +
                 " number=" + std::to_string(num0));

    auto expected = Attach(t, countDelta);
    bool ea = asc0, ed = desc0, en = num0;
    AppendError("");
    OracleSort(*expected, col, ea, ed, en, false);
    // Copied now, because the list is emptied again before the second sort.
    const std::string expectedErrors = ErrorList();

    auto actual = Attach(t, countDelta);
    bool aa = asc0, ad = desc0, an = num0;
    AppendError("");
    actual->RecordsetSort(col, aa, ad, an);
    ASSERT_EQ(Order(*actual), Order(*expected));
    ASSERT_EQ(aa, ea);
    ASSERT_EQ(ad, ed);
    ASSERT_EQ(an, en);
    ASSERT_EQ(ErrorList(), expectedErrors);
    ASSERT_EQ(actual->RecordCount(), expected->RecordCount());
  }
}

TEST_F(SortEquivalenceTest, InnerSortMatchesTheExchangeSort) {
  std::mt19937 rng(7);
  for (int round = 0; round < 4000; ++round) {
    const int n = static_cast<int>(rng() % 13);
    Table t = RandomTable(rng, n, rng() % 2 == 0, rng() % 4 == 0);
    const bool asc0 = rng() % 2 == 0, desc0 = rng() % 2 == 0;
    const bool groupedFirst = rng() % 2 == 0;
    SCOPED_TRACE("round " + std::to_string(round) + " n=" + std::to_string(n));

    auto expected = Attach(t, 0);
    auto actual = Attach(t, 0);
    // The other half of the rounds keeps the random order, where equal groups are scattered over
    // many short runs.
    if (groupedFirst) {  // as clients use it: after a sort by the group column
      expected->RecordsetSort(2, true, false, false);
      actual->RecordsetSort(2, true, false, false);
    }
    bool ed = desc0, ad = desc0;
    // Also drops lines that the sort by the group column may have added for a faulty record.
    AppendError("");
    std::string expectedError;
    try {
      OracleInnerSort(*expected, 2, 1, asc0, ed);
    } catch (const AutomationError& e) {
      expectedError = e.Description();
    }
    const std::string expectedErrors = ErrorList();
    AppendError("");
    std::string actualError;
    try {
      actual->RecordsetInnerSort(2, 1, asc0, ad);
    } catch (const AutomationError& e) {
      actualError = e.Description();
    }
    // Checked after a raised error too: the exchanges made before the failure must be the same on
    // both sides.
    ASSERT_EQ(Order(*actual), Order(*expected));
    ASSERT_EQ(ad, ed);
    ASSERT_EQ(actualError, expectedError);
    ASSERT_EQ(ErrorList(), expectedErrors);
  }
}

TEST_F(SortEquivalenceTest, InnerSortOfRunsMixingEmptyNumbersAndTexts) {
  // Empty is 0 against numbers but "" against texts, so such a run has no consistent order.
  std::mt19937 rng(99);
  for (int round = 0; round < 500; ++round) {
    SCOPED_TRACE(round);
    Table t;
    const int n = 2 + static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) {
      auto rec = clsOfflineRecord::CreateWithFields(3);
      const int kind = static_cast<int>(rng() % 3);
      rec->Fields(1)->varValue(kind == 0 ? Variant()
                               : kind == 1
                                   ? Variant(static_cast<int32_t>(rng() % 5) - 2)
                                   : Variant(std::string(1, static_cast<char>('a' + rng() % 3))));
      // One group for all records makes the whole list a single run, so the value column alone
      // decides.
      rec->Fields(2)->varValue(Variant("g"));
      rec->Fields(3)->varValue(static_cast<int32_t>(i));
      t.records.push_back(rec);
    }
    // Without a consistent order the result depends on the sequence of exchanges, so a general
    // sort with the same comparison could end differently.
    ExpectInnerSortByGroupInColumnTwo(t, rng() % 2 == 0);
  }
}

TEST_F(SortEquivalenceTest, InnerSortOfGroupsMixingEmptyNumbersAndTexts) {
  // Empty equals 0 and equals "" (null reads as ""), but 0 and "" differ: swapping an Empty
  // with its neighbour can join or split runs of equal group values.
  std::mt19937 rng(41);
  // Take groups 0, Empty, "" with values 1, 3, 2, ascending. Empty and "" count as equal and 3 >
  // 2, so they are exchanged. Now 0 stands next to "", which differs, and the run that joined them
  // is split.
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    Table t;
    const int n = 2 + static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) {
      auto rec = clsOfflineRecord::CreateWithFields(3);
      rec->Fields(1)->varValue(Variant(static_cast<int32_t>(rng() % 5)));
      const int kind = static_cast<int>(rng() % 4);
      rec->Fields(2)->varValue(kind == 0   ? Variant()
                               : kind == 1 ? Variant(0)
                               : kind == 2 ? Variant::Null()
                                           : Variant(""));
      rec->Fields(3)->varValue(static_cast<int32_t>(i));
      t.records.push_back(rec);
    }
    ExpectInnerSortByGroupInColumnTwo(t, rng() % 2 == 0);
  }
}

TEST_F(SortEquivalenceTest, ProgressCallsMatchTheExchangeSort) {
  std::mt19937 rng(3);
  for (int round = 0; round < 12; ++round) {
    const int n = 100 + static_cast<int>(rng() % 220);
    Table t;
    for (int i = 0; i < n; ++i) {
      auto rec = clsOfflineRecord::CreateWithFields(3);
      // Mostly descending values with ties, so that many passes are needed.
      const int v = (n - i) / (1 + static_cast<int>(rng() % 3));
      // In every third round a text in the middle ends number mode partway, so the passes before
      // and after the switch must add up to the same reports.
      rec->Fields(1)->varValue(round % 3 == 2 && i == n / 2 ? Variant("x") : Variant(v));
      rec->Fields(3)->varValue(static_cast<int32_t>(i));
      t.records.push_back(rec);
    }
    const bool asc = round % 2 == 0;
    const bool number = round % 4 < 2;
    SCOPED_TRACE("round " + std::to_string(round) + " n=" + std::to_string(n));

    std::vector<std::string> seen;
    // The callback runs when a sort calls DoEvents and notes what the window shows at that moment.
    // It writes to the local list seen, so the timer must be stopped before the round ends.
    const int64_t timer = ui::StartTimer(0, [&] {
      auto w = ui::ProgressWindow();
      seen.push_back(w->PercentCaption() + "/" + std::to_string(w->ProgressWidthTwips()));
    });
    auto expected = Attach(t, 0);
    bool ea = asc, ed = !asc, en = number;
    OracleSort(*expected, 1, ea, ed, en, true);
    const auto expectedSeen = seen;
    seen.clear();
    auto actual = Attach(t, 0);
    bool aa = asc, ad = !asc, an = number;
    actual->RecordsetSort(1, aa, ad, an, true);
    ui::StopTimer(timer);
    EXPECT_EQ(Order(*actual), Order(*expected));
    EXPECT_EQ(an, en);
    EXPECT_EQ(seen, expectedSeen);
    // Keeps the comparison from passing on two empty lists: ascending sorts of more than 200
    // mostly descending values must have reported at least once.
    EXPECT_FALSE(expectedSeen.empty() && n > 200 && asc);
    EXPECT_EQ(State().progressWindow, nullptr);
  }
}

}  // namespace
}  // namespace bontaro::testing

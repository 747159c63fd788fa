// Conditional fill, replace, counting and distinct values of the analyzer, on rows loaded
// from a real SQLite file and on an extract-like record list.
#include <string>
#include <vector>

#include "bontaro/runtime/collection.h"
#include "tests/calc/analyzer_fixture.h"

namespace bontaro::testing {
namespace {

// Fills, replaces, counts and lists values of small Items tables through the analyzer and checks
// the columns afterwards, mostly by their text forms and, where it matters, by their variant
// types. Rows come back in the order they were inserted, so expected lists can be read side by
// side with the VALUES text. Calls within a test work on the records the previous call changed, so
// reordering them changes the expectations.
class FillTest : public AnalyzerTest {
 protected:
  // Table Items: ID, Ort (text), Preis (a variant column holding numbers and texts), Klasse.
  std::shared_ptr<DataLayer> Items(const std::string& values) {
    // Preis has no declared type, so SQLite keeps each value as it was given: 120 stays a number
    // and '120' stays a text. The comparisons of values with texts depend on this.
    return Load(
        "CREATE TABLE Items (ID INTEGER PRIMARY KEY AUTOINCREMENT, Ort TEXT(30), Preis, "
        "Klasse TEXT(20), Grenze DOUBLE);"
        "INSERT INTO Items (Ort, Preis, Klasse, Grenze) VALUES " +
            values + ";",
        "SELECT ID, Ort, Preis, Klasse, Grenze FROM Items ORDER BY ID");
  }
  // CStr drops the type, so the number 5 and the text "5" look alike in the result; only their
  // count and position tell them apart.
  static std::vector<std::string> Strings(const Collection<Variant>& list) {
    std::vector<std::string> out;
    for (const auto& v : list.Items()) out.push_back(CStr(v));
    return out;
  }
};

TEST_F(FillTest, FillIfComparesAsValuesOrByLeadingNumbers) {
  auto dl = Items(
      "('a', 150, '', 100), ('b', 50, '', 100), ('c', '120', '', 100), ('d', '12 kg', '', 10), "
      "('e', '1,5', '', 1)");
  auto analyzer = dl->Analyzer();
  // As values: a text is greater than any number.
  analyzer->FillIf(Variant("Preis"), ">", Variant(100), "Klasse", Variant("teuer"),
                   Variant("billig"));
  // 150 and 50 are compared as numbers. The other three are texts and therefore pass, even "1,5",
  // which as a number would be below 100.
  EXPECT_EQ(Texts(*dl, "Klasse"),
            (std::vector<std::string>{"teuer", "billig", "teuer", "teuer", "teuer"}));
  // By leading numbers ("," read as "."), against another field.
  analyzer->FillIf(Variant("Preis"), ">", Variant("Grenze"), "Klasse", Variant("hoch"),
                   Variant("tief"), true);
  // Each record is compared with its own Grenze: 12 > 10 for "12 kg". The last record passes only
  // if "1,5" is read as 1.5, since 1 > 1 would fail.
  EXPECT_EQ(Texts(*dl, "Klasse"),
            (std::vector<std::string>{"hoch", "tief", "hoch", "hoch", "hoch"}));
  // Without an else value, records that fail the test keep their text; only "12 kg" reads as 12.
  analyzer->FillIf(Variant("Preis"), "=", Variant(12), "Klasse", Variant("zwoelf"), std::nullopt,
                   true);
  EXPECT_EQ(Texts(*dl, "Klasse"),
            (std::vector<std::string>{"hoch", "tief", "hoch", "zwoelf", "hoch"}));
  // Fill values are written as they are, a field's value or a literal number.
  analyzer->FillIf(Variant("Ort"), "<>", Variant("b"), "Grenze", Variant("Preis"), Variant(-1));
  const auto grenze = Column(*dl, "Grenze");
  // Grenze is declared DOUBLE, yet the filled field takes over the type of the source value, even
  // the text "12 kg" further down. The -1 likewise stays a Long.
  EXPECT_EQ(grenze[0].VarType(), Column(*dl, "Preis")[0].VarType());
  EXPECT_EQ(CStr(grenze[1]), "-1");
  EXPECT_EQ(grenze[1].VarType(), vbLong);
  EXPECT_EQ(CStr(grenze[3]), "12 kg");
  EXPECT_TRUE(Errors().empty()) << State().errorText;
}

TEST_F(FillTest, FillIfWithAnUnknownOperatorOrWithoutElseLeavesRecords) {
  auto dl = Items("('a', 150, 'x', 100), ('b', 50, 'x', 100)");
  auto analyzer = dl->Analyzer();
  analyzer->FillIf(Variant("Preis"), ">=", Variant(0), "Klasse", Variant("y"), Variant("z"));
  // An operator that is not known writes neither the fill value nor the else value.
  EXPECT_EQ(Texts(*dl, "Klasse"), (std::vector<std::string>{"x", "x"}));
  analyzer->FillIf(Variant("Preis"), "<", Variant(100), "Klasse", Variant("y"));
  // 50 < 100 gives "y"; 150 fails and, with no else value, keeps "x".
  EXPECT_EQ(Texts(*dl, "Klasse"), (std::vector<std::string>{"x", "y"}));
  // Constants are told from field names without any line in the error list.
  EXPECT_TRUE(Errors().empty()) << State().errorText;
  // An unknown target: the records stay, one message at the end.
  analyzer->FillIf(Variant("Preis"), ">", Variant(0), "Nope", Variant("y"));
  EXPECT_EQ(Texts(*dl, "Klasse"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Errors(),
            std::vector<std::string>{
                "Analyzer.CalculateFields: Object variable or With block variable not set"});
}

TEST_F(FillTest, ReplaceFieldByValueTextOrPart) {
  auto dl =
      Items("('bern', 0, 'Haupt Str. 5', 0), (' BERN ', 1, 'Hauptstr. 5', 0), ('Bern', 0, 'x', 0)");
  auto analyzer = dl->Analyzer();
  analyzer->ReplaceField("Ort", Variant("bern"), Variant("Bern"), false, false, false);
  // With all flags off the whole value has to match, so " BERN " with its blanks and capitals
  // stays.
  EXPECT_EQ(Texts(*dl, "Ort"), (std::vector<std::string>{"Bern", " BERN ", "Bern"}));
  analyzer->ReplaceField("Ort", Variant("bern"), Variant("Bern"), true, false, false);
  // The first flag makes the match ignore case and outer blanks, which now catches " BERN ".
  EXPECT_EQ(Texts(*dl, "Ort"), (std::vector<std::string>{"Bern", "Bern", "Bern"}));
  analyzer->ReplaceField("Ort", Variant("bern"), Variant("X"), true, true, false);
  // Adding the second flag brings case back into the match: "Bern" is not "bern", so no "X"
  // appears.
  EXPECT_EQ(Texts(*dl, "Ort"), (std::vector<std::string>{"Bern", "Bern", "Bern"}));
  analyzer->ReplaceField("Klasse", Variant("Str."), Variant("Strasse"), false, false, true);
  EXPECT_EQ(Texts(*dl, "Klasse"),
            (std::vector<std::string>{"Haupt Strasse 5", "Hauptstr. 5", "x"}));
  analyzer->ReplaceField("Preis", Variant(0), Variant(1), false, false, false);
  const auto preis = Column(*dl, "Preis");
  // A replaced number is stored as text: the numeric 0 becomes "1".
  EXPECT_EQ(preis[0].VarType(), vbString);
  EXPECT_EQ(CStr(preis[0]), "1");
  EXPECT_NE(preis[1].VarType(), vbString);  // 1 was not 0: untouched
  EXPECT_TRUE(Errors().empty()) << State().errorText;
  analyzer->ReplaceField("Nope", Variant(0), Variant(1), false, false, false);
  EXPECT_EQ(Errors(),
            std::vector<std::string>{
                "Analyzer.ReplaceField Nope: Object variable or With block variable not set"});
}

TEST_F(FillTest, OccurrenceCountIgnoresCaseAndBlanksUnlessMatchCase) {
  auto dl =
      Items("('bern', 0, '', 0), (' BERN ', 0, '', 0), ('Bern', 0, '', 0), ('Genf', 0, '', 0)");
  auto analyzer = dl->Analyzer();
  EXPECT_EQ(analyzer->OccurrenceCount("Ort", Variant("Bern")), 3);
  // Matching case also makes blanks count, which leaves the third record alone.
  EXPECT_EQ(analyzer->OccurrenceCount("Ort", Variant("Bern"), true), 1);
  EXPECT_EQ(analyzer->OccurrenceCount("Preis", Variant(0), true), 4);
  // Without matching case the text "0" finds the numeric zeros; the call before it needed a number
  // to compare with a number.
  EXPECT_EQ(analyzer->OccurrenceCount("Preis", Variant("0")), 4);
  // An unknown field counts as no occurrence and adds no message.
  EXPECT_EQ(analyzer->OccurrenceCount("Nope", Variant("Bern")), 0);
  EXPECT_TRUE(Errors().empty()) << State().errorText;
}

TEST_F(FillTest, SingleOccurrenceGivesTheDistinctValuesInValueOrder) {
  struct Case {
    const char* values;
    std::vector<std::string> expected;
  };
  // Texts sort by character code, so "B" comes before "a", and values that differ only in case
  // stay separate entries.
  const Case kCases[] = {
      {"('', 3, '', 0), ('', 1, '', 0), ('', 3, '', 0), ('', 2, '', 0), ('', 1, '', 0), "
       "('', 3, '', 0)",
       {"1", "2", "3"}},
      {"('', 'b', '', 0), ('', 'a', '', 0), ('', 'b', '', 0), ('', 'B', '', 0)", {"B", "a", "b"}},
      // Numbers before texts; 5 and "5" are two entries; 0 and "" are values like any other.
      {"('', '5', '', 0), ('', 5, '', 0), ('', 0, '', 0), ('', '', '', 0), ('', 5, '', 0)",
       {"0", "5", "", "5"}},
      // Repeats further apart than three values still give one entry.
      {"('', 1, '', 0), ('', 2, '', 0), ('', 3, '', 0), ('', 4, '', 0), ('', 1, '', 0), "
       "('', 2, '', 0)",
       {"1", "2", "3", "4"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.values);
    auto dl = Items(c.values);
    auto list = dl->Analyzer()->SingleOccurrence("Preis");
    EXPECT_EQ(Strings(*list), c.expected);
    // An unknown field gives an empty list rather than a null pointer, so Count() can be called
    // directly.
    EXPECT_EQ(dl->Analyzer()->SingleOccurrence("Nope")->Count(), 0);
    EXPECT_TRUE(Errors().empty()) << State().errorText;
    ResetState();
  }
}

TEST_F(FillTest, AnalyzerOnARecordSubsetChangesTheSharedRecords) {
  auto dl = Items("('a', 1, '', 0), ('b', 2, '', 0), ('c', 3, '', 0)");
  // The subset holds pointers to the layer's own records, not copies, here the third and the
  // first.
  auto subset = Collection<std::shared_ptr<clsOfflineRecord>>::Create();
  subset->Add(dl->GetOfflineRecordset()->Records(3));
  subset->Add(dl->GetOfflineRecordset()->Records(1));
  auto analyzer = clsAnalyzer::Create();
  // An analyzer created by hand has to be given both its layer and its records before it
  // calculates; dl->Analyzer() returns one with both set.
  analyzer->ParentDataLayer(dl);
  analyzer->RecordCollection(subset);
  analyzer->CalculateFieldAndValue1("Preis", "*", 10, "Grenze");
  // Read through the layer, the first and third records show 1 * 10 and 3 * 10, while the second,
  // outside the subset, keeps 0.
  EXPECT_EQ(Texts(*dl, "Grenze"), (std::vector<std::string>{"10", "0", "30"}));
  // The only 0 in Grenze belongs to the second record, so a count of 0 proves that counting is
  // limited to the subset.
  EXPECT_EQ(analyzer->OccurrenceCount("Grenze", Variant(0.0), true), 0);
}

}  // namespace
}  // namespace bontaro::testing

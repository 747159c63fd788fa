// Field calculations of the analyzer on rows loaded from a real SQLite file: field op field,
// field op value, value op field, formula fields, rounding, readings, messages, and the
// analyzer handed out by the DataLayer.
#include <string>
#include <vector>

#include "tests/calc/analyzer_fixture.h"

namespace bontaro::testing {
namespace {

// Runs field calculations on a few loaded rows and compares the target column, read back as text,
// with the expected results and the exact lines of the error list. A test loads its rows once and
// then calls the analyzer several times on the same records, so a later check can depend on what
// an earlier call left in the target. Error lines also pile up until ClearErrors, which makes the
// order of calls inside a test matter. Starting values in the target are picked so that a written
// zero can be told from an untouched record.
class CalcTest : public AnalyzerTest {
 protected:
  // Gives three records. The quotients of Umsatz and UmsatzVorjahr are a recurring fraction and
  // two exact halves, and Notiz holds a text with a leading number, a text without one, and a
  // null.
  std::shared_ptr<DataLayer> TwoRows() {
    return Sales(
        "('A', 10, 3, 1, '12 kg', 0), ('B', 2.5, 1, 2, 'abc', 0), ('C', 3.5, 1, 3, NULL, 0)");
  }
};

TEST_F(CalcTest, CalculateFieldsWritesDoublesRoundedAsAsked) {
  auto dl = TwoRows();
  auto analyzer = dl->Analyzer();
  analyzer->CalculateFields("Umsatz", "/", "UmsatzVorjahr", "Ziel");
  // 10 / 3 appears with 15 significant digits because the comparison goes through the text form;
  // the stored value is a double, as the next check shows.
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"3.33333333333333", "2.5", "3.5"}));
  EXPECT_EQ(Column(*dl, "Ziel")[0].VarType(), vbDouble);
  analyzer->CalculateFields("Umsatz", "/", "UmsatzVorjahr", "Ziel", 2);
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"3.33", "2.5", "3.5"}));
  analyzer->CalculateFields("Umsatz", "/", "UmsatzVorjahr", "Ziel", 0);
  // Halves round to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Rounding halves upward
  // would give 3 for the second record.
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"3", "2", "4"}));
  EXPECT_TRUE(Errors().empty()) << State().errorText;
  // No change marks of its own.
  EXPECT_FALSE(dl->DataChanged());
  // Ziel is the seventh selected column. Neither the record nor that field may count as edited
  // after a calculation, although the values were overwritten three times.
  for (const auto& record : dl->GetOfflineRecordset()->RecordListRef().Items()) {
    EXPECT_FALSE(record->HasChanged());
    EXPECT_FALSE(record->FieldAt(7)->HasChanged());
  }
}

TEST_F(CalcTest, ValueAndFieldOperandsAndTheTargetAsSource) {
  auto dl = TwoRows();
  auto analyzer = dl->Analyzer();
  analyzer->CalculateFieldAndValue1("Notiz", "+", 0.5, "Ziel");
  // "12 kg" counts as 12 by its leading number, while "abc" and the null count as 0, so adding 0.5
  // gives 12.5, 0.5 and 0.5 without a message.
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"12.5", "0.5", "0.5"}));
  analyzer->CalculateFieldAndValue2(100, "-", "Menge", "Ziel");
  // The constant is the left operand here: 100 - 1 = 99. Swapped operands would give -99.
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"99", "98", "97"}));
  analyzer->CalculateFieldAndValue1("Menge", "^", 2, "Menge");
  EXPECT_EQ(Texts(*dl, "Menge"), (std::vector<std::string>{"1", "4", "9"}));
  // One field is both operands and the target, so both must be read before the result is written:
  // 2.5 * 2.5 = 6.25.
  analyzer->CalculateFields("Umsatz", "*", "Umsatz", "Umsatz");
  EXPECT_EQ(Texts(*dl, "Umsatz"), (std::vector<std::string>{"100", "6.25", "12.25"}));
  EXPECT_TRUE(Errors().empty()) << State().errorText;
}

TEST_F(CalcTest, ZeroDivisorGivesZeroAndOneMessagePerRecord) {
  // Ziel starts at 9, so the zeros expected below prove that the failing records were written and
  // not skipped.
  auto dl = Sales("('A', 5, 0, 1, '', 9), ('B', 6, 2, 1, '', 9), ('C', 7, 0, 1, '', 9)");
  dl->Analyzer()->CalculateFields("Umsatz", "/", "UmsatzVorjahr", "Ziel");
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"0", "3", "0"}));
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{
                "Analyzer.CALC: 5 / 0: Division by Zero is not allowed. Value set to 0",
                "Analyzer.CALC: 7 / 0: Division by Zero is not allowed. Value set to 0"}));
}

TEST_F(CalcTest, UnknownNamesAndOperatorsTouchNothingAndGiveOneMessage) {
  struct Case {
    int member;  // 1 CalculateFields, 2 CalculateFieldAndValue1, 3 CalculateFieldAndValue2
    const char* field;
    const char* op;
    const char* message;
  };
  // Messages are compared character for character, so the spelling, the double space and the
  // differing prefixes belong to the expected behaviour. An unknown field in
  // CalculateFieldAndValue2 is reported under the name CalculateFields.
  constexpr Case kCases[] = {
      {1, "Nope", "+", "Analyzer.CalculateFields: Sourcefields or target field is not reckognized"},
      {1, "Umsatz", "x", "Analyze.CalculateFields: Operator  not allowed"},
      {2, "Nope", "+",
       "Analyzer.CalculateFieldAndValue1: Sourcefields or target field is not reckognized"},
      {2, "Umsatz", ">=", "Analyze.CalculateFieldAndValue1: Operator  not allowed"},
      {3, "Nope", "*", "Analyzer.CalculateFields: Sourcefields or target field is not reckognized"},
      {3, "Umsatz", "", "Analyze.CalculateFieldAndValue2: Operator  not allowed"},
  };
  auto dl = TwoRows();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    // All cases share one data layer and one error list; without clearing, the second case would
    // see two messages.
    ClearErrors();
    auto analyzer = dl->Analyzer();
    if (c.member == 1) analyzer->CalculateFields(c.field, c.op, "Menge", "Ziel");
    if (c.member == 2) analyzer->CalculateFieldAndValue1(c.field, c.op, 2, "Ziel");
    // The field under test is the right operand for this member and the left one for the other
    // two.
    if (c.member == 3) analyzer->CalculateFieldAndValue2(2, c.op, c.field, "Ziel");
    EXPECT_EQ(Errors(), std::vector<std::string>{c.message});
    // Ziel was loaded as 0 and no case may write it, so the same rows serve the whole table.
    EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"0", "0", "0"}));
  }
  ClearErrors();
  dl->Analyzer()->CalculateFields("Umsatz", "+", "Menge", "NoTarget");
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(CalcTest, CommaDecimalsNeedGermanKeyboard) {
  auto dl = Sales("('A', 1.5, 0, 1, '2,5', 0)");
  // Switching the region after loading leaves the stored double at 1.5 but turns its text form
  // into "1,5", which is what the calculation reads.
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  auto analyzer = dl->Analyzer();
  analyzer->CalculateFieldAndValue1("Umsatz", "*", 2, "Ziel");
  EXPECT_EQ(Column(*dl, "Ziel")[0].AsDouble(), 2);  // "1,5" reads as 1
  // 99 fills the rounding argument so that the last flag can be given. With the flag the comma
  // counts as decimal sign: 1.5 * 2 = 3.
  analyzer->CalculateFieldAndValue1("Umsatz", "*", 2, "Ziel", 99, true);
  EXPECT_EQ(Column(*dl, "Ziel")[0].AsDouble(), 3);
  analyzer->CalculateFieldAndValue1("Notiz", "+", 0, "Ziel", 99, true);
  EXPECT_EQ(Column(*dl, "Ziel")[0].AsDouble(), 2.5);
  SetRegionalSettings(RegionalSettings::Preset("en-US"));
  // Under en-US the text is "1.5"; the flag must not spoil a number that already has a point.
  analyzer->CalculateFieldAndValue1("Umsatz", "*", 2, "Ziel", 99, true);
  EXPECT_EQ(Column(*dl, "Ziel")[0].AsDouble(), 3);
}

TEST_F(CalcTest, NegativeRoundingGivesZeroWithAMessage) {
  auto dl = Sales("('A', 1.5, 0, 1, '', 7)");
  dl->Analyzer()->CalculateFieldAndValue1("Umsatz", "+", 1, "Ziel", -1);
  // The sum would be 2.5 and Ziel held 7, so 0 shows that the failed rounding replaces the result.
  EXPECT_EQ(Column(*dl, "Ziel")[0].AsDouble(), 0);
  EXPECT_EQ(Errors(),
            std::vector<std::string>{"Analyzer.calc: Invalid procedure call or argument"});
}

TEST_F(CalcTest, FormulaWithFieldReferences) {
  auto dl = Sales("('A', 110, 100, -5, '', 0), ('B', 50, 200, 4, '', 0)");
  auto analyzer = dl->Analyzer();
  analyzer->CalculateFormula("<Umsatz>/<UmsatzVorjahr>*100", "Ziel");
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"110", "25"}));
  analyzer->CalculateFormula("<Umsatz>/<UmsatzVorjahr>*100/3", "Ziel", 1);
  // 110 / 3 = 36.67 and 25 / 3 = 8.33, rounded to one decimal.
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"36.7", "8.3"}));
  // A negative value keeps its sign in front of an operator.
  analyzer->CalculateFormula("<Menge>*2", "Ziel");
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"-10", "8"}));
  analyzer->CalculateFormula("<Umsatz>*2+<Menge>/2", "Ziel");
  // Products and quotients come before the sum, also with a negative value after the plus: 110 * 2
  // + -5 / 2 = 220 - 2.5 = 217.5.
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"217.5", "102"}));
  EXPECT_TRUE(Errors().empty()) << State().errorText;
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(CalcTest, FormulaFailuresAndStops) {
  auto dl = Sales("('A', 110, 100, 1, '', 7), ('B', 50, 200, 2, '', 7)");
  auto analyzer = dl->Analyzer();
  // A formula that fails to evaluate gives 0 for the record, without a message.
  analyzer->CalculateFormula("<Umsatz>+", "Ziel");
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"0", "0"}));
  EXPECT_TRUE(Errors().empty()) << State().errorText;

  // Puts 7 back into both records, so the next check can tell a record that was written from one
  // that was never reached.
  dl->FillField("Ziel", Variant(7.0), true);
  analyzer->CalculateFormula("<Umsatz>/<UmsatzVorjahr", "Ziel");
  // The first record gets 0 and the run ends there, so the second keeps 7. The list holds the
  // cause first, then the notice of the stop.
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"0", "7"}));
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "Cannot analyze Formula '<Umsatz>/<UmsatzVorjahr' as closing bracket > "
                          "is missing",
                          "Analyzer.CalculateFields: Stopped due to errors in CalcFormulaField "
                          "function"}));

  ClearErrors();
  analyzer->CalculateFormula("<Umsatz>*<Nope>", "Ziel");
  // Ziel was not refilled, so it is the 7 of the second record that shows the run stopped at the
  // first.
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"0", "7"}));
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{
                "Analyzer.CalcFormulaField: Object variable or With block variable not set",
                "Analyzer.CalculateFields: Stopped due to errors in CalcFormulaField function"}));

  ClearErrors();
  analyzer->CalculateFormula("<Umsatz>", "Nope");
  // An unknown target gives a single message, with no stop notice after it, and leaves Ziel as it
  // was.
  EXPECT_EQ(Errors(),
            std::vector<std::string>{
                "Analyzer.CalculateFieldAndValue1: Target field 'Nope' is not reckognized"});
  EXPECT_EQ(Texts(*dl, "Ziel"), (std::vector<std::string>{"0", "7"}));
}

TEST_F(CalcTest, FormulaHelpBoxIsShownEvenWithMessagesSuppressed) {
  auto dl = Sales("('A', 1, 1, 1, '', 0)");
  dl->SuppressAllMessages(true);
  dl->Analyzer()->CalculateFormula("<Umsatz>+1", "Ziel", 99, true);
  // Must be an ASSERT, since the lines below index the first box.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Hilfe");
  EXPECT_EQ(boxes_[0].buttons, ui::vbInformation);
  EXPECT_EQ(boxes_[0].prompt,
            "Sie können einen beliebigen String übergeben und dabei auch Feldnamen angeben in "
            "eckigen Klammern. Beispiel:\r\n<Umsatz>/<UmsatzVorjahr>*100");
  // Showing the help does not replace the calculation: 1 + 1 is still written.
  EXPECT_EQ(Texts(*dl, "Ziel"), std::vector<std::string>{"2"});
}

TEST_F(CalcTest, EveryReadOfAnalyzerIsANewAnalyzerOnTheSameRecords) {
  auto dl = TwoRows();
  auto first = dl->Analyzer();
  auto second = dl->Analyzer();
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Records(), second->Records());
  EXPECT_EQ(first->Records(), dl->GetOfflineRecordset()->RecordCollection());
  EXPECT_EQ(first->ParentDataLayer(), dl);
  EXPECT_EQ(first->Parent(), std::static_pointer_cast<Object>(dl));
  // The analyzer does not keep its data layer alive.
  std::weak_ptr<DataLayer> weak = dl;
  // Drops the last strong reference held here; if an analyzer owned its layer, the weak pointer
  // would stay valid.
  dl.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(first->ParentDataLayer(), nullptr);
  first->CalculateFieldAndValue1("Umsatz", "+", 1, "Ziel");
  // Calculating after the layer is gone must end in one reported error, not in a crash.
  EXPECT_EQ(Errors().size(), 1u);
}

}  // namespace
}  // namespace bontaro::testing

// Randomized equivalence of the fast paths with the general conversions and the text way:
// the number text and reading against the runtime's, the prepared formula against the
// formula with its references replaced as texts, the pivot's leading-number reading against
// Val, and whole formula fields against the text way computed here, with values whose text
// changes the formula (negative numbers, "1E+20", "2+3", empty, null).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bontaro/calc/formula.h"
#include "bontaro/calc/formula_template.h"
#include "bontaro/calc/number_form.h"
#include "bontaro/calc/value_reading.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/number_text.h"
#include "bontaro/runtime/text.h"
#include "tests/calc/analyzer_fixture.h"

namespace bontaro::testing {
namespace {

// Compares fast number and formula routines with slower reference routes on random input and
// demands the same double, bit for bit, apart from places that accept zeros of either sign. The
// generators take a fixed seed per test, so a failure can be repeated; adding or removing a draw
// shifts the values that follow. Number texts depend on the current regional settings, so the
// tests that walk through regions must set the region before making texts. Inputs a fast route
// declines are skipped in the formula test, which counts the rest to make sure enough was
// compared.
constexpr const char* kRegions[] = {"en-US", "de-DE", "ISO"};

// Stricter than ==: 0.0 and -0.0 differ here, while a NaN equals another with the same bits.
// Callers that accept either zero add their own test for it.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A double of a random kind: random bits, a few decimals, a whole number, a tie at the 16th
// digit, tiny or huge.
double RandomDouble(std::mt19937_64& rng) {
  // Cases 0 to 4 and 6 to 8 are spelled out, so the default stands for 5 alone.
  switch (rng() % 9) {
    case 6: {
      // Products and quotients of two-decimal numbers, as formula steps make them.
      const double a = static_cast<double>(static_cast<int64_t>(rng() % 200001) - 100000) / 100;
      // The added 1 keeps the divisor at 0.01 or more, so the quotient below is finite.
      const double b = static_cast<double>(rng() % 100000 + 1) / 100;
      return (rng() & 1) ? a * b : a / b;
    }
    case 7: {
      // Shifting by 12 leaves 52 bits, which fill only the fraction of a double. Sign and exponent
      // stay zero, giving a positive denormal; if all bits are zero, 1e-310 is used instead of 0.
      uint64_t bits = rng() >> 12;  // a denormal number
      double x = 0;
      std::memcpy(&x, &bits, sizeof x);
      return bits ? x : 1e-310;
    }
    case 8:
      // Builds a number halfway between two three-decimal values, such as 1.2345, then steps to
      // the neighbouring double below or above, where a rounding shortcut is most likely to pick
      // the wrong side.
      return std::nextafter(static_cast<double>(rng() % 100000000) / 1000.0 + 0.0005,
                            (rng() & 1) ? 0.0 : 1e300);
    case 0: {
      uint64_t bits = rng();
      double x = 0;
      std::memcpy(&x, &bits, sizeof x);
      // Random bits can also form an infinity or a NaN, which have no number text; 1.5 replaces
      // them.
      return std::isfinite(x) ? x : 1.5;
    }
    case 1:
      return static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) / 100.0;
    case 2:
      // 53 bits are kept, so the whole number converts to a double without rounding.
      return static_cast<double>(static_cast<int64_t>(rng() >> 11)) * ((rng() & 1) ? 1 : -1);
    case 3:
      // A whole part of 15 digits followed by .5 puts a 5 at the 16th digit. The half is exact at
      // this size, so cutting to 15 digits meets a true tie.
      return static_cast<double>(100000000000000 + rng() % 800000000000000) + 0.5;
    case 4:
      return std::ldexp(static_cast<double>(rng() % 1000000 + 1), -static_cast<int>(rng() % 80));
    default:
      // The exponent runs from -20 to 19, which covers both plain and exponent notation.
      return static_cast<double>(rng() % 10000) * std::pow(10.0, static_cast<int>(rng() % 40) - 20);
  }
}

TEST(FastPathEquivalence, NumberTextIsTheRuntimesTextForm) {
  std::mt19937_64 rng(1);
  for (int i = 0; i < 60000; ++i) {
    const double x = RandomDouble(rng);
    for (char decimal : {'.', ','}) {
      std::string text;
      double readBack = 0;
      // The return value tells whether readBack can be used; the text has to be right in either
      // case.
      const bool known = NumberText(x, decimal, text, &readBack);
      ASSERT_EQ(text, detail::FormatFloating(x, 15, decimal)) << x;
      {
        RegionalSettings region;
        region.decimalSeparator = decimal;
        // The grouping sign must differ from the decimal sign, or the reader could not tell "1,5"
        // with a decimal comma from a grouped number.
        region.groupingSeparator = decimal == '.' ? ',' : '.';
        double read = 0;
        ASSERT_EQ(detail::ReadRegionalNumber(text, region, read), detail::NumberReading::kNumber);
        // FifteenDigitValue has to give what reading the 15-digit text would give, without making
        // the text: for 10 / 3 that is the double of 3.33333333333333, not 10 / 3 itself.
        const double fifteen = FifteenDigitValue(x);
        ASSERT_TRUE(SameBits(fifteen, read) || (fifteen == 0 && read == 0)) << text;
      }
      // Only when NumberText vouches for its read-back value is it held against a real reading of
      // the text.
      if (known) {
        RegionalSettings region;
        region.decimalSeparator = decimal;
        region.groupingSeparator = decimal == '.' ? ',' : '.';
        double again = 0;
        ASSERT_EQ(detail::ReadRegionalNumber(text, region, again), detail::NumberReading::kNumber);
        ASSERT_TRUE(SameBits(readBack, again) || (readBack == 0 && again == 0)) << text;
      }
    }
  }
}

TEST(FastPathEquivalence, NumberReadingIsTheRuntimesReading) {
  std::mt19937_64 rng(2);
  // Digits fill 16 of the 26 places, so random texts often come close to numbers; the rest are
  // separators, signs, exponent letters, blanks and the parts of "&H".
  static const char kAlphabet[] = "0123456789012345.,-+Ee &H ";
  for (const char* name : kRegions) {
    SetRegionalSettings(RegionalSettings::Preset(name));
    for (int i = 0; i < 40000; ++i) {
      std::string text;
      // About a third of the texts are proper number texts; the others are 0 to 23 random
      // characters, so the empty text is covered too.
      if (rng() % 3 == 0) {
        text = NumberText(RandomDouble(rng), CurrentRegionalSettings().decimalSeparator);
      } else {
        const size_t n = rng() % 24;
        for (size_t k = 0; k < n; ++k) text += kAlphabet[rng() % (sizeof kAlphabet - 1)];
      }
      double fast = 0;
      double full = 0;
      // ReadNumberText takes no region and relies on the current one, which is why the region is
      // set before the loop.
      const auto a = ReadNumberText(text, fast);
      const auto b = detail::ReadRegionalNumber(text, CurrentRegionalSettings(), full);
      // Both readers must agree on the kind of result, refusals included. The values are compared
      // only for a number, and here even the sign of a zero counts.
      ASSERT_EQ(static_cast<int>(a), static_cast<int>(b)) << name << " '" << text << "'";
      if (b == detail::NumberReading::kNumber) {
        ASSERT_TRUE(SameBits(fast, full)) << text;
      }
    }
  }
  SetRegionalSettings(RegionalSettings::Preset("ISO"));
}

// Value texts that fit the prepared shape and texts that do not.
std::string RandomValueText(std::mt19937_64& rng) {
  // Many of these change the formula once inserted. With "2+3" for <B> and 2 for <A>, "<A>*<B>"
  // turns into 2*2+3 = 7, not 2 * 5 = 10.
  static const char* const kSpecial[] = {"1E+20", "1E-05", "2+3", "-5",    "5-", "+",   "-",
                                         "",      "abc",   "1,5", "12 kg", "Pi", "E",   "-0",
                                         "2--3",  "1",     "0",   "1.5.5", "3E", "+/-", "(2"};
  switch (rng() % 3) {
    case 0:
      return kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0])];
    case 1:
      return NumberText(static_cast<double>(static_cast<int64_t>(rng() % 20001) - 10000) / 100.0,
                        CurrentRegionalSettings().decimalSeparator);
    default:
      return NumberText(RandomDouble(rng), CurrentRegionalSettings().decimalSeparator);
  }
}

TEST(FastPathEquivalence, PreparedFormulaIsTheTextWay) {
  static const char* const kFormulas[] = {
      "<A>*<B>+<C>/2", "-<A>",        "<A>-<B>",        "(<A>)%",      "Int(<A>)SQRT",
      "<A>/x",         "+/<A>",       "2<A>",           "<A><B>",      "Rnd2(<A>)",
      "<A>^<B>",       "<A>",         "(<A>+<B>)*<C>",  "<A>SQRT+<B>", "<A>+",
      "<A>*-<B>",      "<B>/<A>/<C>", "SIN-°(<A>)+<B>", "<A>1/x",      "<A>/-<B>",
      "Rnd0(<A>)+<A>", "<A>%*<B>",    "((<A>)-(<B>))",  "<A>E+<B>",    "<C>5",
  };
  // The position in this list ties a reference to its value: texts[0] stands for <A>, texts[1] for
  // <B>, texts[2] for <C>.
  const std::vector<std::string> patterns = {"<A>", "<B>", "<C>"};
  std::mt19937_64 rng(3);
  int prepared = 0;
  int evaluated = 0;
  for (const char* name : kRegions) {
    SetRegionalSettings(RegionalSettings::Preset(name));
    for (const char* formula : kFormulas) {
      FormulaTemplate shape;
      // A formula the template cannot prepare is left out, not failed; the count at the end limits
      // how often that may happen.
      if (!shape.Prepare(formula, patterns)) continue;
      ++prepared;
      for (int i = 0; i < 1500; ++i) {
        const std::vector<std::string> texts = {RandomValueText(rng), RandomValueText(rng),
                                                RandomValueText(rng)};
        double fast = 0;
        bool fastFailed = false;
        // Evaluate may also decline single value texts. Returning false means no result, whereas
        // fastFailed reports a formula that was evaluated and found in error.
        if (!shape.Evaluate(texts, fast, fastFailed)) continue;
        ++evaluated;
        std::string working = formula;
        // Values are inserted one reference after another. No value text contains "<", so an
        // inserted value cannot be taken for a later reference.
        for (size_t k = 0; k < patterns.size(); ++k)
          working = Replace(working, patterns[k], texts[k]);
        Formula reference;
        reference.FormulaString(working);
        const double expected = reference.CalcFormula();
        ASSERT_TRUE(SameBits(fast, expected))
            << name << " " << working << ": " << fast << " vs " << expected;
        // The error state has to agree as well, because a failed formula and a true zero could
        // give the same number.
        ASSERT_EQ(fastFailed, reference.HasErrors()) << working;
      }
    }
  }
  SetRegionalSettings(RegionalSettings::Preset("ISO"));
  // 25 formulas in 3 regions allow at most 75 preparations and 112500 evaluations. These lower
  // limits catch a template that declines nearly everything and would otherwise pass unchecked.
  EXPECT_GT(prepared, 40);
  EXPECT_GT(evaluated, 25000);
}

TEST(FastPathEquivalence, LeadingNumberOfValuesIsVal) {
  std::mt19937_64 rng(4);
  for (const char* name : kRegions) {
    SetRegionalSettings(RegionalSettings::Preset(name));
    for (int i = 0; i < 50000; ++i) {
      Variant v;
      switch (rng() % 7) {
        case 0:
          v = Variant(RandomDouble(rng));
          break;
        case 1:
          v = Variant(static_cast<int32_t>(rng()));
          break;
        case 2:
          v = Variant(static_cast<long long>(rng()));
          break;
        case 3:
          v = Variant(RandomValueText(rng));
          break;
        case 4:
          v = Variant((rng() & 1) != 0);
          break;
        case 5:
          v = Variant::FromDate(static_cast<double>(rng() % 80000));
          break;
        default:
          v = Variant(static_cast<float>(RandomDouble(rng) / 1e30));
          break;
      }
      double expected = 0;
      bool raised = false;
      try {
        // Val can raise an error for some values; the fast reading must then raise one too, so the
        // outcome is noted before the two are compared.
        expected = Val(v);
      } catch (const std::exception&) {
        raised = true;
      }
      if (raised) {
        EXPECT_ANY_THROW(LeadingNumberOfValue(v));
        continue;
      }
      const double got = LeadingNumberOfValue(v);
      // Either zero is accepted here, since the sign of a zero may differ between the two
      // readings.
      ASSERT_TRUE(SameBits(got, expected) || (got == 0 && expected == 0))
          << name << " " << v.VarType() << " " << got << " vs " << expected;
    }
  }
  SetRegionalSettings(RegionalSettings::Preset("ISO"));
}

// Whole formula fields: the analyzer against the text way computed here (the values'
// texts replaced into the formula, evaluated by a new Formula, then the result's text read
// by its leading number).
class FormulaFieldEquivalence : public AnalyzerTest {};

TEST_F(FormulaFieldEquivalence, CalculateFormulaIsTheTextWay) {
  std::mt19937_64 rng(5);
  for (const char* name : {"en-US", "de-DE"}) {
    SetRegionalSettings(RegionalSettings::Preset(name));
    auto dl = NewLayer();
    std::string table = "T";
    std::string columns = "ID;A;B;C;T";
    ASSERT_TRUE(dl->CreateNewVirtualOfflineTable(table, columns));
    // Keeps the source values next to the table, so the expected results do not depend on reading
    // them back from it.
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < 3000; ++i) {
      std::vector<Variant> row;
      // Of five draws one gives a text, one a null, one a whole number and two a number with up to
      // two decimals, so most formulas get ordinary values and some get disruptive ones.
      for (int k = 0; k < 3; ++k) {
        switch (rng() % 5) {
          case 0:
            row.push_back(Variant(RandomValueText(rng)));
            break;
          case 1:
            row.push_back(Variant::Null());
            break;
          case 2:
            row.push_back(Variant(static_cast<int32_t>(rng() % 2001) - 1000));
            break;
          default:
            row.push_back(Variant(
                static_cast<double>(static_cast<int64_t>(rng() % 200001) - 100000) / 100.0));
            break;
        }
      }
      dl->AddNew();
      dl->SetFieldValue("ID", Variant(i + 1));
      dl->SetFieldValue("A", row[0]);
      dl->SetFieldValue("B", row[1]);
      dl->SetFieldValue("C", row[2]);
      rows.push_back(row);
    }
    ClearErrors();
    for (const char* formula : {"<A>*<B>+<C>/2", "-<A>-<B>*(<C>)", "Rnd2(<A>/3)+<B>%"}) {
      SCOPED_TRACE(formula);
      // T is not referenced by any of the formulas, so each one starts from the same sources and
      // simply overwrites the previous results.
      dl->Analyzer()->CalculateFormula(formula, "T");
      const std::vector<Variant> got = Column(*dl, "T");
      for (size_t i = 0; i < rows.size(); ++i) {
        std::string working = formula;
        const char* refs[] = {"<A>", "<B>", "<C>"};
        for (int k = 0; k < 3; ++k) {
          const Variant& v = rows[i][static_cast<size_t>(k)];
          // A null is inserted as an empty text, not as 0: "<A>*<B>" with a null <A> becomes "*5".
          working = Replace(working, refs[k], v.IsNull() ? std::string() : CStr(v));
        }
        Formula reference;
        reference.FormulaString(working);
        // The round trip through text belongs to the expected value. CStr keeps 15 digits, so
        // comparing with the raw result of CalcFormula would fail for results such as a third.
        const double expected = Val(CStr(Variant(reference.CalcFormula())));
        ASSERT_TRUE(SameBits(got[i].AsDouble(), expected) ||
                    (got[i].AsDouble() == 0 && expected == 0))
            << name << " " << working << ": " << got[i].AsDouble() << " vs " << expected;
      }
    }
    // Some of the random rows make formulas that cannot be evaluated; they must give 0 without
    // adding a message.
    EXPECT_TRUE(Errors().empty()) << State().errorText;
  }
}

}  // namespace
}  // namespace bontaro::testing

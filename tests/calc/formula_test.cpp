// Formula: marking and splitting into parts, evaluation of every rule, the tolerated faults,
// the failures, the 16-bit limits and the object's state across evaluations.
#include <gtest/gtest.h>

#include <string>

#include "bontaro/calc/formula.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro {
namespace {

// Runs short formulas through Formula and compares the marked text, the parts, the value and the
// error state with fixed expectations. A formula is set with FormulaString; Tokenize marks it with
// backslashes and cuts it into typed parts with priorities, and CalcFormula does the same on its
// own before it reduces the parts to a number. Tables of cases drive the tests of splitting, type
// codes and evaluation, while the later tests follow single objects through failures, kept state
// and size limits. Results depend on the regional decimal separator, so the fixture sets it around
// every test.
class FormulaTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRegionalSettings(RegionalSettings::Preset("en-US")); }
  // The settings outlive the fixture object, so a test that switches them, as the de-DE one does,
  // relies on this reset.
  void TearDown() override { SetRegionalSettings(RegionalSettings::Preset("ISO")); }
};

// The parts of a split as "text|TYPE|prio" joined by blanks.
std::string PartsOf(const std::string& formula, std::string* marked = nullptr) {
  Formula f;
  f.FormulaString(formula);
  f.Tokenize();
  // Must follow Tokenize, because the getter then returns the text with its marks instead of the
  // text that was set.
  if (marked) *marked = f.FormulaString();
  std::string out;
  const auto parts = f.Parts();
  for (const auto& part : *parts) {
    if (!out.empty()) out += ' ';
    // An empty content still prints its bars: "-5" starts with a mark, so its first part is an
    // empty value and shows as "|VL|0".
    out += part->strContent + "|" + part->strType + "|" + std::to_string(part->intPrio);
  }
  return out;
}

struct SplitCase {
  const char* formula;
  const char* marked;
  const char* parts;
};

// The priorities show how brackets work: "+" has 1 and "*" has 2, but the "+" in "2*(3+4)" gets 10
// more and becomes 11, so it is worked out before the "*". A bracket after a function carries 14,
// which is 10 plus the function's 4. Two marks in a row enclose an empty value part, as between
// ")" and "*" in "Int(2.5)*2".
constexpr SplitCase kSplits[] = {
    {"2+3", "2\\+\\3\\", "2|VL|0 +|OP|1 3|VL|0"},
    {"-5", "\\-\\5\\", "|VL|0 -|OP|1 5|VL|0"},
    {"2*(3+4)", "2\\*\\\\(\\3\\+\\4\\)\\",
     "2|VL|0 *|OP|2 |VL|0 (|KO|10 3|VL|10 +|OP|11 4|VL|10 )|KC|0"},
    {"Int(2.5)*2", "Int\\(\\2.5\\)\\\\*\\2\\",
     "Int|FN|4 (|KO|14 2.5|VL|10 )|KC|0 |VL|0 *|OP|2 2|VL|0"},
    {"16SQRT+2", "16\\SQRT\\\\+\\2\\", "16|VL|0 SQRT|MD|5 |VL|0 +|OP|1 2|VL|0"},
    {"41/x", "4\\1/x\\", "4|VL|0 1/x|MD|5"},
    {"5+/-", "5\\+/-\\", "5|VL|0 +/-|MD|5"},
    {"SIN-°(30)", "SIN-°\\(\\30\\)\\", "SIN-°|FN|4 (|KO|14 30|VL|10 )|KC|0"},
    {"2*Pi", "2\\*\\Pi\\", "2|VL|0 *|OP|2 3.1415926535897932384626433832795|VL|0"},
    {"2*pi", "2\\*\\pi\\", "2|VL|0 *|OP|2 pi|VL|0"},
    {"7\\", "7\\", "7|VL|0"},
    // A function whose name the marking wraps takes its bracket as the lower-case form does.
    {"Rnd1(2.25)", "\\Rnd1\\\\(\\2.25\\)\\", "|VL|0 Rnd1|FN|4 (|KO|14 2.25|VL|10 )|KC|0"},
    {"rnd1(2.25)", "rnd1\\(\\2.25\\)\\", "rnd1|FN|4 (|KO|14 2.25|VL|10 )|KC|0"},
    {"9Sqrt", "9Sqrt\\", "9Sqrt|VL|0"},
};

TEST_F(FormulaTest, MarkingAndSplitting) {
  for (const auto& c : kSplits) {
    SCOPED_TRACE(c.formula);
    std::string marked;
    // This call also fills marked, so it has to stay ahead of the comparison below.
    EXPECT_EQ(PartsOf(c.formula, &marked), c.parts);
    EXPECT_EQ(marked, c.marked);
  }
}

TEST_F(FormulaTest, TypeCodes) {
  struct Case {
    const char* text;
    const char* type;
  };
  // Case decides the type: "Ln" and "EXP" are functions while "ln" and "Exp" are plain values, so
  // a spelling can't be normalised without changing the result.
  constexpr Case kCases[] = {
      {"+", "OP"},    {"^", "OP"},      {"%", "MD"},     {"1/x", "MD"},  {"+/-", "MD"},
      {"Sqr", "MD"},  {"sqrt", "MD"},   {"INT", "FN"},   {"RND2", "FN"}, {"Rnd3", "FN"},
      {"rnd4", "FN"}, {"ATAN-R", "FN"}, {"Ln", "FN"},    {"EXP", "FN"},  {"(", "KO"},
      {")", "KC"},    {"ln", "VL"},     {"Exp", "VL"},   {"pi", "VL"},   {"", "VL"},
      {"12", "VL"},   {"Rnd5", "VL"},   {"SIN-x", "VL"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Formula::ClassifyToken(c.text), c.type);
  }
}

// An error text doesn't imply failure. "10/0+1" goes on with 0 for the quotient and returns 1,
// with hasErrors false, a filled errorInfo and one ignored fault; "5)" counts a fault but leaves
// errorInfo empty.
struct EvalCase {
  const char* formula;
  double value;
  bool hasErrors;
  const char* errorInfo;
  int ignored;
};

// Operators of equal rank run from left to right, so "2^3^2" is 8^2 = 64. A sign without a left
// operand subtracts from an empty value that counts as 0: "2*-3" becomes 2*0-3 = -3, and "-2^2"
// becomes 0-4 = -4. Key operators bind tighter than "*", so "200*50%" is 200*0.5 = 100.
constexpr EvalCase kEvaluations[] = {
    {"2+3*4", 14, false, "", 0},
    {"(2+3)*4", 20, false, "", 0},
    {"2-3-4", -5, false, "", 0},
    {"8/4/2", 1, false, "", 0},
    {"2^3^2", 64, false, "", 0},
    {"10/0+1", 1, false, "Cannot divide by 0", 1},
    {"-5", -5, false, "", 0},
    {"2*-3", -3, false, "", 0},
    {"3*(-2)", -6, false, "", 0},
    {"Int(2.5)*2", 4, false, "", 0},
    {"SIN-°(30)", 0.5, false, "", 0},
    {"COSIN-R(0)", 1, false, "", 0},
    {"COSIN-°(60)", 0.500000000000001, false, "", 0},
    {"TAN-°(90)", 0, false, "", 0},
    {"ATAN-°(1)", 45, false, "", 0},
    {"Ln(EXP(2))", 2, false, "", 0},
    {"16SQRT+2", 6, false, "", 0},
    {"200*50%", 100, false, "", 0},
    {"5+/-", -5, false, "", 0},
    {"41/x", 0.25, false, "", 0},
    {"9Sqrt", 0, true, "Type mismatch", 0},
    {"2*Pi", 6.28318530717959, false, "", 0},
    {"rnd1(2.25)", 2.2, false, "", 0},
    {"RND0(2.5)", 2, false, "", 0},
    {"RND0(3.5)", 3, false, "", 0},
    {"5)", 5, false, "", 1},
    {"((5)", 5, false, "", 1},
    {"(5", 0, true, "Subscript out of range", 0},
    {"12abc+1", 13, false, "", 0},
    {"abc+1", 1, false, "", 0},
    {"abc", 0, true, "Type mismatch", 0},
    {"", 0, true, "No Formulastring", 0},
    {"5*", 0, true, "Subscript out of range", 0},
    {"Int", 0, true, "Subscript out of range", 0},
    {"(0-1)SQRT", 0, true, "Invalid procedure call or argument", 0},
    {"Ln(0)", 0, true, "Invalid procedure call or argument", 0},
    {"01/x", 0, true, "Division by zero", 0},
    {"(0-8)^0.5", 0, true, "Invalid procedure call or argument", 0},
    {"EXP(1000)", 0, true, "Overflow", 0},
    {"EXP(700)*EXP(700)", 0, true, "Overflow", 0},
    // Open points: values side by side end with the error flag; the bracketed wrapped rounding
    // names work; Rnd3 and Rnd4 round; TAN-R has no special value at 90.
    {"2(3)", 0, true, "Formula cannot be evaluated: two values stand side by side", 0},
    {"Rnd1(2.25)", 2.2, false, "", 0},
    {"Rnd0(2.5)", 2, false, "", 0},
    {"Rnd2(10/3)", 3.33, false, "", 0},
    {"Rnd3(1.23456)", 1.235, false, "", 0},
    {"RND4(-1.23456)", -1.2346, false, "", 0},
    {"TAN-R(90)", -1.99520041220824, false, "", 0},
    // Empty stand-ins for 0 stay until their operator has used them.
    {"-2*3", -6, false, "", 0},
    {"(-2*3)", -6, false, "", 0},
    {"-2^2", -4, false, "", 0},
    {"Int(-2.5)", -3, false, "", 0},
    {"RND0(-2.5)", -2, false, "", 0},
    {"-5*2", -10, false, "", 0},
    {"2*3+-4/2", 4, false, "", 0},
    // A key after a closing bracket acts on the bracket's value.
    {"Int(16)SQRT", 4, false, "", 0},
    {"(2+2)%", 0.04, false, "", 0},
    {"(3+1)1/x", 0.25, false, "", 0},
    // A value's text can change the formula: "1E+20" splits at its "+".
    {"1E+20*2", 41, false, "", 0},
};

TEST_F(FormulaTest, Evaluation) {
  for (const auto& c : kEvaluations) {
    SCOPED_TRACE(c.formula);
    // A new object per case is required, since the error flag of a failed formula would carry over
    // to the next one.
    Formula f;
    f.FormulaString(c.formula);
    EXPECT_DOUBLE_EQ(f.CalcFormula(), c.value);
    EXPECT_EQ(f.HasErrors(), c.hasErrors);
    EXPECT_EQ(f.ErrorInfo(), c.errorInfo);
    EXPECT_EQ(f.IgnoredErrorCount(), c.ignored);
    // Success uses up the whole parts list, whereas a failed run may leave parts behind, so the
    // count is checked for successes alone.
    if (!c.hasErrors) {
      EXPECT_EQ(f.Parts()->Count(), 0);
    }
  }
}

TEST_F(FormulaTest, ExampleTraceOfBracketsAndOperators) {
  Formula f;
  f.FormulaString("(2+3)*4");
  EXPECT_EQ(f.CalcFormula(), 20);
  // CalcFormula leaves the marked text in the object. The doubled mark after ")" yields an empty
  // value part, which doesn't disturb the result: "+" at priority 11 gives 5, then "*" at 2 gives
  // 20.
  EXPECT_EQ(f.FormulaString(), "\\(\\2\\+\\3\\)\\\\*\\4\\");
}

TEST_F(FormulaTest, FailureStaysForTheObjectsLife) {
  Formula f;
  f.FormulaString("abc");
  EXPECT_EQ(f.CalcFormula(), 0);
  ASSERT_TRUE(f.HasErrors());
  // The one part left is the value "abc", which could not be turned into a number.
  const int32_t leftOver = f.Parts()->Count();
  EXPECT_EQ(leftOver, 1);
  f.FormulaString("2+3");
  EXPECT_EQ(f.CalcFormula(), 0);
  EXPECT_TRUE(f.HasErrors());
  // The second run still marks the new text, yet it returns 0 and keeps the old error; a new
  // formula therefore needs a new object to be evaluated.
  EXPECT_EQ(f.FormulaString(), "2\\+\\3\\");
  EXPECT_EQ(f.ErrorInfo(), "Type mismatch");
}

TEST_F(FormulaTest, ErrorInfoAndIgnoredCountAreKeptAndAssignable) {
  Formula f;
  f.ErrorInfo("before");
  f.IgnoredErrorCount(5);
  // Two faults are tolerated here, the division by 0 and the unmatched ")", so the preset count
  // goes from 5 to 7. The quotient counts as 0, which leaves 0+2 = 2.
  f.FormulaString("1/0+2)");
  EXPECT_EQ(f.CalcFormula(), 2);
  EXPECT_FALSE(f.HasErrors());
  EXPECT_EQ(f.ErrorInfo(), "Cannot divide by 0");
  EXPECT_EQ(f.IgnoredErrorCount(), 7);
}

TEST_F(FormulaTest, IntermediateResultsAreFifteenDigitTexts) {
  Formula f;
  f.FormulaString("1/3*3");
  // 1/3 becomes the text 0.333333333333333, times 3 gives 0.999999999999999.
  EXPECT_DOUBLE_EQ(f.CalcFormula(), 0.999999999999999);
}

TEST_F(FormulaTest, RegionalDecimalSeparator) {
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  Formula f;
  f.FormulaString("2,5*3");
  EXPECT_DOUBLE_EQ(f.CalcFormula(), 7.5);
  Formula g;
  // The formula has no decimal sign of its own, so the fraction arises during the calculation and
  // must survive under the comma setting too.
  g.FormulaString("1/4");
  EXPECT_DOUBLE_EQ(g.CalcFormula(), 0.25);
}

TEST_F(FormulaTest, BracketNestingBeyondSixteenBitsFails) {
  // Each open bracket raises the priority by 10, so 3300 of them would need 33000, above the
  // 16-bit maximum of 32767.
  std::string deep(3300, '(');
  deep += "1";
  Formula f;
  f.FormulaString(deep);
  EXPECT_EQ(f.CalcFormula(), 0);
  EXPECT_TRUE(f.HasErrors());
  EXPECT_EQ(f.ErrorInfo(), "Overflow");
  // Parts made before the limit stay in the list.
  EXPECT_GT(f.Parts()->Count(), 3000);

  // A depth of 100 reaches priorities of about 1000, far below the limit.
  std::string nested = std::string(100, '(') + "2" + std::string(100, ')') + "*3";
  Formula g;
  g.FormulaString(nested);
  EXPECT_EQ(g.CalcFormula(), 6);
  EXPECT_FALSE(g.HasErrors());
}

TEST_F(FormulaTest, MarkedTextBeyondSixteenBitsFails) {
  std::string text = "1";
  // The raw text has 22001 characters and would fit. Marking turns each "+1" into four characters,
  // so the marked text needs 1 + 4*11000 + 1 = 44002, which exceeds 32767.
  for (int i = 0; i < 11000; ++i) text += "+1";
  Formula f;
  f.FormulaString(text);
  EXPECT_EQ(f.CalcFormula(), 0);
  EXPECT_TRUE(f.HasErrors());
  EXPECT_EQ(f.ErrorInfo(), "Overflow");

  std::string shorter = "1";
  // By the same count the marked text has 12002 characters here and stays within the limit.
  for (int i = 0; i < 3000; ++i) shorter += "+1";
  Formula g;
  g.FormulaString(shorter);
  EXPECT_EQ(g.CalcFormula(), 3001);
}

}  // namespace
}  // namespace bontaro

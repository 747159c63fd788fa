// Formula: evaluates one arithmetic formula given as text ("2*(3+4)", "16SQRT+2",
// "SIN-°(30)", "Rnd2(10/3)") by marking it, splitting it into clsPart objects and reducing the
// part list step by step at its highest-priority part. All intermediate values are texts in
// the number-to-text form of the regional settings (15 significant digits).
//
// A Formula object is meant for one evaluation: CalcFormula rewrites FormulaString into its
// marked form, and once an evaluation failed the error flag stays set for good.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/calc/cls_part.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/object.h"

namespace bontaro {

class Formula : public Object {
 public:
  using PartList = Collection<std::shared_ptr<clsPart>>;

  Formula();
  static std::shared_ptr<Formula> Create();

  // The formula to evaluate; CalcFormula rewrites it into its marked form (every operator,
  // key and bracket wrapped in "\").
  std::string FormulaString() const { return formulaString_; }
  void FormulaString(const std::string& value) { formulaString_ = value; }

  // The last error text ("No Formulastring", "Cannot divide by 0", a failure's description);
  // empty at creation, never cleared by the object.
  std::string ErrorInfo() const { return errorInfo_; }
  void ErrorInfo(const std::string& value) { errorInfo_ = value; }

  // Faults the evaluation repaired: divisions by zero with "/" (quotient 0) and unmatched
  // brackets it removed. 0 at creation, never reset by the object.
  int32_t IgnoredErrorCount() const { return ignoredErrorCount_; }
  void IgnoredErrorCount(const int32_t& value) { ignoredErrorCount_ = value; }

  // Evaluates FormulaString and returns the result; 0 when the evaluation fails, which sets
  // the error flag and ErrorInfo. After a failure every later call returns 0 at once.
  double CalcFormula();

  // The error flag: False at creation; once True it stays True.
  bool HasErrors() const { return hasErrors_; }

  // A copy of the part list (library access for tests and tools): the parts of the last
  // Tokenize, nothing after a successful evaluation, the parts left over after a failed one.
  std::shared_ptr<PartList> Parts() const;

  // The type code of one part text: "OP", "MD", "FN", "KO", "KC", otherwise "VL".
  static std::string ClassifyToken(std::string_view token);

  // The marking and splitting alone (library access for tests and tools): MarkFormula, then
  // BuildTokenList, as CalcFormula starts. Returns False when the error flag is set after it.
  bool Tokenize();

 private:
  friend class FormulaTemplate;
  enum class Type : uint8_t { kNone, kVL, kOP, kMD, kFN, kKO, kKC };
  struct Part {
    std::string content;
    Type type = Type::kNone;
    int16_t prio = 0;
    // What the regional reading of `content` gives, when it is known to be a number.
    bool hasNumber = false;
    double number = 0;
    // A result whose text is made only when something reads it: `content` is then empty and
    // stands for the number text of `source`.
    bool textPending = false;
    double source = 0;
    bool HasText() const { return textPending || !content.empty(); }
  };
  // Makes a pending text.
  static void MakeText(Part& part);
  // The lenient / strict reading of a part's text, from the known number when there is one.
  double NumberOf(Part& part);
  double StrictNumberOf(Part& part);
  static Type TypeOf(std::string_view token);
  static const char* TypeCode(Type type);
  // The part at 1-based `position`; raises 9 when there is none.
  Part& At(int32_t position);
  Type TypeAt(int32_t position) { return At(position).type; }
  // Writes a number as the part's text, in the regional number-to-text form.
  void SetNumber(int32_t position, double value);
  void SetPrio(Part& part, int32_t prio);
  // An operator or key that waits for a bracket: its priority goes down.
  void Wait(int32_t position);
  double FunctionValue(const std::string& name, const std::string& argument) const;

  void MarkFormula();
  void BuildTokenList();
  // Appends one part per token (text, type code, priority), as BuildTokenList does.
  void BuildParts(const std::vector<std::string_view>& tokens);
  // The evaluation loop over the parts built; the result, or 0 with the error flag set.
  double EvaluateParts();
  // Back to the state of a new object.
  void Reset();
  int32_t HighestPriorityPart() const;
  void EvaluateStep(int32_t position);
  void ClearPart(int32_t position);
  void RemoveRedundantBrackets();
  void RemoveEmptyParts();
  static double ToNumber(std::string_view text);
  void SetFailure(const std::string& description);

  std::string formulaString_;
  std::string errorInfo_;
  int32_t ignoredErrorCount_ = 0;
  bool hasErrors_ = false;
  std::vector<Part> parts_;
  bool changed_ = false;           // a step or clean-up changed the part list
  bool chosenByPriority_ = false;  // the current step's part had the highest priority
  bool reshaped_ = false;          // texts, types or positions changed since the clean-ups
};

}  // namespace bontaro

// clsAnalyzer field calculations: the two-operand Calc, field op field / value, and formula
// fields with "<Field>" references evaluated by Formula.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "bontaro/calc/analyzer.h"
#include "bontaro/calc/formula.h"
#include "bontaro/calc/formula_template.h"
#include "bontaro/calc/number_form.h"
#include "bontaro/calc/value_reading.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/runtime/text.h"
#include "bontaro/ui/message_box.h"

namespace bontaro {
namespace {

// Computes a target column for the records of an analyzer. CalculateFields and the two
// CalculateFieldAndValue members hand their operands to CalculateBinary, which resolves the column
// positions once, then passes the operands of each record through Calc and writes the result back.
// CalculateFormula collects the "<Field>" references with the first record, has CalcFormulaField
// evaluate the formula per record, and sends that value through Calc for rounding. In the binary
// walk a failing record is noted and the next one follows, while a formula that cannot be
// evaluated stops its walk.
bool IsCalcOperator(const std::string& op) {
  return op == "+" || op == "-" || op == "*" || op == "/" || op == "^";
}

// Remembers the description of the last failing statement of an operation that goes on after
// failures.
struct LastFailure {
  std::string description;
  bool failed = false;
  // Each call overwrites the one before, so a long walk ends in a single report about its last
  // failure instead of one message per record.
  void Note(const std::exception& e) {
    description = DescriptionOf(e);
    failed = true;
  }
};

// CStr of a value, with the fast number text for Doubles (the same text).
void ValueText(const Variant& v, std::string& out) {
  if (v.VarType() == vbDouble) {
    NumberText(v.AsDouble(), CurrentRegionalSettings().decimalSeparator, out);
  } else {
    out = CStr(v);
  }
}

}  // namespace

// Both operands are reduced to the leading number of their text before the arithmetic, so "12 kg"
// * 2 gives 24. A failing step is caught and reported, and the result is then 0. An operator that
// no branch knows also gives 0, without a message, so callers have to check it first.
double clsAnalyzer::Calc(const Variant& a, const std::string& strOperator, const Variant& b,
                         int32_t RoundToDigits, bool GermanKeyboard) {
  LastFailure failure;
  const char decimal = CurrentRegionalSettings().decimalSeparator;
  // The text form of an operand and its leading number. With "." as decimal separator the
  // leading number of a Double's text is the Double rounded to 15 digits, which the number
  // text knows without reading its own text again.
  std::string shownA;  // the text form of a, for the division message
  const auto operand = [&](const Variant& v, std::string& text, double& number, bool first) {
    try {
      if (v.VarType() == vbDouble) {
        double readBack = 0;
        const bool known = NumberText(v.AsDouble(), decimal, text, &readBack);
        // The shortcut holds for "." only. With "," as separator, whether the text "1,5" counts as
        // 1.5 depends on GermanKeyboard, so it has to take the replacement and Val below.
        if (known && decimal == '.') {
          number = readBack;
          if (first) shownA = text;
          return;
        }
      } else {
        text = CStr(v);
      }
    } catch (const std::exception& e) {
      failure.Note(e);
    }
    // Taken before commas are replaced, so the division message shows the operand as it was
    // written. It is also set when CStr has failed.
    if (first) shownA = text;
    if (GermanKeyboard) std::replace(text.begin(), text.end(), ',', '.');
    try {
      number = Val(std::string_view(text));
    } catch (const std::exception& e) {
      failure.Note(e);
    }
  };
  std::string textA;
  std::string textB;
  double x = 0;
  double y = 0;
  operand(a, textA, x, true);
  operand(b, textB, y, false);
  double result = 0;
  try {
    double r = 0;
    if (strOperator == "+") {
      r = x + y;
    } else if (strOperator == "-") {
      r = x - y;
    } else if (strOperator == "*") {
      r = x * y;
    } else if (strOperator == "^") {
      r = std::pow(x, y);
      // A negative base with a fractional exponent, such as -8 ^ 0.5, has no real result. This
      // test must precede the finite check below, which would report the same NaN as error 6.
      if (std::isnan(r)) RaiseRuntimeError(5);
    } else if (strOperator == "/") {
      // Division by zero has its own message and leaves r at 0 without noting a failure, so it is
      // not reported a second time at the end.
      if (y == 0) {
        Report("Analyzer.CALC: " + shownA +
               " / 0: Division by Zero is not allowed. Value set to 0");
      } else {
        r = x / y;
      }
    }
    // The result is assigned only after this check, so an overflow such as 1e308 * 10 raises 6 and
    // leaves the result at 0 instead of passing infinity to the record.
    if (!std::isfinite(r)) RaiseRuntimeError(6);
    result = r;
  } catch (const std::exception& e) {
    failure.Note(e);
  }
  // 99 is the value for "do not round". Otherwise ties go to the even neighbour: with 0 digits 2.5
  // becomes 2 and 3.5 becomes 4.
  if (RoundToDigits != 99 && result != 0) {
    try {
      result = RoundHalfEven(result, RoundToDigits);
    } catch (const std::exception& e) {
      result = 0;
      failure.Note(e);
    }
  }
  if (failure.failed) Report("Analyzer.calc: " + failure.description);
  return result;
}

// For each operand the caller passes either a field name or a value and leaves the other pointer
// null; the value pointer is dereferenced whenever the field pointer is null. The two member names
// serve only the wording of the messages.
void clsAnalyzer::CalculateBinary(const char* member, const char* notFoundMember,
                                  const std::string* field1, const double* value1,
                                  const std::string& strOperator, const std::string* field2,
                                  const double* value2, const std::string& TargetFieldName,
                                  int32_t RoundToDigits, bool GermanKeyboard) {
  // -1 marks a literal operand. It has to differ from 0, which stands for a name that matches no
  // column and ends the call below.
  const int32_t pos1 = field1 ? ColumnOf(*field1) : -1;
  const int32_t pos2 = field2 ? ColumnOf(*field2) : -1;
  const int32_t target = ColumnOf(TargetFieldName);
  if (pos1 == 0 || pos2 == 0 || target == 0) {
    Report(std::string("Analyzer.") + notFoundMember +
           ": Sourcefields or target field is not reckognized");
    return;
  }
  // Checked before the walk because Calc returns 0 for an unknown operator, which would overwrite
  // the target of every record with 0.
  if (!IsCalcOperator(strOperator)) {
    Report(std::string("Analyze.") + member + ": Operator  not allowed");
    return;
  }
  LastFailure failure;
  try {
    if (!records_) RaiseRuntimeError(91);
    const int32_t count = records_->Count();
    for (int32_t i = 1; i <= count; ++i) {
      // The inner try keeps a failure to its own record. Arithmetic failures do not arrive here:
      // Calc handles them itself, and its 0 is written to the target.
      try {
        clsOfflineRecord& record = *records_->Item(i);
        // Both operands are read before the target is written, so the target may be one of the
        // source fields.
        const Variant a = field1 ? FieldValueAt(record, pos1) : Variant(*value1);
        const Variant b = field2 ? FieldValueAt(record, pos2) : Variant(*value2);
        const double result = Calc(a, strOperator, b, RoundToDigits, GermanKeyboard);
        WriteFieldAt(record, target, Variant(result));
      } catch (const std::exception& e) {
        failure.Note(e);
      }
    }
  } catch (const std::exception& e) {
    failure.Note(e);
  }
  if (failure.failed) Report("Analyzer.CalculateFields: " + failure.description);
}

void clsAnalyzer::CalculateFields(const std::string& SourceFieldName1,
                                  const std::string& strOperator,
                                  const std::string& SourceFieldName2,
                                  const std::string& TargetFieldName, const int32_t& RoundToDigits,
                                  const bool& GermanKeyboard) {
  CalculateBinary("CalculateFields", "CalculateFields", &SourceFieldName1, nullptr, strOperator,
                  &SourceFieldName2, nullptr, TargetFieldName, RoundToDigits, GermanKeyboard);
}

void clsAnalyzer::CalculateFieldAndValue1(const std::string& SourceFieldName,
                                          const std::string& strOperator, const double& dblvalue,
                                          const std::string& TargetFieldName,
                                          const int32_t& RoundToDigits,
                                          const bool& GermanKeyboard) {
  // The value is the right operand: "-" with 5 stores the field minus 5. CalculateFieldAndValue2
  // puts it on the left and stores 5 minus the field.
  CalculateBinary("CalculateFieldAndValue1", "CalculateFieldAndValue1", &SourceFieldName, nullptr,
                  strOperator, nullptr, &dblvalue, TargetFieldName, RoundToDigits, GermanKeyboard);
}

void clsAnalyzer::CalculateFieldAndValue2(const double& dblvalue, const std::string& strOperator,
                                          const std::string& SourceFieldName,
                                          const std::string& TargetFieldName,
                                          const int32_t& RoundToDigits,
                                          const bool& GermanKeyboard) {
  // The not-found text of this member names CalculateFields, as the other messages say.
  CalculateBinary("CalculateFieldAndValue2", "CalculateFields", nullptr, &dblvalue, strOperator,
                  &SourceFieldName, nullptr, TargetFieldName, RoundToDigits, GermanKeyboard);
}

// Fills two parallel lists, the column position and the text to replace, one entry per "<",
// repeated names included. At most 1001 references are taken. After a missing ">" has been
// reported it returns false, and refs may then hold the references found so far.
bool clsAnalyzer::CollectReferences(const std::string& formula, FormulaReferences& refs) {
  refs = FormulaReferences();
  size_t from = 0;
  for (int pass = 0; pass < 1001; ++pass) {
    const size_t lt = formula.find('<', from);
    if (lt == std::string::npos) break;
    const size_t gt = formula.find('>', lt);
    if (gt == std::string::npos) {
      Report("Cannot analyze Formula '" + formula + "' as closing bracket > is missing");
      return false;
    }
    std::string name = formula.substr(lt + 1, gt - lt - 1);
    refs.positions.push_back(ColumnOf(name));
    refs.patterns.push_back("<" + name + ">");
    // The search goes on just behind the "<", not behind the ">". "<a<b>" therefore yields the two
    // references "a<b" and "b".
    from = lt + 1;
  }
  return true;
}

// Turns the referenced fields into text and evaluates the formula with them. On an exception it
// reports, sets stopFlag and returns 0; the caller still writes that 0 before it stops. The texts
// vector belongs to the caller so that its strings can be reused from record to record.
double clsAnalyzer::CalcFormulaField(const clsOfflineRecord& record, const std::string& formula,
                                     const FormulaReferences& refs, FormulaTemplate* shape,
                                     std::vector<std::string>& texts, int32_t RoundToDigits,
                                     bool& stopFlag, bool GermanKeyboard) {
  double value = 0;
  try {
    texts.resize(refs.patterns.size());
    for (size_t k = 0; k < refs.patterns.size(); ++k)
      ValueText(FieldValueAt(record, refs.positions[k]), texts[k]);
    bool failed = false;
    // Without a prepared template, or when the template declines these texts, the texts are put
    // into the formula and the whole string is evaluated: "<Umsatz>/<UmsatzVorjahr>*100" with 50
    // and 40 becomes "50/40*100", which is 125.
    if (!shape || !shape->Evaluate(texts, value, failed)) {
      std::string working = formula;
      for (size_t k = 0; k < refs.patterns.size(); ++k)
        working = Replace(working, refs.patterns[k], texts[k]);
      Formula evaluator;
      evaluator.FormulaString(working);
      value = evaluator.CalcFormula();
    }
  } catch (const std::exception& e) {
    stopFlag = true;
    Report("Analyzer.CalcFormulaField: " + DescriptionOf(e));
    return 0;
  }
  // Adding 0 gives the value the same 15-digit reading, overflow check and rounding as the binary
  // calculations. A failure in there is reported by Calc and does not set stopFlag.
  return Calc(Variant(value), "+", Variant(0.0), RoundToDigits, GermanKeyboard);
}

void clsAnalyzer::CalculateFormula(const std::string& FormulaString,
                                   const std::string& TargetFieldName, const int32_t& RoundToDigits,
                                   const bool& WantHelp, const bool& GermanKeyboard) {
  // The help text does not replace the calculation, which goes on once the box is closed.
  if (WantHelp) {
    ui::MsgBox(
        "Sie können einen beliebigen String übergeben und dabei auch Feldnamen angeben in "
        "eckigen Klammern. Beispiel:\r\n<Umsatz>/<UmsatzVorjahr>*100",
        ui::vbInformation + ui::vbOKOnly, "Hilfe");
  }
  const int32_t target = ColumnOf(TargetFieldName);
  if (target == 0) {
    Report("Analyzer.CalculateFieldAndValue1: Target field '" + TargetFieldName +
           "' is not reckognized");
    return;
  }
  LastFailure failure;
  bool stopFlag = false;
  try {
    if (!records_) RaiseRuntimeError(91);
    const int32_t count = records_->Count();
    // The references are the same for every record: they are collected with the first one.
    FormulaReferences refs;
    FormulaTemplate shape;
    bool shaped = false;
    std::vector<std::string> texts;
    for (int32_t i = 1; i <= count; ++i) {
      try {
        clsOfflineRecord& record = *records_->Item(i);
        double result = 0;
        // Done inside the loop, so an empty record list never reports a missing bracket. When it
        // fails, the first record still receives 0 before the walk ends.
        if (i == 1 && !CollectReferences(FormulaString, refs)) {
          stopFlag = true;
        } else {
          if (i == 1) shaped = shape.Prepare(FormulaString, refs.patterns);
          result = CalcFormulaField(record, FormulaString, refs, shaped ? &shape : nullptr, texts,
                                    RoundToDigits, stopFlag, GermanKeyboard);
        }
        WriteFieldAt(record, target, Variant(result));
      } catch (const std::exception& e) {
        failure.Note(e);
      }
      // Stands outside the inner try, so the walk also ends when writing the 0 has failed.
      if (stopFlag) break;
    }
  } catch (const std::exception& e) {
    failure.Note(e);
  }
  if (stopFlag)
    Report("Analyzer.CalculateFields: Stopped due to errors in CalcFormulaField function");
  if (failure.failed) Report("Analyzer.CalculateFields: " + failure.description);
}

}  // namespace bontaro

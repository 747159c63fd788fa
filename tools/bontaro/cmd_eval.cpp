// "bontaro eval FORMULA [--parts]": evaluates one formula with the component's Formula and
// prints the value and the evaluator's error state.
#include <ostream>

#include "bontaro/calc/formula.h"
#include "bontaro/runtime/conversions.h"
#include "tools/bontaro/command.h"

namespace bontaro::tool {
namespace {

int RunEval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  bool parts = false;
  for (const auto& a : args) {
    if (a == "--parts") {
      parts = true;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      err << "bontaro eval: unknown option '" << a << "'\n";
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 1) {
    err << "usage: bontaro eval \"FORMULA\" [--parts]\n";
    return 2;
  }
  if (parts) {
    auto split = Formula::Create();
    split->FormulaString(positional[0]);
    split->Tokenize();
    out << "marked: " << split->FormulaString() << "\n";
    int32_t position = 0;
    const auto list = split->Parts();
    for (const auto& part : *list) {
      out << "part " << ++position << ": '" << part->strContent << "' " << part->strType << " "
          << part->intPrio << "\n";
    }
  }
  auto formula = Formula::Create();
  formula->FormulaString(positional[0]);
  const double value = formula->CalcFormula();
  out << "value: " << CStr(Variant(value)) << "\n";
  out << "HasErrors: " << (formula->HasErrors() ? "True" : "False") << "\n";
  out << "ErrorInfo: " << formula->ErrorInfo() << "\n";
  out << "IgnoredErrorCount: " << formula->IgnoredErrorCount() << "\n";
  return formula->HasErrors() ? 1 : 0;
}

static CommandRegistrar reg{LegacyCommand(
    "eval", "evaluate a formula and print its value and error state",
    "usage: bontaro eval \"FORMULA\" [--parts]\n"
    "\n"
    "Evaluates FORMULA with the component's formula evaluator and prints four lines:\n"
    "\"value: V\" (in the regional number form), \"HasErrors: True|False\", \"ErrorInfo: TEXT\"\n"
    "and \"IgnoredErrorCount: N\" (divisions by zero and unmatched brackets that were\n"
    "tolerated). --parts first prints the marked formula and its parts (text, type code,\n"
    "priority).\n"
    "\n"
    "The language: numbers, + - * / ^ (equal operators work from left to right), brackets,\n"
    "the keys % 1/x +/- SQRT after a value (\"16SQRT\"), the functions Int Rnd0..Rnd4 SIN-°\n"
    "SIN-R COSIN-° COSIN-R TAN-° TAN-R ATAN-° ATAN-R Ln EXP before a bracket (\"Rnd2(10/3)\")\n"
    "and the constant Pi. Exit code 0 for a value, 1 when the evaluation failed (the value\n"
    "is then 0), 2 for bad arguments.\n"
    "\n"
    "Example:\n"
    "  bontaro eval \"Rnd2(10/3)+16SQRT\"\n",
    RunEval)};

}  // namespace
}  // namespace bontaro::tool

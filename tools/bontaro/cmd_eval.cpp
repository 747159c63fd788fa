// "bontaro eval FORMULA [--parts]": evaluates one formula with the component's Formula and
// prints the value and the evaluator's error state.
#include <CLI/CLI.hpp>

#include <ostream>

#include "bontaro/calc/formula.h"
#include "bontaro/runtime/conversions.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"

namespace bontaro::tool {
namespace {

// Evaluates one formula given on the command line and prints its value together with the
// evaluator's error state. DeclareEval binds the arguments to an EvalArgs, RunEval works from the
// filled struct, and the registrar at the end ties both to the command name. With --parts, one
// Formula is tokenized for the listing and a second one computes the value. Results go to out,
// while a failed evaluation is also reported on err and sets the exit code.
struct EvalArgs {
  std::string formula;
  bool parts = false;
};

void DeclareEval(CLI::App& app, EvalArgs& args) {
  app.add_option("FORMULA", args.formula, "the formula")->required();
  app.add_flag("--parts", args.parts,
               "first print the marked formula and its parts (text, type\ncode, priority)");
  app.footer(
      "Evaluates FORMULA with the component's formula evaluator and prints four lines:\n"
      "\"value: V\" (in the regional number form), \"HasErrors: True|False\", \"ErrorInfo: TEXT\"\n"
      "and \"IgnoredErrorCount: N\" (divisions by zero and unmatched brackets that were\n"
      "tolerated).\n"
      "\n"
      "The language: numbers, + - * / ^ (equal operators work from left to right), brackets,\n"
      "the keys % 1/x +/- SQRT after a value (\"16SQRT\"), the functions Int Rnd0..Rnd4 "
      "SIN-\u00b0\n"
      "SIN-R COSIN-\u00b0 COSIN-R TAN-\u00b0 TAN-R ATAN-\u00b0 ATAN-R Ln EXP before a bracket\n"
      "(\"Rnd2(10/3)\") and the constant Pi.\n"
      "\n"
      "Exit code 0 for a value, 1 when the evaluation failed (the value is then 0 and the error\n"
      "is reported on standard error), 2 for bad arguments.\n"
      "\n"
      "Example:\n"
      "  bontaro eval \"Rnd2(10/3)+16SQRT\"");
}

int RunEval(const EvalArgs& args, std::ostream& out, std::ostream& err) {
  const bool parts = args.parts;
  if (parts) {
    // The listing uses a Formula of its own, so the evaluation below starts from a fresh object
    // with or without --parts.
    auto split = Formula::Create();
    split->FormulaString(args.formula);
    split->Tokenize();
    // Read back after Tokenize, so this is the text as the tokenizer left it, not args.formula.
    out << "marked: " << split->FormulaString() << "\n";
    int32_t position = 0;
    const auto list = split->Parts();
    for (const auto& part : *list) {
      out << "part " << ++position << ": '" << part->strContent << "' " << part->strType << " "
          << part->intPrio << "\n";
    }
  }
  auto formula = Formula::Create();
  formula->FormulaString(args.formula);
  const double value = formula->CalcFormula();
  // These four lines are printed for a failed evaluation too, so a script finds them in the same
  // place either way.
  out << "value: " << CStr(Variant(value)) << "\n";
  out << "HasErrors: " << (formula->HasErrors() ? "True" : "False") << "\n";
  out << "ErrorInfo: " << formula->ErrorInfo() << "\n";
  out << "IgnoredErrorCount: " << formula->IgnoredErrorCount() << "\n";
  // HasErrors alone decides the exit code: tolerated errors only show up in IgnoredErrorCount and
  // still end with 0.
  if (!formula->HasErrors()) return 0;
  ReportComponentErrors(err, "eval", "the formula could not be evaluated",
                        TextEntries(formula->ErrorInfo()));
  return 1;
}

const CommandRegistrar reg{MakeCommand<EvalArgs>(
    "eval", "evaluate a formula and print its value and error state", DeclareEval, RunEval)};

}  // namespace
}  // namespace bontaro::tool

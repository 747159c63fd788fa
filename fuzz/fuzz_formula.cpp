// Fuzz target: the formula evaluator. The first byte picks the regional settings; the rest is
// the formula text (up to 2 KB). Every text must end in a finite number or in the error flag
// (with result 0), leave no parts after a success, and never raise to the caller.
#include <cmath>
#include <string>

#include "bontaro/calc/formula.h"
#include "bontaro/runtime/regional_settings.h"
#include "fuzz/fuzz_support.h"

// Evaluation takes one reduction per step over the whole part list, so its time grows with
// the square of the formula's length; 2 KB keeps every run well inside the fuzzer's timeout.
constexpr size_t kMaxInput = 2048;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  static const char* const kRegions[] = {"ISO", "en-US", "de-DE"};
  bontaro::SetRegionalSettings(bontaro::RegionalSettings::Preset(kRegions[data[0] % 3]));
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  bontaro::Formula formula;
  formula.FormulaString(text);
  double value = 0;
  try {
    value = formula.CalcFormula();
  } catch (...) {
    bontaro::fuzz::Fail("CalcFormula raised");
  }
  if (!std::isfinite(value)) bontaro::fuzz::Fail("result is not finite");
  if (formula.HasErrors()) {
    if (value != 0) bontaro::fuzz::Fail("a failed evaluation did not give 0");
    if (formula.ErrorInfo().empty()) bontaro::fuzz::Fail("a failed evaluation has no ErrorInfo");
  } else if (formula.Parts()->Count() != 0) {
    bontaro::fuzz::Fail("parts left after a successful evaluation");
  }
  // A second evaluation of the same object (the marked text marked again) must also end.
  try {
    formula.CalcFormula();
  } catch (...) {
    bontaro::fuzz::Fail("second CalcFormula raised");
  }
  return 0;
}

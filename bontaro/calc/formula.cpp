// Formula: the evaluation loop, the rule of every part type, the functions and keys, the
// bracket clean-up and the readings of part texts as numbers.
#include "bontaro/calc/formula.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "bontaro/calc/number_form.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro {
namespace {

// The degree conversions use this value of pi exactly as written (15 significant digits).
constexpr double kPi15 = 3.14159265358979;

// Steps after which an evaluation gives up: every formula of sensible size needs far fewer
// (about one per part, plus one per waiting operator and bracket level).
constexpr int64_t kMaxStepWork = 400'000'000;

// Rounding to `n` decimals as the rounding functions do it: only the fraction is rounded,
// halves to even.
double RoundFraction(double v, int n) {
  const double w = std::trunc(v);
  double f = v - w;
  const double scale = std::pow(10.0, n);
  f = f * scale;
  f = std::nearbyint(f);
  f = f / scale;
  return f + w;
}

// Reads a text strictly (regional number reading alone); 13 when it is no number.
double StrictNumber(const std::string& text) {
  double value = 0;
  switch (ReadNumberText(text, value)) {
    case NumberTextReading::kNumber:
      return value;
    case NumberTextReading::kOverflow:
      RaiseRuntimeError(6);
    case NumberTextReading::kNotNumber:
      break;
  }
  RaiseRuntimeError(13);
}

}  // namespace

Formula::Formula() = default;

std::shared_ptr<Formula> Formula::Create() {
  return std::make_shared<Formula>();
}

double Formula::ToNumber(std::string_view text) {
  if (text.empty()) return 0;
  double value = 0;
  switch (ReadNumberText(text, value)) {
    case NumberTextReading::kNumber:
      return value;
    case NumberTextReading::kOverflow:
      RaiseRuntimeError(6);
    case NumberTextReading::kNotNumber:
      break;
  }
  return Val(text);
}

void Formula::MakeText(Part& part) {
  if (!part.textPending) return;
  NumberText(part.source, CurrentRegionalSettings().decimalSeparator, part.content);
  part.textPending = false;
}

double Formula::NumberOf(Part& part) {
  if (part.hasNumber) return part.number;
  if (part.content.empty()) return 0;
  double value = 0;
  switch (ReadNumberText(part.content, value)) {
    case NumberTextReading::kNumber:
      part.hasNumber = true;
      part.number = value;
      return value;
    case NumberTextReading::kOverflow:
      RaiseRuntimeError(6);
    case NumberTextReading::kNotNumber:
      break;
  }
  return Val(part.content);
}

double Formula::StrictNumberOf(Part& part) {
  if (part.hasNumber) return part.number;
  return StrictNumber(part.content);
}

Formula::Part& Formula::At(int32_t position) {
  if (position < 1 || position > static_cast<int32_t>(parts_.size())) RaiseRuntimeError(9);
  return parts_[static_cast<size_t>(position - 1)];
}

void Formula::SetNumber(int32_t position, double value) {
  if (!std::isfinite(value)) RaiseRuntimeError(6);
  Part& part = At(position);
  part.content.clear();
  part.textPending = true;
  part.source = value;
  part.hasNumber = true;
  part.number = FifteenDigitValue(value);
  changed_ = true;
  reshaped_ = true;
}

void Formula::SetPrio(Part& part, int32_t prio) {
  if (prio < INT16_MIN || prio > INT16_MAX) RaiseRuntimeError(6);
  if (part.prio != prio) changed_ = true;
  part.prio = static_cast<int16_t>(prio);
}

void Formula::SetFailure(const std::string& description) {
  hasErrors_ = true;
  errorInfo_ = description;
}

int32_t Formula::HighestPriorityPart() const {
  int32_t best = 0;
  int32_t position = 0;
  for (size_t i = 0; i < parts_.size(); ++i) {
    if (parts_[i].prio > best) {
      best = parts_[i].prio;
      position = static_cast<int32_t>(i + 1);
    }
  }
  return position;
}

void Formula::ClearPart(int32_t position) {
  Part& part = At(position);
  if (part.HasText() || part.type != Type::kNone || part.prio != 0) changed_ = true;
  reshaped_ = true;
  part.content.clear();
  part.textPending = false;
  part.type = Type::kNone;
  part.prio = 0;
  part.hasNumber = false;
}

double Formula::FunctionValue(const std::string& name, const std::string& argument) const {
  if (name == "Int" || name == "int" || name == "INT") return std::floor(ToNumber(argument));
  if (name.size() == 4 && (name.compare(0, 3, "Rnd") == 0 || name.compare(0, 3, "rnd") == 0 ||
                           name.compare(0, 3, "RND") == 0)) {
    return RoundFraction(StrictNumber(argument), name[3] - '0');
  }
  const double x = ToNumber(argument);
  if (name == "SIN-°") return std::sin(x * kPi15 / 180);
  if (name == "SIN-R") return std::sin(x);
  if (name == "COSIN-°") return std::cos(x * kPi15 / 180);
  if (name == "COSIN-R") return std::cos(x);
  if (name == "TAN-°") return x == 90 ? 0 : std::tan(x * kPi15 / 180);
  // The radian form has no special value: tan(90 rad) is an ordinary number.
  if (name == "TAN-R") return std::tan(x);
  if (name == "ATAN-°") return std::atan(x) * 180 / kPi15;
  if (name == "ATAN-R") return std::atan(x);
  if (name == "Ln") {
    if (!(x > 0)) RaiseRuntimeError(5);
    return std::log(x);
  }
  if (name == "EXP") {
    const double v = std::exp(x);
    if (!std::isfinite(v)) RaiseRuntimeError(6);
    return v;
  }
  RaiseRuntimeError(5);
}

void Formula::Wait(int32_t i) {
  // The part's priority goes down by 1 each time it is the highest; as nothing else changes
  // meanwhile, it goes down at once to where another part (or 0) takes over.
  Part& part = At(i);
  int32_t next = part.prio - 1;
  if (chosenByPriority_) {
    int32_t before = 0;
    int32_t after = 1;  // so that after - 1 is 0 when there is nothing after
    for (int32_t k = 1; k <= static_cast<int32_t>(parts_.size()); ++k) {
      if (k == i) continue;
      const int32_t p = parts_[static_cast<size_t>(k - 1)].prio;
      if (k < i && p > before) before = p;
      if (k > i && p > after) after = p;
    }
    next = std::max(before, after - 1);
    if (next >= part.prio) next = part.prio - 1;
  }
  SetPrio(part, next);
}

void Formula::EvaluateStep(int32_t i) {
  chosenByPriority_ = i != 0;
  if (i == 0) i = 1;
  Part& current = At(i);
  switch (current.type) {
    case Type::kMD: {
      // A key after a closing bracket acts on the bracket's value: it waits until the
      // bracket is gone, as an operator next to a bracket does.
      if (TypeAt(i - 1) == Type::kKC) {
        Wait(i);
        return;
      }
      const double x = NumberOf(At(i - 1));
      const std::string& key = current.content;
      double value = 0;
      if (key == "%") {
        value = x / 100;
      } else if (key == "1/x") {
        if (x == 0) RaiseRuntimeError(11);
        value = 1 / x;
      } else if (key == "+/-") {
        value = x * -1;
      } else {
        if (x < 0) RaiseRuntimeError(5);
        value = std::sqrt(x);
      }
      SetNumber(i - 1, value);
      ClearPart(i);
      return;
    }
    case Type::kVL: {
      SetPrio(current, 0);
      const int32_t n = static_cast<int32_t>(parts_.size());
      if (i - 2 < 1 || i + 1 > n) return;
      if (TypeAt(i - 1) == Type::kKO && TypeAt(i + 1) == Type::kKC && TypeAt(i - 2) != Type::kFN) {
        ClearPart(i + 1);
        ClearPart(i - 1);
      }
      return;
    }
    case Type::kKO: {
      SetPrio(current, 0);
      if (TypeAt(i + 2) == Type::kKC) {
        const bool afterFunction = i > 1 && TypeAt(i - 1) == Type::kFN;
        if (!afterFunction) {
          ClearPart(i);
          ClearPart(i + 2);
        }
      }
      return;
    }
    case Type::kKC:
      SetPrio(current, 0);
      return;
    case Type::kFN: {
      if (TypeAt(i + 3) != Type::kKC) {
        SetPrio(current, 0);
        return;
      }
      Part& argument = At(i + 2);
      MakeText(argument);
      const double value = FunctionValue(current.content, argument.content);
      SetNumber(i, value);
      ClearPart(i + 1);
      ClearPart(i + 2);
      ClearPart(i + 3);
      At(i).type = Type::kVL;
      reshaped_ = true;
      return;
    }
    case Type::kOP: {
      if (TypeAt(i - 1) == Type::kKC || TypeAt(i + 1) == Type::kKO) {
        Wait(i);
        return;
      }
      const double a = NumberOf(At(i - 1));
      const double b = NumberOf(At(i + 1));
      const char op = current.content[0];
      double value = 0;
      if (op == '+') {
        value = a + b;
      } else if (op == '-') {
        value = a - b;
      } else if (op == '*') {
        value = a * b;
      } else if (op == '^') {
        value = std::pow(a, b);
        if (std::isnan(value)) RaiseRuntimeError(5);
      } else if (b == 0) {
        SetNumber(i - 1, 0);
        errorInfo_ = "Cannot divide by 0";
        ++ignoredErrorCount_;
        ClearPart(i);
        ClearPart(i + 1);
        return;
      } else {
        value = a / b;
      }
      SetNumber(i - 1, value);
      ClearPart(i);
      ClearPart(i + 1);
      return;
    }
    case Type::kNone:
      return;
  }
}

void Formula::RemoveRedundantBrackets() {
  const auto erase = [this](int32_t position) {
    parts_.erase(parts_.begin() + (position - 1));
    changed_ = true;
    reshaped_ = true;
  };
  try {
    for (;;) {
      int32_t c = 0;
      for (size_t k = 0; k < parts_.size(); ++k) {
        if (parts_[k].type == Type::kKC) {
          c = static_cast<int32_t>(k + 1);
          break;
        }
      }
      if (c == 0) {
        for (size_t k = 0; k < parts_.size();) {
          if (parts_[k].type == Type::kKO) {
            erase(static_cast<int32_t>(k + 1));
            ++ignoredErrorCount_;
          } else {
            ++k;
          }
        }
        return;
      }
      bool noted = false;
      bool removedPair = false;
      for (int32_t o = 1; o < c; ++o) {
        if (parts_[static_cast<size_t>(o - 1)].type != Type::kKO) continue;
        noted = true;
        if (c - o <= 2) {
          if (o > 1 && parts_[static_cast<size_t>(o - 2)].type == Type::kFN) return;
          erase(c);
          erase(o);
          removedPair = true;
          break;
        }
      }
      if (removedPair) continue;
      if (!noted) {
        erase(c);
        ++ignoredErrorCount_;
      }
      return;
    }
  } catch (const std::exception&) {
    // The clean-up never fails an evaluation.
  }
}

void Formula::RemoveEmptyParts() {
  // An empty value that stands for 0 as the left operand of an operator (a leading minus, a
  // minus after an opening bracket or after another operator) stays until that operator has
  // used it. Its neighbours with content decide; removing empty parts does not change them.
  const size_t n = parts_.size();
  Type before = Type::kNone;  // type of the last part with content so far
  size_t out = 0;
  for (size_t k = 0; k < n; ++k) {
    Part& part = parts_[k];
    bool keep = part.HasText();
    if (keep) {
      before = part.type;
    } else if (part.type == Type::kVL &&
               (before == Type::kNone || before == Type::kKO || before == Type::kOP)) {
      size_t next = k + 1;
      while (next < n && !parts_[next].HasText()) ++next;
      keep = next < n && parts_[next].type == Type::kOP;
    }
    if (!keep) continue;
    if (out != k) parts_[out] = std::move(part);
    ++out;
  }
  if (out != n) {
    parts_.resize(out);
    changed_ = true;
    reshaped_ = true;
  }
}

double Formula::CalcFormula() {
  MarkFormula();
  BuildTokenList();
  if (hasErrors_) return 0;
  return EvaluateParts();
}

double Formula::EvaluateParts() {
  try {
    int64_t work = 0;
    reshaped_ = true;
    for (;;) {
      changed_ = false;
      const int32_t position = HighestPriorityPart();
      EvaluateStep(position);
      if (hasErrors_) return 0;
      // The clean-ups depend on texts, types and positions only: after a step that changed
      // none of them, and a clean-up that changed nothing, they would change nothing again.
      if (reshaped_) {
        reshaped_ = false;
        RemoveRedundantBrackets();
        RemoveEmptyParts();
      }
      if (parts_.size() == 1) {
        const double result = StrictNumberOf(parts_.front());
        parts_.clear();
        return result;
      }
      if (!changed_) {
        SetFailure("Formula cannot be evaluated: two values stand side by side");
        return 0;
      }
      work += static_cast<int64_t>(parts_.size()) + 1;
      if (work > kMaxStepWork) {
        SetFailure("Formula cannot be evaluated: too many steps");
        return 0;
      }
    }
  } catch (const std::exception& e) {
    SetFailure(DescriptionOf(e));
    return 0;
  }
}

void Formula::Reset() {
  formulaString_.clear();
  errorInfo_.clear();
  ignoredErrorCount_ = 0;
  hasErrors_ = false;
  parts_.clear();
}

}  // namespace bontaro

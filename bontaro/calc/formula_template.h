// FormulaTemplate: one formula with field references, marked and split once, evaluated for
// many records by putting each record's value texts into the prepared parts. It gives exactly
// what Formula gives for the formula text with the references replaced by the same texts
// (the randomized equivalence test checks this); where a value text could change the
// formula's shape beyond what is prepared, Evaluate declines and the caller takes the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bontaro/calc/formula.h"

namespace bontaro {

class FormulaTemplate {
 public:
  // Prepares `formula`, whose references `patterns` ("<Name>") are replaced one after another
  // as text replacement does. False when this formula cannot be prepared (every record then
  // takes the text way).
  bool Prepare(const std::string& formula, const std::vector<std::string>& patterns);

  // Evaluates with patterns[k] replaced by texts[k] and returns True with the result of
  // CalcFormula (0 when it failed, as then `failed` tells). False when a text does not fit the
  // prepared shape: a text with other characters than digits, ".", ",", "E", "e", "+" and "-",
  // or an empty text.
  bool Evaluate(const std::vector<std::string>& texts, double& result, bool& failed);

 private:
  struct Token {
    std::string text;
    int reference = -1;  // index of the pattern whose value stands here, or -1
  };
  // A "/" of the formula with a value on at least one side: the characters that meet there.
  struct Slash {
    int leftValue = -1;  // the value whose last character stands before the "/", or -1
    int rightValue = -1;
    char left = '\0';  // the formula's character there otherwise
    char right = '\0';
  };
  std::vector<Token> tokens_;
  std::vector<Slash> slashes_;
  bool lastIsAppended_ = false;  // the marking appended the final "\" after a reference
  size_t markedSize_ = 0;
  bool prepared_ = false;
  Formula formula_;
  std::vector<std::string_view> pieces_;  // into the texts of the current Evaluate
  std::vector<std::string_view> views_;
  std::vector<std::pair<size_t, size_t>> ranges_;
};

}  // namespace bontaro

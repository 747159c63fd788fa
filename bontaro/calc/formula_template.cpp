// FormulaTemplate: the formula's parts prepared once, value texts spliced in per record.
#include "bontaro/calc/formula_template.h"

#include "bontaro/runtime/text.h"

namespace bontaro {
namespace {

// A reference's stand-in while the formula is marked: no character of it is marked or
// wrapped, and it ends before any marked text can begin.
std::string StandIn(size_t k) {
  std::string stand(1, '\x01');
  stand.append(std::to_string(k));
  stand.push_back('\x02');
  return stand;
}

// Texts that the marking only splits at their "+" and "-": digits, ".", ",", "E", "e", and
// the signs. A value made of them cannot join the formula text beside it into a marked name,
// except "1/x" and "+/-" through a "/" beside it, which Evaluate checks.
bool FitsShape(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || c == '.' || c == ',' || c == 'E' || c == 'e' ||
                    c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool FormulaTemplate::Prepare(const std::string& formula,
                              const std::vector<std::string>& patterns) {
  prepared_ = false;
  tokens_.clear();
  if (formula.find('\x01') != std::string::npos || formula.find('\x02') != std::string::npos)
    return false;
  std::string text = formula;
  for (size_t k = 0; k < patterns.size(); ++k) text = Replace(text, patterns[k], StandIn(k));
  // "1/x" and "+/-" can form across a value and the "/" beside it: note every "/" with a
  // value on one side, to check the characters that meet there for each record.
  slashes_.clear();
  for (size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 1)) {
    Slash slash;
    if (at > 0 && text[at - 1] == '\x02') {
      const size_t open = text.rfind('\x01', at - 1);
      slash.leftValue = std::stoi(text.substr(open + 1, at - 2 - open));
    } else {
      slash.left = at > 0 ? text[at - 1] : '\0';
    }
    if (at + 1 < text.size() && text[at + 1] == '\x01') {
      const size_t close = text.find('\x02', at + 1);
      slash.rightValue = std::stoi(text.substr(at + 2, close - at - 2));
    } else {
      slash.right = at + 1 < text.size() ? text[at + 1] : '\0';
    }
    if (slash.leftValue >= 0 || slash.rightValue >= 0) slashes_.push_back(slash);
  }
  Formula marker;
  marker.FormulaString(text);
  marker.MarkFormula();
  if (marker.HasErrors()) return false;
  const std::string& marked = marker.formulaString_;
  markedSize_ = marked.size();
  size_t start = 0;
  for (size_t sep = marked.find('\\'); sep != std::string::npos;
       start = sep + 1, sep = marked.find('\\', start)) {
    Token token;
    token.text = marked.substr(start, sep - start);
    if (token.text.find('\x01') != std::string::npos) {
      // A reference must be a part of its own, or its value would join its neighbours.
      const size_t close = token.text.find('\x02');
      if (token.text.front() != '\x01' || close + 1 != token.text.size()) return false;
      token.reference = std::stoi(token.text.substr(1, close - 1));
    }
    tokens_.push_back(std::move(token));
  }
  lastIsAppended_ =
      !tokens_.empty() && tokens_.back().reference >= 0 && !text.empty() && text.back() == '\x02';
  prepared_ = true;
  return true;
}

bool FormulaTemplate::Evaluate(const std::vector<std::string>& texts, double& result,
                               bool& failed) {
  if (!prepared_) return false;
  size_t extra = 0;
  for (const auto& t : texts) {
    if (!FitsShape(t)) return false;
    extra += t.size() * 3;
  }
  for (const Slash& slash : slashes_) {
    const char left =
        slash.leftValue >= 0 ? texts[static_cast<size_t>(slash.leftValue)].back() : slash.left;
    const char right =
        slash.rightValue >= 0 ? texts[static_cast<size_t>(slash.rightValue)].front() : slash.right;
    if ((left == '+' && right == '-') || (left == '1' && right == 'x')) return false;
  }
  // Far below the 16-bit limits, so the checks of the text way cannot differ.
  if (markedSize_ + extra * tokens_.size() > 30000) return false;

  // The pieces of each value as the marking splits it: at every "+" and "-".
  pieces_.clear();
  views_.clear();
  std::vector<std::pair<size_t, size_t>>& ranges = ranges_;
  ranges.resize(texts.size());
  for (size_t k = 0; k < texts.size(); ++k) {
    const std::string_view text = texts[k];
    const size_t first = pieces_.size();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+' || text[i] == '-') {
        pieces_.push_back(text.substr(start, i - start));
        pieces_.push_back(text.substr(i, 1));
        start = i + 1;
      }
    }
    pieces_.push_back(text.substr(start));
    ranges[k] = {first, pieces_.size()};
  }
  for (size_t t = 0; t < tokens_.size(); ++t) {
    const Token& token = tokens_[t];
    if (token.reference < 0) {
      views_.emplace_back(token.text);
      continue;
    }
    auto [first, last] = ranges[static_cast<size_t>(token.reference)];
    // At the end, a value ending in a sign ends the marked text with "\": no "\" is appended
    // and no empty part follows.
    if (t + 1 == tokens_.size() && lastIsAppended_ && pieces_[last - 1].empty()) --last;
    for (size_t p = first; p < last; ++p) views_.emplace_back(pieces_[p]);
  }
  formula_.Reset();
  formula_.BuildParts(views_);
  result = formula_.HasErrors() ? 0 : formula_.EvaluateParts();
  failed = formula_.HasErrors();
  return true;
}

}  // namespace bontaro

// Formula: the marking of the formula text, its splitting into typed, prioritised parts and
// the type codes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/calc/formula.h"
#include "bontaro/runtime/automation_error.h"

namespace bontaro {
namespace {

// Texts of the marking that are wrapped in "\" as a whole, longest first where one starts
// another ("1/x" before "/", "+/-" before "+").
constexpr std::array<std::string_view, 8> kWrappedNames = {"1/x",  "+/-",  "SQRT", "Rnd0",
                                                           "Rnd1", "Rnd2", "Rnd3", "Rnd4"};
constexpr std::string_view kWrappedChars = "+-/*^%()";
// Angle-function names pass the marking whole and unwrapped: the bracket after them separates.
constexpr std::array<std::string_view, 8> kAngleNames = {"COSIN-°", "COSIN-R", "ATAN-°", "ATAN-R",
                                                         "SIN-°",   "SIN-R",   "TAN-°",  "TAN-R"};

constexpr int32_t kMaxCount = 32767;  // 16-bit positions and counts

// compare() cuts the range at the end of the text, so a name running past the end is simply
// unequal.
bool StartsWithAt(std::string_view text, size_t pos, std::string_view name) {
  return text.compare(pos, name.size(), name) == 0;
}

// Characters (UTF-8 code points) of a text.
size_t CharacterCount(std::string_view text) {
  size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are left out, so "SIN-°" counts as 5 characters
  // although it takes 6 bytes.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

Formula::Type Formula::TypeOf(std::string_view t) {
  // Numbers and the empty text are values; no other type starts with a digit but "1/x".
  if (t.empty() || (t[0] >= '0' && t[0] <= '9' && t != "1/x")) return Type::kVL;
  if (t.size() == 1) {
    switch (t[0]) {
      case '+':
      case '-':
      case '*':
      case '/':
      case '^':
        return Type::kOP;
      case '%':
        return Type::kMD;
      case '(':
        return Type::kKO;
      case ')':
        return Type::kKC;
      default:
        return Type::kVL;
    }
  }
  static constexpr std::string_view kModifiers[] = {"1/x",  "+/-", "Sqrt", "sqrt",
                                                    "SQRT", "SQR", "sqr",  "Sqr"};
  for (auto name : kModifiers)
    if (t == name) return Type::kMD;
  // Rnd3 and Rnd4 round like Rnd0 to Rnd2 (the marking wraps them alike).
  static constexpr std::string_view kFunctions[] = {
      "Int",     "int",     "INT",   "Rnd0",  "rnd0",   "RND0",   "Rnd1", "rnd1", "RND1",  "Rnd2",
      "rnd2",    "RND2",    "Rnd3",  "rnd3",  "RND3",   "Rnd4",   "rnd4", "RND4", "SIN-°", "SIN-R",
      "COSIN-°", "COSIN-R", "TAN-°", "TAN-R", "ATAN-°", "ATAN-R", "Ln",   "EXP"};
  for (auto name : kFunctions)
    if (t == name) return Type::kFN;
  return Type::kVL;
}

const char* Formula::TypeCode(Type type) {
  switch (type) {
    case Type::kVL:
      return "VL";
    case Type::kOP:
      return "OP";
    case Type::kMD:
      return "MD";
    case Type::kFN:
      return "FN";
    case Type::kKO:
      return "KO";
    case Type::kKC:
      return "KC";
    case Type::kNone:
      break;
  }
  return "";
}

std::string Formula::ClassifyToken(std::string_view token) {
  return TypeCode(TypeOf(token));
}

// Rewrites formulaString_ in place so that BuildTokenList can split it at "\": "2*SIN-R(3)"
// becomes 2\*\SIN-R\(\3\)\. It expects unmarked text, as a second run would wrap the operators
// again.
void Formula::MarkFormula() {
  if (formulaString_.empty()) {
    hasErrors_ = true;
    errorInfo_ = "No Formulastring";
    return;
  }
  const std::string_view text = formulaString_;
  std::string marked;
  marked.reserve(text.size() * 2 + 2);
  const auto wrap = [&marked](std::string_view name) {
    marked += '\\';
    marked.append(name);
    marked += '\\';
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Only a few characters can start a marked text; the others are copied.
    std::string_view found;
    bool wrapped = true;
    switch (c) {
      case 'S':
      case 'C':
      case 'A':
      case 'T':
        // Taking the whole name and skipping past it keeps its "-" from being wrapped as an
        // operator, and keeps the SIN within COSIN-R from matching on its own.
        for (auto name : kAngleNames) {
          if (StartsWithAt(text, i, name)) {
            found = name;
            wrapped = false;
            break;
          }
        }
        if (found.empty() && StartsWithAt(text, i, "SQRT")) found = "SQRT";
        break;
      case 'R':
        // The length test comes first so that text[i + 3] exists. "Rnd5" fails the digit range and
        // is copied as ordinary text.
        if (i + 3 < text.size() && text.compare(i, 3, "Rnd") == 0 && text[i + 3] >= '0' &&
            text[i + 3] <= '4')
          found = text.substr(i, 4);
        break;
      case '1':
        if (StartsWithAt(text, i, "1/x")) found = "1/x";
        break;
      case '+':
        found = StartsWithAt(text, i, "+/-") ? std::string_view("+/-") : text.substr(i, 1);
        break;
      default:
        if (kWrappedChars.find(c) != std::string_view::npos) found = text.substr(i, 1);
        break;
    }
    if (found.empty()) {
      marked += c;
      ++i;
      continue;
    }
    if (wrapped) {
      wrap(found);
    } else {
      marked.append(found);
    }
    i += found.size();
  }
  // BuildTokenList takes only what stands before a separator, so without this the last operand
  // would be lost, such as the 2 of "1+2".
  if (marked.empty() || marked.back() != '\\') marked += '\\';
  // The views used above point into the old formulaString_, so replacing it has to be the last
  // step.
  formulaString_ = std::move(marked);
}

void Formula::BuildTokenList() {
  const std::string_view text = formulaString_;
  std::vector<std::string_view> tokens;
  tokens.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\\')));
  size_t start = 0;
  for (size_t sep = text.find('\\'); sep != std::string_view::npos;
       start = sep + 1, sep = text.find('\\', start)) {
    // The tokens are views into formulaString_, which must stay unchanged until BuildParts has
    // copied them.
    tokens.push_back(text.substr(start, sep - start));
  }
  if (CharacterCount(text) > static_cast<size_t>(kMaxCount)) {
    hasErrors_ = true;
    errorInfo_ = RuntimeErrorDescription(6);
    return;
  }
  BuildParts(tokens);
}

// Turns the tokens into parts whose priority is ten per open bracket plus a class from 0 to 5. In
// "(2+3)*4" the "+" gets 10 + 1 = 11 and the "*" gets 2, so the bracketed sum ranks higher.
void Formula::BuildParts(const std::vector<std::string_view>& tokens) {
  try {
    parts_.reserve(parts_.size() + tokens.size());
    int32_t level = 0;
    int32_t classValue = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
      const std::string_view token = tokens[k];
      const Type type = TypeOf(token);
      // A function written with a wrapped name ("Rnd1(") leaves an empty part before its
      // bracket; the bracket belongs to the function, so that part is not taken.
      if (token.empty() && !parts_.empty() && parts_.back().type == Type::kFN &&
          k + 1 < tokens.size() && tokens[k + 1] == "(")
        continue;
      if (parts_.size() >= static_cast<size_t>(kMaxCount)) RaiseRuntimeError(6);
      Part part;
      part.content.assign(token);
      part.type = type;
      switch (type) {
        case Type::kMD:
          classValue = 5;
          break;
        case Type::kFN:
          classValue = 4;
          break;
        case Type::kOP:
          classValue = token == "^" ? 3 : (token == "*" || token == "/") ? 2 : 1;
          break;
        // Brackets move the level but leave classValue as the previous token set it: in "SIN-R(3)"
        // the "(" gets 10 + 4 = 14, the "3" gets 10 and the ")" gets 0. The skip above matters
        // here, as an empty part after "Rnd1" would reset the class to 0.
        case Type::kKO:
          level += 10;
          break;
        case Type::kKC:
          level -= 10;
          break;
        default:
          if (token == "Pi") part.content = "3.1415926535897932384626433832795";
          classValue = 0;
          break;
      }
      // 3276 nested brackets reach 32760 and still fit; one more raises 6. The lower bound covers
      // surplus ")", which take the level below zero.
      if (level > kMaxCount || level < -kMaxCount - 1) RaiseRuntimeError(6);
      const int32_t prio = level + classValue;
      if (prio > kMaxCount || prio < -kMaxCount - 1) RaiseRuntimeError(6);
      part.prio = static_cast<int16_t>(prio);
      parts_.push_back(std::move(part));
    }
  } catch (const std::exception& e) {
    // Errors raised while building are kept as state instead of leaving the method; parts pushed
    // before the failure stay in parts_.
    hasErrors_ = true;
    errorInfo_ = DescriptionOf(e);
  }
}

bool Formula::Tokenize() {
  // BuildTokenList also runs when marking failed; the text is empty then, so it adds no parts and
  // the error stays.
  MarkFormula();
  BuildTokenList();
  return !hasErrors_;
}

std::shared_ptr<Formula::PartList> Formula::Parts() const {
  auto list = PartList::Create();
  for (const auto& p : parts_) {
    auto part = clsPart::Create();
    // MakeText gets a copy, so building the list leaves parts_ as it was.
    Part copy = p;
    MakeText(copy);
    part->strContent = copy.content;
    part->strType = TypeCode(p.type);
    part->intPrio = p.prio;
    list->Add(part);
  }
  return list;
}

}  // namespace bontaro

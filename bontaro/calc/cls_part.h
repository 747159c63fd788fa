// clsPart: one part of a formula split by Formula (a number, an operator, a function or key
// name, a bracket, or empty), with its type code and the priority the evaluator works by.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/runtime/object.h"

namespace bontaro {

class clsPart : public Object {
 public:
  static std::shared_ptr<clsPart> Create() { return std::make_shared<clsPart>(); }

  // The part's text; receives intermediate results during an evaluation.
  std::string strContent;
  // "VL" value, "OP" operator, "MD" key acting on the value before it, "FN" function acting on
  // the bracketed value after it, "KO" opening and "KC" closing bracket; "" once used up.
  std::string strType;
  // Bracket level (10 per enclosing pair) plus the class of the part; the evaluator always
  // works at the part with the highest priority.
  int16_t intPrio = 0;
};

}  // namespace bontaro

/*
 * Picks the quote form by the name's content: a`b becomes [a`b], while a]`b becomes `a]``b`.
 */
#include "bontaro/schema/sql_identifier.h"

namespace bontaro {

std::string QuoteIdentifier(const std::string& name) {
  if (name.find(']') == std::string::npos) return "[" + name + "]";
  std::string quoted = "`";
  for (char c : name) {
    quoted += c;
    if (c == '`') quoted += '`';
  }
  return quoted + "`";
}

}  // namespace bontaro

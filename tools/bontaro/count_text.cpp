// Counts in the tool's messages, with the singular for exactly one.
#include "tools/bontaro/count_text.h"

namespace bontaro::tool {

std::string Counted(int64_t n, std::string_view one, std::string_view many) {
  std::string text = std::to_string(n);
  text += ' ';
  text += n == 1 ? one : many;
  return text;
}

}  // namespace bontaro::tool

// Counts in the tool's messages: "1 row", "0 rows", "3 rows".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bontaro::tool {

// `n` followed by a blank and `one` when n is 1, else `many` ("1 record", "2 records").
std::string Counted(int64_t n, std::string_view one, std::string_view many);

}  // namespace bontaro::tool

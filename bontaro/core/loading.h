// Loading helpers shared with other modules: the engine's type code as a 32-bit number.
#pragma once

#include <cstdint>

#include "bontaro/runtime/variant.h"

namespace bontaro {

// `value` converted to a 32-bit signed number by the runtime's standard conversion (CLng:
// halves to even); raises 13 for a value that is not numeric, 6 outside the 32-bit range,
// 94 for Null.
int32_t ToLong(const Variant& value);

}  // namespace bontaro

// Names from outside (table, field and query names) put into SQL only as quoted identifiers,
// so that a name can never change what a statement does.
#pragma once

#include <string>

namespace bontaro {

// `name` as a quoted SQL identifier: "[name]" (the engine's usual form), or, for a name that
// holds "]", "`name`" with every "`" doubled. Never falls back to a text literal.
std::string QuoteIdentifier(const std::string& name);

}  // namespace bontaro

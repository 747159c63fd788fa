// Conversion of an assigned value to a column's type, as the engine does on assignment:
// 3421 when it cannot be converted, 3163 for a too-long text, 3314 / 3315 for Null / "" where
// the column refuses them.
#pragma once

#include "bontaro/platform/dao/column_meta.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::dao {

// The value as the column stores and reads it back (Null for Empty and Null).
Variant ConvertForColumn(const Variant& value, const ColumnMeta& meta);

// Number of characters of a UTF-8 text.
int32_t Utf8Length(std::string_view text);

}  // namespace bontaro::dao

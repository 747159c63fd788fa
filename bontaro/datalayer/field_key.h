// The field-name rule of the DataLayer: a field name matches a requested name when both,
// blanks trimmed, are equal in upper case.
#pragma once

#include <string>
#include <string_view>

namespace bontaro {

// `name` with the blanks at both ends trimmed, in upper case: the key names are compared by.
std::string FieldKey(std::string_view name);

// True when FieldKey(name) equals `key` (a FieldKey). An ASCII name is compared letter by
// letter, without building its key, as field lookups run for every value set or read.
bool HasKey(std::string_view name, std::string_view key);

// True when FieldKey(name) equals FieldKey(requested), without building either key when both
// are ASCII (a value set by name looks its field up this way).
bool SameFieldName(std::string_view name, std::string_view requested);

}  // namespace bontaro

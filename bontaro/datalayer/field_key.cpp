// The field-name rule, with a comparison that needs no copy for ASCII names.
#include "bontaro/datalayer/field_key.h"

#include "bontaro/runtime/text.h"

namespace bontaro {

namespace {

std::string_view Trimmed(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

bool IsAscii(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  return ascii;
}

// ASCII upper-cases by the plain letter shift alone (as UCase does).
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string FieldKey(std::string_view name) {
  name = Trimmed(name);
  if (!IsAscii(name)) return UCase(name);
  std::string key(name);
  for (char& c : key) c = Upper(c);
  return key;
}

bool HasKey(std::string_view name, std::string_view key) {
  name = Trimmed(name);
  if (!IsAscii(name)) return FieldKey(name) == key;
  if (name.size() != key.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (Upper(name[i]) != key[i]) return false;
  }
  return true;
}

bool SameFieldName(std::string_view name, std::string_view requested) {
  name = Trimmed(name);
  requested = Trimmed(requested);
  if (name.size() == requested.size()) {
    // One pass: equal letters so far, and whether any byte needs the full upper-casing.
    unsigned char high = 0;
    bool same = true;
    for (size_t i = 0; i < name.size(); ++i) {
      high |= static_cast<unsigned char>(name[i]) | static_cast<unsigned char>(requested[i]);
      same = same && Upper(name[i]) == Upper(requested[i]);
    }
    if (high < 0x80) return same;
  } else if (IsAscii(name) && IsAscii(requested)) {
    return false;  // ASCII keys keep the lengths of their names
  }
  return FieldKey(name) == FieldKey(requested);
}

}  // namespace bontaro

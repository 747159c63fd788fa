// The field-name rule: names match when their trimmed upper-case keys are equal, whichever
// of the comparisons (key against key, name against key, name against name) finds it.
#include "bontaro/datalayer/field_key.h"

#include <gtest/gtest.h>

namespace bontaro {
namespace {

TEST(FieldKeyTest, NamesMatchByTrimmedUpperCaseKey) {
  struct Case {
    const char* name;
    const char* requested;
    bool same;
  };
  constexpr Case kCases[] = {
      {"name", "name", true},
      {"name", "NAME", true},
      {"Name", "nAmE", true},
      {"  name ", "name", true},
      {"name", "   NAME  ", true},
      {"name", "names", false},
      {"name", "nane", false},
      {"ID", "id", true},
      {"ID", "amount", false},
      {"", "", true},
      {"", "  ", true},
      {"a b", "A B", true},
      {"a b", "ab", false},
      {"\xC3\xA4pfel", "\xC3\x84PFEL", true},    // "äpfel" / "ÄPFEL"
      {"\xC3\xA4pfel", "\xC3\xA4pfeln", false},  // of other lengths
      {"\xC3\xA4pfel", "apfel", false},          // non-ASCII against ASCII
      {" \xC3\xA4 ", "\xC3\x84", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("'") + c.name + "' / '" + c.requested + "'");
    EXPECT_EQ(FieldKey(c.name) == FieldKey(c.requested), c.same);
    EXPECT_EQ(SameFieldName(c.name, c.requested), c.same);
    EXPECT_EQ(SameFieldName(c.requested, c.name), c.same);
    EXPECT_EQ(HasKey(c.name, FieldKey(c.requested)), c.same);
  }
}

}  // namespace
}  // namespace bontaro

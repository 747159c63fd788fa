// CreateGuidString: format and uniqueness.
#include "bontaro/log/guid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace bontaro {
namespace {

// The 13th digit is the version 4, and the 17th is one of 8, 9, A or B because its top two bits
// are the fixed variant.
TEST(CreateGuidStringTest, Is32UpperCaseHexDigitsOfAVersion4Identifier) {
  const std::regex form("^[0-9A-F]{12}4[0-9A-F]{3}[89AB][0-9A-F]{15}$");
  for (int i = 0; i < 50; ++i) {
    const std::string g = CreateGuidString();
    SCOPED_TRACE(g);
    EXPECT_TRUE(std::regex_match(g, form));
  }
}

TEST(CreateGuidStringTest, GivesADifferentValueEachTime) {
  // A set drops duplicates, so one repeated identifier would leave fewer than 1000.
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(CreateGuidString());
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace bontaro

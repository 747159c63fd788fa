// CleanText and ReplaceAll against tables of cases.
#include "bontaro/log/text_helpers.h"

#include <gtest/gtest.h>

namespace bontaro {
namespace {

// Runs CleanText and ReplaceAll over tables of literal cases, with a trace per row so that a
// failure names its input. EXPECT rather than ASSERT lets the later rows run after a mismatch.
TEST(CleanTextTest, RemovesAndReplacesExactlyTheTableCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  static constexpr Case kCases[] = {
      {"Müller-Lüdenscheid, Zürich", "MuellerLuedenscheidZuerich"},
      {"Ärger", "Ärger"},  // upper-case umlauts stay
      {"'.-_@#& :,;/\\%*\"´{}[]~<>\r\n", ""},
      {"äüöéêàãâôòóûñ", "aeueoeeeaaaoooun"},
      {"Straße è á ÄÖÜ É", "StraßeèáÄÖÜÉ"},
      {"(1)!?=+$^|", "(1)!?=+$^|"},
      {"17.12.2025 14:03:12", "17122025140312"},
      {"\r\n1) Recordset is readonly", "1)Recordsetisreadonly"},
      {"../../etc/x", "etcx"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CleanText(c.in), c.out);
  }
}

TEST(CleanTextTest, KeepsBytesThatAreNotValidUtf8) {
  // 0xFF never occurs in UTF-8 and 0xC3 is a lead byte with nothing after it; both have to survive
  // while the dot between them goes.
  const std::string in = "a\xFF.b\xC3";
  EXPECT_EQ(CleanText(in),
            "a\xFF"
            "b\xC3");
}

TEST(ReplaceAllTest, ReplacesNonOverlappingOccurrencesFromTheStart) {
  struct Case {
    const char* text;
    const char* find;
    const char* with;
    const char* out;
  };
  // Matching goes on behind each match: "aaa" takes "aa" at 0, goes on at 2 and keeps the last
  // "a", giving "ba". Inserted text is not searched again, or "." to ".." would never end.
  static constexpr Case kCases[] = {
      {"aaaa", "aa", "b", "bb"},
      {"aaa", "aa", "b", "ba"},
      {"abcabc", "b", "", "acac"},
      {"Hallo Welt", "welt", "X", "Hallo Welt"},  // case-sensitive
      {"Hallo Welt", "", "X", "Hallo Welt"},      // empty find: unchanged
      {"", "a", "b", ""},
      {"a.b.c", ".", "..", "a..b..c"},  // replacement containing the find text
      {"xyz", "xyz", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.find + " / " + c.with);
    EXPECT_EQ(ReplaceAll(std::string(c.text), std::string(c.find), std::string(c.with)), c.out);
  }
}

TEST(ReplaceAllTest, LeavesTheCallersArgumentsUnchanged) {
  // Named strings, not temporaries, so a change made in place would show in the checks below.
  std::string text = "a-b-c", find = "-", with = "+";
  EXPECT_EQ(ReplaceAll(text, find, with), "a+b+c");
  EXPECT_EQ(text, "a-b-c");
  EXPECT_EQ(find, "-");
  EXPECT_EQ(with, "+");
}

}  // namespace
}  // namespace bontaro

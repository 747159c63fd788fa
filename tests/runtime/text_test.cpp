/*
 * Checks the text functions on UTF-8 strings, where lengths and positions count characters and not
 * bytes, and positions start at 1. Umlauts, an emoji and invalid bytes are mixed in because they
 * expose code that steps bytewise. Lengths that reach past the end are cut off quietly, while
 * arguments that make no sense raise error 5.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bontaro/runtime/text.h"
#include "test_support.h"

namespace bontaro {
namespace {

using testing::RaisedNumber;

TEST(CaseMappingTest, UnicodeSimpleMapping) {
  struct Case {
    const char* text;
    const char* upper;
    const char* lower;
  };
  // Mapping replaces one character by one character, so ß stays as it is rather than growing to
  // SS. The literals with \xff are split because a hex escape takes in following hex digits, and
  // the b would become part of it.
  const Case cases[] = {
      {"straße", "STRAßE", "straße"},  // no one-to-one upper case of ß
      {"äöü", "ÄÖÜ", "äöü"},
      {"ÄÖÜ", "ÄÖÜ", "äöü"},
      {"Crème Brûlée", "CRÈME BRÛLÉE", "crème brûlée"},
      {"Ωmega", "ΩMEGA", "ωmega"},
      {"abc123-XYZ", "ABC123-XYZ", "abc123-xyz"},
      {"", "", ""},
      {"a\xff"
       "b",
       "A\xff"
       "B",
       "a\xff"
       "b"},  // an invalid byte stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UCase(c.text), c.upper);
    EXPECT_EQ(LCase(c.text), c.lower);
  }
}

TEST(CharacterCountingTest, LenLeftRightMid) {
  struct Case {
    const char* name;
    std::string result;
    std::string expected;
  };
  // The results are computed while the table is built, so the loop only compares them. In "Grüße"
  // the ü is character 3, and Mid from 2 for 3 characters gives "rüß" although that takes five
  // bytes.
  const Case cases[] = {
      {"Left 2", Left("äöüß", 2), "äö"},
      {"Left beyond", Left("äö", 9), "äö"},
      {"Left 0", Left("äö", 0), ""},
      {"Right 2", Right("Müller", 2), "er"},
      {"Right 5", Right("Müller", 5), "üller"},
      {"Right beyond", Right("äö", 9), "äö"},
      {"Mid 2,3", Mid("Grüße", 2, 3), "rüß"},
      {"Mid to end", Mid("Grüße", 3), "üße"},
      {"Mid beyond", Mid("Grüße", 9), ""},
      {"Mid length beyond", Mid("Grüße", 4, 10), "ße"},
      {"Mid zero length", Mid("Grüße", 2, 0), ""},
      {"Mid of emoji", Mid("a😀b", 2, 1), "😀"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, c.expected);
  }
  EXPECT_EQ(Len("äöü"), 3);
  EXPECT_EQ(Len(""), 0);
  EXPECT_EQ(Len("a😀b"), 3);
  // A byte that is not valid UTF-8 counts as one character.
  EXPECT_EQ(Len("a\xff"), 2);
}

TEST(CharacterCountingTest, InStrPositions) {
  struct Case {
    int32_t start;
    const char* text;
    const char* find;
    bool ignoreCase;
    int32_t position;
  };
  // "Bern" is found at character 11; counting bytes would give 13, as ü and ß take two each. The
  // result counts from the beginning of the text and not from the start position. An empty search
  // text is found at the start position itself, up to one past the end: 4 works for "abc", 5 gives
  // 0.
  const Case cases[] = {
      {1, "Grüße aus Bern", "Bern", false, 11},
      {1, "äöü", "ü", false, 3},
      {1, "Bern", "bern", false, 0},
      {1, "Bern", "bern", true, 1},
      {1, "STRASSE ÄÖÜ", "äöü", true, 9},
      {2, "abab", "ab", false, 3},
      {4, "abab", "ab", false, 0},
      {3, "abc", "", false, 3},
      {4, "abc", "", false, 4},
      {5, "abc", "", false, 0},
      {1, "", "a", false, 0},
      {1, "ab", "abc", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.find + " from " + std::to_string(c.start));
    EXPECT_EQ(InStr(c.start, c.text, c.find, c.ignoreCase), c.position);
  }
}

TEST(TextHelpersTest, TrimReplaceSpaceChrAsc) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\ta\t"), "\ta\t");  // blanks only
  EXPECT_EQ(LTrim("  a "), "a ");
  EXPECT_EQ(RTrim("  a "), "  a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Replace("Haupt Str. 5 Str.", "Str.", "Strasse"), "Haupt Strasse 5 Strasse");
  // Matches are taken from the left without overlap: the first two letters become b and the last a
  // remains.
  EXPECT_EQ(Replace("aaa", "aa", "b"), "ba");
  EXPECT_EQ(Replace("abc", "", "x"), "abc");
  EXPECT_EQ(Replace("Grüße", "ü", "ue"), "Grueße");
  EXPECT_EQ(Space(3), "   ");
  EXPECT_EQ(ChrW(0xE4), "ä");
  EXPECT_EQ(ChrW(0x1F600), "😀");
  EXPECT_EQ(AscW("ä"), 0xE4);
  EXPECT_EQ(AscW("A"), 65);
  EXPECT_EQ(AscW("\xff"), 0xFF);
}

TEST(TextHelpersTest, InvalidArgumentsRaiseFive) {
  // A start of 0 is invalid because positions begin at 1. 0xD800 is a surrogate, not a character
  // of its own, and 0x110000 is one past the last Unicode code point.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"Left -1", [] { (void)Left("a", -1); }},      {"Right -1", [] { (void)Right("a", -1); }},
      {"Mid 0", [] { (void)Mid("a", 0); }},          {"InStr 0", [] { (void)InStr(0, "a", "a"); }},
      {"Space -1", [] { (void)Space(-1); }},         {"ChrW surrogate", [] { (void)ChrW(0xD800); }},
      {"ChrW beyond", [] { (void)ChrW(0x110000); }}, {"AscW empty", [] { (void)AscW(""); }},
  };
  for (const auto& [name, call] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RaisedNumber(call), 5);
  }
}

}  // namespace
}  // namespace bontaro

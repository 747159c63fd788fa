// UTF-8 encoding of code points and Windows-1252 decoding, at the edges of each byte length.
#include "bontaro/runtime/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace bontaro {
namespace {

TEST(Utf8Test, EncodesEachLengthAtItsEdges) {
  struct Case {
    char32_t cp;
    const char* utf8;
  };
  // Neighbouring rows sit on both sides of a length boundary: 0x7F is the last one-byte code point
  // and 0x80 the first with two bytes, and 0x10FFFF is the last code point of all.
  static constexpr Case kCases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<unsigned long>(c.cp));
    // The leading x shows that the encoding is appended and does not replace the text.
    std::string out = "x";
    AppendUtf8(out, c.cp);
    EXPECT_EQ(out, std::string("x") + c.utf8);
  }
}

TEST(Utf8Test, Windows1252KeepsEveryByteOrSubstitutesTheUnassigned) {
  const std::string bytes = "a\x80\x81\x9F\xE4\xFF";
  // 0x81 is unassigned in Windows-1252, so without a substitute it comes out as U+0081.
  EXPECT_EQ(Windows1252ToUtf8(bytes), "a\xE2\x82\xAC\xC2\x81\xC5\xB8\xC3\xA4\xC3\xBF");
  EXPECT_EQ(Windows1252ToUtf8(bytes, 0xFFFD), "a\xE2\x82\xAC\xEF\xBF\xBD\xC5\xB8\xC3\xA4\xC3\xBF");
  // For an unassigned byte the lookup gives 0.
  EXPECT_EQ(Windows1252CodePoint(0x9D), 0u);
  EXPECT_EQ(Windows1252CodePoint(0x8A), 0x0160u);
  EXPECT_EQ(Windows1252CodePoint(0xA0), 0xA0u);
}

}  // namespace
}  // namespace bontaro

// Windows-1252 encoding and XML escaping of log values.
#include "bontaro/log/log_encoding.h"

#include <gtest/gtest.h>

namespace bontaro {
namespace {

TEST(EncodeWindows1252Test, MapsCodePageCharactersAndReferencesTheRest) {
  struct Case {
    const char* in;
    const char* out;
  };
  static constexpr Case kCases[] = {
      {"plain ASCII <>&", "plain ASCII <>&"},
      {"ä", "\xE4"},
      {"ÿ", "\xFF"},
      {"€", "\x80"},
      {"‚ƒ„…†‡ˆ‰Š‹Œ", "\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C"},
      {"Ž‘’“”•–—˜™š›œžŸ", "\x8E\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"},
      {"✓", "&#10003;"},
      {"😀", "&#128512;"},
      {"\xC2\x81", "&#129;"},  // U+0081: a C1 control, not in the code page
      {"tab\tcr\rlf\n", "tab\tcr\rlf\n"},
      {"a\x01"
       "b",
       "a&#65533;b"},  // not allowed in XML 1.0
      {"a\xFF"
       "b",
       "a&#65533;b"},                                // invalid UTF-8
      {"\xC0\xAF", "&#65533;&#65533;"},              // overlong "/"
      {"\xED\xA0\x80", "&#65533;&#65533;&#65533;"},  // surrogate
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EncodeWindows1252(c.in), c.out);
  }
  EXPECT_EQ(EncodeWindows1252(std::string("a\0b", 3)), "a&#65533;b");
}

TEST(EscapeXmlTest, EscapesPredefinedEntitiesAndQuotesOnlyInAttributes) {
  EXPECT_EQ(EscapeXml("A & B <x> \"q\" 'a'"), "A &amp; B &lt;x&gt; \"q\" 'a'");
  EXPECT_EQ(EscapeXml("A & B <x> \"q\"", true), "A &amp; B &lt;x&gt; &quot;q&quot;");
  EXPECT_EQ(EscapeXml("&amp;"), "&amp;amp;");
}

}  // namespace
}  // namespace bontaro

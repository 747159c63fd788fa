// The element names of deleted-record lines: plain names stay, every other name is made plain
// and kept in an attribute, and the line is well-formed XML whatever the name holds.
#include "bontaro/log/deleted_record.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace bontaro {
namespace {

// A case where both texts are equal stands for a plain name. The tests use that equality to decide
// whether an attribute is expected.
struct NameCase {
  std::string_view name;
  std::string_view element;  // the element name written
};

// Each character that is not allowed becomes one underscore, whatever its length in UTF-8: the
// three-byte € gives one, and the two invalid bytes FF FE give two. A digit, dash or middle dot is
// allowed later in a name but not first, so 2024 gets an underscore in front.
constexpr NameCase kNames[] = {
    {"Name", "Name"},
    {"Größe", "Größe"},
    {"_x-1.b·c", "_x-1.b·c"},
    {"xmlValue", "xmlValue"},
    {"First Name", "First_Name"},
    {"2024", "_2024"},
    {"a<b", "a_b"},
    {"a><evil/><b", "a__evil___b"},
    {"x:y", "x_y"},
    {"", "_"},
    {"-lead", "_-lead"},
    {"·dot", "_·dot"},
    {"€uro", "_uro"},
    {"Häkchen✓", "Häkchen_"},
    {"\xFF\xFE", "__"},
    {"bad\xC3", "bad_"},
    {"tab\there", "tab_here"},
    {"say \"hi\" & bye", "say__hi____bye"},
    {"times×", "times_"},
};

TEST(DeletedRecordLineTest, PlainNamesStayAndOthersAreMadePlain) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(PlainLogElementName(c.name), c.element);
    EXPECT_EQ(IsPlainLogElementName(c.name), c.name == c.element);
  }
}

TEST(DeletedRecordLineTest, EveryLineIsOneWellFormedElementCarryingTheName) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(std::string(c.name));
    std::string line;
    AppendDeletedFieldLine(line, c.name, "A & B <x>");
    ASSERT_TRUE(line.starts_with("          <"));
    ASSERT_TRUE(line.ends_with(">\r\n"));
    pugi::xml_document doc;
    // With a wrapping element, a name that broke out of its tag would leave extra children of r or
    // fail to parse; a><evil/><b is the case aimed at this.
    const std::string text = "<r>" + line + "</r>";
    ASSERT_TRUE(doc.load_string(text.c_str())) << line;
    const pugi::xml_node r = doc.child("r");
    ASSERT_EQ(std::distance(r.children().begin(), r.children().end()), 1) << line;
    const pugi::xml_node e = r.first_child();
    EXPECT_EQ(std::string(e.name()), c.element);
    EXPECT_EQ(std::string(e.child_value()), "A & B <x>");
    if (c.name == c.element) {
      EXPECT_TRUE(e.attributes().empty()) << line;
    } else if (c.name.find('\xFF') == std::string_view::npos && !c.name.ends_with('\xC3')) {
      // Replacing characters loses information, since a<b and a b would both give a_b. The
      // attribute therefore has to return the original name exactly.
      EXPECT_EQ(std::string(e.attribute("FieldName").value()), c.name) << line;
    } else {
      EXPECT_TRUE(e.attribute("FieldName")) << line;  // invalid bytes are not characters
    }
  }
}

}  // namespace
}  // namespace bontaro

// Reading texts in the general cell format, splitting fields, and the text checks.
#include <gtest/gtest.h>

#include "bontaro/platform/spreadsheet/text_fields.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro::xl {
namespace {

// Follows the way from raw text to a cell value: splitting a line into fields, giving a field its
// type, and the checks and conversion of its bytes. GeneralValue takes its decimal sign and date
// order from the regional settings in force, so each row of its table sets a region before the
// call. SplitFields depends on the rules passed to it alone.
struct GeneralCase {
  const char* region;
  const char* text;
  int32_t varType;
  double number;  // the Double or date serial expected (ignored for texts)
};

TEST(TextFields, GeneralValueReadsNumbersDatesAndBooleans) {
  const GeneralCase kCases[] = {
      {"en-US", "", vbEmpty, 0},
      {"en-US", "TRUE", vbBoolean, -1},
      {"en-US", "false", vbBoolean, 0},
      {"en-US", "1.5", vbDouble, 1.5},
      {"en-US", " 5 ", vbDouble, 5},
      {"en-US", "-1E+3", vbDouble, -1000},
      {"en-US", "1,234,567.5", vbDouble, 1234567.5},
      {"en-US", "007", vbDouble, 7},
      {"en-US", "12,34", vbString, 0},   // grouping where a worksheet would not read it
      {"en-US", "&H10", vbString, 0},    // hexadecimal is the runtime's, not a worksheet's
      {"en-US", "1E+400", vbString, 0},  // beyond the Double range
      {"en-US", "2024-02-29", vbDate, DateSerial(2024, 2, 29)},
      {"en-US", "12/31/2023", vbDate, DateSerial(2023, 12, 31)},
      {"en-US", "12:30", vbDate, TimeSerial(12, 30, 0)},
      {"en-US", " ID", vbString, 0},
      {"en-US", "   ", vbString, 0},
      {"de-DE", "1,5", vbDouble, 1.5},
      {"de-DE", "1.234,5", vbDouble, 1234.5},
      {"de-DE", "15.01.2024", vbDate, DateSerial(2024, 1, 15)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.region) + " '" + c.text + "'");
    SetRegionalSettings(RegionalSettings::Preset(c.region));
    const Variant v = GeneralValue(c.text);
    ASSERT_EQ(v.VarType(), c.varType);
    if (c.varType == vbString) {
      EXPECT_EQ(v.AsString(), c.text);  // texts stay exactly as they were
    } else if (c.varType != vbEmpty) {
      // One comparison serves numbers, Booleans and dates: True counts as -1, and a date as its
      // serial, with the time as a fraction of a day (12:30 is about 0.5208).
      EXPECT_DOUBLE_EQ(v.NumberAsDouble(), c.number);
    }
  }
}

TEST(TextFields, SplitFieldsWithQualifiersAndMultiByteDelimiters) {
  SplitRules rules;
  rules.delimiters = {";"};
  // The quotes around b;c protect the semicolon, and the d after the closing quote joins the same
  // field. Two delimiters in a row give an empty field, and a doubled quote inside quotes stands
  // for one.
  EXPECT_EQ(SplitFields("a;\"b;c\"d;;\"e\"\"f\"", rules),
            (std::vector<std::string>{"a", "b;cd", "", "e\"f"}));
  // Empty text is one empty field, not a list without fields.
  EXPECT_EQ(SplitFields("", rules), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitFields("x;", rules), (std::vector<std::string>{"x", ""}));
  rules.delimiters = {"\xC2\xA7"};  // a two-byte delimiter
  // Zero switches quoting off, so the quote at the start stays in the field as plain text.
  rules.qualifier = 0;
  EXPECT_EQ(SplitFields("\"a\xC2\xA7"
                        "b",
                        rules),
            (std::vector<std::string>{"\"a", "b"}));
}

TEST(TextFields, Utf8CheckAndWindows1252) {
  EXPECT_TRUE(IsValidUtf8("plain \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80"));
  constexpr const char* kBad[] = {
      "\xFF", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3", "\xE2\x82"};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsValidUtf8(bad));
  }
  // Four bytes must give four characters, so a byte for which Windows-1252 has no character is
  // kept as a control character and not dropped.
  EXPECT_EQ(Windows1252ToUtf8("\x80\x8D\xE4\xFF"), "\xE2\x82\xAC\xC2\x8D\xC3\xA4\xC3\xBF");
}

}  // namespace
}  // namespace bontaro::xl

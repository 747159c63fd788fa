// The module helpers of the save path: tokens, the temporary query name and text, NullToEmpty.
#include "bontaro/datalayer/saving_helpers.h"

#include <gtest/gtest.h>

#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"

namespace bontaro {
namespace {

// Parts are counted from 1. An index of 0, a negative one or one past the last part gives "", and
// so does an empty part between two adjacent delimiters: "a;b;;c" has "" at 3 and "c" at 4. An
// empty delimiter leaves the whole text as part 1.
TEST(GetTokenTest, PartsOfDelimitedTexts) {
  struct Case {
    const char* text;
    const char* delimiter;
    int32_t index;
    const char* expected;
  };
  const Case cases[] = {
      {"10:15:30", ":", 1, "10"}, {"10:15:30", ":", 2, "15"}, {"10:15:30", ":", 3, "30"},
      {"10:15:30", ":", 0, ""},   {"10:15:30", ":", 4, ""},   {"10:15:30", ":", -1, ""},
      {"a;b;;c", ";", 3, ""},     {"a;b;;c", ";", 4, "c"},    {"a;b;;c", ";", 5, ""},
      {"a--b--c", "--", 2, "b"},  {"a--b--c", "--", 3, "c"},  {"abc", ";", 1, "abc"},
      {"", ";", 1, ""},           {"x'T.F'y", "'", 2, "T.F"}, {"T.F", ".", 2, "F"},
      {"A;b", ";", 1, "A"},       {"abc", "", 1, "abc"},      {"abc", "", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.delimiter + " / " + std::to_string(c.index));
    // Named copies go into the call, so the two checks after it can tell whether GetToken changed
    // its arguments.
    std::string delimiter = c.delimiter;
    int32_t index = c.index;
    EXPECT_EQ(GetToken(c.text, delimiter, index), c.expected);
    EXPECT_EQ(delimiter, c.delimiter);
    EXPECT_EQ(index, c.index);
  }
}

TEST(TempQueryNameTest, HoursMinutesSecondsOfTheTimeText) {
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  // Only the time enters the name, each part padded to two digits: 9:00:05 becomes 090005. The
  // date leaves no trace, so the same second on another day gives the same name.
  EXPECT_EQ(TempQueryName(DateSerial(2025, 12, 17) + TimeSerial(14, 3, 12)), "DataLayer_140312");
  EXPECT_EQ(TempQueryName(DateSerial(2025, 12, 17) + TimeSerial(9, 0, 5)), "DataLayer_090005");
  // The preset outlives this test, so it is set to ISO for the tests that follow; a failed
  // EXPECT_EQ does not skip this line.
  SetRegionalSettings(RegionalSettings::Preset("ISO"));
}

// The cut runs from WHERE to the end of the text, so a following ORDER BY goes too, while the
// space before WHERE stays.
TEST(StripIdRestrictionTest, CutsOnlyAnIdRestriction) {
  struct Case {
    const char* query;
    const char* expected;
  };
  const Case cases[] = {
      {"select * from t where id = 5", "select * from t "},
      {"select * from t WHERE ID=5", "select * from t "},
      // The rest of the text keeps its letters: SQLite ignores case only for ASCII.
      {"SELECT * FROM Bücher WHERE ID = 1", "SELECT * FROM Bücher "},
      {"SELECT * FROM [Straße] where Id =3 ORDER BY Name", "SELECT * FROM [Straße] "},
      // Only a restriction of the statement itself, read as keywords.
      {"SELECT * FROM Nowhere WHERE ID = 1", "SELECT * FROM Nowhere "},
      {"SELECT * FROM t WHERE note = 'x WHERE ID = 1'",
       "SELECT * FROM t WHERE note = 'x WHERE ID = 1'"},
      {"SELECT * FROM t WHERE a IN (SELECT a FROM u WHERE ID = 2)",
       "SELECT * FROM t WHERE a IN (SELECT a FROM u WHERE ID = 2)"},
      {"select a, b from t where a = 1", "select a, b from t where a = 1"},
      {"select * from t", "select * from t"},
      {"select * from t where idx = 1", "select * from t where idx = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(StripIdRestriction(c.query), c.expected);
  }
}

TEST(NullToEmptyTest, NullIsEmptyTextOthersTheirTextForm) {
  EXPECT_EQ(NullToEmpty(Variant::Null()), "");
  // A default-constructed Variant is Empty, a state distinct from Null, yet both end as "".
  EXPECT_EQ(NullToEmpty(Variant()), "");
  EXPECT_EQ(NullToEmpty(Variant("abc")), "abc");
  EXPECT_EQ(NullToEmpty(Variant(int32_t{42})), "42");
  EXPECT_EQ(NullToEmpty(Variant(true)), "True");
}

}  // namespace
}  // namespace bontaro

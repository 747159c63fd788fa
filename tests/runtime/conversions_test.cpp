/*
 * Table-driven checks of how the runtime turns Variant values, texts, numbers and date serials
 * into one another. A table row usually names a regional preset; RegionalScope installs it for the
 * current thread inside the loop body and restores the old settings when the iteration ends, so
 * rows do not affect their successors. RaisedNumber reduces a call to an error number, with 0 for
 * a normal return, which lets one table hold good readings and failures side by side. Where a test
 * builds its expected serials with DateSerial and TimeSerial, it relies on the fixed serials
 * checked in DateSerialTest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/variant.h"
#include "test_support.h"

namespace bontaro {
namespace {

using testing::RaisedNumber;
using testing::RegionalScope;

// The year of today's local date, the year a date text without one falls in.
int ThisYear() {
  // SplitDate hands back its six parts through reference parameters, so all six variables must
  // exist although the year alone is used.
  int y, mo, d, h, mi, s;
  SplitDate(Now(), y, mo, d, h, mi, s);
  return y;
}

TEST(CStrTest, NumbersInBothPresets) {
  struct Case {
    const char* preset;
    Variant value;
    const char* text;
  };
  // A Double keeps 15 significant digits: 0.1 + 0.2 is stored slightly above 0.3 and still prints
  // as 0.3. From 1E+15 upwards and below 0.0001 the text switches to an exponent with a sign and
  // at least two digits. A Single keeps 7 digits, so 12345678 becomes 1.234568E+07. Currency holds
  // ten-thousandths: 15000 is 1.5 and -50 is -0.005. The preset changes the decimal separator and
  // nothing else; True and False stay English under de-DE.
  const Case cases[] = {
      {"en-US", 1.5, "1.5"},
      {"de-DE", 1.5, "1,5"},
      {"en-US", -2.5, "-2.5"},
      {"en-US", 100.0, "100"},
      {"de-DE", 1234567.0, "1234567"},  // no grouping
      {"en-US", 1e20, "1E+20"},
      {"de-DE", 1e20, "1E+20"},
      {"en-US", 1e-5, "1E-05"},
      {"en-US", 1.5e-7, "1.5E-07"},
      {"de-DE", 1.5e-7, "1,5E-07"},
      {"en-US", 0.0001, "0.0001"},
      {"de-DE", 0.0001, "0,0001"},
      {"en-US", 1e15, "1E+15"},
      {"en-US", 123456789012345.0, "123456789012345"},
      {"en-US", 1.0 / 3.0, "0.333333333333333"},
      {"de-DE", 2.0 / 3.0, "0,666666666666667"},
      {"en-US", 0.1 + 0.2, "0.3"},
      {"en-US", -1.23456789012346e+100, "-1.23456789012346E+100"},
      {"en-US", -0.0, "0"},
      {"en-US", 1.1f, "1.1"},
      {"de-DE", 1.1f, "1,1"},
      {"en-US", 12345678.0f, "1.234568E+07"},
      {"en-US", 1234567.0f, "1234567"},
      {"en-US", Currency{15000}, "1.5"},
      {"de-DE", Currency{15000}, "1,5"},
      {"en-US", Currency{12345}, "1.2345"},
      {"en-US", Currency{-50}, "-0.005"},
      {"en-US", Currency{std::numeric_limits<int64_t>::min()}, "-922337203685477.5808"},
      {"en-US", true, "True"},
      {"de-DE", false, "False"},
      {"de-DE", int16_t{-7}, "-7"},
      {"en-US", uint8_t{255}, "255"},
      {"en-US", 2147483647, "2147483647"},
      {"en-US", 1000000000000LL, "1000000000000"},
      {"en-US", Variant(), ""},
      {"de-DE", "1.5 bleibt Text", "1.5 bleibt Text"},
  };
  for (const auto& c : cases) {
    // The trace names the preset and the expected text, because a failed check inside the loop
    // would otherwise not tell which row it came from.
    SCOPED_TRACE(std::string(c.preset) + " " + c.text);
    RegionalScope region(c.preset);
    EXPECT_EQ(CStr(c.value), c.text);
  }
}

TEST(CStrTest, DatesInEachPreset) {
  // A date serial counts days in its whole part and the time of day in its fraction, so 13:45 adds
  // 13.75 / 24, about 0.5729, to the day.
  const double day = DateSerial(2024, 12, 31);
  const double afternoon = day + TimeSerial(13, 45, 0);
  struct Case {
    const char* preset;
    double serial;
    const char* text;
  };
  // A serial at midnight prints the date alone and a serial on day 0 prints the time alone, so 0.0
  // gives the midnight time and not an empty text. For -1.25 the whole part -1 is the day before
  // 1899-12-30 and the fraction 0.25, taken without its sign, is 06:00. The last row lies about 9
  // microseconds before midnight; rounding to whole seconds must carry into the date, or the text
  // would show 24:00:00 or the wrong day.
  const Case cases[] = {
      {"en-US", day, "12/31/2024"},
      {"de-DE", day, "31.12.2024"},
      {"ISO", day, "2024-12-31"},
      {"en-US", afternoon, "12/31/2024 1:45:00 PM"},
      {"de-DE", afternoon, "31.12.2024 13:45:00"},
      {"ISO", afternoon, "2024-12-31 13:45:00"},
      {"en-US", DateSerial(2024, 3, 5) + TimeSerial(9, 5, 7), "3/5/2024 9:05:07 AM"},
      {"de-DE", DateSerial(2024, 3, 5) + TimeSerial(9, 5, 7), "05.03.2024 09:05:07"},
      {"en-US", 0.5, "12:00:00 PM"},  // day 0: the time alone
      {"de-DE", 0.5, "12:00:00"},
      {"en-US", 0.0, "12:00:00 AM"},
      {"ISO", -1.25, "1899-12-29 06:00:00"},  // before the epoch the fraction is the time
      {"ISO", 1.0, "1899-12-31"},
      {"ISO", day + 0.9999999999, "2025-01-01"},  // rounds to the next midnight
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " " + c.text);
    RegionalScope region(c.preset);
    EXPECT_EQ(CStr(Variant::FromDate(c.serial)), c.text);
  }
}

TEST(CStrTest, ErrorsOfValuesWithoutText) {
  struct Case {
    const char* name;
    Variant value;
    int error;
  };
  // Null has an error of its own, 94, while an object that offers no default value is a type
  // mismatch, 13. Infinity and a serial of 3e6, past the last valid day 2958465, count as
  // overflow, 6.
  const Case cases[] = {
      {"Null", Variant::Null(), 94},
      {"object without default", Variant(std::make_shared<Object>()), 13},
      {"infinity", std::numeric_limits<double>::infinity(), 6},
      {"date beyond 9999", Variant::FromDate(3e6), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RaisedNumber([&] { (void)CStr(c.value); }), c.error);
  }
}

TEST(IsNumericTest, TextsInBothPresets) {
  struct Case {
    const char* preset;
    const char* text;
    bool numeric;
  };
  // A grouping separator is accepted between digits but not after the decimal separator, which is
  // why "1.234,5" is a number under de-DE and none under en-US. A separator at the edge depends on
  // its role: "5." and "+.5" pass, while "1," and ",5" fail under en-US. Blanks around the number
  // are ignored, blanks inside it are not. A text is also refused when its value does not fit, as
  // with 1E400 or nine hex digits.
  const Case cases[] = {
      {"de-DE", "1.234,5", true},  {"en-US", "1.234,5", false}, {"en-US", "1,234.5", true},
      {"de-DE", "1,234.5", false}, {"de-DE", "1,5", true},      {"en-US", "1.5", true},
      {"en-US", " 12 ", true},     {"en-US", "", false},        {"en-US", "   ", false},
      {"en-US", "abc", false},     {"en-US", "12abc", false},   {"de-DE", "1E+20", true},
      {"en-US", "1E-05", true},    {"de-DE", "1,5E-07", true},  {"en-US", "1e", false},
      {"en-US", "1E400", false},   {"en-US", "&H1F", true},     {"en-US", "&HFFFFFFFFF", false},
      {"en-US", "&O17", true},     {"en-US", "&H", false},      {"en-US", "-3", true},
      {"en-US", "+.5", true},      {"en-US", ".", false},       {"en-US", "-", false},
      {"en-US", "5.", true},       {"en-US", "1.2.3", false},   {"en-US", ",5", false},
      {"en-US", "1,", false},      {"en-US", "1 2", false},     {"de-DE", "True", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " '" + c.text + "'");
    RegionalScope region(c.preset);
    EXPECT_EQ(IsNumeric(Variant(c.text)), c.numeric);
    // IsNumericText must give the same answer as IsNumeric on a Variant holding that text, so both
    // entry points are checked against one column.
    EXPECT_EQ(IsNumericText(c.text), c.numeric);
  }
}

TEST(IsNumericTest, KindsOfValues) {
  struct Case {
    const char* name;
    Variant value;
    bool numeric;
  };
  // Empty counts as numeric although the empty text does not. A date is not numeric even though
  // CDbl converts one to its serial, so IsNumeric returning false does not mean that CDbl raises
  // an error.
  const Case cases[] = {
      {"Empty", Variant(), true},
      {"Boolean", true, true},
      {"Long", 3, true},
      {"Double", 2.5, true},
      {"Currency", Currency{1}, true},
      {"Null", Variant::Null(), false},
      {"Date", Variant::FromDate(45000), false},
      {"byte array", Variant(Variant::Bytes{1}), false},
      {"object", Variant(std::make_shared<Object>()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsNumeric(c.value), c.numeric);
  }
}

TEST(CDblTest, ReadingsAndErrorsInBothPresets) {
  struct Case {
    const char* preset;
    Variant value;
    double number;
    int error;
  };
  // Hex literals are read as signed values of the smallest fitting width: &HFFFF is the 16-bit -1,
  // &H10000 needs 32 bits and is 65536, and &HFFFFFFFF is the 32-bit -1. A number too small for a
  // Double, 1E-400, becomes 0 without an error, while 1E400 raises 6. True converts to -1, and
  // Currency is divided by 10000, so -12345 gives -1.2345. Date texts are not read as numbers and
  // raise 13.
  const Case cases[] = {
      {"de-DE", "1.234,5", 1234.5, 0},
      {"en-US", "1,234.5", 1234.5, 0},
      {"de-DE", "1,5", 1.5, 0},
      {"en-US", "1,5", 15, 0},  // grouping is not checked for its position
      {"en-US", " -2.5E+3 ", -2500, 0},
      {"en-US", "1E-05", 1e-5, 0},
      {"en-US", "1E-400", 0, 0},
      {"en-US", "&HFFFF", -1, 0},
      {"en-US", "&H10000", 65536, 0},
      {"en-US", "&HFFFFFFFF", -1, 0},
      {"en-US", "&O17", 15, 0},
      {"en-US", true, -1, 0},
      {"en-US", Variant(), 0, 0},
      {"en-US", Variant::FromDate(45000.25), 45000.25, 0},
      {"en-US", Currency{-12345}, -1.2345, 0},
      {"en-US", 7LL, 7, 0},
      {"en-US", "abc", 0, 13},
      {"de-DE", "1.234,5,6", 0, 13},
      {"en-US", "12/31/2024", 0, 13},
      {"en-US", Variant::Null(), 0, 94},
      {"en-US", "1E400", 0, 6},
      {"en-US", Variant(Variant::Bytes{1}), 0, 13},
  };
  for (const auto& c : cases) {
    // AsString is called for string values alone; other rows are labelled with their type number,
    // since some of them, such as Null, have no text to show.
    SCOPED_TRACE(
        std::string(c.preset) + " " +
        (c.value.IsString() ? std::string(c.value.AsString()) : std::to_string(c.value.VarType())));
    RegionalScope region(c.preset);
    // The start value -999 occurs in no row, so a conversion that raises unexpectedly also fails
    // the value check below.
    double got = -999;
    EXPECT_EQ(RaisedNumber([&] { got = CDbl(c.value); }), c.error);
    // In rows that expect an error the number column is a filler and must not be compared.
    if (c.error == 0) {
      EXPECT_DOUBLE_EQ(got, c.number);
    }
  }
}

TEST(IntegerConversionTest, CLngRoundsHalvesToEvenAndRaisesOverflow) {
  struct Case {
    const char* preset;
    Variant value;
    int32_t number;
    int error;
  };
  // The range is checked after rounding, not before. -2147483648.5 lies below the smallest Long
  // but rounds to the even -2147483648 and passes; 2147483647.5 rounds to 2147483648 and raises 6.
  // Texts follow the same rule once the preset has read them. Currency{-35001} is -3.5001, past
  // the half, and goes to -4, as does the exact half -3.5. NaN is reported as overflow. The
  // smallest int32_t is written as -2147483647 - 1 because the literal 2147483648 does not fit in
  // an int.
  const Case cases[] = {
      {"en-US", 2.5, 2, 0},
      {"en-US", 3.5, 4, 0},
      {"en-US", -2.5, -2, 0},
      {"en-US", -3.5, -4, 0},
      {"en-US", 0.5, 0, 0},
      {"en-US", 1.5, 2, 0},
      {"en-US", 2.4999, 2, 0},
      {"de-DE", "2,5", 2, 0},
      {"de-DE", "3,5", 4, 0},
      {"en-US", "3.5", 4, 0},
      {"en-US", Currency{25000}, 2, 0},
      {"en-US", Currency{35000}, 4, 0},
      {"en-US", Currency{-25000}, -2, 0},
      {"en-US", Currency{-35001}, -4, 0},
      {"en-US", true, -1, 0},
      {"en-US", Variant(), 0, 0},
      {"en-US", 2147483647.0, 2147483647, 0},
      {"en-US", -2147483648.5, -2147483647 - 1, 0},  // the even neighbour is in range
      {"en-US", 2147483647.5, 0, 6},                 // rounds up to 2^31
      {"en-US", 2147483648.0, 0, 6},
      {"en-US", 1e300, 0, 6},
      {"en-US", std::nan(""), 0, 6},
      {"en-US", 1099511627776LL, 0, 6},
      {"en-US", Currency{std::numeric_limits<int64_t>::max()}, 0, 6},
      {"en-US", "abc", 0, 13},
      {"en-US", Variant::Null(), 0, 94},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // Rows are traced by index because the values are of mixed types, some without a text form.
    SCOPED_TRACE("case " + std::to_string(i));
    RegionalScope region(c.preset);
    int32_t got = -999;
    EXPECT_EQ(RaisedNumber([&] { got = CLng(c.value); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(got, c.number);
    }
  }
}

TEST(IntegerConversionTest, NarrowTargetsCIntCByteCSng) {
  // The four conversions are wrapped to return double so that they fit one table. Their Integer,
  // Byte and Single results convert to double exactly, which makes the plain equality check below
  // valid.
  struct Case {
    const char* name;
    std::function<double()> call;
    double number;
    int error;
  };
  // Narrow types also round first and check the range afterwards: 32766.5 goes to the even 32766,
  // but 32767.5 goes to 32768, one past the Integer limit. In the same way 254.5 becomes the Byte
  // 254 and 255.5 becomes 256, an overflow. Byte has no negative values, so -1 raises 6, and 1e39
  // is beyond the Single maximum of about 3.4E+38.
  const Case cases[] = {
      {"CInt 32766.5", [] { return CInt(32766.5); }, 32766, 0},
      {"CInt 32767.5", [] { return CInt(32767.5); }, 0, 6},
      {"CInt -32768.5", [] { return CInt(-32768.5); }, -32768, 0},
      {"CInt 40000 Long", [] { return CInt(40000); }, 0, 6},
      {"CInt 2.5", [] { return CInt(2.5); }, 2, 0},
      {"CByte 254.5", [] { return CByte(254.5); }, 254, 0},
      {"CByte 255.5", [] { return CByte(255.5); }, 0, 6},
      {"CByte -1", [] { return CByte(-1); }, 0, 6},
      {"CSng 1.5", [] { return CSng(1.5); }, 1.5, 0},
      {"CSng 1e39", [] { return CSng(1e39); }, 0, 6},
      {"CSng text", [] { return CSng("x"); }, 0, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double got = -999;
    EXPECT_EQ(RaisedNumber([&] { got = c.call(); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(got, c.number);
    }
  }
}

TEST(CCurTest, FourDecimalsHalvesToEvenAndRange) {
  struct Case {
    const char* preset;
    Variant value;
    int64_t scaled;
    int error;
  };
  // The expected column is the amount times 10000: 1.23456 scales to 12345.6 and rounds to 12346.
  // The two large whole numbers sit on either side of the limit, since 922337203685477 times 10000
  // still fits a signed 64-bit integer, whose maximum is 9223372036854775807, and the next whole
  // number no longer does.
  const Case cases[] = {
      {"en-US", 1.23456, 12346, 0},
      {"en-US", 1.5, 15000, 0},
      {"de-DE", "1,5", 15000, 0},
      {"en-US", 3, 30000, 0},
      {"en-US", true, -10000, 0},
      {"en-US", 922337203685477LL, 9223372036854770000LL, 0},
      {"en-US", 922337203685478LL, 0, 6},
      {"en-US", 1e16, 0, 6},
      {"en-US", "x", 0, 13},
      {"en-US", Variant::Null(), 0, 94},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    RegionalScope region(c.preset);
    Currency got{-1};
    EXPECT_EQ(RaisedNumber([&] { got = CCur(c.value); }), c.error);
    if (c.error == 0) {
      // Comparing the scaled integers keeps the check exact; going through a double would lose the
      // last digits of the large row.
      EXPECT_EQ(got.scaled, c.scaled);
    }
  }
}

TEST(CBoolTest, NumbersAndTexts) {
  struct Case {
    const char* preset;
    Variant value;
    bool result;
    int error;
  };
  // The words True and False are matched in any letter case, with blanks around them, and in
  // English under de-DE too. Other texts are read as numbers by the preset, where anything but
  // zero is true, so "0,5" is true under de-DE. A text that is neither, such as "yes", raises 13.
  const Case cases[] = {
      {"en-US", "True", true, 0},  {"en-US", " FALSE ", false, 0},
      {"de-DE", "true", true, 0},  {"en-US", "0", false, 0},
      {"de-DE", "0,5", true, 0},   {"en-US", 0.0, false, 0},
      {"en-US", -2, true, 0},      {"en-US", Variant(), false, 0},
      {"en-US", "yes", false, 13}, {"en-US", Variant::Null(), false, 94},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    RegionalScope region(c.preset);
    // Starting from the opposite of the expected result makes the check below fail if the call
    // never assigns one.
    bool got = !c.result;
    EXPECT_EQ(RaisedNumber([&] { got = CBool(c.value); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(got, c.result);
    }
  }
}

TEST(DateTextTest, IsDateAndCDateInEachPreset) {
  const double eve = DateSerial(2024, 12, 31);
  const double afternoon = eve + TimeSerial(13, 45, 0);
  struct Case {
    const char* preset;
    const char* text;
    bool isDate;
    double serial;
  };
  // The preset decides the separator and the order of day and month: "1/2" is 2 January under
  // en-US and no date under de-DE, where "1.2" is 1 February. Parts are not swapped to rescue a
  // text, so "13/1/2024" fails under en-US. A time without a date falls on day 0 and yields the
  // bare fraction. Days are checked against the real calendar, hour 24 is refused, and so is PM
  // after an hour above 12. A plain number such as "45000" is not a date text.
  const Case cases[] = {
      {"en-US", "12/31/2024", true, eve},
      {"de-DE", "31.12.2024", true, eve},
      {"ISO", "2024-12-31", true, eve},
      {"en-US", "2024-12-31 13:45:00", true, afternoon},  // ISO in every preset
      {"de-DE", "2024-12-31 13:45:00", true, afternoon},
      {"ISO", "2024-12-31T13:45:00", true, afternoon},
      {"ISO", "2024-12-31 13:45:00.500", true, afternoon + 0.5 / 86400},
      {"en-US", "12/31/2024 1:45:00 PM", true, afternoon},
      {"en-US", "12/31/2024 1:45 pm", true, afternoon},
      {"de-DE", "31.12.2024 13:45:00", true, afternoon},
      {"de-DE", "31.12.24", true, eve},
      {"en-US", "1/2/1930", true, DateSerial(1930, 1, 2)},
      {"en-US", " 12/31/2024 ", true, eve},
      {"de-DE", "13:45", true, TimeSerial(13, 45, 0)},
      {"en-US", "12:00 AM", true, 0},
      {"en-US", "31.12.2024", false, 0},
      {"de-DE", "12/31/2024", false, 0},
      {"en-US", "13/1/2024", false, 0},
      {"ISO", "2024-02-30", false, 0},
      {"ISO", "2024-02-29", true, DateSerial(2024, 2, 29)},
      {"ISO", "2023-02-29", false, 0},
      {"ISO", "2024-12-31 24:00:00", false, 0},
      {"en-US", "12/31/2024 13:45 PM", false, 0},
      {"ISO", "2024-12-31 13:45:00 tomorrow", false, 0},
      {"ISO", "45000", false, 0},
      {"ISO", "", false, 0},
      {"ISO", "abc", false, 0},
      // Day and month alone fall in the current year.
      {"en-US", "1/2", true, DateSerial(ThisYear(), 1, 2)},
      {"en-US", "12/31 13:45", true, DateSerial(ThisYear(), 12, 31) + TimeSerial(13, 45, 0)},
      {"de-DE", "1.2", true, DateSerial(ThisYear(), 2, 1)},
      {"de-DE", "1/2", false, 0},
      {"en-US", "1.2", false, 0},
      {"en-US", "13/2", false, 0},
      {"de-DE", "3.14", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " '" + c.text + "'");
    RegionalScope region(c.preset);
    EXPECT_EQ(IsDate(Variant(c.text)), c.isDate);
    double got = -1;
    // IsDate and CDate must agree: a text that IsDate refuses makes CDate raise 13.
    EXPECT_EQ(RaisedNumber([&] { got = CDate(c.text); }), c.isDate ? 0 : 13);
    if (c.isDate) {
      // The tolerance of 1e-9 days is under a tenth of a millisecond, which absorbs rounding in
      // the sums yet still tells the row with half a second, about 5.8e-6 days, from the one
      // without.
      EXPECT_NEAR(got, c.serial, 1e-9);
    }
  }
}

TEST(DateTextTest, DateValuesNumbersAndTheirLimits) {
  EXPECT_TRUE(IsDate(Variant::FromDate(1.5)));
  // IsDate looks at the kind of value, so a plain number is no date, although CDate accepts a
  // number and takes it as a serial.
  EXPECT_FALSE(IsDate(Variant(45000)));
  EXPECT_DOUBLE_EQ(CDate(45000.5), 45000.5);
  // 1e7 lies beyond the serial of 9999-12-31, 2958465, and counts as overflow rather than a type
  // mismatch.
  EXPECT_EQ(RaisedNumber([] { (void)CDate(1e7); }), 6);
  EXPECT_EQ(RaisedNumber([] { (void)CDate(Variant::Null()); }), 94);
}

TEST(DateSerialTest, CalendarArithmetic) {
  struct Case {
    int y, m, d;
    double serial;
  };
  // Months and days outside their range carry over: month 13 of 2024 is January 2025, month 0 of
  // 2025 is December 2024, and day 0 of March 2024 is 29 February, serial 45351. Years below 100
  // get a century, 24 becoming 2024 and 99 becoming 1999, whereas 100 is taken literally.
  const Case cases[] = {
      {1899, 12, 30, 0},    {1900, 1, 1, 2},      {1970, 1, 1, 25569},     {2024, 12, 31, 45657},
      {2024, 13, 1, 45658}, {2025, 0, 1, 45627},  {2024, 3, 0, 45351},     {24, 12, 31, 45657},
      {99, 1, 1, 36161},    {100, 1, 1, -657434}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
    EXPECT_EQ(DateSerial(c.y, c.m, c.d), c.serial);
  }
  EXPECT_EQ(RaisedNumber([] { (void)DateSerial(10000, 1, 1); }), 5);

  int y, mo, d, h, mi, s;
  // 23:59:59 is 86399 / 86400 of a day, which a double holds only approximately, so this checks
  // that the split neither drops to second 58 nor carries into the next day.
  SplitDate(45657 + TimeSerial(23, 59, 59), y, mo, d, h, mi, s);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{2024, 12, 31, 23, 59, 59}));
  const double now = Now();
  // The wide bounds make sure that Now counts days from the same epoch as DateSerial, without
  // depending on the day of the run.
  EXPECT_GT(now, DateSerial(2020, 1, 1));
  EXPECT_LT(now, DateSerial(2200, 1, 1));
}

TEST(ValTest, LeadingNumberRule) {
  struct Case {
    const char* text;
    double number;
  };
  // Val reads as far as the text makes sense and gives 0 when nothing does, so bad text raises no
  // error. The point is the decimal separator and a comma ends the number, making "1,5" read as 1.
  // An exponent without digits is dropped, so "1e+" is 1, and D works like E. "&17" is octal even
  // without the O. Because blanks are skipped before digits are joined, a house number and the
  // street number after it merge into 1615198.
  const Case cases[] = {
      {"  12.5abc", 12.5},
      {"&H1F", 31},
      {"&h1f", 31},
      {"&HFFFF", -1},
      {"&O17", 15},
      {"&17", 15},
      {"&Hxyz", 0},
      {"1,5", 1},
      {"12 kg", 12},
      {"abc", 0},
      {"", 0},
      {"-3.5e2x", -350},
      {"1e", 1},
      {"1e+", 1},
      {"2D3", 2000},
      {"\t\n 7", 7},
      {".5", 0.5},
      {"+4", 4},
      {"-", 0},
      {"1.2.3", 1.2},
      {"1E-400", 0},
      {"0012", 12},
      {"- 5", -5},
      {"1E+20", 1e20},
      // Blanks, tabs and line feeds inside the number are dropped.
      {"1 000", 1000},
      {" 1615 198th Street N.E.", 1615198},
      {"1\t2\n3", 123},
      {"1 . 5 e 2", 150},
      {"& H 1F", 31},
      {"1\r2", 1},  // a carriage return is no blank here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    EXPECT_DOUBLE_EQ(Val(c.text), c.number);
  }
  // Overflow is the exception to the lenient reading: a number too large for a Double, or a hex
  // literal of nine digits, raises 6 instead of giving 0.
  EXPECT_EQ(RaisedNumber([] { (void)Val("1E400"); }), 6);
  EXPECT_EQ(RaisedNumber([] { (void)Val("&H123456789"); }), 6);
}

TEST(ValTest, ValuesReadThroughTheirTextForm) {
  struct Case {
    const char* preset;
    Variant value;
    double number;
  };
  // A value that is not text is first written the way CStr writes it, so the preset matters here:
  // 1.5 under de-DE loses its fraction. A string is taken as it stands, and "2.5" keeps its value
  // under the same preset. True gives 0 here but -1 through CDbl.
  const Case cases[] = {
      {"en-US", 1.5, 1.5},     {"de-DE", 1.5, 1},   // "1,5" stops at the comma
      {"de-DE", "2.5", 2.5},   {"en-US", true, 0},  // "True"
      {"en-US", Variant(), 0}, {"en-US", 1e20, 1e20},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    RegionalScope region(c.preset);
    EXPECT_DOUBLE_EQ(Val(c.value), c.number);
  }
  EXPECT_EQ(RaisedNumber([] { (void)Val(Variant::Null()); }), 94);
}

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    int decimals;
    double result;
  };
  // The fractional halves are ones a double stores exactly: 0.125 to two decimals scales to 12.5
  // and goes to 12, 0.375 scales to 37.5 and goes to 38. 4503599627370497 is 2^52 + 1, where
  // doubles have no fraction left; ten times that value is not itself a double, yet the number
  // must come back as it went in.
  const Case cases[] = {
      {2.5, 0, 2},
      {3.5, 0, 4},
      {-2.5, 0, -2},
      {-3.5, 0, -4},
      {0.5, 0, 0},
      {2.4, 0, 2},
      {2.6, 0, 3},
      {0.125, 2, 0.12},
      {0.375, 2, 0.38},
      {2.25, 1, 2.2},
      {1234.5678, 2, 1234.57},
      {1e300, 2, 1e300},
      {4503599627370497.0, 1, 4503599627370497.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " to " + std::to_string(c.decimals));
    EXPECT_DOUBLE_EQ(RoundHalfEven(c.value, c.decimals), c.result);
  }
  // A negative count of decimals is an invalid argument, 5, not a request to round to tens.
  EXPECT_EQ(RaisedNumber([] { (void)RoundHalfEven(1.5, -1); }), 5);
}

}  // namespace
}  // namespace bontaro

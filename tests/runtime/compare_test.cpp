/*
 * Checks ordering, equality and addition of Variants through tables of named cases, each case
 * under a trace with its name. CompareVariants gives -1, 0 or 1 and raises an error where no order
 * exists, while VariantEquals also answers for Null. VariantAdd chooses the type of the sum from
 * both operands and widens it on overflow, so its table checks type and text. Objects take part
 * through their default value, which Boxed supplies. Texts depend on the regional settings, so
 * sums are computed and formatted inside a RegionalScope.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/variant.h"
#include "test_support.h"

namespace bontaro {
namespace {

using testing::RaisedNumber;
using testing::RegionalScope;

// An object whose default value is a number, as a field object is.
class Boxed : public Object {
 public:
  explicit Boxed(Variant v) : v_(std::move(v)) {}
  // Plain Object serves as the counterpart below: an object without a default value.
  bool HasDefaultValue() const override { return true; }
  Variant DefaultValue() const override { return v_; }

 private:
  Variant v_;
};

TEST(CompareVariantsTest, RuleOfTwoValues) {
  struct Case {
    const char* name;
    Variant a, b;
    int result;
  };
  // Currency counts ten-thousandths, so Currency{15000} is 1.5, and its largest value,
  // 922337203685477.5807, lies just above the whole number beside it. 2^53 + 1 has no exact Double
  // and would round to 2^53, so comparing it as a Double would wrongly give 0. Texts go by code
  // point: "A" (65) is below "a" (97), and "ä" follows "z". A number or Boolean is below any text,
  // even 5 against "5". Empty acts as 0 beside a number and as "" beside a text.
  const Case cases[] = {
      {"Long = Double", 2, 2.0, 0},
      {"Integer < Long", int16_t{1}, 2, -1},
      {"Double > Long", 2.5, 2, 1},
      {"Date as number", Variant::FromDate(45000), 45000, 0},
      {"Date < Double", Variant::FromDate(1.5), 2.0, -1},
      {"True is -1", true, -1, 0},
      {"False < 1", false, 1, -1},
      {"Currency = Double", Currency{15000}, 1.5, 0},
      {"Currency > Long", Currency{20001}, 2, 1},
      {"Currency extremes", Currency{std::numeric_limits<int64_t>::max()}, 922337203685477LL, 1},
      {"LongLong exact", (1LL << 53) + 1, 1LL << 53, 1},
      {"LongLong vs Double", (1LL << 53) + 1, 9007199254740992.0, 1},
      {"Byte vs Single", uint8_t{3}, 3.0f, 0},
      {"case counts", "A", "a", -1},
      {"code points", "a", "B", 1},
      {"umlaut after z", "ä", "z", 1},
      {"prefix first", "ab", "abc", -1},
      {"equal texts", "Bern", "Bern", 0},
      {"number below text", 5, "5", -1},
      {"text above number", "5", 5, 1},
      {"text above Boolean", "", true, 1},
      {"text above Date", "a", Variant::FromDate(1), 1},
      {"Empty is 0", Variant(), 0, 0},
      {"Empty > -1", Variant(), -1, 1},
      {"Empty is empty text", Variant(), "", 0},
      {"Empty < text", Variant(), "a", -1},
      {"text > Empty", "a", Variant(), 1},
      {"Empty = Empty", Variant(), Variant(), 0},
      {"object default value", Variant(std::make_shared<Boxed>(Variant(3))), 2, 1},
      {"object default text", Variant(std::make_shared<Boxed>(Variant("b"))), "b", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompareVariants(c.a, c.b), c.result);
    // Swapping the operands must flip the sign, so each row also tests the opposite order of
    // types.
    EXPECT_EQ(CompareVariants(c.b, c.a), -c.result);
    // Equality must agree with a comparison result of 0; rows with Null are kept out of this table
    // because comparing them raises.
    EXPECT_EQ(VariantEquals(c.a, c.b), c.result == 0);
  }
}

TEST(CompareVariantsTest, ValuesThatCannotBeCompared) {
  struct Case {
    const char* name;
    Variant a, b;
    int error;
  };
  // Null on either side, or on both, raises 94. A default value is fetched first, so an object
  // defaulting to Null fails like Null itself, while a byte array or an object without a default
  // has no comparable value and raises 13.
  const Case cases[] = {
      {"Null and number", Variant::Null(), 1, 94},
      {"text and Null", "a", Variant::Null(), 94},
      {"Null and Null", Variant::Null(), Variant::Null(), 94},
      {"byte array", Variant(Variant::Bytes{1}), 1, 13},
      {"object without default", Variant(std::make_shared<Object>()), 1, 13},
      {"object defaulting to Null", Variant(std::make_shared<Boxed>(Variant::Null())), 1, 94},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RaisedNumber([&] { (void)CompareVariants(c.a, c.b); }), c.error);
  }
}

TEST(VariantEqualsTest, NullEqualsOnlyNull) {
  EXPECT_TRUE(VariantEquals(Variant::Null(), Variant::Null()));
  // Null is a value of its own here: it equals neither Empty nor 0 nor an empty text, though Empty
  // equals both of those.
  EXPECT_FALSE(VariantEquals(Variant::Null(), Variant()));
  EXPECT_FALSE(VariantEquals(0, Variant::Null()));
  EXPECT_FALSE(VariantEquals("", Variant::Null()));
}

TEST(VariantAddTest, TypesAndValuesOfSums) {
  struct Case {
    const char* name;
    const char* preset;
    Variant a, b;
    int32_t type;
    const char* text;  // CStr of the sum in en-US
  };
  // An overflowing sum moves to a wider type: Byte 255 + 1 is Integer 256, and Integer 32767 + 1
  // is Long 32768. True is -1, so two of them give -2. Currency wins over Double and keeps four
  // decimals, so 0.12345 + 1 becomes 1.1234; Date wins over Currency. Day 0 is 30 December 1899,
  // so date 1 plus 1 is 1/1/1900. Two texts are joined, but a text beside a number is read as a
  // number.
  const Case cases[] = {
      {"Long + Long", "en-US", 2, 3, vbLong, "5"},
      {"Long overflow widens", "en-US", 2147483647, 1, vbDouble, "2147483648"},
      {"Integer overflow widens", "en-US", int16_t{32767}, int16_t{1}, vbLong, "32768"},
      {"Byte overflow widens", "en-US", uint8_t{255}, uint8_t{1}, vbInteger, "256"},
      {"Byte + Long", "en-US", uint8_t{1}, 1, vbLong, "2"},
      {"LongLong overflow widens", "en-US", std::numeric_limits<long long>::max(), 1LL, vbDouble,
       "9.22337203685478E+18"},
      {"Boolean + Boolean", "en-US", true, true, vbInteger, "-2"},
      {"Double + Long", "en-US", 1.5, 1, vbDouble, "2.5"},
      {"Single + Single", "en-US", 1.5f, 1.0f, vbSingle, "2.5"},
      {"Single + Long", "en-US", 1.5f, 1, vbDouble, "2.5"},
      {"Currency + Long", "en-US", Currency{15000}, 1, vbCurrency, "2.5"},
      {"Currency + Double", "en-US", Currency{15000}, 1.0, vbCurrency, "2.5"},
      {"Double + Currency rounds to Currency", "en-US", 0.12345, Currency{10000}, vbCurrency,
       "1.1234"},
      {"Single + Currency", "en-US", 0.5f, Currency{10000}, vbCurrency, "1.5"},
      {"numeric text + Currency", "en-US", "0.25", Currency{10000}, vbCurrency, "1.25"},
      {"Date + Currency", "en-US", Variant::FromDate(1), Currency{10000}, vbDate, "1/1/1900"},
      {"Date + Long", "en-US", Variant::FromDate(1), 1, vbDate, "1/1/1900"},
      {"text + text", "en-US", "ab", "cd", vbString, "abcd"},
      {"numeric text + number", "en-US", "1.5", 1, vbDouble, "2.5"},
      {"regional text + number", "de-DE", 1, "1,5", vbDouble, "2.5"},
      {"Empty + number", "en-US", Variant(), 5, vbLong, "5"},
      {"number + Empty", "en-US", 2.5, Variant(), vbDouble, "2.5"},
      {"Empty + Empty", "en-US", Variant(), Variant(), vbInteger, "0"},
      {"Empty + text", "en-US", Variant(), "x", vbString, "x"},
      {"text + Empty", "en-US", "x", Variant(), vbString, "x"},
      {"Null + number", "en-US", Variant::Null(), 1, vbNull, nullptr},
      {"text + Null", "en-US", "a", Variant::Null(), vbNull, nullptr},
      {"object default value", "en-US", Variant(std::make_shared<Boxed>(Variant(4))), 1, vbLong,
       "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Variant sum;
    {
      // The preset matters while adding, since "1,5" is 1.5 only under de-DE. The scope ends
      // before the sum is turned into text, so every expected text can be written in en-US form.
      RegionalScope region(c.preset);
      sum = VariantAdd(c.a, c.b);
    }
    RegionalScope region("en-US");
    EXPECT_EQ(sum.VarType(), c.type);
    // Sums that are Null have no text, so only their type is checked.
    if (c.text) {
      EXPECT_EQ(CStr(sum), c.text);
    }
  }
}

TEST(VariantAddTest, SumsThatFail) {
  struct Case {
    const char* name;
    Variant a, b;
    int error;
  };
  // The whole text must be a number: the leading 1 of "1 kg" is not enough. Currency{1} is 0.0001,
  // the smallest step, and already takes the largest Currency out of range. 1e16 needs 1e20
  // ten-thousandths, beyond the roughly 9.2e18 that 64 bits hold. Currency has no wider type to
  // move to, so both raise 6.
  const Case cases[] = {
      {"non-numeric text + number", "x", 1, 13},
      {"number + non-numeric text", 1, "1 kg", 13},
      {"Currency overflow", Currency{std::numeric_limits<int64_t>::max()}, Currency{1}, 6},
      {"Double beyond Currency", 1e16, Currency{1}, 6},
      {"byte array", Variant(Variant::Bytes{1}), 1, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RaisedNumber([&] { (void)VariantAdd(c.a, c.b); }), c.error);
  }
}

}  // namespace
}  // namespace bontaro

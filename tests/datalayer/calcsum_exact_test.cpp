// CalcSum and CalcAverage give exactly the sum of the runtime's definition: every value that
// passes IsNumeric added to a Double sum with VariantAdd, in record order. The cases pin each
// kind of value (numbers of every width, Booleans, numeric and other texts, null, Empty,
// dates) and a long mixed column checks the order of the additions bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "datalayer_fixture.h"
#include "offline_rows.h"

namespace bontaro::testing {
namespace {

class CalcSumExactTest : public DataLayerTest {
 protected:
  // A DataLayer with one column V holding `values`, one record each.
  std::shared_ptr<DataLayer> Column(const std::vector<Variant>& values) {
    auto dl = NewLayer();
    std::vector<Row> rows;
    for (const Variant& v : values) rows.push_back({v});
    FillTable(*dl, "V", rows);
    State().errorText.clear();
    State().errorCounter = 0;
    return dl;
  }

  // The definition: values as the field hands them out, IsNumeric, VariantAdd to a Double.
  static double Reference(const std::vector<Variant>& values) {
    double sum = 0;
    for (const Variant& stored : values) {
      const Variant value = stored.IsNull() ? Variant("") : stored;
      if (IsNumeric(value)) sum = CDbl(VariantAdd(Variant(sum), value));
    }
    return sum;
  }
};

struct Case {
  const char* region;
  Variant value;
  double expected;
};

TEST_F(CalcSumExactTest, EachKindOfValueAddsWhatTheNumericTestAccepts) {
  const Case kCases[] = {
      {"en-US", Variant(1.5), 1.5},
      {"en-US", Variant(int32_t{7}), 7},
      {"en-US", Variant(int16_t{-3}), -3},
      {"en-US", Variant(uint8_t{200}), 200},
      {"en-US", Variant(9007199254740993LL), 9007199254740992.0},
      {"en-US", Variant(0.1f), static_cast<double>(0.1f)},
      {"en-US", Variant::FromCurrencyScaled(12345), 1.2345},
      {"en-US", Variant(true), -1},
      {"en-US", Variant(false), 0},
      {"en-US", Variant("3"), 3},
      {"en-US", Variant(" 4 "), 4},
      {"en-US", Variant("1,234.5"), 1234.5},
      {"en-US", Variant("1e3"), 1000},
      {"en-US", Variant("&H10"), 16},
      {"en-US", Variant("-2.25"), -2.25},
      {"en-US", Variant("1E400"), 0},  // beyond Double: not numeric
      {"en-US", Variant("abc"), 0},
      {"en-US", Variant("2+3"), 0},
      {"en-US", Variant(""), 0},
      {"en-US", Variant::Null(), 0},
      {"en-US", Variant(), 0},
      {"en-US", Variant::FromDate(45000.5), 0},
      {"en-US", Variant("2020-01-02"), 0},
      {"de-DE", Variant("1,5"), 1.5},
      {"de-DE", Variant(2.5), 2.5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.region) + " " +
                 (c.value.IsNull() ? std::string("Null") : CStr(c.value)));
    SetRegionalSettings(RegionalSettings::Preset(c.region));
    // Beside a value of 0.25 the addition itself is checked, not only the value read.
    auto dl = Column({Variant(0.25), c.value});
    EXPECT_EQ(dl->CalcSum("V"), 0.25 + c.expected);
    EXPECT_EQ(dl->CalcAverage("V"), (0.25 + c.expected) / 2);
    EXPECT_EQ(dl->CalcSum("V"), Reference({Variant(0.25), c.value}));
    EXPECT_EQ(State().errorText, "");
  }
}

TEST_F(CalcSumExactTest, AMixedColumnGivesTheDefinedSumBitForBit) {
  SetRegionalSettings(RegionalSettings::Preset("de-DE"));
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> real(-1e6, 1e6);
  std::vector<Variant> values;
  for (int i = 0; i < 3000; ++i) {
    switch (rng() % 9) {
      case 0:
        values.emplace_back(real(rng));
        break;
      case 1:
        values.emplace_back(static_cast<int32_t>(rng() % 100000) - 50000);
        break;
      case 2:
        values.emplace_back(static_cast<float>(real(rng)));
        break;
      case 3:
        values.emplace_back(CStr(Variant(real(rng) / 7)));  // "123,456..." in the region
        break;
      case 4:
        values.emplace_back((rng() & 1) != 0);
        break;
      case 5:
        values.push_back(Variant::FromCurrencyScaled(static_cast<int64_t>(rng() % 10000000)));
        break;
      case 6:
        values.push_back(Variant::Null());
        break;
      case 7:
        values.emplace_back("x" + std::to_string(rng() % 10));
        break;
      default:
        // Large integers, kept small enough that a sum beside Currency stays in its range.
        values.emplace_back(static_cast<long long>(rng()) << 8);
        break;
    }
  }
  auto dl = Column(values);
  const double expected = Reference(values);
  EXPECT_EQ(dl->CalcSum("V"), expected);
  EXPECT_EQ(dl->CalcAverage("V"), expected / static_cast<double>(values.size()));
  EXPECT_EQ(State().errorText, "");
}

// Currency ranks above Double in the addition, so a sum beyond the Currency range overflows
// there: that addition is skipped and reported, the loop goes on.
TEST_F(CalcSumExactTest, ACurrencyAdditionBeyondItsRangeIsReportedAndSkipped) {
  SetRegionalSettings(RegionalSettings::Preset("en-US"));
  auto dl = Column({Variant(1e15), Variant::FromCurrencyScaled(10000), Variant(2.0)});
  EXPECT_EQ(dl->CalcSum("V"), 1e15 + 2.0);
  EXPECT_NE(State().errorText.find("CalcSum: Overflow"), std::string::npos) << State().errorText;
}

TEST_F(CalcSumExactTest, ARecordCounterBeyondTheListReportsAndKeepsTheSum) {
  SetRegionalSettings(RegionalSettings::Preset("en-US"));
  auto dl = Column({Variant(1.0), Variant(2.0)});
  dl->GetOfflineRecordset()->SetRecordCount(3);  // a third record that the list lacks
  EXPECT_EQ(dl->CalcSum("V"), 3.0);
  EXPECT_NE(State().errorText.find("CalcSum: Object variable or With block variable not set"),
            std::string::npos)
      << State().errorText;
}

}  // namespace
}  // namespace bontaro::testing

// Fuzz target: the runtime's readings of number and date texts (IsNumeric, Val, CDbl,
// ParseDateText) and the text form of what they read. The first byte picks the regional
// settings; the rest is the text. Conversions may raise AutomationError (a text that is no
// number, an overflow); anything else, a crash or a text form that does not read back, fails.
#include <cmath>
#include <string>
#include <string_view>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/runtime/variant.h"
#include "fuzz/fuzz_support.h"

namespace {

using bontaro::fuzz::Fail;

// A Double's text form must read back as a number whose text form is the same again.
void CheckNumberRoundTrip(double value) {
  if (!std::isfinite(value)) return;
  const std::string text = bontaro::CStr(bontaro::Variant(value));
  double again = 0;
  if (!bontaro::ParseNumericText(text, again)) Fail("CStr of a number does not read back: " + text);
  if (bontaro::CStr(bontaro::Variant(again)) != text) Fail("number text not stable: " + text);
}

// A date serial as a point on one time line: before 1899-12-30 the whole part counts the days
// backwards while the fraction still counts the time of day forwards.
double TimeLine(double serial) {
  if (serial >= 0) return serial;
  const double day = std::trunc(serial);
  return day + (day - serial);
}

// A date's text form must read back as a date within one second of it.
void CheckDateRoundTrip(double serial) {
  std::string text;
  try {
    text = bontaro::CStr(bontaro::Variant::FromDate(serial));
  } catch (const bontaro::AutomationError&) {
    return;  // outside the Date range
  }
  double again = 0;
  if (!bontaro::ParseDateText(text, again)) Fail("CStr of a date does not read back: " + text);
  if (std::fabs(TimeLine(again) - TimeLine(serial)) > 1.0 / 86400 + 1e-9)
    Fail("date text reads back elsewhere: " + text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kRegions[] = {"en-US", "de-DE", "ISO"};
  bontaro::SetRegionalSettings(bontaro::RegionalSettings::Preset(kRegions[data[0] % 3]));
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bontaro::Variant value(text);

  const bool numeric = bontaro::IsNumeric(value);
  if (numeric != bontaro::IsNumericText(text)) Fail("IsNumeric and IsNumericText disagree");
  double parsed = 0;
  try {
    if (bontaro::ParseNumericText(text, parsed) != numeric)
      Fail("ParseNumericText and IsNumeric disagree");
  } catch (const bontaro::AutomationError&) {
    // a number beyond the Double range: IsNumeric refuses it, the reading overflows
    if (numeric) Fail("IsNumeric accepts a text whose reading overflows");
  }

  try {
    CheckNumberRoundTrip(bontaro::CDbl(value));
  } catch (const bontaro::AutomationError&) {
  }
  try {
    CheckNumberRoundTrip(bontaro::Val(std::string_view(text)));
  } catch (const bontaro::AutomationError&) {
  }

  double serial = 0;
  if (bontaro::ParseDateText(text, serial)) {
    if (!bontaro::IsDate(value)) Fail("ParseDateText and IsDate disagree");
    CheckDateRoundTrip(serial);
  }
  return 0;
}

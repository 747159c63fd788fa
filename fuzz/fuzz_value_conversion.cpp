// Fuzz target: the engine's conversion of an assigned value to a column's type. The first
// bytes choose the column (type code, size, Required, AllowZeroLength) and the kind of value;
// the rest is a text (or the bytes of a number). Every failure must be an AutomationError
// (DaoError 3421, 3163, 3314, 3315); a converted value must fit the column's type.
#include <cmath>
#include <cstring>
#include <string>

#include "bontaro/platform/dao/column_meta.h"
#include "bontaro/platform/dao/type_codes.h"
#include "bontaro/platform/dao/value_conversion.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/runtime/variant.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace bontaro;

constexpr int32_t kTypes[] = {dao::dbBoolean,  dao::dbByte,   dao::dbInteger,    dao::dbLong,
                              dao::dbCurrency, dao::dbSingle, dao::dbDouble,     dao::dbDate,
                              dao::dbBinary,   dao::dbText,   dao::dbLongBinary, dao::dbMemo,
                              dao::dbGUID,     dao::dbBigInt};

// The value the input describes: a text, a Double from 8 bytes, a Long, a Date or Null.
Variant ValueOf(uint8_t kind, const std::string& rest) {
  double d = 0;
  std::memcpy(&d, rest.data(), std::min(rest.size(), sizeof d));
  switch (kind % 6) {
    case 0:
    case 1:
      return Variant(rest);
    case 2:
      return Variant(d);
    case 3: {
      int32_t l = 0;
      std::memcpy(&l, rest.data(), std::min(rest.size(), sizeof l));
      return Variant(l);
    }
    case 4:
      return Variant::FromDate(d);
    default:
      return Variant(Variant::Bytes(rest.begin(), rest.end()));
  }
}

// The variant types a column of each type may hand back.
bool FitsColumn(const Variant& v, int32_t type) {
  if (v.IsNull()) return true;
  switch (type) {
    case dao::dbBoolean:
      return v.VarType() == vbBoolean;
    case dao::dbByte:
      return v.VarType() == vbByte;
    case dao::dbInteger:
      return v.VarType() == vbInteger;
    case dao::dbLong:
      return v.VarType() == vbLong;
    case dao::dbCurrency:
      return v.VarType() == vbCurrency;
    case dao::dbSingle:
      return v.VarType() == vbSingle;
    case dao::dbDouble:
      return v.VarType() == vbDouble;
    case dao::dbDate:
      return v.VarType() == vbDate;
    case dao::dbBigInt:
      return v.VarType() == vbLongLong;
    default:
      return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const char* const kRegions[] = {"en-US", "de-DE", "ISO"};
  SetRegionalSettings(RegionalSettings::Preset(kRegions[data[2] % 3]));
  dao::ColumnMeta meta;
  meta.name = "Value";
  meta.table = "T";
  meta.column = "Value";
  meta.type = kTypes[data[0] % std::size(kTypes)];
  meta.size = (data[1] & 0x0F) * 4;  // 0 = no limit
  meta.required = (data[1] & 0x10) != 0;
  meta.allowZeroLength = (data[1] & 0x20) == 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const Variant value = ValueOf(data[2] / 3, rest);
  try {
    const Variant stored = dao::ConvertForColumn(value, meta);
    if (!FitsColumn(stored, meta.type))
      fuzz::Fail("type " + std::to_string(meta.type) + " column got VarType " +
                 std::to_string(stored.VarType()));
    if (stored.IsNull() && meta.required) fuzz::Fail("Null accepted by a required column");
    // A whole-number column stores the nearest whole number, never a wrapped-around one.
    const int32_t vt = stored.VarType();
    if (vt == vbByte || vt == vbInteger || vt == vbLong || vt == vbLongLong) {
      const double wanted = CDbl(value);
      if (std::fabs(stored.NumberAsDouble() - wanted) > 0.5 + std::fabs(wanted) * 1e-15)
        fuzz::Fail("whole number stored as " + CStr(stored));
    }
  } catch (const AutomationError&) {
    // refused as the engine refuses it
  }
  return 0;
}

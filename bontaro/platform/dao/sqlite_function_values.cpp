/*
 * Converts values between SQLite's function interface and Variants, without keeping any state.
 * ArgumentValue goes by the storage class of the argument and SetResult by the type of the
 * Variant; a function callback runs the first on its arguments and the second on its result. The
 * round trip does not keep types: a Boolean leaves as -1 or 0 and a Date as text, so they would
 * return as an integer and a String.
 */
#include "bontaro/platform/dao/sqlite_function_values.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "bontaro/platform/dao/type_mapping.h"
#include "bontaro/runtime/conversions.h"

namespace bontaro::dao {

Variant ArgumentValue(sqlite3_value* v, bool narrowIntegers) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 i = sqlite3_value_int64(v);
      // With narrowing on, 2147483647 becomes a Long and 2147483648 stays a LongLong.
      if (narrowIntegers && i >= INT32_MIN && i <= INT32_MAX)
        return Variant(static_cast<int32_t>(i));
      return Variant(static_cast<long long>(i));
    }
    case SQLITE_FLOAT:
      return Variant(sqlite3_value_double(v));
    case SQLITE_TEXT:
      // The length is taken in bytes, so text with an embedded zero byte is not cut short.
      return Variant(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                      static_cast<size_t>(sqlite3_value_bytes(v))));
    case SQLITE_BLOB: {
      // SQLite gives a null pointer for a zero-length blob; the range is then empty and so is the
      // byte array.
      const auto* p = static_cast<const uint8_t*>(sqlite3_value_blob(v));
      return Variant(Variant::Bytes(p, p + sqlite3_value_bytes(v)));
    }
    default:
      return Variant::Null();
  }
}

bool SetResult(sqlite3_context* ctx, const Variant& v) {
  switch (v.VarType()) {
    case vbEmpty:
    case vbNull:
      sqlite3_result_null(ctx);
      return true;
    case vbBoolean:
      sqlite3_result_int(ctx, v.AsBoolean() ? -1 : 0);
      return true;
    case vbByte:
    case vbInteger:
    case vbLong:
      sqlite3_result_int(ctx, CLng(v));
      return true;
    case vbLongLong:
      sqlite3_result_int64(ctx, v.AsLongLong());
      return true;
    case vbSingle:
    case vbDouble:
    case vbCurrency:
      sqlite3_result_double(ctx, v.NumberAsDouble());
      return true;
    case vbDate: {
      const std::string iso = DateToIso(v.AsDate());
      // SQLITE_TRANSIENT makes SQLite copy the text before the call returns; `iso` is gone right
      // after.
      sqlite3_result_text(ctx, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
      return true;
    }
    case vbString: {
      const std::string_view s = v.AsString();
      sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      return true;
    }
    case vbByteArray: {
      const auto& b = v.AsBytes();
      sqlite3_result_blob(ctx, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace bontaro::dao

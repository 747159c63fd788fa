/*
 * Compares and adds two variants of any kind, sharing one preparation: Null is handled first, an
 * object is swapped for its default value, and Null is tested again because that default may
 * itself be Null. What is left is sorted by kind into byte arrays, texts, Empty and numbers, in
 * that order of tests. Number pairs take an exact integer route where both types allow it and a
 * floating one otherwise. Equality is built on the comparison, while addition picks its result
 * type from a ranking of the operand types.
 */
#include "bontaro/runtime/compare.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"

namespace bontaro {
namespace {

// Follows one level only: a default value that is again an object raises 13 instead of being
// resolved further.
Variant Resolve(const Variant& v) {
  if (!v.IsObject()) return v;
  const auto& obj = v.AsObject();
  if (!obj || !obj->HasDefaultValue()) RaiseRuntimeError(13);
  Variant d = obj->DefaultValue();
  if (d.IsObject()) RaiseRuntimeError(13);
  return d;
}

bool IsNumericKind(const Variant& v) {
  return v.IsNumber() || v.IsDateValue() || v.IsBoolean();
}

bool IsWholeKind(const Variant& v) {
  switch (v.VarType()) {
    case vbEmpty:
    case vbBoolean:
    case vbByte:
    case vbInteger:
    case vbLong:
    case vbLongLong:
      return true;
    default:
      return false;
  }
}

// Call only for kinds that pass IsWholeKind. LongLong is read directly because a double loses
// whole numbers beyond 2^53; the narrower types fit a double exactly.
int64_t WholeValue(const Variant& v) {
  if (v.IsEmpty()) return 0;
  if (v.IsBoolean()) return v.AsBoolean() ? -1 : 0;
  if (v.VarType() == vbLongLong) return v.AsLongLong();
  return static_cast<int64_t>(v.NumberAsDouble());
}

template <class T>
int Sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareNumbers(const Variant& a, const Variant& b) {
  if (IsWholeKind(a) && IsWholeKind(b)) return Sign(WholeValue(a), WholeValue(b));
  const bool aCur = a.VarType() == vbCurrency, bCur = b.VarType() == vbCurrency;
  // Two whole numbers have already returned, so at least one side is Currency here. Both sides are
  // compared in ten-thousandths: Currency 1.5 against Long 2 is 15000 against 20000, giving -1.
  // The 128-bit type is needed because a large LongLong times 10000 overflows 64 bits.
  if ((aCur || IsWholeKind(a)) && (bCur || IsWholeKind(b))) {
    const __int128 x = aCur ? a.AsCurrency().scaled : static_cast<__int128>(WholeValue(a)) * 10000;
    const __int128 y = bCur ? b.AsCurrency().scaled : static_cast<__int128>(WholeValue(b)) * 10000;
    return Sign(x, y);
  }
  // Long double holds every 64-bit whole number exactly where it is wider than double.
  auto wide = [](const Variant& v) -> long double {
    if (v.IsEmpty()) return 0;
    if (v.VarType() == vbLongLong) return static_cast<long double>(v.AsLongLong());
    return v.NumberAsDouble();
  };
  return Sign(wide(a), wide(b));
}

int CompareTexts(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code point order.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Rank of the numeric types for addition; Boolean adds as an Integer.
enum Rank { kByte, kInteger, kLong, kLongLong, kSingle, kDouble, kCurrency, kDate };

// The enum order matters to AddNumbers: up to kInteger means at most 16 bits, up to kLongLong
// means whole, and the larger rank of two whole types is the starting type of the sum.
Rank RankOf(const Variant& v) {
  switch (v.VarType()) {
    case vbByte:
      return kByte;
    case vbBoolean:
    case vbEmpty:
    case vbInteger:
      return kInteger;
    case vbLong:
      return kLong;
    case vbLongLong:
      return kLongLong;
    case vbSingle:
      return kSingle;
    case vbCurrency:
      return kCurrency;
    case vbDate:
      return kDate;
    default:
      return kDouble;
  }
}

// Starts at the given rank and climbs until the sum fits: Byte 200 + Byte 100 is 300, which fails
// the Byte test and returns as Integer. A sum too big for Long leaves as Double and does not go on
// to LongLong.
Variant WholeOfRank(int64_t sum, Rank rank) {
  for (int r = rank; r <= kLongLong; ++r) {
    switch (r) {
      case kByte:
        if (sum >= 0 && sum <= 255) return Variant(static_cast<uint8_t>(sum));
        break;
      case kInteger:
        if (sum >= INT16_MIN && sum <= INT16_MAX) return Variant(static_cast<int16_t>(sum));
        break;
      case kLong:
        if (sum >= INT32_MIN && sum <= INT32_MAX) return Variant(static_cast<int32_t>(sum));
        return Variant(static_cast<double>(sum));
      default:
        return Variant(static_cast<long long>(sum));
    }
  }
  return Variant(static_cast<double>(sum));
}

Variant AddNumbers(const Variant& a, const Variant& b) {
  const Rank ra = RankOf(a), rb = RankOf(b);
  // Tested before Currency, so a Date plus a Currency is still a Date.
  if (ra == kDate || rb == kDate) return Variant::FromDate(a.NumberAsDouble() + b.NumberAsDouble());
  if (ra <= kLongLong && rb <= kLongLong) {
    int64_t sum = 0;
    // On 64-bit overflow the sum is formed again in Double, since the wrapped integer is useless.
    if (__builtin_add_overflow(WholeValue(a), WholeValue(b), &sum))
      return Variant(static_cast<double>(WholeValue(a)) + static_cast<double>(WholeValue(b)));
    return WholeOfRank(sum, ra > rb ? ra : rb);
  }
  if (ra == kCurrency || rb == kCurrency) {
    // Currency ranks above Single and Double: the other number is rounded to Currency first.
    const Currency x = CCur(a), y = CCur(b);
    int64_t sum = 0;
    if (__builtin_add_overflow(x.scaled, y.scaled, &sum)) RaiseRuntimeError(6);
    return Variant(Currency{sum});
  }
  const double sum = a.NumberAsDouble() + b.NumberAsDouble();
  // Values of 16 bits or fewer fit a Single exactly, so they may join a Single sum; a Long may not
  // fit and makes it Double. A sum beyond the Single range, such as 3E38 + 3E38, also stays
  // Double.
  const bool single = (ra == kSingle || ra <= kInteger) && (rb == kSingle || rb <= kInteger);
  if (single && std::fabs(sum) <= std::numeric_limits<float>::max())
    return Variant(static_cast<float>(sum));
  return Variant(sum);
}

}  // namespace

int CompareVariants(const Variant& a0, const Variant& b0) {
  if (a0.IsNull() || b0.IsNull()) RaiseRuntimeError(94);
  const Variant a = Resolve(a0), b = Resolve(b0);
  if (a.IsNull() || b.IsNull()) RaiseRuntimeError(94);
  if (a.IsByteArray() || b.IsByteArray()) RaiseRuntimeError(13);
  const bool aNum = IsNumericKind(a) || a.IsEmpty();
  const bool bNum = IsNumericKind(b) || b.IsEmpty();
  if (a.IsString() && b.IsString()) return CompareTexts(a.AsString(), b.AsString());
  // Text beside a number is never parsed here: "10" against 9 gives 1 because the left side is
  // text, whatever the digits say.
  if (a.IsString()) return b.IsEmpty() ? CompareTexts(a.AsString(), "") : 1;
  if (b.IsString()) return a.IsEmpty() ? CompareTexts("", b.AsString()) : -1;
  if (aNum && bNum) return CompareNumbers(a, b);
  RaiseRuntimeError(13);
}

bool VariantEquals(const Variant& a, const Variant& b) {
  // Null must be settled before the call, because CompareVariants raises 94 for it.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  return CompareVariants(a, b) == 0;
}

Variant VariantAdd(const Variant& a0, const Variant& b0) {
  if (a0.IsNull() || b0.IsNull()) return Variant::Null();
  const Variant a = Resolve(a0), b = Resolve(b0);
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  if (a.IsByteArray() || b.IsByteArray()) RaiseRuntimeError(13);
  if (a.IsEmpty() && b.IsEmpty()) return Variant(int16_t{0});
  if (a.IsString() && (b.IsString() || b.IsEmpty()))
    return Variant(std::string(a.AsString()) + std::string(b.IsEmpty() ? "" : b.AsString()));
  if (b.IsString() && a.IsEmpty()) return b;
  // The other operand keeps its own type, except that a Boolean turns into an Integer, so Empty +
  // True is -1.
  if (a.IsEmpty()) return b.IsBoolean() ? Variant(static_cast<int16_t>(WholeValue(b))) : b;
  if (b.IsEmpty()) return a.IsBoolean() ? Variant(static_cast<int16_t>(WholeValue(a))) : a;
  if (a.IsString() || b.IsString()) {
    // A numeric text adds as a Double (so beside Currency it becomes Currency); a date
    // stays a date.
    const Variant& text = a.IsString() ? a : b;
    const Variant& other = a.IsString() ? b : a;
    double t = 0;
    if (!ParseNumericText(text.AsString(), t)) RaiseRuntimeError(13);
    // Goes through AddNumbers so the parsed number is rounded to Currency: "2" + Currency 1.5 adds
    // 20000 and 15000 and gives 3.5.
    if (other.VarType() == vbCurrency) return AddNumbers(Variant(t), other);
    const double sum = t + other.NumberAsDouble();
    return other.IsDateValue() ? Variant::FromDate(sum) : Variant(sum);
  }
  return AddNumbers(a, b);
}

}  // namespace bontaro

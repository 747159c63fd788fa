// Variant: the automation value of the component. Empty, Null, Boolean, Byte, Integer (16 bit),
// Long (32 bit), LongLong (64 bit), Single, Double, Currency (64 bit scaled by 10,000), Date
// (days since 1899-12-30, time as fraction), String (UTF-8), byte array and Object reference.
//
// 24 bytes: texts of up to 22 bytes are held inline, longer texts (one counted block each)
// and byte arrays are shared immutable buffers, so copying a Variant never copies text. Conversions
// and comparisons live in conversions.h and compare.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bontaro/runtime/object.h"

namespace bontaro {

// Classic VarType codes.
inline constexpr int32_t vbEmpty = 0;
inline constexpr int32_t vbNull = 1;
inline constexpr int32_t vbInteger = 2;
inline constexpr int32_t vbLong = 3;
inline constexpr int32_t vbSingle = 4;
inline constexpr int32_t vbDouble = 5;
inline constexpr int32_t vbCurrency = 6;
inline constexpr int32_t vbDate = 7;
inline constexpr int32_t vbString = 8;
inline constexpr int32_t vbObject = 9;
inline constexpr int32_t vbBoolean = 11;
inline constexpr int32_t vbByte = 17;
inline constexpr int32_t vbLongLong = 20;
inline constexpr int32_t vbArray = 8192;
inline constexpr int32_t vbByteArray = vbArray + vbByte;  // 8209

// A Currency amount as its integer count of 1/10,000 units.
struct Currency {
  int64_t scaled = 0;
  static Currency FromScaled(int64_t s) { return Currency{s}; }
};

class Variant {
 public:
  using Bytes = std::vector<uint8_t>;

  Variant() noexcept { SetKind(Kind::Empty); }
  Variant(bool v) noexcept;
  Variant(uint8_t v) noexcept;
  Variant(int16_t v) noexcept;
  Variant(int32_t v) noexcept;
  Variant(long v) noexcept;       // LongLong
  Variant(long long v) noexcept;  // LongLong
  Variant(float v) noexcept;
  Variant(double v) noexcept;
  Variant(Currency v) noexcept;
  // Texts; never a Boolean.
  Variant(const char* s);
  Variant(std::string_view s);
  Variant(const std::string& s) : Variant(std::string_view(s)) {}
  Variant(Bytes bytes);
  Variant(std::shared_ptr<Object> obj) noexcept;
  template <class T,
            class = std::enable_if_t<std::is_base_of_v<Object, T> && !std::is_same_v<T, Object>>>
  Variant(std::shared_ptr<T> obj) noexcept : Variant(std::shared_ptr<Object>(std::move(obj))) {}

  static Variant Null() noexcept;
  static Variant FromDate(double serial) noexcept;
  static Variant FromCurrencyScaled(int64_t scaled) noexcept { return Variant(Currency{scaled}); }

  // Copies and moves; values without a shared payload (all but long texts, byte arrays and
  // objects) are plain bytes and are copied inline.
  Variant(const Variant& other) {
    if (other.Trivial()) {
      std::memcpy(buf_, other.buf_, sizeof(buf_));
    } else {
      CopyFrom(other);
    }
  }
  Variant(Variant&& other) noexcept { TakeFrom(other); }
  Variant& operator=(const Variant& other) {
    if (this != &other) {
      if (Trivial() && other.Trivial()) {
        std::memcpy(buf_, other.buf_, sizeof(buf_));
      } else {
        AssignSlow(other);
      }
    }
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      if (!Trivial()) Reset();
      TakeFrom(other);
    }
    return *this;
  }
  ~Variant() {
    if (!Trivial()) Reset();
  }

  // The classic VarType code (vbEmpty ... vbByteArray).
  int32_t VarType() const noexcept;

  bool IsEmpty() const noexcept { return kind() == Kind::Empty; }
  bool IsNull() const noexcept { return kind() == Kind::Null; }
  bool IsObject() const noexcept { return kind() == Kind::Object; }
  bool IsString() const noexcept { return kind() == Kind::SmallText || kind() == Kind::Text; }
  bool IsBoolean() const noexcept { return kind() == Kind::Boolean; }
  bool IsDateValue() const noexcept { return kind() == Kind::Date; }
  bool IsByteArray() const noexcept { return kind() == Kind::ByteArray; }
  // Byte, Integer, Long, LongLong, Single, Double or Currency.
  bool IsNumber() const noexcept;

  // Raw accessors without conversion. Each requires the matching VarType;
  // a mismatch raises error 13 "Type mismatch".
  bool AsBoolean() const;
  uint8_t AsByte() const;
  int16_t AsInteger() const;
  int32_t AsLong() const;
  int64_t AsLongLong() const;
  float AsSingle() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  double AsDate() const;
  std::string_view AsString() const;
  const Bytes& AsBytes() const;
  const std::shared_ptr<Object>& AsObject() const;

  // Any number, Boolean (True = -1), Date or Currency as a double; raises 13 otherwise.
  double NumberAsDouble() const;

 private:
  enum class Kind : uint8_t {
    Empty,
    Null,
    Boolean,
    Byte,
    Integer,
    Long,
    LongLong,
    Single,
    Double,
    Currency,
    Date,
    SmallText,  // the kinds up to here are plain bytes (Trivial)
    Text,
    ByteArray,
    Object
  };
  static constexpr size_t kInline = 22;

  Kind kind() const noexcept { return static_cast<Kind>(buf_[23]); }
  void SetKind(Kind k) noexcept { buf_[23] = static_cast<unsigned char>(k); }
  template <class T>
  T* as() noexcept {
    return std::launder(reinterpret_cast<T*>(buf_));
  }
  template <class T>
  const T* as() const noexcept {
    return std::launder(reinterpret_cast<const T*>(buf_));
  }
  template <class T>
  void Put(Kind k, T v) noexcept {
    std::memcpy(buf_, &v, sizeof(T));
    SetKind(k);
  }
  template <class T>
  T Get() const noexcept {
    T v;
    std::memcpy(&v, buf_, sizeof(T));
    return v;
  }
  // True for kinds held as plain bytes (no shared payload to count).
  bool Trivial() const noexcept { return kind() <= Kind::SmallText; }
  // Moves `other` into this (empty) variant and leaves `other` Empty.
  void TakeFrom(Variant& other) noexcept {
    if (other.Trivial()) {
      std::memcpy(buf_, other.buf_, sizeof(buf_));
      other.SetKind(Kind::Empty);
    } else {
      MoveFrom(other);
    }
  }
  void AssignSlow(const Variant& other);
  void CopyFrom(const Variant& other);
  void MoveFrom(Variant& other) noexcept;
  void Reset() noexcept;

  // Layout: [0..21] inline text or payload (a long text's block and length, a shared_ptr or a
  // scalar at 0..15), [22] inline length, [23] kind.
  alignas(8) unsigned char buf_[24];
};

static_assert(sizeof(Variant) == 24, "Variant is meant to stay small");

}  // namespace bontaro

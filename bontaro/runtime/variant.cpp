/*
 * Builds, copies, moves and releases the 24-byte Variant, whose last byte (the kind) decides how
 * the rest is read. Scalars and texts of up to 22 bytes live in the buffer as plain bytes; longer
 * texts, byte arrays and objects put a counted pointer there. The header copies the plain kinds
 * inline and calls CopyFrom, MoveFrom, AssignSlow and Reset for the counted ones, so these four
 * keep the counts balanced. The accessors check the kind before they read the payload, because the
 * buffer itself carries no type.
 */
#include "bontaro/runtime/variant.h"

#include <atomic>

#include "bontaro/runtime/automation_error.h"

namespace bontaro {

namespace {
using BytesPtr = std::shared_ptr<const Variant::Bytes>;
using ObjectPtr = std::shared_ptr<Object>;

// A long text: one allocation with a reference count followed by the bytes. The Variant holds
// the block's address and the text's length inline ([0..7] and [8..15]), so a text costs a
// single allocation of its length plus 8 bytes and copies share it.
struct TextBlock {
  std::atomic<uint64_t> refs;
  char* Bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
};
// Bytes() starts at this + 1, so the header's size is also the offset of the text.
static_assert(sizeof(TextBlock) == 8);

// The block starts with one reference, owned by the caller. It records neither the length nor a
// terminating zero, so the length has to travel in the Variant.
TextBlock* NewTextBlock(std::string_view s) {
  void* memory = ::operator new(sizeof(TextBlock) + s.size());
  auto* block = new (memory) TextBlock{{1}};
  std::memcpy(block->Bytes(), s.data(), s.size());
  return block;
}

// Relaxed order is enough: the caller copies from a Variant that already holds a reference, so the
// block can't be freed meanwhile.
void Retain(TextBlock* block) noexcept {
  block->refs.fetch_add(1, std::memory_order_relaxed);
}

// The thread that takes the count from 1 to 0 frees the block; acquire-release order makes the
// other holders' last use of it happen before that.
void Release(TextBlock* block) noexcept {
  if (block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~TextBlock();
    ::operator delete(static_cast<void*>(block));
  }
}
}  // namespace

// Defined here because object.h is included before Variant is a complete type.
Variant Object::DefaultValue() const {
  return Variant();
}

// Put stores exactly sizeof(T) bytes and leaves the others as they were, so the matching accessor
// must Get the same T.
Variant::Variant(bool v) noexcept {
  Put(Kind::Boolean, v);
}
Variant::Variant(uint8_t v) noexcept {
  Put(Kind::Byte, v);
}
Variant::Variant(int16_t v) noexcept {
  Put(Kind::Integer, v);
}
Variant::Variant(int32_t v) noexcept {
  Put(Kind::Long, v);
}
// Widened first, since AsLongLong reads eight bytes back whatever the width of long.
Variant::Variant(long v) noexcept {
  Put(Kind::LongLong, static_cast<int64_t>(v));
}
Variant::Variant(long long v) noexcept {
  Put(Kind::LongLong, static_cast<int64_t>(v));
}
Variant::Variant(float v) noexcept {
  Put(Kind::Single, v);
}
Variant::Variant(double v) noexcept {
  Put(Kind::Double, v);
}
Variant::Variant(Currency v) noexcept {
  Put(Kind::Currency, v.scaled);
}

// A null pointer is replaced before the view is built, because string_view would read through it.
Variant::Variant(const char* s) : Variant(std::string_view(s ? s : "")) {}

// Counts bytes, not characters: 22 bytes fill [0..21] with the length in [22], while 23 bytes go
// to a block. Should the allocation throw, no Variant exists yet and its unset kind is never read.
Variant::Variant(std::string_view s) {
  if (s.size() <= kInline) {
    std::memcpy(buf_, s.data(), s.size());
    buf_[22] = static_cast<unsigned char>(s.size());
    SetKind(Kind::SmallText);
  } else {
    TextBlock* block = NewTextBlock(s);
    const size_t size = s.size();
    std::memcpy(buf_, &block, sizeof block);
    std::memcpy(buf_ + 8, &size, sizeof size);
    SetKind(Kind::Text);
  }
}

Variant::Variant(Bytes bytes) {
  new (buf_) BytesPtr(std::make_shared<const Bytes>(std::move(bytes)));
  SetKind(Kind::ByteArray);
}

// A null pointer still gives kind Object, and AsObject then returns a null shared_ptr.
Variant::Variant(std::shared_ptr<Object> obj) noexcept {
  new (buf_) ObjectPtr(std::move(obj));
  SetKind(Kind::Object);
}

Variant Variant::Null() noexcept {
  Variant v;
  v.SetKind(Kind::Null);
  return v;
}

// Stored like a Double but under its own kind, so AsDouble refuses it. Serial 1.5 is noon on
// 1899-12-31.
Variant Variant::FromDate(double serial) noexcept {
  Variant v;
  v.Put(Kind::Date, serial);
  return v;
}

// The copy comes first because `other` may live inside the payload that Reset releases; its own
// reference keeps the value alive.
void Variant::AssignSlow(const Variant& other) {
  Variant copy(other);
  Reset();
  MoveFrom(copy);
}

// Overwrites the buffer without releasing anything, so it may run only on a Variant that holds no
// payload.
void Variant::CopyFrom(const Variant& other) {
  switch (other.kind()) {
    case Kind::Text:
      Retain(other.Get<TextBlock*>());
      std::memcpy(buf_, other.buf_, sizeof(buf_));
      break;
    case Kind::ByteArray:
      // Copy-constructed, not copied as bytes, so that the shared count rises with the second
      // owner.
      new (buf_) BytesPtr(*other.as<BytesPtr>());
      break;
    case Kind::Object:
      new (buf_) ObjectPtr(*other.as<ObjectPtr>());
      break;
    default:
      std::memcpy(buf_, other.buf_, sizeof(buf_));
      break;
  }
  SetKind(other.kind());
}

void Variant::MoveFrom(Variant& other) noexcept {
  switch (other.kind()) {
    case Kind::Text:
      std::memcpy(buf_, other.buf_, sizeof(buf_));
      other.SetKind(Kind::Empty);  // the reference moved here
      return;
    case Kind::ByteArray:
      new (buf_) BytesPtr(std::move(*other.as<BytesPtr>()));
      break;
    case Kind::Object:
      new (buf_) ObjectPtr(std::move(*other.as<ObjectPtr>()));
      break;
    default:
      std::memcpy(buf_, other.buf_, sizeof(buf_));
      break;
  }
  SetKind(other.kind());
  // A moved-from shared_ptr is empty but still a live object; Reset destroys it. The kind has to
  // be taken over before this call, which sets it to Empty.
  other.Reset();
}

void Variant::Reset() noexcept {
  switch (kind()) {
    case Kind::Text:
      Release(Get<TextBlock*>());
      break;
    case Kind::ByteArray:
      as<BytesPtr>()->~BytesPtr();
      break;
    case Kind::Object:
      as<ObjectPtr>()->~ObjectPtr();
      break;
    default:
      break;
  }
  // Marks the payload as gone, so a later Reset or the destructor doesn't release it twice.
  SetKind(Kind::Empty);
}

int32_t Variant::VarType() const noexcept {
  switch (kind()) {
    case Kind::Empty:
      return vbEmpty;
    case Kind::Null:
      return vbNull;
    case Kind::Boolean:
      return vbBoolean;
    case Kind::Byte:
      return vbByte;
    case Kind::Integer:
      return vbInteger;
    case Kind::Long:
      return vbLong;
    case Kind::LongLong:
      return vbLongLong;
    case Kind::Single:
      return vbSingle;
    case Kind::Double:
      return vbDouble;
    case Kind::Currency:
      return vbCurrency;
    case Kind::Date:
      return vbDate;
    case Kind::SmallText:
    case Kind::Text:
      return vbString;
    case Kind::ByteArray:
      return vbByteArray;
    case Kind::Object:
      return vbObject;
  }
  // Reached only by a kind byte outside the enumeration.
  return vbEmpty;
}

// Boolean and Date are left out, although NumberAsDouble converts both.
bool Variant::IsNumber() const noexcept {
  switch (kind()) {
    case Kind::Byte:
    case Kind::Integer:
    case Kind::Long:
    case Kind::LongLong:
    case Kind::Single:
    case Kind::Double:
    case Kind::Currency:
      return true;
    default:
      return false;
  }
}

namespace {
// Being noreturn, it can end AsString and NumberAsDouble without a return value.
[[noreturn]] void Mismatch() {
  RaiseRuntimeError(13);
}
}  // namespace

bool Variant::AsBoolean() const {
  if (kind() != Kind::Boolean) Mismatch();
  return Get<bool>();
}
uint8_t Variant::AsByte() const {
  if (kind() != Kind::Byte) Mismatch();
  return Get<uint8_t>();
}
int16_t Variant::AsInteger() const {
  if (kind() != Kind::Integer) Mismatch();
  return Get<int16_t>();
}
int32_t Variant::AsLong() const {
  if (kind() != Kind::Long) Mismatch();
  return Get<int32_t>();
}
int64_t Variant::AsLongLong() const {
  if (kind() != Kind::LongLong) Mismatch();
  return Get<int64_t>();
}
float Variant::AsSingle() const {
  if (kind() != Kind::Single) Mismatch();
  return Get<float>();
}
double Variant::AsDouble() const {
  if (kind() != Kind::Double) Mismatch();
  return Get<double>();
}
Currency Variant::AsCurrency() const {
  if (kind() != Kind::Currency) Mismatch();
  return Currency{Get<int64_t>()};
}
double Variant::AsDate() const {
  if (kind() != Kind::Date) Mismatch();
  return Get<double>();
}
// A short text's view points into this Variant and ends with its change, move or destruction; a
// long text's view lasts while any Variant holds the block.
std::string_view Variant::AsString() const {
  if (kind() == Kind::SmallText)
    return std::string_view(reinterpret_cast<const char*>(buf_), buf_[22]);
  if (kind() == Kind::Text) {
    size_t size = 0;
    std::memcpy(&size, buf_ + 8, sizeof size);
    return std::string_view(Get<TextBlock*>()->Bytes(), size);
  }
  Mismatch();
}
const Variant::Bytes& Variant::AsBytes() const {
  if (kind() != Kind::ByteArray) Mismatch();
  return **as<BytesPtr>();
}
const std::shared_ptr<Object>& Variant::AsObject() const {
  if (kind() != Kind::Object) Mismatch();
  return *as<ObjectPtr>();
}

// Empty, Null, texts, byte arrays and objects raise 13. A LongLong beyond 2^53 may be rounded; a
// Currency scaled as 125000 gives 12.5.
double Variant::NumberAsDouble() const {
  switch (kind()) {
    case Kind::Boolean:
      return Get<bool>() ? -1.0 : 0.0;
    case Kind::Byte:
      return Get<uint8_t>();
    case Kind::Integer:
      return Get<int16_t>();
    case Kind::Long:
      return Get<int32_t>();
    case Kind::LongLong:
      return static_cast<double>(Get<int64_t>());
    case Kind::Single:
      return Get<float>();
    case Kind::Double:
    case Kind::Date:
      return Get<double>();
    case Kind::Currency:
      return static_cast<double>(Get<int64_t>()) / 10000.0;
    default:
      Mismatch();
  }
}

}  // namespace bontaro

// Value texts of the XML data files: exact decimal and base64 forms.
#include "bontaro/io/xml_value_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "bontaro/io/csv_import_text.h"
#include "bontaro/runtime/automation_error.h"

namespace bontaro::xmldata {
namespace {

// The position of a character is its six-bit value. Base64Decode repeats this order in its ranges
// (capitals from 0, small letters from 26, digits from 52, then 62 and 63), so both must change
// together.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Succeeds only when the whole text is one number that fits Int: "12x", " 12" and "+12" fail, and
// so does "300" for a uint8_t. On failure `out` is left unset, so callers read it only after true.
template <class Int>
bool ParseInt(std::string_view text, Int& out) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && !text.empty();
}

// Takes fixed and exponent forms with a "." whatever the locale. A number outside the range of
// Float, such as "1e400" for a double, fails rather than becoming infinity.
template <class Float>
bool ParseFloat(std::string_view text, Float& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out);
  return r.ec == std::errc() && r.ptr == end;
}

template <class Float>
std::string FloatText(Float v) {
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that from_chars turns back into the
  // same Float. The float overload must therefore be kept for Single: 0.1f gives "0.1", while
  // widened to double it would give a long tail of digits.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string CurrencyText(int64_t scaled) {
  const bool negative = scaled < 0;
  // Negated as unsigned, because the smallest int64_t has no positive counterpart; here it becomes
  // 2^63 without signed overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : scaled;
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 10000);
  const std::string frac = std::to_string(magnitude % 10000);
  out += '.';
  // Restores the leading zeros that to_string drops: for scaled -5 the fraction "5" gets three
  // zeros, giving "-0.0005".
  out.append(4 - frac.size(), '0');
  out += frac;
  return out;
}

bool ParseCurrency(std::string_view text, int64_t& scaled) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const size_t dot = text.find('.');
  // Exactly four decimals and at least one character before the point are required, so "1.5" and
  // ".5000" fail.
  if (dot == std::string_view::npos || text.size() - dot - 1 != 4 || dot == 0) return false;
  uint64_t whole = 0;
  uint64_t frac = 0;
  // Both parts are parsed as unsigned, which admits no sign, so a second "-" or one after the
  // point is rejected.
  if (!ParseInt(text.substr(0, dot), whole) || !ParseInt(text.substr(dot + 1), frac)) return false;
  // The negative side reaches one step further: "-922337203685477.5808" is accepted, but without
  // the sign the last digit may be at most 7.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  // The first test keeps whole * 10000 from wrapping before the second one uses it. `limit - frac`
  // cannot wrap, as frac is at most 9999.
  if (whole > limit / 10000 || whole * 10000 > limit - frac) return false;
  const uint64_t magnitude = whole * 10000 + frac;
  scaled = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  // One or two bytes remain, with the missing ones taken as zero bits: "M" becomes "TQ==" and "Ma"
  // becomes "TWE=".
  if (i < bytes.size()) {
    uint32_t v = p[i] << 16;
    if (i + 1 < bytes.size()) v |= p[i + 1] << 8;
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool Base64Decode(std::string_view text, std::string& bytes) {
  std::string clean;
  clean.reserve(text.size());
  for (const char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') clean += c;
  bytes.clear();
  // Whole groups only, which also keeps the look at the last two characters and clean[i + k]
  // within bounds. Empty text passes and decodes to no bytes.
  if (clean.size() % 4 != 0) return false;
  size_t padding = 0;
  if (!clean.empty() && clean.back() == '=') padding = clean[clean.size() - 2] == '=' ? 2 : 1;
  bytes.reserve(clean.size() / 4 * 3);
  for (size_t i = 0; i < clean.size(); i += 4) {
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = clean[i + k];
      int v;
      if (c >= 'A' && c <= 'Z')
        v = c - 'A';
      else if (c >= 'a' && c <= 'z')
        v = c - 'a' + 26;
      else if (c >= '0' && c <= '9')
        v = c - '0' + 52;
      else if (c == '+')
        v = 62;
      else if (c == '/')
        v = 63;
      else if (c == '=' && i + k >= clean.size() - padding)
        v = 0;  // padding, only in the last places of the last group
      else
        return false;
      // Four six-bit values make up 24 bits, first character highest. "TQ==" gives 19, 16, 0, 0,
      // which is 0x4D0000; with two paddings only the top byte, "M", is kept.
      group = (group << 6) | static_cast<uint32_t>(v);
    }
    const bool last = i + 4 == clean.size();
    bytes += static_cast<char>(group >> 16);
    if (!last || padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
    if (!last || padding < 1) bytes += static_cast<char>(group & 0xFF);
  }
  return true;
}

bool IsXmlSafeText(std::string_view text) {
  // Must come first: in valid UTF-8 a byte 0xEF can only start a three-byte character, which the
  // scan below relies on.
  if (!csv::IsValidUtf8(text)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = p[i];
    // CR falls under this test too; of the control characters below 0x20 only tab and LF pass.
    if (b < 0x20 && b != '\t' && b != '\n') return false;
    // U+FFFE and U+FFFF (EF BF BE / EF BF BF) are no XML characters.
    if (b == 0xEF && i + 2 < text.size() && p[i + 1] == 0xBF && p[i + 2] >= 0xBE) return false;
  }
  return true;
}

bool IsXmlName(std::string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool letter =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!(letter || (i > 0 && other))) return false;
  }
  // The loop takes bytes from 0x80 up one at a time, so whether they form real characters is
  // settled here.
  return csv::IsValidUtf8(name);
}

// Empty, Null and a zero-length string all give "", so the text alone does not identify the value;
// the kind has to be kept beside it for ParseValue.
std::string ValueText(const Variant& value) {
  switch (value.VarType()) {
    case vbEmpty:
    case vbNull:
      return std::string();
    case vbBoolean:
      return value.AsBoolean() ? "True" : "False";
    case vbByte:
      return std::to_string(value.AsByte());
    case vbInteger:
      return std::to_string(value.AsInteger());
    case vbLong:
      return std::to_string(value.AsLong());
    case vbLongLong:
      return std::to_string(value.AsLongLong());
    case vbSingle:
      return FloatText(value.AsSingle());
    case vbDouble:
      return FloatText(value.AsDouble());
    case vbDate:
      // A date is written as its serial number, not as calendar text, so no regional format is
      // involved.
      return FloatText(value.AsDate());
    case vbCurrency:
      return CurrencyText(value.AsCurrency().scaled);
    case vbString:
      return std::string(value.AsString());
    case vbByteArray: {
      const auto& b = value.AsBytes();
      return Base64Encode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
    default:
      RaiseRuntimeError(13);
  }
}

// The counterpart of ValueText, whose forms must stay in step with these cases. Apart from Empty
// and Null, which are assigned before their text is checked, `value` changes only when the result
// is true.
bool ParseValue(int32_t kind, std::string_view text, Variant& value) {
  switch (kind) {
    case vbEmpty:
      value = Variant();
      return text.empty();
    case vbNull:
      value = Variant::Null();
      return text.empty();
    case vbBoolean:
      if (text != "True" && text != "False") return false;
      value = Variant(text == "True");
      return true;
    case vbByte: {
      uint8_t v;
      if (!ParseInt(text, v)) return false;
      value = Variant(v);
      return true;
    }
    case vbInteger: {
      int16_t v;
      if (!ParseInt(text, v)) return false;
      value = Variant(v);
      return true;
    }
    case vbLong: {
      int32_t v;
      if (!ParseInt(text, v)) return false;
      value = Variant(v);
      return true;
    }
    case vbLongLong: {
      long long v;
      if (!ParseInt(text, v)) return false;
      value = Variant(v);
      return true;
    }
    case vbSingle: {
      float v;
      if (!ParseFloat(text, v)) return false;
      value = Variant(v);
      return true;
    }
    case vbDouble: {
      double v;
      if (!ParseFloat(text, v)) return false;
      value = Variant(v);
      return true;
    }
    case vbDate: {
      double v;
      if (!ParseFloat(text, v)) return false;
      // FromDate keeps the kind; a plain Variant(v) would come back as a Double.
      value = Variant::FromDate(v);
      return true;
    }
    case vbCurrency: {
      int64_t scaled;
      if (!ParseCurrency(text, scaled)) return false;
      value = Variant::FromCurrencyScaled(scaled);
      return true;
    }
    case vbString:
      value = Variant(text);
      return true;
    case vbByteArray: {
      std::string bytes;
      if (!Base64Decode(text, bytes)) return false;
      value = Variant(Variant::Bytes(bytes.begin(), bytes.end()));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace bontaro::xmldata

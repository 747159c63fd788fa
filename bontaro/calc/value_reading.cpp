// Fast leading-number reading of values and the field-name lookup of records.
#include "bontaro/calc/value_reading.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/runtime/text.h"

namespace bontaro {
namespace {

// Significant digits of the shortest text that reads back as `x` (x finite, not 0).
int ShortestDigits(double x) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  int digits = 0;
  for (const char* p = buf; p < res.ptr && *p != 'e'; ++p) digits += *p >= '0' && *p <= '9';
  return digits;
}

}  // namespace

double LeadingNumberOfValue(const Variant& v) {
  // With "." as decimal separator, the 15-digit text form of a number that needs at most 15
  // significant digits is that number's shortest text, which reads back exactly; whole
  // numbers below 1E+15 have such a form.
  if (CurrentRegionalSettings().decimalSeparator == '.') {
    switch (v.VarType()) {
      case vbEmpty:
        return 0;
      case vbString:
        return Val(v.AsString());
      case vbByte:
      case vbInteger:
      case vbLong:
        return v.NumberAsDouble();
      case vbLongLong: {
        const int64_t n = v.AsLongLong();
        if (n > -1000000000000000LL && n < 1000000000000000LL) return static_cast<double>(n);
        break;
      }
      case vbDouble: {
        const double x = v.AsDouble();
        if (x == 0) return 0;
        // Magnitudes near the Double limits go through the text, which has its own rules there.
        if (std::fabs(x) >= 1e-300 && std::fabs(x) <= 1e300 && ShortestDigits(x) <= 15) return x;
        break;
      }
      default:
        break;
    }
  } else if (v.IsString()) {
    return Val(v.AsString());
  } else if (v.IsEmpty()) {
    return 0;
  }
  return Val(v);
}

std::string FieldNameKey(std::string_view name) {
  return UCase(Trim(name));
}

NamedFieldFinder::NamedFieldFinder(std::string_view name) : key_(FieldNameKey(name)) {}

const clsOfflineField* NamedFieldFinder::Find(const clsOfflineRecord& record) {
  const auto& fields = record.FieldListRef().Items();
  if (cached_ && fields.size() >= headers_.size() &&
      (matched_ || fields.size() == headers_.size())) {
    bool same = true;
    for (size_t i = 0; i < headers_.size(); ++i) {
      if (!fields[i] || !fields[i]->SharesHeader(headers_[i])) {
        same = false;
        break;
      }
    }
    if (same) return matched_ ? fields[headers_.size() - 1].get() : nullptr;
  }
  headers_.clear();
  matched_ = false;
  cached_ = true;
  for (const auto& field : fields) {
    if (!field) {
      cached_ = false;  // a hole in the list: nothing to remember
      continue;
    }
    headers_.push_back(field->Header());
    if (FieldNameKey(field->DescriptionView()) == key_) {
      matched_ = true;
      return field.get();
    }
  }
  return nullptr;
}

NamedFieldsFinder::NamedFieldsFinder(const std::vector<std::string>& names) {
  for (const auto& name : names) keys_.push_back(FieldNameKey(name));
}

void NamedFieldsFinder::Find(const clsOfflineRecord& record,
                             std::vector<const clsOfflineField*>& fields) {
  const auto& list = record.FieldListRef().Items();
  fields.assign(keys_.size(), nullptr);
  // The same headers in the same places as the record resolved last (up to the last match, or
  // all fields when a name had none) give the same fields.
  if (cached_ && list.size() >= headers_.size() &&
      (allMatched_ || list.size() == headers_.size())) {
    bool same = true;
    for (size_t i = 0; i < headers_.size(); ++i) {
      if (!list[i] || !list[i]->SharesHeader(headers_[i])) {
        same = false;
        break;
      }
    }
    if (same) {
      for (size_t k = 0; k < keys_.size(); ++k)
        if (positions_[k] >= 0) fields[k] = list[static_cast<size_t>(positions_[k])].get();
      return;
    }
  }
  positions_.assign(keys_.size(), -1);
  headers_.clear();
  cached_ = true;
  size_t unmatched = keys_.size();
  for (size_t i = 0; i < list.size() && unmatched > 0; ++i) {
    if (!list[i]) {
      cached_ = false;  // a hole in the list: nothing to remember
      continue;
    }
    headers_.push_back(list[i]->Header());
    const std::string key = FieldNameKey(list[i]->DescriptionView());
    for (size_t k = 0; k < keys_.size(); ++k) {
      if (positions_[k] < 0 && keys_[k] == key) {
        positions_[k] = static_cast<int>(i);
        fields[k] = list[i].get();
        --unmatched;
      }
    }
  }
  allMatched_ = unmatched == 0;
}

Variant FieldValueAt(const clsOfflineRecord& record, int32_t position) {
  const clsOfflineField* field = record.FieldAt(position);
  if (!field) RaiseRuntimeError(91);
  return field->Value();
}

void WriteFieldAt(clsOfflineRecord& record, int32_t position, const Variant& value) {
  clsOfflineField* field = record.FieldAt(position);
  if (!field) RaiseRuntimeError(91);
  field->Value(value);
}

}  // namespace bontaro

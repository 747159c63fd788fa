// DataLayer search: FindRecord (first record with a value) and FullTextSearch (records that
// contain one of several words in chosen columns).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/saving_helpers.h"
#include "bontaro/log/text_helpers.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"

namespace bontaro {
namespace {

// The search words: the blank-separated parts of `search`, lower case and trimmed, up to the
// first empty part; the whole (lower-cased) search text when that gives none.
std::vector<std::string> SearchWords(const std::string& search) {
  std::vector<std::string> words;
  for (int32_t i = 1;; ++i) {
    std::string word = Trim(LCase(GetToken(search, std::string(" "), i)));
    if (word.empty()) break;
    words.push_back(std::move(word));
  }
  if (words.empty()) words.push_back(LCase(search));
  return words;
}

// Lower case of `text` into `out`; plain ASCII without the Unicode tables.
void LowerInto(std::string_view text, std::string& out) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    out = LCase(text);
    return;
  }
  out.assign(text.begin(), text.end());
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
}

// The field's text as the search reads it (Value: null as ""; other values in text form),
// lower case, into `out`.
void LowerFieldText(const clsOfflineField& field, std::string& out) {
  const Variant& v = field.ValueRef();
  if (v.IsString()) {
    LowerInto(v.AsString(), out);
  } else if (v.IsNull() || v.IsEmpty()) {
    out.clear();
  } else {
    LowerInto(CStr(field.Value()), out);
  }
}

// The field at `column` of `record`, or the platform's error (after the FieldIndex line).
const clsOfflineField& FieldOrRaise(const clsOfflineRecordset::RecordPtr& record, int32_t column) {
  if (!record) RaiseRuntimeError(91);
  const clsOfflineField* field = record->FieldAt(column);
  if (!field) {
    record->Fields(column);
    RaiseRuntimeError(91);
  }
  return *field;
}

}  // namespace

bool DataLayer::FindRecord(const std::string& strFieldname, const Variant& varCompareValue) {
  MoveFirst();
  const int32_t count = RecordCount();
  for (int32_t i = 1; i <= count; ++i) {
    MoveSpecific(i);
    if (VariantEquals(FieldValue(strFieldname), varCompareValue)) return true;
  }
  MoveSpecific(1);
  return false;
}

std::shared_ptr<Collection<Variant>> DataLayer::FullTextSearch(
    const std::string& strSearchString, const std::string& strLimitToFieldNames,
    const std::string& strHitListFields) {
  auto result = Collection<Variant>::Create();
  if (strSearchString.empty() || RecordCount() == 0) return result;
  const std::vector<std::string> words = SearchWords(strSearchString);

  // The columns to search.
  std::vector<int32_t> columns;
  if (!strLimitToFieldNames.empty()) {
    std::string names = strLimitToFieldNames;
    std::string blank = " ";
    std::string none;
    names = ReplaceAll(names, blank, none);
    for (int32_t i = 1; i <= 10; ++i) {
      const std::string part = Trim(GetToken(names, std::string(";"), i));
      if (part.empty()) continue;
      const int32_t column = FieldID(part);
      if (column == 0) {
        FieldOrRaise(recordset_->Records(1), column);  // not a column: fails as reading it does
      }
      columns.push_back(column);
    }
  } else {
    const auto first = recordset_->Records(1);
    if (!first) RaiseRuntimeError(91);
    const std::string guid = UCase(State().autoGuidColumn);
    for (int32_t j = 1; j <= first->FieldCount(); ++j) {
      const std::string name = UCase(first->FieldAt(j)->DescriptionView());
      if (name == "ID" || (!guid.empty() && name == guid)) continue;
      columns.push_back(j);
    }
  }

  // The hit positions, ascending, each once.
  std::vector<int32_t> hits;
  std::string text;
  const int32_t count = RecordCount();
  for (int32_t i = 1; i <= count; ++i) {
    const auto record = recordset_->Records(i);
    bool hit = false;
    for (int32_t column : columns) {
      LowerFieldText(FieldOrRaise(record, column), text);
      for (const std::string& word : words) {
        if (text.find(word) != std::string::npos) {
          hit = true;
          break;
        }
      }
      if (hit) break;
    }
    if (hit) hits.push_back(i);
  }

  if (strHitListFields.empty()) {
    result->Reserve(hits.size());
    for (int32_t p : hits) result->Add(Variant(p));
    return result;
  }

  // One text line per hit: the named columns' values, each followed by ";", the last ";"
  // dropped. A name that is no column fails as an unknown search column does.
  std::vector<std::string> names;
  for (int32_t i = 1;; ++i) {
    std::string name = GetToken(strHitListFields, std::string(";"), i);
    if (name.empty()) break;
    names.push_back(std::move(name));
  }
  if (!hits.empty()) {
    for (const std::string& name : names) {
      if (!CheckContainsFieldName(name) && FieldID(name) == 0) {
        FieldOrRaise(recordset_->Records(1), 0);
      }
    }
  }
  const int32_t remembered = position_;
  for (int32_t p : hits) {
    MoveSpecific(p);
    std::string line;
    for (const std::string& name : names) line += CStr(FieldValue(name)) + ";";
    if (!line.empty()) line.pop_back();
    result->Add(Variant(line));
  }
  position_ = remembered;
  return result;
}

}  // namespace bontaro

// DataLayer aggregates and list filling: sum and average of a column, and the entries of a
// client list box (value texts with the record's key pushed out of sight by 96 blanks).
#include <exception>
#include <string>

#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/list_entry.h"
#include "bontaro/datalayer/numeric_sum.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"
#include "bontaro/ui/list_box.h"

namespace bontaro {
namespace {

// The blanks between an entry's text and its key.
const std::string& KeyGap() {
  static const std::string gap(96, ' ');
  return gap;
}

}  // namespace

// Without a load the result is 0 and nothing is reported; an unknown field also gives 0 but leaves
// an error status. Otherwise SumColumn reads the stored values of the column directly, so the
// current position plays no part. A record that fails is skipped: 10, a missing field and 5 give
// 15.
double DataLayer::CalcSum(const std::string& strFieldname) {
  if (!loaded_) return 0;
  const int32_t column = FieldID(strFieldname);
  if (column == 0) {
    ErrorStatus("Fieldname '" + strFieldname + "' does not exist. Calcsum failed, returned 0");
    return 0;
  }
  std::string lastError;
  const double sum = detail::SumColumn(recordset_->RecordListRef(), RecordCount(), column,
                                       detail::SumFailure::kRecordAndGoOn, lastError);
  // Each failure overwrites lastError, so several failing records still produce a single status
  // entry, the one of the last failure.
  if (!lastError.empty()) ErrorStatus("CalcSum: " + lastError);
  return sum;
}

// Divides by the record count, not by the number of numeric values: 10, "abc" and 20 give 30 / 3 =
// 10. The check for 0 keeps an empty recordset from dividing by zero.
double DataLayer::CalcAverage(const std::string& strFieldname) {
  const int32_t count = RecordCount();
  if (count == 0) return 0;
  return CalcSum(strFieldname) / count;
}

// Takes no record: FieldValue is asked by name alone, so the caller has to set the position before
// each call.
std::string DataLayer::ListEntryText(const std::string& strFieldname,
                                     const std::string& strIDFieldName,
                                     const std::string& strFurtherField2,
                                     const std::string& strFurtherField3, bool bolUse1Comma2,
                                     bool bolUse2Comma3) {
  return detail::ComposeListEntry(
      [this](const std::string& name) { return CStr(FieldValue(name)); }, strFieldname,
      strIDFieldName, strFurtherField2, strFurtherField3, bolUse1Comma2, bolUse2Comma3);
}

namespace detail {

std::string ComposeListEntry(const std::function<std::string(const std::string&)>& valueText,
                             const std::string& strFieldname, const std::string& strIDFieldName,
                             const std::string& strFurtherField2,
                             const std::string& strFurtherField3, bool bolUse1Comma2,
                             bool bolUse2Comma3) {
  std::string text = valueText(strFieldname);
  if (!strFurtherField2.empty()) {
    const std::string second = valueText(strFurtherField2);
    // "Muster" and "Bern" with the comma give "Muster, Bern"; an empty first value gives just
    // "Bern", without a leading separator.
    text = text.empty() ? second : text + (bolUse1Comma2 ? ", " : " ") + second;
  }
  if (!strFurtherField3.empty()) {
    // Here the separator is added even when the text is still empty.
    text += (bolUse2Comma3 ? ", " : " ") + valueText(strFurtherField3);
  }
  return text + KeyGap() + valueText(strIDFieldName);
}

}  // namespace detail

bool DataLayer::FillCBO(const std::shared_ptr<ui::ListBoxClient>& objCBO,
                        const std::string& strFieldname, const std::string& strIDFieldName,
                        const std::string& strFurtherField2, const std::string& strFurtherField3,
                        const bool& bolUse1Comma2, const bool& bolUse2Comma3) {
  if (!objCBO) RaiseRuntimeError(91);
  // The loop has to move the position because ListEntryText reads through it; the caller's value
  // is put back by plain assignment at the end.
  const int32_t remembered = position_;
  const bool wasLoaded = loaded_;
  MoveFirst();
  objCBO->Clear();
  const int32_t count = RecordCount();
  for (int32_t i = 1; i <= count; ++i) {
    objCBO->AddItem(ListEntryText(strFieldname, strIDFieldName, strFurtherField2, strFurtherField3,
                                  bolUse1Comma2, bolUse2Comma3));
    MoveNext();
  }
  listFilled_ = true;
  position_ = remembered;
  return wasLoaded && count > 0;
}

// Leaves listFilled_ alone, since no list box is involved: SetCBOPos still refuses after this call
// unless FillCBO has run.
std::shared_ptr<Collection<std::string>> DataLayer::FillCollection(
    const std::string& strFieldname, const std::string& strIDFieldName,
    const std::string& strFurtherField2, const std::string& strFurtherField3,
    const bool& bolUse1Comma2, const bool& bolUse2Comma3) {
  auto list = Collection<std::string>::Create();
  const int32_t remembered = position_;
  const int32_t count = RecordCount();
  // A negative count would turn into a huge size_t, hence the clamp to 0.
  list->Reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t i = 1; i <= count; ++i) {
    MoveSpecific(i);
    list->Add(ListEntryText(strFieldname, strIDFieldName, strFurtherField2, strFurtherField3,
                            bolUse1Comma2, bolUse2Comma3));
    MoveNext();
  }
  position_ = remembered;
  return list;
}

Variant DataLayer::SetCBOPos(const std::shared_ptr<ui::ListBoxClient>& objCBO) {
  if (!listFilled_) {
    ErrorStatus("CBO not filled by DataLayer");
    return Variant();
  }
  if (!objCBO) RaiseRuntimeError(91);
  // Positions count from 1 and list indexes from 0; FillCBO adds entries in record order, so
  // position 3 selects index 2.
  objCBO->ListIndex(position_ - 1);
  return Variant();
}

}  // namespace bontaro

// clsExtract operations on the whole list: removing, sorting, summing, finding, listing,
// showing as text, and handing the list to the DataLayer (Zoom).
#include <exception>
#include <vector>

#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/list_entry.h"
#include "bontaro/datalayer/numeric_sum.h"
#include "bontaro/extract/extract.h"
#include "bontaro/extract/extract_manager.h"
#include "bontaro/io/safe_text.h"
#include "bontaro/io/text_export.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"
#include "bontaro/ui/list_box.h"
#include "bontaro/ui/message_box.h"

namespace bontaro {
namespace {

enum class Subduct { kNone, kEqual, kGreater, kLess, kDifferent };

Subduct SubductOperator(const std::string& op) {
  if (op == "=") return Subduct::kEqual;
  if (op == ">") return Subduct::kGreater;
  if (op == "<") return Subduct::kLess;
  if (op == "<>") return Subduct::kDifferent;
  return Subduct::kNone;
}

bool Satisfies(Subduct op, const Variant& fieldValue, const Variant& varValue) {
  switch (op) {
    case Subduct::kEqual:
      return CompareVariants(varValue, fieldValue) == 0;
    case Subduct::kGreater:
      return CompareVariants(fieldValue, varValue) > 0;
    case Subduct::kLess:
      return CompareVariants(fieldValue, varValue) < 0;
    case Subduct::kDifferent:
      return CompareVariants(fieldValue, varValue) != 0;
    default:
      return false;
  }
}

}  // namespace

void clsExtract::RemoveRecord(const bool& ShowMessage) {
  if (ShowMessage) {
    ui::MsgBox(
        "You cannot remove records in the DB from the extract. Get the ID of the record and "
        "remove it in the DataLayer. Then create a new extract.\r\n\r\nRecords will only be "
        "removed in the extract and not in the datalayer.",
        ui::vbInformation | ui::vbOKOnly, "Message for you...");
  }
  if (!records_) RaiseRuntimeError(91);
  records_->Remove(position_);  // 9 when there is no record at the position
}

Variant clsExtract::SubductRecords(const std::string& strFieldname, const std::string& strOperator,
                                   const Variant& varValue) {
  MoveFirst();
  const Subduct op = SubductOperator(strOperator);
  if (op == Subduct::kNone || !records_) return Variant();
  // One pass gives the list that removing the first match and starting again gives: whether
  // a record matches does not depend on the others. On a failing comparison the matches
  // before it are removed and the cursor stands on the failing record, as then.
  auto& items = records_->Items();
  const std::string key = UCase(Trim(strFieldname));
  std::vector<RecordPtr> kept;
  kept.reserve(items.size());
  size_t i = 0;
  try {
    for (; i < items.size(); ++i) {
      if (!items[i]) RaiseRuntimeError(91);
      if (!Satisfies(op, ValueByKey(*items[i], key), varValue)) kept.push_back(items[i]);
    }
  } catch (...) {
    const int32_t failing = static_cast<int32_t>(kept.size() + 1);
    for (; i < items.size(); ++i) kept.push_back(items[i]);
    items.assign(kept.begin(), kept.end());
    position_ = failing;
    throw;
  }
  items.assign(kept.begin(), kept.end());
  MoveFirst();
  return Variant();
}

bool clsExtract::FindRecord(const std::string& strFieldname, const Variant& varCompareValue) {
  MoveFirst();
  for (int32_t i = 1; i <= RecordCount(); ++i) {
    MoveSpecific(i);
    if (VariantEquals(varCompareValue, FieldValue(strFieldname))) return true;
  }
  MoveSpecific(1);
  return false;
}

double clsExtract::CalcSum(const std::string& strFieldname) {
  auto layer = ParentLayer();
  const int32_t column = layer->FieldID(strFieldname);
  if (RecordCount() == 0) return 0;
  std::string unused;
  return detail::SumColumn(*records_, RecordCount(), column, detail::SumFailure::kRaise, unused);
}

double clsExtract::CalcAverage(const std::string& strFieldname) {
  ParentLayer();
  if (RecordCount() == 0) return 0;
  return CalcSum(strFieldname) / RecordCount();
}

Variant clsExtract::SortRecordset(const std::string& FieldName, ByRef<bool> bolAsc,
                                  ByRef<bool> bolDesc, ByRef<bool> bolNumberOnly,
                                  const bool& WithProgressBar) {
  auto layer = ParentLayer();
  const int32_t column = layer->FieldID(FieldName);
  if (column == 0 || !records_) return Variant();
  // The recordset's sort over a view of the extract's own list: the same order, modes,
  // progress and error texts, and the parent's recordset is not touched.
  clsOfflineRecordset view;
  view.OverwriteRecordCollection(records_);
  view.RecordsetSort(column, bolAsc, bolDesc, bolNumberOnly, WithProgressBar);
  return Variant();
}

bool clsExtract::FillCBO(const std::shared_ptr<ui::ListBoxClient>& objCBO,
                         const std::string& strFieldname, const std::string& strIDFieldName,
                         const std::string& strFurtherField2, const std::string& strFurtherField3,
                         const bool& bolUse1Comma2, const bool& bolUse2Comma3) {
  if (!objCBO) RaiseRuntimeError(91);
  const int32_t remembered = position_;
  MoveFirst();
  objCBO->Clear();
  const auto valueText = [this](const std::string& name) { return CStr(FieldValue(name)); };
  const int32_t count = RecordCount();
  for (int32_t i = 1; i <= count; ++i) {
    objCBO->AddItem(detail::ComposeListEntry(valueText, strFieldname, strIDFieldName,
                                             strFurtherField2, strFurtherField3, bolUse1Comma2,
                                             bolUse2Comma3));
    MoveNext();
  }
  position_ = remembered;
  return count > 0;
}

Variant clsExtract::VisualizeToTextFile() {
  if (!records_) RaiseRuntimeError(91);
  const std::string note = io::WriteAndShowViewerFile([this](io::ExportFile& file) {
    io::WriteViewerText(file, *records_, RecordCount(), false, io::AppendPlainText);
  });
  if (!note.empty()) {
    auto manager = Parent();
    auto layer = manager ? manager->ParentDL() : nullptr;
    if (layer) {
      layer->ErrorStatus(note);
    } else {
      AppendError(note);
    }
  }
  return Variant();
}

void clsExtract::Zoom(const bool& IknowWhatIdo) {
  auto layer = ParentLayer();
  if (!IknowWhatIdo) {
    layer->ErrorStatus(
        "Extract.Zoom: Info: This function replaces the data of the datalayer with the one in "
        "the extract.");
    return;
  }
  try {
    auto manager = Parent();
    auto recordset = layer->GetOfflineRecordset();
    if (!recordset || !records_ || !manager) RaiseRuntimeError(91);
    // The DataLayer gets a list of its own holding the same records, so that the extract,
    // which a client may still hold, cannot change the DataLayer's list behind its counter.
    auto list = RecordList::Create();
    list->Items() = records_->Items();
    recordset->OverwriteRecordCollection(list);
    layer->MoveFirst();
    manager->DestroyExtract(clsExtractManager::kAllExtracts);
  } catch (const std::exception& e) {
    layer->ErrorStatus("Extract.Zoom: " + DescriptionOf(e));
  }
}

}  // namespace bontaro

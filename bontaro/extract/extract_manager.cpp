// The extract manager: extracts by comparison, handles issued once each, destruction by
// handle or all at once.
#include "bontaro/extract/extract_manager.h"

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/extract/extract.h"
#include "bontaro/runtime/automation_error.h"

namespace bontaro {
namespace {

// The field name without one leading and one trailing "*".
std::string WithoutEndStars(std::string name) {
  // Each end loses at most one star, so "**Name*" becomes "*Name". The first erase can empty the
  // text ("*" alone), which is why the next line tests for empty again.
  if (!name.empty() && name.front() == '*') name.erase(0, 1);
  if (!name.empty() && name.back() == '*') name.pop_back();
  return name;
}

}  // namespace

std::shared_ptr<clsExtractManager> clsExtractManager::Create() {
  return std::make_shared<clsExtractManager>();
}

std::shared_ptr<clsExtract> clsExtractManager::Extracts(const int32_t& Index) const {
  // Handles are compared one by one because they are not positions: once handle 1 is destroyed,
  // handle 2 stands first in the list.
  for (const auto& extract : *extracts_) {
    if (extract->ObjectHandle() == Index) return extract;
  }
  return nullptr;
}

int32_t clsExtractManager::ExtractRecords(const std::string& strFieldname, std::string strOperator,
                                          Variant varCompareValue) {
  auto parent = ParentDL();
  if (!parent) RaiseRuntimeError(91);
  if (parent->RecordCount() == 0) return 0;
  const int32_t column = parent->FieldID(WithoutEndStars(strFieldname));
  if (column == 0) {
    RaiseError(4000, "Bontaro DataLayer",
               "Bontaro DataLayer: Cannot find fieldname '" + strFieldname + "' in Extract");
  }
  auto recordset = parent->GetOfflineRecordset();
  if (!recordset) RaiseRuntimeError(91);
  auto hits = recordset->GetHitRecords(column, strOperator, varCompareValue);
  auto extract = clsExtract::Create();
  // A null hit list becomes an empty one, so the count below treats both as no match and returns
  // before a handle is used up.
  extract->SetExtract(hits ? hits : clsExtract::RecordList::Create());
  if (extract->RecordCount() == 0) return 0;
  extract->ObjectHandle(++lastHandle_);
  // The extract holds the manager weakly while the manager's list owns the extract, so the two
  // form no ownership cycle. shared_from_this needs the manager itself to be held by a shared_ptr,
  // as Create provides.
  extract->Parent(shared_from_this());
  extracts_->Add(extract);
  return lastHandle_;
}

Variant clsExtractManager::DestroyExtract(const int32_t& lngObjectHandle) {
  if (lngObjectHandle == kAllExtracts) {
    // A client may still hold an extract, so its parent link is cut before the list is replaced.
    // lastHandle_ stays: after handles 1 to 3 the next extract gets 4.
    for (const auto& extract : *extracts_) extract->Parent(nullptr);
    extracts_ = Collection<std::shared_ptr<clsExtract>>::Create();
    return Variant();
  }
  auto& items = extracts_->Items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i]->ObjectHandle() == lngObjectHandle) {
      // The link is cut before the erase, which may release the last reference to the extract.
      items[i]->Parent(nullptr);
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  return Variant();
}

}  // namespace bontaro

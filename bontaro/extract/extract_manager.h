// clsExtractManager: creates the extracts of one DataLayer (the records whose value in one
// field satisfies one comparison), numbers them with handles 1, 2, 3, ... and finds and
// destroys them by handle. Each DataLayer has one, reached through DataLayer::Extract().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class DataLayer;
class clsExtract;

class clsExtractManager : public Object, public std::enable_shared_from_this<clsExtractManager> {
 public:
  // The handle that DestroyExtract reads as "every extract" (it is still issued as a handle).
  static constexpr int32_t kAllExtracts = 999;

  // A new manager without parent, extracts or issued handles. Assign ParentDL before
  // ExtractRecords.
  static std::shared_ptr<clsExtractManager> Create();

  // The live extract whose handle is `Index`; nullptr when there is none.
  std::shared_ptr<clsExtract> Extracts(const int32_t& Index) const;

  // Creates an extract of the parent's records (shared, in recordset order) whose value in
  // strFieldname (one "*" at each end ignored) satisfies `strOperator` against
  // varCompareValue, and returns its new handle. 0, using no handle, when the parent holds no
  // records or none matched. An unknown field name raises 4000 "Bontaro DataLayer: Cannot find
  // fieldname '<name as passed>' in Extract" (source "Bontaro DataLayer"); a failing
  // comparison reaches the caller. Raises 91 without a parent.
  int32_t ExtractRecords(const std::string& strFieldname, std::string strOperator,
                         Variant varCompareValue);

  // Destroys the extract with this handle (999: every extract); the extract's Parent becomes
  // nullptr. Handles are never reused. An unknown handle changes nothing. Always Empty.
  Variant DestroyExtract(const int32_t& lngObjectHandle);

  // The parent DataLayer (held weakly: the manager never keeps it alive); nullptr when unset
  // or gone.
  std::shared_ptr<DataLayer> ParentDL() const { return parent_.lock(); }
  void ParentDL(const std::shared_ptr<DataLayer>& value) { parent_ = value; }

  // The live extracts in the order of creation.
  int32_t ExtractCount() const { return extracts_->Count(); }

 private:
  std::weak_ptr<DataLayer> parent_;
  std::shared_ptr<Collection<std::shared_ptr<clsExtract>>> extracts_ =
      Collection<std::shared_ptr<clsExtract>>::Create();
  int32_t lastHandle_ = 0;
};

}  // namespace bontaro

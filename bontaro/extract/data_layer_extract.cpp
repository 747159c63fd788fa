// DataLayer::Extract: the object's one extract manager, made on first use.
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/extract/extract_manager.h"

namespace bontaro {

std::shared_ptr<clsExtractManager> DataLayer::Extract() {
  if (!extractManager_) {
    extractManager_ = clsExtractManager::Create();
    extractManager_->ParentDL(shared_from_this());
  }
  return extractManager_;
}

}  // namespace bontaro

// DataLayer::Analyzer: hands out a new analyzer over the offline recordset's record list.
#include <memory>

#include "bontaro/calc/analyzer.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"

namespace bontaro {

std::shared_ptr<clsAnalyzer> DataLayer::Analyzer() {
  auto analyzer = clsAnalyzer::Create();
  auto self = shared_from_this();
  analyzer->ParentDataLayer(self);
  analyzer->Parent(self);
  if (recordset_) analyzer->RecordCollection(recordset_->RecordCollection());
  analyzer_ = analyzer;
  return analyzer;
}

}  // namespace bontaro

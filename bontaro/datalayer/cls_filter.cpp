// clsFilter: creation of the filter-call record.
#include "bontaro/datalayer/cls_filter.h"

namespace bontaro {

std::shared_ptr<clsFilter> clsFilter::Create() {
  return std::make_shared<clsFilter>();
}

}  // namespace bontaro

// Where this DataLayer's session log went, for hosts that show it to their user.
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/log/cls_log.h"

namespace bontaro {

std::string DataLayer::SessionLogPath() const {
  return log_ ? log_->FilePath() : std::string();
}

}  // namespace bontaro

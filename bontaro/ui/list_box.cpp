// The vector-backed list box and the index check shared by list box adapters.
#include "bontaro/ui/list_box.h"

#include "bontaro/runtime/automation_error.h"

namespace bontaro {
namespace ui {

void CheckListIndex(int32_t index, int32_t count) {
  if (index < -1 || index >= count) RaiseRuntimeError(380, "ListIndex");
}

std::shared_ptr<VectorListBox> VectorListBox::Create() {
  return std::make_shared<VectorListBox>();
}

void VectorListBox::Clear() {
  items_.clear();
  index_ = -1;
}

void VectorListBox::AddItem(const std::string& item) {
  items_.push_back(item);
}

void VectorListBox::ListIndex(const int32_t& index) {
  CheckListIndex(index, ListCount());
  index_ = index;
}

}  // namespace ui
}  // namespace bontaro

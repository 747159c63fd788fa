// The client list or combo box that the component fills (FillCBO) and positions (SetCBOPos):
// an interface that clients implement for their widget, and a ready one over a vector.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/runtime/object.h"

namespace bontaro {
namespace ui {

class ListBoxClient : public Object {
 public:
  // Removes all entries; no entry is selected afterwards.
  virtual void Clear() = 0;
  // Appends one entry at the end.
  virtual void AddItem(const std::string& item) = 0;
  // The selected entry, 0-based; -1 when none is selected.
  virtual int32_t ListIndex() const = 0;
  // Selects entry `index` (0-based); -1 selects none. Anything else raises 380
  // "Invalid property value", as the platform's list box does.
  virtual void ListIndex(const int32_t& index) = 0;
};

// A list box whose entries are a vector of texts, for hosts without a widget and for tests.
class VectorListBox : public ListBoxClient {
 public:
  static std::shared_ptr<VectorListBox> Create();

  void Clear() override;
  void AddItem(const std::string& item) override;
  int32_t ListIndex() const override { return index_; }
  void ListIndex(const int32_t& index) override;

  // The entries in the order added.
  const std::vector<std::string>& Items() const { return items_; }
  // The number of entries.
  int32_t ListCount() const { return static_cast<int32_t>(items_.size()); }

 private:
  std::vector<std::string> items_;
  int32_t index_ = -1;
};

// Raises 380 "Invalid property value" unless -1 <= index < count.
void CheckListIndex(int32_t index, int32_t count);

}  // namespace ui
}  // namespace bontaro

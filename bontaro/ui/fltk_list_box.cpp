// FLTK browser adapter for the client list box interface.
#ifdef BONTARO_HAVE_FLTK

#include "bontaro/ui/fltk_list_box.h"

#include <FL/Fl_Browser.H>

namespace bontaro {
namespace ui {

std::shared_ptr<FltkBrowserListBox> FltkBrowserListBox::Create(Fl_Browser* browser) {
  return std::make_shared<FltkBrowserListBox>(browser);
}

FltkBrowserListBox::FltkBrowserListBox(Fl_Browser* browser) : browser_(browser) {}

void FltkBrowserListBox::Clear() {
  browser_->clear();
}

void FltkBrowserListBox::AddItem(const std::string& item) {
  // "@." ends the browser's format codes, so the text shows as it is.
  if (!item.empty() && item[0] == browser_->format_char()) {
    browser_->add(("@." + item).c_str());
  } else {
    browser_->add(item.c_str());
  }
}

int32_t FltkBrowserListBox::ListIndex() const {
  return browser_->value() - 1;
}

void FltkBrowserListBox::ListIndex(const int32_t& index) {
  CheckListIndex(index, browser_->size());
  if (index < 0) {
    browser_->deselect();
  } else {
    browser_->value(index + 1);
  }
}

}  // namespace ui
}  // namespace bontaro

#endif  // BONTARO_HAVE_FLTK

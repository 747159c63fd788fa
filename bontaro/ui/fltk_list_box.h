// A ListBoxClient over an FLTK browser widget (Fl_Browser, Fl_Hold_Browser, ...); available
// when the library was built with the FLTK backend.
#pragma once

#ifdef BONTARO_HAVE_FLTK

#include <memory>

#include "bontaro/ui/list_box.h"

class Fl_Browser;

namespace bontaro {
namespace ui {

class FltkBrowserListBox : public ListBoxClient {
 public:
  // Adapts `browser`, which the caller owns and keeps alive while the adapter is used.
  static std::shared_ptr<FltkBrowserListBox> Create(Fl_Browser* browser);
  explicit FltkBrowserListBox(Fl_Browser* browser);

  // Empties the browser.
  void Clear() override;
  // Adds a line showing `item` literally (a leading format character is neutralised).
  void AddItem(const std::string& item) override;
  // The selected line minus 1; -1 when none.
  int32_t ListIndex() const override;
  // Selects line index + 1 alone, or deselects all for -1; raises 380 out of range.
  void ListIndex(const int32_t& index) override;

 private:
  Fl_Browser* browser_;
};

}  // namespace ui
}  // namespace bontaro

#endif  // BONTARO_HAVE_FLTK

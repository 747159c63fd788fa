// The XML handler's progress window: frmProgress, updated in hundredths of the work.
#include "bontaro/io/xml_progress.h"

#include <exception>

#include "bontaro/ui/event_loop.h"
#include "bontaro/ui/progress_window.h"

namespace bontaro::xmldata {

XmlProgress::XmlProgress(bool enabled, int64_t total, std::string text)
    : enabled_(enabled && total > 0),
      total_(total),
      step_(total / 100 > 0 ? total / 100 : 1),
      text_(std::move(text)) {}

XmlProgress::~XmlProgress() {
  if (!shown_) return;
  try {
    ui::ReleaseProgressWindow();
  } catch (const std::exception&) {
  }
}

void XmlProgress::Show(int64_t done) {
  next_ = done + step_;
  try {
    auto window = ui::ProgressWindow();
    int32_t current = static_cast<int32_t>(done > INT32_MAX ? INT32_MAX : done);
    int32_t total = static_cast<int32_t>(total_ > INT32_MAX ? INT32_MAX : total_);
    std::string text = text_;
    window->SetProgress(current, total, text);
    window->Show();
    shown_ = true;
    ui::DoEvents();
  } catch (const std::exception&) {
    // The window is a courtesy; the file work goes on without it.
  }
}

}  // namespace bontaro::xmldata

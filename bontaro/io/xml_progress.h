// The progress window of the XML handler: shown every hundredth of the records (unless the
// caller disabled it) and closed at the end. A window that fails never stops the work.
#pragma once

#include <cstdint>
#include <string>

namespace bontaro::xmldata {

class XmlProgress {
 public:
  // `total` records; `enabled` False shows nothing.
  XmlProgress(bool enabled, int64_t total, std::string text);
  // Closes the window when it was shown.
  ~XmlProgress();
  XmlProgress(const XmlProgress&) = delete;
  XmlProgress& operator=(const XmlProgress&) = delete;
  // Record `done` of the total is finished; updates the window at each step.
  void Step(int64_t done) {
    if (enabled_ && done >= next_) Show(done);
  }

 private:
  void Show(int64_t done);
  bool enabled_;
  bool shown_ = false;
  int64_t total_;
  int64_t next_ = 0;
  int64_t step_;
  std::string text_;
};

}  // namespace bontaro::xmldata

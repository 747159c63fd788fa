// Progress of the library's long work (loading rows, saving, file import and export) for a
// host that wants to show it: a per-thread observer that the host installs, told sparsely how
// far the work has come. Nothing is reported while no observer is installed.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace bontaro {

// Told that `done` of `total` units of the work `what` (a short caption) are finished; `total`
// is -1 while it is not known. A piece of work starts with done 0 (unless its total is 0) and
// ends with done == total (also when it stopped early: total then becomes what was done);
// `done` rises from report to report.
using ProgressObserver = std::function<void(std::string_view what, int64_t done, int64_t total)>;

// Installs `observer` for this thread (an empty one removes it); returns the one it replaces.
ProgressObserver SetProgressObserver(ProgressObserver observer);

// One piece of work as this thread's observer sees it. Step is one comparison unless a
// hundredth of the total (kUnknownStep units while the total is unknown) has passed since the
// last report; with no observer installed it never reports. A failing observer is ignored.
class WorkProgress {
 public:
  static constexpr int64_t kUnknownTotal = -1;
  static constexpr int64_t kUnknownStep = 4096;

  // Starts the work `what` of `total` units (kUnknownTotal when not known): reports 0. The
  // caption must outlive the object (a literal, as a rule), so that starting costs nothing.
  WorkProgress(std::string_view what, int64_t total);
  // Ends the work with the last count reported, unless Finish did.
  ~WorkProgress();
  WorkProgress(const WorkProgress&) = delete;
  WorkProgress& operator=(const WorkProgress&) = delete;

  // `done` units are finished (counts that do not rise are never reported).
  void Step(int64_t done) {
    if (done >= next_) Report(done);
  }
  // The work is finished after `done` units: the last report, done of done.
  void Finish(int64_t done);
  // The work is finished after all its units (the last count reported when the total is
  // unknown).
  void Finish() { Finish(total_ >= 0 ? total_ : reported_); }

 private:
  void Report(int64_t done);
  void Tell(int64_t done, int64_t total) noexcept;

  std::string_view what_;
  int64_t total_;
  int64_t step_;
  int64_t next_;
  int64_t reported_ = 0;
  bool observed_;
  bool finished_ = false;
};

}  // namespace bontaro

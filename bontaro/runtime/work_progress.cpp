// The per-thread progress observer and the reports of one piece of work.
#include "bontaro/runtime/work_progress.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "bontaro/runtime/component_state.h"

namespace bontaro {
namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

}  // namespace

ProgressObserver SetProgressObserver(ProgressObserver observer) {
  return std::exchange(State().progressObserver, std::move(observer));
}

WorkProgress::WorkProgress(std::string_view what, int64_t total)
    : what_(what),
      total_(total < 0 ? kUnknownTotal : total),
      step_(total_ < 0 ? kUnknownStep : std::max<int64_t>(total_ / 100, 1)),
      next_(kNever),
      observed_(static_cast<bool>(State().progressObserver)) {
  if (!observed_) return;
  next_ = step_;
  if (total_ != 0) Tell(0, total_);  // else the end, at Finish, is the only report
}

WorkProgress::~WorkProgress() {
  if (!finished_) Finish(reported_);
}

void WorkProgress::Report(int64_t done) {
  if (total_ >= 0) done = std::min(done, total_ - 1);  // done == total is the end only
  next_ = done + step_;
  if (done <= reported_) return;
  reported_ = done;
  Tell(done, total_);
}

void WorkProgress::Finish(int64_t done) {
  if (finished_) return;
  finished_ = true;
  next_ = kNever;
  if (!observed_) return;
  done = std::max(done, reported_);
  reported_ = done;
  Tell(done, done);
}

void WorkProgress::Tell(int64_t done, int64_t total) noexcept {
  try {
    // A copy: the observer may replace itself while it runs.
    const ProgressObserver observer = State().progressObserver;
    if (observer) observer(what_, done, total);
  } catch (...) {
    // Showing progress is a courtesy; the work goes on without it.
  }
}

}  // namespace bontaro

// The background thread that keeps fresh slabs ready for the record heap.
#include "bontaro/core/slab_filler.h"

#include <unistd.h>

#include <new>
#include <system_error>

namespace bontaro {

SlabFiller::~SlabFiller() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  for (size_t i = 0; i < readyCount_; ++i) release_(ready_[i]);
}

void* SlabFiller::Take() {
  const pid_t self = getpid();
  const pid_t owner = owner_.load(std::memory_order_acquire);
  if (owner != 0 && owner != self) return nullptr;  // a forked child: the thread is gone
  void* slab = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (readyCount_ > 0) slab = ready_[--readyCount_];
    wanted_ = true;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
        owner_.store(self, std::memory_order_release);
      } catch (const std::system_error&) {
        return slab;  // no thread to be had: the heap maps its slabs itself
      }
    }
  }
  wake_.notify_one();
  return slab;
}

void SlabFiller::Run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stop_ || (wanted_ && readyCount_ < kAhead); });
    if (stop_) return;
    guard.unlock();
    void* slab = nullptr;
    try {
      slab = prepare_();
    } catch (const std::bad_alloc&) {
    }
    guard.lock();
    if (!slab) {
      wanted_ = false;  // out of memory: wait for the next Take before trying again
      continue;
    }
    if (stop_) {
      release_(slab);
      return;
    }
    ready_[readyCount_++] = slab;
    if (readyCount_ == kAhead) wanted_ = false;
  }
}

}  // namespace bontaro

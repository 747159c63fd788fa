// The background thread that keeps fresh slabs ready for the record heap.
#include "bontaro/core/slab_filler.h"

#include <unistd.h>

#include <new>
#include <system_error>

namespace bontaro {

SlabFiller::~SlabFiller() {
  const pid_t owner = owner_.load(std::memory_order_acquire);
  if (owner != 0 && owner != getpid()) {
    // A forked child: joining, locking or destroying the wait condition (which still counts
    // the parent's waiting thread) could hang; the parent's thread objects are left.
    (void)thread_.release();
    (void)wake_.release();
  } else {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_->notify_all();
    if (thread_ && thread_->joinable()) thread_->join();
  }
  for (size_t i = 0; i < readyCount_; ++i) release_(ready_[i].slab);
}

bool SlabFiller::StartLocked(pid_t self) {
  if (thread_) return true;
  try {
    thread_ = std::make_unique<std::thread>([this] { Run(); });
  } catch (const std::system_error&) {
    return false;  // no thread to be had: the heap maps its slabs itself
  } catch (const std::bad_alloc&) {
    return false;  // no thread to be had: the heap maps its slabs itself
  }
  owner_.store(self, std::memory_order_release);
  return true;
}

void* SlabFiller::Take() {
  const pid_t self = getpid();
  const pid_t owner = owner_.load(std::memory_order_acquire);
  if (owner != 0 && owner != self) return nullptr;  // a forked child: the thread is gone
  void* slab = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (readyCount_ > 0) {
      const Ready ready = ready_[--readyCount_];
      slab = ready.slab;
      if (ready.merge) {
        try {
          toMerge_.push_back(slab);
        } catch (const std::bad_alloc&) {
        }
      }
    }
    wanted_ = true;
    if (!StartLocked(self)) return slab;
  }
  wake_->notify_one();
  return slab;
}

void SlabFiller::MergeLater(void* slab) noexcept {
  const pid_t self = getpid();
  const pid_t owner = owner_.load(std::memory_order_acquire);
  if (owner != 0 && owner != self) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!StartLocked(self)) return;
    try {
      toMerge_.push_back(slab);
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  wake_->notify_one();
}

void SlabFiller::Run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    wake_->wait(guard,
                [this] { return stop_ || (wanted_ && readyCount_ < kAhead) || !toMerge_.empty(); });
    if (stop_) return;
    if (!(wanted_ && readyCount_ < kAhead)) {
      // Idle: merge the oldest slab on small pages.
      void* slab = toMerge_.front();
      toMerge_.pop_front();
      guard.unlock();
      merge_(slab);
      guard.lock();
      continue;
    }
    guard.unlock();
    void* slab = nullptr;
    bool merge = false;
    try {
      slab = prepare_(merge);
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
    ready_[readyCount_++] = {slab, merge};
    if (readyCount_ == kAhead) wanted_ = false;
  }
}

}  // namespace bontaro

// SlabFiller: fresh slabs for the record heap, mapped and given their pages in advance by a
// background thread.
//
// A page of fresh memory is zeroed by the kernel at its first touch: for a recordset of a
// million rows that is some hundred milliseconds of the loading thread's time. While the heap
// grows, the filler keeps a few slabs ready with all their pages in place, so that the kernel
// does that work on another core. The thread starts with the first Take and sleeps while
// nobody takes slabs. When none is ready, Take returns null at once and the caller maps a
// slab itself: it never waits for the filler. A forked child takes no slabs from it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace bontaro {

class SlabFiller {
 public:
  // Slabs kept ready while slabs are being taken.
  static constexpr size_t kAhead = 8;

  // `prepare` maps one slab and gives it its pages (throws std::bad_alloc when the system
  // has no memory); `release` hands a slab from `prepare` back to the system.
  SlabFiller(void* (*prepare)(), void (*release)(void*) noexcept) noexcept
      : prepare_(prepare), release_(release) {}
  // Stops the thread and releases the slabs still ready.
  ~SlabFiller();
  SlabFiller(const SlabFiller&) = delete;
  SlabFiller& operator=(const SlabFiller&) = delete;

  // A ready slab, or null when none is; either way the filler makes ready the next ones.
  void* Take();

 private:
  void Run();

  void* (*const prepare_)();
  void (*const release_)(void*) noexcept;
  std::mutex lock_;
  std::condition_variable wake_;
  void* ready_[kAhead] = {};
  size_t readyCount_ = 0;
  bool wanted_ = false;  // slabs were taken since the filler last had kAhead ready
  bool stop_ = false;
  std::atomic<pid_t> owner_{0};  // the process that started the thread; 0 before that
  std::thread thread_;
};

}  // namespace bontaro

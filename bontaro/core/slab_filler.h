// SlabFiller: fresh slabs for the record heap, mapped and given their pages in advance by a
// background thread.
//
// A page of fresh memory is zeroed by the kernel at its first touch: for a recordset of a
// million rows that is some hundred milliseconds of the loading thread's time. While the heap
// grows, the filler keeps a few slabs ready with all their pages in place, so that the kernel
// does that work on another core. The thread starts with the first Take and sleeps while
// nobody takes slabs. When none is ready, Take returns null at once and the caller maps a
// slab itself: it never waits for the filler. A forked child takes no slabs from it.
//
// Slabs that got small pages because no huge page was at hand are merged into huge pages
// later, when the filler has nothing else to do: that may make the kernel compact memory,
// which then stalls the filler instead of the thread that uses the slabs.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace bontaro {

class SlabFiller {
 public:
  // Slabs kept ready while slabs are being taken.
  static constexpr size_t kAhead = 8;

  // `prepare` maps one slab and gives it its pages (throws std::bad_alloc when the system
  // has no memory), and sets its argument when the slab should be merged into a huge page
  // once taken; `release` hands a slab from `prepare` back to the system; `merge` merges a
  // slab's small pages into a huge page if it can (a slab unmapped meanwhile must be fine).
  SlabFiller(void* (*prepare)(bool&), void (*release)(void*) noexcept,
             void (*merge)(void*) noexcept)
      : prepare_(prepare), release_(release), merge_(merge) {}
  // Stops the thread and releases the slabs still ready. In a forked child, where the thread
  // does not exist (and its lock may have been held at the fork), only the slabs are released.
  ~SlabFiller();
  SlabFiller(const SlabFiller&) = delete;
  SlabFiller& operator=(const SlabFiller&) = delete;

  // A ready slab, or null when none is; either way the filler makes ready the next ones.
  void* Take();
  // Has `slab`, on small pages, merged into a huge page when the filler is idle.
  void MergeLater(void* slab) noexcept;

 private:
  struct Ready {
    void* slab;
    bool merge;  // to be merged once taken
  };
  // Starts the thread unless it runs; false when no thread can be had. Needs lock_.
  bool StartLocked(pid_t self);
  void Run();

  void* (*const prepare_)(bool&);
  void (*const release_)(void*) noexcept;
  void (*const merge_)(void*) noexcept;
  std::mutex lock_;
  // Heap-held for the same reason as thread_.
  std::unique_ptr<std::condition_variable> wake_ = std::make_unique<std::condition_variable>();
  Ready ready_[kAhead] = {};
  size_t readyCount_ = 0;
  std::deque<void*> toMerge_;  // taken slabs on small pages, oldest first
  bool wanted_ = false;        // slabs were taken since the filler last had kAhead ready
  bool stop_ = false;
  std::atomic<pid_t> owner_{0};  // the process that started the thread; 0 before that
  // Heap-held so that a forked child, which has no such thread, can drop it unjoined.
  std::unique_ptr<std::thread> thread_;
};

}  // namespace bontaro

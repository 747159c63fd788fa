// When a new slab of the record heap may take a transparent huge page at its first touch.
//
// A first touch of a 2 MB region marked MADV_HUGEPAGE takes a 2 MB page. With the kernel's
// THP defrag setting "always", "madvise" or "defer+madvise" and no free 2 MB block at hand,
// the touching thread reclaims and compacts memory itself first: a stall of milliseconds per
// page once the page cache has filled memory. So while such stalls are possible, huge pages
// are only taken against the free 2 MB blocks /proc/buddyinfo counts (those a fault may take:
// above the zone's watermark and reserve), counted again when those are used up. Without any, a
// slab gets small pages and is marked after its first touch, so that khugepaged may merge it in the
// background later.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace bontaro {

// How the system's transparent huge pages behave for a region marked MADV_HUGEPAGE.
enum class HugePageFaults {
  kUnavailable,  // no transparent huge pages of the asked size (turned off, other size)
  kNeverStall,   // a first touch takes a free block or small pages, never compacts memory
  kMayStall,     // a first touch without a free block reclaims and compacts memory first
};

// The behaviour from the texts of /sys/kernel/mm/transparent_hugepage/enabled, defrag and
// hpage_pmd_size (the setting in use is the word in brackets) for huge pages of `pageBytes`.
// A text that could not be read is empty: no `enabled` means no huge pages, no `defrag`
// means stalls are possible, no `pmdSize` means that size is not known to differ.
HugePageFaults HugePageFaultsFrom(std::string_view enabled, std::string_view defrag,
                                  std::string_view pmdSize, size_t pageBytes);

// The free pages a zone keeps back from a page fault (from /proc/zoneinfo): its low
// watermark, raised by at most `boostFactor` / 10000 of its high one while the kernel fights
// fragmentation (vm.watermark_boost_factor), and its largest protection against allocations
// meant for higher zones.
struct ZoneReserve {
  std::string zone;  // "0 Normal": node number and zone name, as in "Node 0, zone Normal"
  size_t pages = 0;
};
// The reserves of every zone in the text of /proc/zoneinfo.
std::vector<ZoneReserve> ZoneReservesFrom(std::string_view zoneinfo, size_t boostFactor);

// The free blocks of 2^`order` pages in the text of /proc/buddyinfo that a page fault can
// take without a zone falling below its reserve (a larger free block counts as that many such
// blocks). The DMA zone, which page faults hardly ever draw from, is left out; a zone missing
// from `reserves` keeps nothing back.
size_t FreeBlocksFrom(std::string_view buddyinfo, unsigned order,
                      const std::vector<ZoneReserve>& reserves);

class HugePageAdvice {
 public:
  // `faults` as the system has it; `countFreeBlocks` counts the free blocks of the huge page
  // size now (called only while `faults` is kMayStall; may throw std::bad_alloc).
  HugePageAdvice(HugePageFaults faults, std::function<size_t()> countFreeBlocks);

  // Whether the next slab may take a huge page at its first touch; counts it against the
  // free blocks when so (none when they cannot be counted). Thread-safe.
  bool HugePageNow() noexcept;
  // Whether huge pages exist at all, so that marking a slab after its first touch is useful.
  bool Available() const noexcept { return faults_ != HugePageFaults::kUnavailable; }

 private:
  const HugePageFaults faults_;
  const std::function<size_t()> countFreeBlocks_;
  std::mutex lock_;
  size_t allowed_ = 0;  // free blocks left from the last count
};

// The advice for 2 MB pages on this system, its settings read on first use.
HugePageAdvice& SystemHugePageAdvice();

}  // namespace bontaro

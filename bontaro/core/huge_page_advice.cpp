// The system's transparent huge page settings and free 2 MB blocks, for the record heap.
#include "bontaro/core/huge_page_advice.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

namespace bontaro {
namespace {

// The word in brackets of a sysfs choice ("always [madvise] never" gives "madvise").
std::string_view Selected(std::string_view choices) {
  const size_t open = choices.find('[');
  const size_t close = choices.find(']', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return {};
  return choices.substr(open + 1, close - open - 1);
}

// The whole text of a small system file; empty when it cannot be read.
std::string ReadText(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

std::string_view NextWord(std::string_view& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    text = {};
    return {};
  }
  const size_t end = text.find_first_of(" \t", start);
  const std::string_view word = text.substr(start, end - start);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  return word;
}

// The leading digits of `word` as a number (0 without any).
size_t Number(std::string_view word) {
  size_t n = 0;
  std::from_chars(word.data(), word.data() + word.size(), n);
  return n;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    lines.push_back(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
  }
  return lines;
}

// Whether `line` starts a zone ("Node 0, zone   Normal ..."); its node and name ("0 Normal")
// in `zone`, and `line` left after the name.
bool ZoneOf(std::string_view& line, std::string& zone) {
  std::string_view rest = line;
  if (NextWord(rest) != "Node") return false;
  std::string_view node = NextWord(rest);
  if (node.empty() || node.back() != ',' || NextWord(rest) != "zone") return false;
  node.remove_suffix(1);
  const std::string_view name = NextWord(rest);
  if (name.empty()) return false;
  zone = std::string(node) + " " + std::string(name);
  line = rest;
  return true;
}

}  // namespace

HugePageFaults HugePageFaultsFrom(std::string_view enabled, std::string_view defrag,
                                  std::string_view pmdSize, size_t pageBytes) {
  const std::string_view use = Selected(enabled);
  if (use.empty() || use == "never") return HugePageFaults::kUnavailable;
  const size_t pmd = Number(pmdSize);
  if (pmd != 0 && pmd != pageBytes) return HugePageFaults::kUnavailable;
  const std::string_view mode = Selected(defrag);
  // "defer" wakes the kernel's background threads instead; "never" falls back at once.
  if (mode == "defer" || mode == "never") return HugePageFaults::kNeverStall;
  return HugePageFaults::kMayStall;  // "always", "madvise", "defer+madvise" or unknown
}

std::vector<ZoneReserve> ZoneReservesFrom(std::string_view zoneinfo, size_t boostFactor) {
  std::vector<ZoneReserve> reserves;
  size_t low = 0;
  size_t high = 0;
  for (std::string_view line : Lines(zoneinfo)) {
    std::string zone;
    if (ZoneOf(line, zone)) {
      reserves.push_back({std::move(zone), 0});
      low = high = 0;
      continue;
    }
    if (reserves.empty()) continue;
    const std::string_view key = NextWord(line);
    if (key == "low") {
      low = Number(NextWord(line));
    } else if (key == "high") {
      high = Number(NextWord(line));
    } else if (key == "protection:") {
      // "(0, 0, 21068, 21068, 21068)": kept back from allocations meant for each zone.
      size_t most = 0;
      for (std::string_view word = NextWord(line); !word.empty(); word = NextWord(line)) {
        if (word.front() == '(') word.remove_prefix(1);
        most = std::max(most, Number(word));
      }
      reserves.back().pages = low + high * boostFactor / 10000 + most;
    }
  }
  return reserves;
}

size_t FreeBlocksFrom(std::string_view buddyinfo, unsigned order,
                      const std::vector<ZoneReserve>& reserves) {
  size_t blocks = 0;
  for (std::string_view line : Lines(buddyinfo)) {
    // "Node 0, zone   Normal   1656  75963 ...": free blocks of 1, 2, 4 ... pages.
    std::string zone;
    if (!ZoneOf(line, zone) || zone.substr(zone.find(' ') + 1) == "DMA") continue;
    size_t freePages = 0;
    size_t zoneBlocks = 0;
    unsigned o = 0;
    for (std::string_view word = NextWord(line); !word.empty() && o < 32;
         word = NextWord(line), ++o) {
      const size_t count = Number(word);
      freePages += count << o;
      if (o >= order) zoneBlocks += count << (o - order);
    }
    size_t reserve = 0;
    for (const ZoneReserve& r : reserves) {
      if (r.zone == zone) reserve = r.pages;
    }
    const size_t spare = freePages > reserve ? (freePages - reserve) >> order : 0;
    blocks += std::min(zoneBlocks, spare);
  }
  return blocks;
}

HugePageAdvice::HugePageAdvice(HugePageFaults faults, std::function<size_t()> countFreeBlocks)
    : faults_(faults), countFreeBlocks_(std::move(countFreeBlocks)) {}

bool HugePageAdvice::HugePageNow() noexcept {
  if (faults_ != HugePageFaults::kMayStall) return faults_ == HugePageFaults::kNeverStall;
  std::lock_guard<std::mutex> guard(lock_);
  // A count costs some microseconds, a slab on small pages a millisecond and more: counting
  // again for every slab while none are free catches each block the kernel frees meanwhile.
  if (allowed_ == 0) {
    try {
      allowed_ = countFreeBlocks_();
    } catch (const std::exception&) {
      allowed_ = 0;  // no memory even for the count: small pages
    }
  }
  if (allowed_ == 0) return false;
  --allowed_;
  return true;
}

HugePageAdvice& SystemHugePageAdvice() {
  constexpr size_t kPageBytes = size_t{2} << 20;
  static HugePageAdvice* advice = [] {
    const HugePageFaults faults = HugePageFaultsFrom(
        ReadText("/sys/kernel/mm/transparent_hugepage/enabled"),
        ReadText("/sys/kernel/mm/transparent_hugepage/defrag"),
        ReadText("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size"), kPageBytes);
    unsigned order = 0;
    for (size_t pages = kPageBytes / static_cast<size_t>(sysconf(_SC_PAGESIZE)); pages > 1;
         pages /= 2) {
      ++order;
    }
    // The reserves change only with the system's settings: read once.
    auto reserves = ZoneReservesFrom(ReadText("/proc/zoneinfo"),
                                     Number(ReadText("/proc/sys/vm/watermark_boost_factor")));
    // Never destroyed: slabs may still be taken while static objects are torn down.
    return new HugePageAdvice(faults, [order, reserves = std::move(reserves)] {
      return FreeBlocksFrom(ReadText("/proc/buddyinfo"), order, reserves);
    });
  }();
  return *advice;
}

}  // namespace bontaro

// Radix sorting of number keys and of texts eight bytes at a time.
#include "bontaro/core/radix_order.h"

#include <algorithm>
#include <string_view>

namespace bontaro::sort_detail {
namespace {

constexpr int kDigitBits = 11;
constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
constexpr size_t kBuckets = size_t{1} << kDigitBits;

// Runs at least this long are ordered by another radix pass; shorter ones by comparisons.
constexpr size_t kRadixRun = 4096;
// Keys that agree in this many bytes are compared whole (many equal long texts would
// otherwise cost a pass per eight bytes).
constexpr size_t kRadixBytes = 64;

// Least significant digit first, 11 bits a digit, all histograms in one read, digits that
// all keys share skipped. `buffer` is scratch space of at least `n` items.
void RadixSortRange(RadixItem* items, size_t n, RadixItem* buffer) {
  std::vector<size_t> counts(kDigits * kBuckets, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t bits = items[i].first;
    for (int d = 0; d < kDigits; ++d) {
      ++counts[d * kBuckets + ((bits >> (d * kDigitBits)) & (kBuckets - 1))];
    }
  }
  RadixItem* from = items;
  RadixItem* to = buffer;
  for (int d = 0; d < kDigits; ++d) {
    size_t* digitCounts = counts.data() + d * kBuckets;
    if (std::any_of(digitCounts, digitCounts + kBuckets, [&](size_t c) { return c == n; })) {
      continue;  // all keys share this digit
    }
    size_t start = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
      const size_t here = digitCounts[b];
      digitCounts[b] = start;
      start += here;
    }
    const int shift = d * kDigitBits;
    for (size_t i = 0; i < n; ++i) {
      to[digitCounts[(from[i].first >> shift) & (kBuckets - 1)]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != items) std::copy(from, from + n, items);
}

// Bytes `offset` to `offset + width - 1` (width at most 8) of `key` as a big-endian number
// in the top bytes, zeros past the end: their unsigned order is the order of those bytes as
// std::string compares them.
uint64_t Chunk(std::string_view key, size_t offset, size_t width) {
  uint64_t bits = 0;
  const size_t end = std::min(key.size(), offset + width);
  for (size_t i = offset; i < end; ++i) {
    bits |= uint64_t{static_cast<unsigned char>(key[i])} << (56 - 8 * (i - offset));
  }
  return bits;
}

class TextRuns {
 public:
  TextRuns(const KeyTexts& keys, bool ascending) : keys_(keys), ascending_(ascending) {}

  // Orders items[first, last), whose keys agree in their first `offset` bytes.
  void Order(RadixItem* first, RadixItem* last, size_t offset) {
    const size_t n = static_cast<size_t>(last - first);
    if (n < 2) return;
    if (n < kRadixRun || offset >= kRadixBytes) return Compare(first, last);
    size_t shortest = SIZE_MAX;
    size_t longest = 0;
    for (RadixItem* it = first; it != last; ++it) {
      const size_t len = keys_[static_cast<size_t>(it->second)].size();
      shortest = std::min(shortest, len);
      longest = std::max(longest, len);
    }
    // A key that ended before `offset` agreed only by its zero padding: compare whole keys.
    if (shortest < offset) return Compare(first, last);
    if (longest <= offset + 7) {
      // The rest of every key fits seven bytes: those bytes, then the length, order the keys
      // exactly (a key before its extensions, also by zero bytes), and equal bits are equal
      // keys. One radix sort finishes the range.
      for (RadixItem* it = first; it != last; ++it) {
        const std::string_view key = keys_[static_cast<size_t>(it->second)];
        const uint64_t bits = Chunk(key, offset, 7) | (key.size() - offset);
        it->first = ascending_ ? bits : ~bits;
      }
      Radix(first, n);
      return;
    }
    for (RadixItem* it = first; it != last; ++it) {
      const uint64_t bits = Chunk(keys_[static_cast<size_t>(it->second)], offset, 8);
      it->first = ascending_ ? bits : ~bits;
    }
    Radix(first, n);
    for (RadixItem* run = first; run != last;) {
      RadixItem* end = run + 1;
      while (end != last && end->first == run->first) ++end;
      Order(run, end, offset + 8);
      run = end;
    }
  }

 private:
  void Radix(RadixItem* first, size_t n) {
    if (buffer_.size() < n) buffer_.resize(n);
    RadixSortRange(first, n, buffer_.data());
  }

  // A run ordered by comparing whole keys; one of equal keys stays as it is.
  void Compare(RadixItem* first, RadixItem* last) {
    const std::string_view head = keys_[static_cast<size_t>(first->second)];
    const bool allEqual = std::all_of(first + 1, last, [&](const RadixItem& item) {
      return keys_[static_cast<size_t>(item.second)] == head;
    });
    if (allEqual) return;
    const auto& keys = keys_;
    if (ascending_) {
      std::stable_sort(first, last, [&](const RadixItem& a, const RadixItem& b) {
        return keys[static_cast<size_t>(a.second)] < keys[static_cast<size_t>(b.second)];
      });
    } else {
      std::stable_sort(first, last, [&](const RadixItem& a, const RadixItem& b) {
        return keys[static_cast<size_t>(b.second)] < keys[static_cast<size_t>(a.second)];
      });
    }
  }

  const KeyTexts& keys_;
  const bool ascending_;
  ScratchVector<RadixItem> buffer_;
};

}  // namespace

void RadixSort(ScratchVector<RadixItem>& items) {
  if (items.size() < 2) return;
  ScratchVector<RadixItem> buffer(items.size());
  RadixSortRange(items.data(), items.size(), buffer.data());
}

void StableSortByText(ScratchVector<RadixItem>& items, const KeyTexts& keys, bool ascending) {
  TextRuns runs(keys, ascending);
  runs.Order(items.data(), items.data() + items.size(), 0);
}

}  // namespace bontaro::sort_detail

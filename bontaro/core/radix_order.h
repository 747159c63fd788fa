// Stable orderings of sort keys by radix passes, for the recordset sorts.
//
// Items are (key bits, position) pairs; sorting them stably by the bits keeps equal keys in
// their positions' order, as a stable comparison sort does. Texts are ordered by their bytes
// eight at a time: a radix pass over the first eight bytes, then each run of items whose
// bytes agree so far is ordered by the next eight. Where the rest of every key fits seven
// bytes, those bytes and the key length make one exact pass; small runs are compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bontaro/core/scratch_allocator.h"

namespace bontaro::sort_detail {

// Key bits and the position of the key's record.
using RadixItem = std::pair<uint64_t, int32_t>;

// Texts stored end to end in one byte array, with where each one ends: a third of the room
// of a string per text, and written in one pass.
class KeyTexts {
 public:
  // Room for `texts` texts of `bytes` bytes together.
  void Reserve(size_t texts, size_t bytes) {
    ends_.reserve(texts);
    bytes_.reserve(bytes);
  }
  // Appends `text` as the next text.
  void Append(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    ends_.push_back(bytes_.size());
  }
  // Number of texts.
  size_t Size() const noexcept { return ends_.size(); }
  // Text `i` (0-based), valid until the next Append.
  std::string_view operator[](size_t i) const noexcept {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_.data() + begin, ends_[i] - begin);
  }

 private:
  ScratchVector<char> bytes_;
  ScratchVector<size_t> ends_;
};

// Sorts `items` stably by their key bits (unsigned order).
void RadixSort(ScratchVector<RadixItem>& items);

// Sorts `items` stably by the texts `keys[item.second]` as std::string compares them
// (bytes as unsigned values, a proper prefix first), ascending or descending. The key bits
// of `items` are overwritten.
void StableSortByText(ScratchVector<RadixItem>& items, const KeyTexts& keys, bool ascending);

}  // namespace bontaro::sort_detail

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
#include <utility>
#include <vector>

#include "bontaro/core/scratch_allocator.h"

namespace bontaro::sort_detail {

// Key bits and the position of the key's record.
using RadixItem = std::pair<uint64_t, int32_t>;

// Sorts `items` stably by their key bits (unsigned order).
void RadixSort(ScratchVector<RadixItem>& items);

// Sorts `items` stably by the texts `keys[item.second]` as std::string compares them
// (bytes as unsigned values, a proper prefix first), ascending or descending. The key bits
// of `items` are overwritten.
void StableSortByText(ScratchVector<RadixItem>& items, const ScratchVector<std::string>& keys,
                      bool ascending);

}  // namespace bontaro::sort_detail

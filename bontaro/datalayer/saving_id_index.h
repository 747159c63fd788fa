// Positions by whole-number id for the rows of one save. The ids of a save mostly lie close
// together, so their offsets from the lowest one index a plain array (no allocation per id,
// no hashing); ids far from the others go to a hash map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace bontaro {

class SaveIdIndex {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Empties the index and prepares it for about `count` ids, most of them from `low` to
  // `high`: the array covers that range when it is not much wider than `count`.
  void Reset(int64_t low, int64_t high, size_t count) {
    far_.clear();
    slots_.clear();
    low_ = low;
    const auto span =
        high >= low ? static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1 : 0;
    if (span > 0 && span <= 4 * static_cast<uint64_t>(count) + 64)
      slots_.assign(static_cast<size_t>(span), kNone);
  }
  // Adds `id` at `position` (not kNone); False when the id is held already.
  bool Add(int64_t id, size_t position) {
    const size_t slot = SlotOf(id);
    if (slot == kNone) return far_.emplace(id, position).second;
    if (slots_[slot] != kNone) return false;
    slots_[slot] = position;
    return true;
  }
  // The position of `id`; kNone when it is not held.
  size_t Find(int64_t id) const {
    const size_t slot = SlotOf(id);
    if (slot != kNone) return slots_[slot];
    if (far_.empty()) return kNone;
    const auto it = far_.find(id);
    return it == far_.end() ? kNone : it->second;
  }
  // Forgets `id`.
  void Erase(int64_t id) {
    const size_t slot = SlotOf(id);
    if (slot != kNone)
      slots_[slot] = kNone;
    else if (!far_.empty())
      far_.erase(id);
  }
  // Empties the index.
  void clear() { Reset(0, -1, 0); }

 private:
  // The array slot of `id`; kNone when the array does not cover it.
  size_t SlotOf(int64_t id) const {
    if (id < low_) return kNone;
    const uint64_t offset = static_cast<uint64_t>(id) - static_cast<uint64_t>(low_);
    return offset < slots_.size() ? static_cast<size_t>(offset) : kNone;
  }

  int64_t low_ = 0;
  std::vector<size_t> slots_;
  std::unordered_map<int64_t, size_t> far_;
};

}  // namespace bontaro

// FoldSortText, the sort keys and RecordsetSort.
//
// RecordsetSort gives exactly the order of the adjacent-exchange sort it replaces, in
// O(n log n): the keys are computed once per record and the records are ordered with a stable
// sort on them, which is what an exchange sort that never swaps equal keys produces. The
// number-mode switch is reproduced as it happens in the first pass (one exchange pass over
// the records before the first value that is not numeric, then text mode over all). The
// progress window gets the calls of every 100th pass, with the pass count of the exchange
// sort computed from the keys. Inputs on which the sort would end in an error take the
// step-by-step path (sort_exchange.cpp).
#include "bontaro/core/sorting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <numeric>
#include <utility>
#include <vector>

#include "bontaro/core/radix_order.h"
#include "bontaro/core/scratch_allocator.h"
#include "bontaro/core/sort_internal.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"
#include "bontaro/runtime/text.h"
#include "bontaro/ui/event_loop.h"
#include "bontaro/ui/progress_window.h"

namespace bontaro {
namespace {

void ReplaceAllIn(std::string& s, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// True when `d` is the double nearest to a decimal D of at most 15 significant digits: then
// its 15-digit text form is D and reads back as `d` exactly. With k decimal places for 15
// digits, d * 10^k lies within 0.25 of the integer D * 10^k (< 10^15, so the rounding below is
// exact), and that integer divided by 10^k gives `d` again exactly when such a D exists.
bool HasShortDecimalForm(double d) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const double a = std::fabs(d);
  if (!(a >= 1e-4 && a < 1e15)) return false;
  int intDigits = 0;
  while (intDigits < 15 && a >= kPowers[intDigits]) ++intDigits;
  const int k = intDigits > 0 ? 15 - intDigits : 15;  // below 1: at most 15 decimal places
  // |d * 10^k| < 1e16 here, so the integer cast is exact and far cheaper than nearbyint.
  const double x = d * kPowers[k];
  const double m = static_cast<double>(static_cast<int64_t>(x + (x < 0 ? -0.5 : 0.5)));
  return std::fabs(m) < 1e15 && m / kPowers[k] == d;
}

}  // namespace

std::string FoldedSortKey(std::string_view s) {
  const bool ascii =
      std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    // Plain ASCII: lower case is all there is to do.
    std::string out(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
  }
  std::string out = LCase(s);
  static constexpr std::pair<std::string_view, std::string_view> kReplacements[] = {
      {"\xC3\xBC", "ue"}, {"\xC3\xA4", "ae"}, {"\xC3\xB6", "oe"},
      {"\xC3\xA9", "e"},  {"\xC3\xA8", "e"},  {"\xC3\xA0", "a"},
      {"\xC3\xBB", "u"},  {"\xC3\xA2", "a"},  {"\xC3\xB4", "o"}};
  for (const auto& [from, to] : kReplacements) ReplaceAllIn(out, from, to);
  return out;
}

std::string FoldSortText(ByRef<std::string> s) {
  s.set(FoldedSortKey(s.get()));
  return s.get();
}

namespace sort_detail {

std::string TextKey(const clsOfflineField& field) {
  if (field.IsStatusSet()) return field.Status() ? "true" : "false";  // folded "True"/"False"
  const Variant& v = field.ValueRef();
  if (v.IsNull()) return std::string();
  if (v.IsString()) return FoldedSortKey(v.AsString());
  return FoldedSortKey(CStr(field.Anything()));
}

namespace {

// Whether the current decimal separator is '.', asked only once per sort and only when a
// Double needs it (the settings are read at most once).
class DotDecimal {
 public:
  bool operator()() {
    if (state_ < 0) state_ = CurrentRegionalSettings().decimalSeparator == '.' ? 1 : 0;
    return state_ == 1;
  }

 private:
  int state_ = -1;
};

// NumberKey with the decimal-separator question answered by `dot`.
double NumberKeyWith(const Variant& value, DotDecimal& dot) {
  // Shortcuts where the text form reads back as the value itself; everything else goes
  // through the text form, as the leading-number rule reads it.
  switch (value.VarType()) {
    case vbEmpty:
    case vbBoolean:  // "True" / "False" have no leading number
      return 0;
    case vbByte:
      return value.AsByte();
    case vbInteger:
      return value.AsInteger();
    case vbLong:
      return value.AsLong();
    case vbLongLong: {
      const int64_t x = value.AsLongLong();
      if (x >= -(int64_t{1} << 53) && x <= (int64_t{1} << 53)) return static_cast<double>(x);
      break;
    }
    case vbDouble: {
      const double d = value.AsDouble();
      if (!std::isfinite(d)) break;
      if (std::fabs(d) < 1e15 && d == static_cast<double>(static_cast<int64_t>(d))) return d;
      if (HasShortDecimalForm(d) && dot()) return d;
      break;
    }
    case vbString:
      return Val(value.AsString());
    default:
      break;
  }
  return Val(value);
}

}  // namespace

double NumberKey(const Variant& value) {
  DotDecimal dot;
  return NumberKeyWith(value, dot);
}

void ShowSortProgress(int32_t pass, int32_t total) {
  std::shared_ptr<ui::frmProgress> window;
  try {
    window = ui::ProgressWindow();
  } catch (const std::exception&) {
    return;
  }
  try {
    int32_t current = pass;
    int32_t count = total;
    std::string text = "Sortiere...";
    window->SetProgress(current, count, text);
  } catch (const std::exception&) {
  }
  try {
    window->Show();
  } catch (const std::exception&) {
  }
  try {
    ui::DoEvents();
  } catch (const std::exception&) {
  }
}

int64_t ExchangePassCount(const std::vector<int32_t>& ranks) {
  // Every pass moves each element that still has a higher-ranked one before it one place
  // forward, so the passes with swaps are the largest such count; one more pass finds none.
  int32_t maxRank = 0;
  for (int32_t r : ranks) maxRank = std::max(maxRank, r);
  std::vector<int32_t> tree(static_cast<size_t>(maxRank) + 2, 0);  // Fenwick tree over ranks
  int64_t most = 0;
  int64_t seen = 0;
  for (int32_t r : ranks) {
    int64_t notHigher = 0;
    for (int32_t i = r + 1; i > 0; i -= i & -i) notHigher += tree[static_cast<size_t>(i)];
    most = std::max(most, seen - notHigher);
    for (int32_t i = r + 1; i < static_cast<int32_t>(tree.size()); i += i & -i) {
      ++tree[static_cast<size_t>(i)];
    }
    ++seen;
  }
  return most + 1;
}

namespace {

constexpr size_t kAhead = 64;  // records fetched ahead of use when reading a column

// Asks for both cache lines a field's value may span.
inline void PrefetchValue(const clsOfflineField* field) {
  const char* p = reinterpret_cast<const char*>(&field->ValueRef());
  __builtin_prefetch(p);
  __builtin_prefetch(p + sizeof(Variant) - 1);
}

// The fields at `column` of records 1 to n, read in stages with prefetching (the records of a
// sorted list lie anywhere in memory). False when a record is missing or too short.
bool CollectFields(const std::vector<clsOfflineRecordset::RecordPtr>& items, int32_t n,
                   int32_t column, ScratchVector<const clsOfflineField*>& out) {
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  if (column < 1) return count == 0;
  ScratchVector<const clsOfflineRecord::FieldPtr*> slots(count);
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count && items[i + kAhead]) __builtin_prefetch(items[i + kAhead].get());
    const clsOfflineRecord* rec = items[i].get();
    if (!rec || rec->FieldCount() < column) return false;
    slots[i] = rec->FieldListRef().Items().data() + (column - 1);
  }
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(slots[i + kAhead]);
    out[i] = slots[i]->get();
  }
  return true;
}

// The exchange sort's passes for `sorted`, the entries of `order` in their sorted order
// (equal keys next to each other, `sameKey` telling them apart).
template <class SameKey>
int64_t PassesOf(const ScratchVector<int32_t>& order, const ScratchVector<RadixItem>& sorted,
                 SameKey sameKey) {
  // Ranks by position before the sort.
  ScratchVector<int32_t> positionOf(order.size());
  for (size_t pos = 0; pos < order.size(); ++pos) {
    positionOf[static_cast<size_t>(order[pos])] = static_cast<int32_t>(pos);
  }
  std::vector<int32_t> ranks(sorted.size(), 0);
  int32_t rank = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0 && !sameKey(sorted[i - 1], sorted[i])) ++rank;
    ranks[static_cast<size_t>(positionOf[static_cast<size_t>(sorted[i].second)])] = rank;
  }
  return ExchangePassCount(ranks);
}

// Items for the entries of `order` in their order, with no key bits yet.
ScratchVector<RadixItem> ItemsOf(const ScratchVector<int32_t>& order) {
  ScratchVector<RadixItem> items(order.size());
  for (size_t pos = 0; pos < order.size(); ++pos) items[pos] = {0, order[pos]};
  return items;
}

// Replaces `order` by the entries of the sorted `items`.
void TakeOrder(ScratchVector<int32_t>& order, const ScratchVector<RadixItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) order[i] = items[i].second;
}

// Stable-sorts `order` (indices into the records) by text `keys` (one per record index) in
// the direction, and returns the exchange sort's pass count when `countPasses`.
int64_t StableOrder(ScratchVector<int32_t>& order, const KeyTexts& keys, bool ascending,
                    bool countPasses) {
  ScratchVector<RadixItem> items = ItemsOf(order);
  StableSortByText(items, keys, ascending);
  int64_t passes = 1;
  if (countPasses) {
    passes = PassesOf(order, items, [&](const RadixItem& a, const RadixItem& b) {
      return keys[static_cast<size_t>(a.second)] == keys[static_cast<size_t>(b.second)];
    });
  }
  TakeOrder(order, items);
  return passes;
}

// The bits of number key `d` whose unsigned order is the order of the keys in the direction
// (-0 and 0 are made one key first, as a comparison sort sees them).
inline uint64_t OrderedBits(double d, bool ascending) {
  if (d == 0) d = 0;  // -0 sorts as 0
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  bits = (bits & (uint64_t{1} << 63)) ? ~bits : bits | (uint64_t{1} << 63);
  return ascending ? bits : ~bits;
}

// The same for number keys, with the stable radix sort on the keys' ordered bits.
int64_t StableOrder(ScratchVector<int32_t>& order, const ScratchVector<double>& keys,
                    bool ascending, bool countPasses) {
  ScratchVector<RadixItem> items = ItemsOf(order);
  for (auto& item : items)
    item.first = OrderedBits(keys[static_cast<size_t>(item.second)], ascending);
  RadixSort(items);
  int64_t passes = 1;
  if (countPasses) {
    passes = PassesOf(order, items,
                      [](const RadixItem& a, const RadixItem& b) { return a.first == b.first; });
  }
  TakeOrder(order, items);
  return passes;
}

// The field at `column` of `rec` when the record has one, else null.
inline const clsOfflineRecord::FieldPtr* SlotOf(const clsOfflineRecord* rec, int32_t column) {
  if (!rec || rec->FieldCount() < column) return nullptr;
  return rec->FieldListRef().Items().data() + (column - 1);
}

// The number-mode radix items of records 1 to `count` at `column` (column >= 1), read in
// stages with prefetching as CollectFields does; the items themselves hold the field slot,
// then the field, of each record until its key replaces them, so no further lists are
// allocated. False when a record is missing or too short, a value is not numeric, or a key
// raises: the general path then redoes the work and reaches the same outcome.
bool CollectNumberItems(const std::vector<clsOfflineRecordset::RecordPtr>& records, size_t count,
                        int32_t column, bool ascending, ScratchVector<RadixItem>& out) {
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count && records[i + kAhead]) __builtin_prefetch(records[i + kAhead].get());
    const clsOfflineRecord::FieldPtr* slot = SlotOf(records[i].get(), column);
    if (!slot) return false;
    out[i].first = reinterpret_cast<uintptr_t>(slot);
  }
  const auto slotAt = [&](size_t i) {
    return reinterpret_cast<const clsOfflineRecord::FieldPtr*>(out[i].first);
  };
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(slotAt(i + kAhead));
    const clsOfflineField* field = slotAt(i)->get();
    if (!field) return false;
    out[i].first = reinterpret_cast<uintptr_t>(field);
  }
  const auto fieldAt = [&](size_t i) {
    return reinterpret_cast<const clsOfflineField*>(out[i].first);
  };
  DotDecimal dot;
  try {
    for (size_t i = 0; i < count; ++i) {
      if (i + kAhead < count) PrefetchValue(fieldAt(i + kAhead));
      const Variant& v = fieldAt(i)->ValueRef();
      const bool numeric = v.IsNumber() || v.IsBoolean() || v.IsEmpty() ||
                           (!v.IsNull() && IsNumeric(v));  // Value reads null as ""
      if (!numeric) return false;
      out[i] = {OrderedBits(NumberKeyWith(v, dot), ascending), static_cast<int32_t>(i)};
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Number-mode RecordsetSort of records 1 to n when every value at `column` is numeric and
// every record has the field: keys, radix sort and the records moved into their places.
// Returns false, having changed nothing, when that does not hold.
bool NumberSortFast(std::vector<clsOfflineRecordset::RecordPtr>& records, int32_t n, int32_t column,
                    bool ascending, bool countPasses, int64_t& passes) {
  if (n < 2 || column < 1 || n > static_cast<int32_t>(records.size())) return false;
  const size_t count = static_cast<size_t>(n);
  ScratchVector<RadixItem> items;
  if (!CollectNumberItems(records, count, column, ascending, items)) return false;
  RadixSort(items);
  if (countPasses) {
    ScratchVector<int32_t> unsorted(count);
    std::iota(unsorted.begin(), unsorted.end(), 0);
    passes = PassesOf(unsorted, items,
                      [](const RadixItem& a, const RadixItem& b) { return a.first == b.first; });
  }
  std::vector<clsOfflineRecordset::RecordPtr> sorted;
  sorted.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // The positions read the list at random: fetch ahead so the moves don't wait on memory.
    if (i + kAhead < count)
      __builtin_prefetch(&records[static_cast<size_t>(items[i + kAhead].second)]);
    sorted.push_back(std::move(records[static_cast<size_t>(items[i].second)]));
  }
  if (count == records.size()) {
    records.swap(sorted);
  } else {
    std::move(sorted.begin(), sorted.end(), records.begin());
  }
  return true;
}

// The text-mode keys of `fields`, one per field.
KeyTexts TextKeys(const ScratchVector<const clsOfflineField*>& fields) {
  KeyTexts keys;
  keys.Reserve(fields.size(), fields.size() * 16);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i + kAhead < fields.size()) PrefetchValue(fields[i + kAhead]);
    keys.Append(TextKey(*fields[i]));
  }
  return keys;
}

}  // namespace

bool TextSortOrder(const clsOfflineRecordset& rs, int32_t column, bool ascending,
                   ScratchVector<int32_t>& order, ScratchVector<const clsOfflineField*>& fields) {
  const auto& items = rs.RecordCollection()->Items();
  const int32_t n = rs.RecordCount();
  if (column < 1 || n > static_cast<int32_t>(items.size())) return false;
  ScratchVector<const clsOfflineField*> collected;
  if (!CollectFields(items, n, column, collected)) return false;
  ScratchVector<int32_t> sorted(collected.size());
  std::iota(sorted.begin(), sorted.end(), 0);
  try {
    StableOrder(sorted, TextKeys(collected), ascending, false);
  } catch (const std::exception&) {
    return false;  // a value without a text form
  }
  // The fields in sorted order, gathered with the reads fetched ahead (they are at random).
  ScratchVector<const clsOfflineField*> inOrder(sorted.size());
  for (size_t p = 0; p < sorted.size(); ++p) {
    if (p + kAhead < sorted.size()) {
      __builtin_prefetch(&collected[static_cast<size_t>(sorted[p + kAhead])]);
    }
    inOrder[p] = collected[static_cast<size_t>(sorted[p])];
  }
  order.swap(sorted);
  fields.swap(inOrder);
  return true;
}

}  // namespace sort_detail

void clsOfflineRecordset::RecordsetSort(const int32_t& lngFieldColumn, ByRef<bool> bolAsc,
                                        ByRef<bool> bolDesc, ByRef<bool> bolNumberOnly,
                                        const bool& WithProgressBar) {
  using namespace sort_detail;
  if (bolAsc.get() && bolDesc.get()) bolDesc.set(false);
  if (!bolAsc.get() && !bolDesc.get()) bolAsc.set(true);
  const int32_t column = lngFieldColumn;
  if (column == 0) return;
  const bool ascending = bolAsc.get();
  const bool withProgress = WithProgressBar;

  auto& items = records_->Items();
  const int32_t n = recordCount_;
  if (bolNumberOnly.get()) {
    int64_t fastPasses = 1;
    if (NumberSortFast(items, n, column, ascending, withProgress, fastPasses)) {
      if (withProgress) {
        for (int64_t pass = 100; pass <= fastPasses; pass += 100) {
          ShowSortProgress(static_cast<int32_t>(pass), n);
        }
        ui::ReleaseProgressWindow();
      }
      return;
    }
  }
  ScratchVector<const clsOfflineField*> fields;
  if (n > static_cast<int32_t>(items.size()) || !CollectFields(items, n, column, fields)) {
    ExchangeRecordsetSort(*this, column, ascending, bolNumberOnly, withProgress);
    return;
  }

  const size_t count = fields.size();
  ScratchVector<int32_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<int32_t>(i);
  bool switchedToText = false;
  int64_t passes = 1;
  try {
    bool textMode = !bolNumberOnly.get();
    // With fewer than two records no pair is compared, so nothing is tested either.
    if (!textMode && count >= 2) {
      // One pass reads the values: numeric test and key together, up to the first text.
      ScratchVector<double> keys(count);
      size_t firstText = count;
      for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) PrefetchValue(fields[i + kAhead]);
        const Variant& v = fields[i]->ValueRef();
        const bool numeric = v.IsNumber() || v.IsBoolean() || v.IsEmpty() ||
                             (!v.IsNull() && IsNumeric(v));  // Value reads null as ""
        if (!numeric) {
          firstText = i;
          break;
        }
        keys[i] = NumberKey(v);
      }
      if (firstText == count) {
        passes = StableOrder(order, keys, ascending, withProgress);
      } else {
        // The first pass compares the pairs before the first text value, then switches.
        for (size_t j = 0; j + 1 < firstText; ++j) {
          const double x = keys[static_cast<size_t>(order[j])];
          const double y = keys[static_cast<size_t>(order[j + 1])];
          if (ascending ? x > y : x < y) std::swap(order[j], order[j + 1]);
        }
        switchedToText = true;
        textMode = true;
      }
    }
    if (textMode) {
      passes =
          StableOrder(order, TextKeys(fields), ascending, withProgress) + (switchedToText ? 1 : 0);
    }
  } catch (const std::exception&) {
    // A value without a text form: the step-by-step sort reports it as the sort would.
    ExchangeRecordsetSort(*this, column, ascending, bolNumberOnly, withProgress);
    return;
  }

  if (switchedToText) bolNumberOnly.set(false);
  std::vector<RecordPtr> sorted;
  sorted.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // The order reads the list at random: fetch ahead so the moves don't wait on memory.
    if (i + kAhead < count) __builtin_prefetch(&items[static_cast<size_t>(order[i + kAhead])]);
    sorted.push_back(std::move(items[static_cast<size_t>(order[i])]));
  }
  std::move(sorted.begin(), sorted.end(), items.begin());
  if (withProgress) {
    for (int64_t pass = 100; pass <= passes; pass += 100) {
      ShowSortProgress(static_cast<int32_t>(pass), n);
    }
    ui::ReleaseProgressWindow();
  }
}

}  // namespace bontaro

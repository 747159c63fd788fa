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
#include <charconv>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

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

// Significant digits of the shortest text that reads back as `d`.
int ShortestDigits(double d) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, d);
  int digits = 0;
  bool leading = true;
  for (const char* p = buf; p < res.ptr; ++p) {
    if (*p == 'e' || *p == 'E') break;
    if (*p < '0' || *p > '9') continue;
    if (leading && *p == '0') continue;
    leading = false;
    ++digits;
  }
  return digits;
}

}  // namespace

std::string FoldedSortKey(std::string_view s) {
  const bool ascii = std::all_of(s.begin(), s.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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

double NumberKey(const Variant& value) {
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
      if (std::fabs(d) < 1e15 && d == std::trunc(d)) return d;
      if (CurrentRegionalSettings().decimalSeparator == '.' && ShortestDigits(d) <= 15) return d;
      break;
    }
    case vbString:
      return Val(value.AsString());
    default:
      break;
  }
  return Val(value);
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

// Stable-sorts `order` (indices into the records) by `keys` (one per index) in the
// direction, and returns the exchange sort's pass count when `countPasses`.
template <class Key>
int64_t StableOrder(std::vector<int32_t>& order, const std::vector<Key>& keys, bool ascending,
                    bool countPasses) {
  std::vector<std::pair<Key, int32_t>> items;
  items.reserve(order.size());
  for (size_t pos = 0; pos < order.size(); ++pos) {
    items.emplace_back(keys[static_cast<size_t>(order[pos])], static_cast<int32_t>(pos));
  }
  if (ascending) {
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  } else {
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return b.first < a.first; });
  }
  int64_t passes = 1;
  if (countPasses) {
    std::vector<int32_t> ranks(items.size(), 0);
    int32_t rank = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0 && items[i - 1].first != items[i].first) ++rank;
      ranks[static_cast<size_t>(items[i].second)] = rank;
    }
    passes = ExchangePassCount(ranks);
  }
  std::vector<int32_t> sorted;
  sorted.reserve(items.size());
  for (const auto& item : items) sorted.push_back(order[static_cast<size_t>(item.second)]);
  order.swap(sorted);
  return passes;
}

}  // namespace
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
  bool exact = n <= static_cast<int32_t>(items.size());
  for (int32_t i = 0; exact && i < n; ++i) {
    const auto& record = items[static_cast<size_t>(i)];
    exact = record && column >= 1 && column <= record->FieldCount();
  }
  if (!exact) {
    ExchangeRecordsetSort(*this, column, ascending, bolNumberOnly, withProgress);
    return;
  }

  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  auto field = [&](int32_t index) -> const clsOfflineField& {
    return *items[static_cast<size_t>(index)]->FieldAt(column);
  };
  std::vector<int32_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<int32_t>(i);
  bool switchedToText = false;
  int64_t passes = 1;
  try {
    bool textMode = !bolNumberOnly.get();
    // With fewer than two records no pair is compared, so nothing is tested either.
    if (!textMode && count >= 2) {
      size_t firstText = count;
      for (size_t i = 0; i < count; ++i) {
        if (!IsNumeric(field(static_cast<int32_t>(i)).Value())) {
          firstText = i;
          break;
        }
      }
      if (firstText == count) {
        std::vector<double> keys(count);
        for (size_t i = 0; i < count; ++i) {
          keys[i] = NumberKey(field(static_cast<int32_t>(i)).Value());
        }
        passes = StableOrder(order, keys, ascending, withProgress);
      } else {
        // The first pass compares the pairs before the first text value, then switches.
        std::vector<double> keys(firstText);
        for (size_t i = 0; i < firstText; ++i) {
          keys[i] = NumberKey(field(static_cast<int32_t>(i)).Value());
        }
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
      std::vector<std::string> keys(count);
      for (size_t i = 0; i < count; ++i) keys[i] = TextKey(field(static_cast<int32_t>(i)));
      passes = StableOrder(order, keys, ascending, withProgress) + (switchedToText ? 1 : 0);
    }
  } catch (const std::exception&) {
    // A value without a text form: the step-by-step sort reports it as the sort would.
    ExchangeRecordsetSort(*this, column, ascending, bolNumberOnly, withProgress);
    return;
  }

  if (switchedToText) bolNumberOnly.set(false);
  std::vector<RecordPtr> sorted;
  sorted.reserve(count);
  for (int32_t index : order) sorted.push_back(std::move(items[static_cast<size_t>(index)]));
  std::move(sorted.begin(), sorted.end(), items.begin());
  if (withProgress) {
    for (int64_t pass = 100; pass <= passes; pass += 100) {
      ShowSortProgress(static_cast<int32_t>(pass), n);
    }
    ui::ReleaseProgressWindow();
  }
}

}  // namespace bontaro

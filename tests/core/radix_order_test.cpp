// The radix orderings against std::stable_sort on the same keys, on inputs large enough to
// take the radix passes (runs of thousands of items), for each shape of text key the passes
// treat differently.
#include "bontaro/core/radix_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace bontaro::testing {
namespace {

using sort_detail::RadixItem;

constexpr size_t kItems = 20000;

ScratchVector<RadixItem> Positions(size_t n) {
  ScratchVector<RadixItem> items(n);
  for (size_t i = 0; i < n; ++i) items[i] = {0, static_cast<int32_t>(i)};
  return items;
}

std::vector<int32_t> SecondsOf(const ScratchVector<RadixItem>& items) {
  std::vector<int32_t> out;
  for (const auto& item : items) out.push_back(item.second);
  return out;
}

std::vector<int32_t> StableOrderOf(const ScratchVector<std::string>& keys, bool ascending) {
  std::vector<int32_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return ascending ? keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]
                     : keys[static_cast<size_t>(b)] < keys[static_cast<size_t>(a)];
  });
  return order;
}

std::string Letters(std::mt19937& rng, size_t len, const std::string& alphabet) {
  std::string s;
  for (size_t i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

struct KeyShape {
  const char* name;
  std::function<std::string(std::mt19937&)> make;
};

TEST(RadixOrder, TextOrderIsTheStableComparisonOrder) {
  const std::string nulAndHigh = std::string("a\0\xFF", 3);
  const std::vector<KeyShape> shapes = {
      // Up to seven bytes: one exact pass on bytes and length.
      {"short codes", [](std::mt19937& r) { return "c" + std::to_string(r() % 900); }},
      // Long keys sharing their first eight bytes: every run goes one level deeper.
      {"common prefix",
       [](std::mt19937& r) { return "artikel " + std::to_string(r() % 5000) + "x"; }},
      // Keys that differ only by trailing or embedded zero bytes and by length.
      {"zero bytes", [&](std::mt19937& r) { return Letters(r, r() % 10, nulAndHigh); }},
      // Long equal texts beyond the depth the radix passes go to.
      {"long equal",
       [](std::mt19937& r) { return std::string(80, 'z') + static_cast<char>('a' + r() % 3); }},
      {"mixed lengths", [](std::mt19937& r) { return Letters(r, 1 + r() % 20, "abcAB\xC3\xA4"); }},
      {"all equal", [](std::mt19937&) { return std::string("same"); }},
      {"empty and one byte",
       [](std::mt19937& r) { return r() % 2 ? std::string() : std::string(1, 'a'); }},
  };
  std::mt19937 rng(7);
  for (const auto& shape : shapes) {
    for (const bool ascending : {true, false}) {
      SCOPED_TRACE(std::string(shape.name) + (ascending ? " ascending" : " descending"));
      ScratchVector<std::string> keys(kItems);
      sort_detail::KeyTexts texts;
      for (auto& key : keys) {
        key = shape.make(rng);
        texts.Append(key);
      }
      auto items = Positions(kItems);
      sort_detail::StableSortByText(items, texts, ascending);
      EXPECT_EQ(SecondsOf(items), StableOrderOf(keys, ascending));
    }
  }
}

TEST(RadixOrder, NumberBitsSortStably) {
  std::mt19937_64 rng(11);
  // Few distinct keys (long runs of equal ones) and keys spread over all 64 bits.
  for (const uint64_t spread : {uint64_t{50}, ~uint64_t{0}}) {
    ScratchVector<RadixItem> items(kItems);
    for (size_t i = 0; i < kItems; ++i) items[i] = {rng() % spread, static_cast<int32_t>(i)};
    std::vector<RadixItem> expected(items.begin(), items.end());
    std::stable_sort(expected.begin(), expected.end(),
                     [](const RadixItem& a, const RadixItem& b) { return a.first < b.first; });
    sort_detail::RadixSort(items);
    EXPECT_TRUE(std::equal(items.begin(), items.end(), expected.begin(), expected.end()));
  }
}

}  // namespace
}  // namespace bontaro::testing

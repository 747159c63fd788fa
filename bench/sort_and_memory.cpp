// Sorting and memory of a large offline recordset.
//
// Builds 1,000,000 records of 8 fields (4 number columns, 4 text columns of up to 15
// characters) the way loading does (Add, FieldDim, one shared header per column), and
// reports the memory per field (peak resident size growth divided by the fields). Then sorts
// by a text column and by a number column and sets each against std::stable_sort over the
// same records with keys computed beforehand, measured in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/core/sorting.h"
#include "bontaro/runtime/regional_settings.h"

namespace {

using bontaro::clsOfflineRecord;
using bontaro::clsOfflineRecordset;
using bontaro::ColumnHeader;
using bontaro::Variant;

constexpr int32_t kRecords = 1000000;
constexpr int32_t kFields = 8;

// A /proc/self/status figure in bytes ("VmRSS", "VmHWM").
long long StatusBytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t len = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, len, key) == 0 && line.size() > len && line[len] == ':') {
      return std::stoll(line.substr(len + 1)) * 1024;
    }
  }
  return 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string RandomText(std::mt19937& rng) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const int len = 1 + static_cast<int>(rng() % 15);
  std::string s;
  for (int i = 0; i < len; ++i) s += letters[rng() % (sizeof letters - 1)];
  if (rng() % 20 == 0) s.replace(0, 1, "\xC3\x84");  // some start with an umlaut (Ä)
  return s;
}

void Report(const char* name, double ours, double base) {
  std::printf("bench: %s ours=%.4f base=%.4f ratio=%.2f\n", name, ours, base, ours / base);
}

}  // namespace

int main() {
  bontaro::SetRegionalSettings(bontaro::RegionalSettings::Preset("en-US"));
  std::mt19937 rng(12345);

  // Memory: the recordset as loading builds it.
  const long long before = StatusBytes("VmRSS");
  auto rs = clsOfflineRecordset::Create();
  rs->Add(kRecords);
  rs->FieldDim(kFields);
  std::vector<ColumnHeader> headers;
  for (int32_t c = 0; c < kFields; ++c) {
    headers.emplace_back("Column" + std::to_string(c + 1), c < 4 ? 7 : 10);
  }
  for (const auto& rec : rs->RecordListRef().Items()) {
    for (int32_t c = 0; c < kFields; ++c) {
      auto* f = rec->FieldAt(c + 1);
      f->Header(headers[static_cast<size_t>(c)]);
      if (c < 2) {
        f->SetRawValue(Variant(static_cast<int32_t>(rng() % 1000000)));
      } else if (c < 4) {
        f->SetRawValue(Variant(static_cast<double>(rng() % 10000000) / 100.0));
      } else {
        f->SetRawValue(Variant(RandomText(rng)));
      }
    }
  }
  const long long peak = StatusBytes("VmHWM");
  const double fields = static_cast<double>(kRecords) * kFields;
  std::printf("bench: recordset_memory bytes_per_field=%.0f\n",
              static_cast<double>(peak - before) / fields);

  auto& items = rs->RecordListRef().Items();

  // Text sort by column 5 against a stable sort on folded keys computed beforehand.
  {
    std::vector<std::pair<std::string, clsOfflineRecord*>> keyed;
    keyed.reserve(items.size());
    for (const auto& rec : items) {
      keyed.emplace_back(bontaro::FoldedSortKey(rec->FieldAt(5)->ValueRef().AsString()), rec.get());
    }
    auto t0 = std::chrono::steady_clock::now();
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const double base = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    rs->RecordsetSort(5, true, false, false);
    const double ours = Seconds(t0);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].get() != keyed[i].second) {
        std::fprintf(stderr, "sort_text: order differs at %zu\n", i);
        return 1;
      }
    }
    Report("sort_text", ours, base);
  }

  // Number sort by column 3 (Doubles) against a stable sort by the doubles.
  {
    std::vector<std::pair<double, clsOfflineRecord*>> keyed;
    keyed.reserve(items.size());
    for (const auto& rec : items) {
      keyed.emplace_back(rec->FieldAt(3)->ValueRef().AsDouble(), rec.get());
    }
    auto t0 = std::chrono::steady_clock::now();
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const double base = Seconds(t0);
    bool numberOnly = true;
    t0 = std::chrono::steady_clock::now();
    rs->RecordsetSort(3, true, false, numberOnly);
    const double ours = Seconds(t0);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].get() != keyed[i].second || !numberOnly) {
        std::fprintf(stderr, "sort_number: order differs at %zu\n", i);
        return 1;
      }
    }
    Report("sort_number", ours, base);
  }
  return 0;
}

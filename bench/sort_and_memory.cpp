// Sorting and memory of a large offline recordset.
//
// Builds 1,000,000 records of 8 fields (4 number columns, 4 text columns of up to 15
// characters) the way loading does (Add, FieldDim, one shared header per column), and
// reports the memory per field (peak resident size growth divided by the fields). Then sorts
// by a text column and by a number column and sets each against std::stable_sort over the
// same records with keys computed beforehand, measured in the same run; the sorted order must
// be the plain sort's.
//
// A second memory figure, recordset_memory_realistic, is that of a realistic table loaded
// through GetRecordset in a fresh process (this program run again with "--realistic PATH"):
// 1,000,000 rows of ID, three texts of 5 to 60 characters, a Long, a Double, a date and a
// note text with a few nulls. Every loaded value is checked against the generated one.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/core/sorting.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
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

// ---- the realistic table ----

struct RealisticRow {
  std::string name, street, city;
  int32_t quantity;
  double amount;
  std::string ordered;  // "yyyy-mm-dd hh:mm:ss"
  std::optional<std::string> note;
};

// A text of 5 to 60 characters: words of letters, now and then an umlaut.
std::string RealisticText(std::mt19937& rng) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const size_t len = 5 + rng() % 56;
  std::string s;
  while (s.size() < len) {
    const unsigned r = rng() % 64;
    if (r < 8 && !s.empty() && s.back() != ' ') {
      s += ' ';
    } else if (r == 8 && s.size() + 2 <= len) {
      s += "\xC3\xA4";  // ä
    } else {
      s += letters[rng() % (sizeof letters - 1)];
    }
  }
  return s;
}

// Row `i` (from 0) of the realistic table; the same for the same `i` in every process.
RealisticRow MakeRealisticRow(uint32_t i) {
  std::mt19937 rng(i * 2654435761u + 7);
  RealisticRow r;
  r.name = RealisticText(rng);
  r.street = RealisticText(rng);
  r.city = RealisticText(rng);
  r.quantity = static_cast<int32_t>(rng() % 100000) - 500;
  r.amount = static_cast<double>(rng() % 100000000) / 100.0;
  const unsigned year = 2000 + static_cast<unsigned>(rng() % 25);
  const unsigned month = 1 + static_cast<unsigned>(rng() % 12);
  const unsigned day = 1 + static_cast<unsigned>(rng() % 28);
  const unsigned hour = static_cast<unsigned>(rng() % 24);
  const unsigned minute = static_cast<unsigned>(rng() % 60);
  char date[32];
  std::snprintf(date, sizeof date, "%04u-%02u-%02u %02u:%02u:00", year, month, day, hour, minute);
  r.ordered = date;
  if (rng() % 25 != 0) r.note = RealisticText(rng);  // about one in 25 notes is null
  return r;
}

constexpr int kRealisticFields = 8;
const char kRealisticQuery[] =
    "SELECT ID, Name, Street, City, Quantity, Amount, Ordered, Note FROM Orders ORDER BY ID";

void MakeRealisticDatabase(const std::string& path) {
  {
    auto db = bontaro::dao::DBEngine().CreateDatabase(path);
    db->Execute(
        "CREATE TABLE Orders (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT(60), Street "
        "TEXT(60), City TEXT(60), Quantity LONG, Amount DOUBLE, Ordered DATETIME, Note MEMO)");
    db->Close();
  }
  sqlite3* raw = nullptr;
  if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) bench::Fail("recordset_memory", "open");
  sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(raw,
                     "INSERT INTO Orders (Name, Street, City, Quantity, Amount, Ordered, Note) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)",
                     -1, &insert, nullptr);
  for (uint32_t i = 0; i < static_cast<uint32_t>(kRecords); ++i) {
    const RealisticRow r = MakeRealisticRow(i);
    sqlite3_bind_text(insert, 1, r.name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, r.street.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, r.city.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 4, r.quantity);
    sqlite3_bind_double(insert, 5, r.amount);
    sqlite3_bind_text(insert, 6, r.ordered.c_str(), -1, SQLITE_TRANSIENT);
    if (r.note) {
      sqlite3_bind_text(insert, 7, r.note->c_str(), -1, SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(insert, 7);
    }
    if (sqlite3_step(insert) != SQLITE_DONE)
      bench::Fail("recordset_memory", "insert: %s", sqlite3_errmsg(raw));
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    bench::Fail("recordset_memory", "commit: %s", sqlite3_errmsg(raw));
  sqlite3_close(raw);
}

// The child: loads the realistic table, prints its memory line, then checks every value.
[[noreturn]] void RealisticMemory(const std::string& path) {
  bontaro::State().loggingDisabled = true;
  auto layer = bontaro::DataLayer::Create();
  layer->SetDatabaseByPath(path);
  const long long before = StatusBytes("VmRSS");
  if (!layer->GetRecordset(kRealisticQuery))
    bench::Fail("recordset_memory", "GetRecordset: %s", bontaro::ErrorList().c_str());
  const long long peak = StatusBytes("VmHWM");
  const auto& records = layer->GetOfflineRecordset()->RecordListRef().Items();
  if (records.size() != static_cast<size_t>(kRecords))
    bench::Fail("recordset_memory", "loaded %zu rows of %d", records.size(), kRecords);
  for (uint32_t i = 0; i < records.size(); ++i) {
    const RealisticRow r = MakeRealisticRow(i);
    const bench::Cell want[] = {
        int64_t{i + 1},      r.name,   r.street,  r.city,
        int64_t{r.quantity}, r.amount, r.ordered, r.note ? bench::Cell{*r.note} : bench::Cell{}};
    const auto& fields = records[i]->FieldListRef().Items();
    for (size_t c = 0; c < std::size(want); ++c) {
      const bench::Cell got =
          c < fields.size() ? bench::CellOf(fields[c]->ValueRef()) : bench::Cell{};
      if (got != want[c])
        bench::Fail("recordset_memory", "row %u field %zu: loaded %s, stored %s", i + 1, c + 1,
                    bench::Show(got).c_str(), bench::Show(want[c]).c_str());
    }
  }
  std::printf(
      "bench: recordset_memory_realistic bytes_per_field=%.0f\n",
      static_cast<double>(peak - before) / (static_cast<double>(kRecords) * kRealisticFields));
  std::fflush(stdout);
  layer->CloseDBConnection();  // closes the file (and its lock file); the rows stay
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--realistic") RealisticMemory(argv[2]);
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
  {
    // The same generator again: every field must hold the value it was given.
    std::mt19937 again(12345);
    size_t r = 0;
    for (const auto& rec : rs->RecordListRef().Items()) {
      ++r;
      for (int32_t c = 0; c < kFields; ++c) {
        Variant want;
        if (c < 2) {
          want = Variant(static_cast<int32_t>(again() % 1000000));
        } else if (c < 4) {
          want = Variant(static_cast<double>(again() % 10000000) / 100.0);
        } else {
          want = Variant(RandomText(again));
        }
        const Variant& got = rec->FieldAt(c + 1)->ValueRef();
        if (got.VarType() != want.VarType() || bench::CellOf(got) != bench::CellOf(want))
          bench::Fail("recordset_memory", "record %zu field %d: %s, expected %s", r, c + 1,
                      bench::Show(bench::CellOf(got)).c_str(),
                      bench::Show(bench::CellOf(want)).c_str());
      }
    }
  }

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

  char pattern[] = "/tmp/bontaro_bench_memory_XXXXXX";
  if (!mkdtemp(pattern)) bench::Fail("recordset_memory", "mkdtemp");
  const std::string dir = pattern;
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);  // the fresh process reads no user settings
  const std::string path = dir + "/realistic.mdb";
  MakeRealisticDatabase(path);
  std::fputs(bench::RunFreshProcess("recordset_memory", {"--realistic", path}).c_str(), stdout);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

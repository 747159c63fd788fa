// Filters, full-text search and duplicate removal on a large offline table.
//
// Loads 1,000,000 records (ID, City, Name, Note) from a temporary SQLite file through
// GetRecordset and times, each beside a plain C++ loop over a std::vector of the same rows
// measured in the same run:
//   filter    Filter with "=" on City (one city of ten) against copying the matching rows;
//   unfilter  DeleteFilter against handing back the rows kept aside (a swap of the row
//             vectors) and releasing the filtered copy;
//   fulltext  FullTextSearch for two words over three columns against a loop that lower-cases
//             the same texts and looks for either word;
//   dedupe    RemoveMultipleEntries on a column of 1,000 distinct values, for 250,000 and
//             1,000,000 records, loaded anew for each of seven turns, best of each (the ratio shows
//             the growth).
// After every timed step the DataLayer's records are compared with the plain loop's result
// (rows, values and order); a difference fails the benchmark.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/core/sorting.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"

namespace {

using bontaro::DataLayer;
using bontaro::Variant;

constexpr int32_t kRecords = 1000000;

struct Row {
  int32_t id;
  std::string city;
  std::string name;
  std::string note;
};

std::string RandomWord(std::mt19937& rng, int maxLen) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const int len = 3 + static_cast<int>(rng() % static_cast<unsigned>(maxLen - 2));
  std::string s;
  for (int i = 0; i < len; ++i) s += letters[rng() % (sizeof letters - 1)];
  return s;
}

std::vector<Row> MakeRows(int32_t n, int distinctCities) {
  static const char* cities[] = {"Berlin", "Hamburg", "München", "Köln",  "Frankfurt",
                                 "Essen",  "Bremen",  "Dresden", "Basel", "Wien"};
  std::mt19937 rng(42);
  std::vector<Row> rows;
  rows.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    Row r;
    r.id = i + 1;
    const unsigned c = rng() % static_cast<unsigned>(distinctCities);
    r.city = distinctCities <= 10 ? cities[c] : "City" + std::to_string(c);
    r.name = RandomWord(rng, 12) + " " + RandomWord(rng, 12);
    r.note = RandomWord(rng, 10) + " " + RandomWord(rng, 10) + " " + RandomWord(rng, 10);
    rows.push_back(std::move(r));
  }
  return rows;
}

// A temporary SQLite file holding `rows` in a table Orders; its folder is `dir`.
std::string WriteDatabase(const std::vector<Row>& rows, std::string& dir) {
  dir = bench::MakeTempFolder("filter", "bontaro_bench_filter");
  const std::string path = dir + "/orders.mdb";
  bench::MakeDatabaseByRows(
      path,
      "CREATE TABLE Orders (ID INTEGER PRIMARY KEY, City TEXT(50), Name TEXT(50), Note "
      "TEXT(50))",
      "INSERT INTO Orders VALUES (?, ?, ?, ?)", rows.size(), [&](sqlite3_stmt* insert, size_t i) {
        const Row& r = rows[i];
        sqlite3_bind_int(insert, 1, r.id);
        sqlite3_bind_text(insert, 2, r.city.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, r.name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, r.note.c_str(), -1, SQLITE_STATIC);
      });
  return path;
}

// A DataLayer holding the `rows` rows of the file at `path`, loaded the way a query loads
// them (one shared column header per column), with the connection closed again.
std::shared_ptr<DataLayer> LoadLayer(const std::string& path, size_t rows) {
  auto dl = DataLayer::Create();
  dl->SetDatabaseByPath(path);
  dl->GetRecordset("SELECT ID, City, Name, Note FROM Orders ORDER BY ID");
  auto& state = bontaro::State();
  if (state.database) state.database->Close();
  state.database.reset();
  state.databaseSet = false;
  if (dl->RecordCount() != static_cast<int32_t>(rows)) {
    bench::Fail("load", "loaded %d of %zu rows: %s", dl->RecordCount(), rows,
                bontaro::ErrorList().c_str());
  }
  return dl;
}

// A DataLayer holding `rows`, loaded from a temporary SQLite file.
std::shared_ptr<DataLayer> MakeLayer(const std::vector<Row>& rows) {
  std::string dir;
  const std::string path = WriteDatabase(rows, dir);
  auto dl = LoadLayer(path, rows.size());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return dl;
}

// The plain loop of the filter figure: a copy of the rows whose city is `city`.
double CopyMatchingRows(const std::vector<Row>& rows, const std::string& city,
                        std::vector<Row>& out) {
  const auto start = std::chrono::steady_clock::now();
  out.clear();
  for (const Row& r : rows) {
    if (r.city == city) out.push_back(r);
  }
  return bench::Seconds(start);
}

// The plain counterpart of DeleteFilter: the rows kept aside become the shown rows again,
// and the filtered copy is released.
double HandBackKeptRows(std::vector<Row>& shown, std::vector<Row>& kept) {
  const auto start = std::chrono::steady_clock::now();
  shown.swap(kept);
  std::vector<Row>().swap(kept);
  return bench::Seconds(start);
}

// Fails benchmark `name` unless the layer's records are `expected`: the same rows with the
// same values in the same order.
void CheckRecords(const char* name, const DataLayer& dl, const std::vector<Row>& expected) {
  const auto& records = dl.GetOfflineRecordset()->RecordListRef().Items();
  if (dl.RecordCount() != static_cast<int32_t>(expected.size()) ||
      records.size() != expected.size())
    bench::Fail(name, "%d records, the plain loop %zu", dl.RecordCount(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Row& want = expected[i];
    const bench::Cell cells[] = {int64_t{want.id}, want.city, want.name, want.note};
    const auto& fields = records[i]->FieldListRef().Items();
    for (size_t c = 0; c < std::size(cells); ++c) {
      const bench::Cell got =
          c < fields.size() ? bench::CellOf(fields[c]->ValueRef()) : bench::Cell{};
      if (got != cells[c])
        bench::Fail(name, "record %zu field %zu: ours %s, the plain loop %s", i + 1, c + 1,
                    bench::Show(got).c_str(), bench::Show(cells[c]).c_str());
    }
  }
}

// The plain loop of the full-text figure: positions of the rows whose lower-cased city, name
// or note contains one of the words.
double LowerCaseFind(const std::vector<Row>& rows, const std::vector<std::string>& words,
                     std::vector<int32_t>& out) {
  const auto start = std::chrono::steady_clock::now();
  out.clear();
  for (size_t i = 0; i < rows.size(); ++i) {
    bool hit = false;
    for (const std::string* text : {&rows[i].city, &rows[i].name, &rows[i].note}) {
      std::string lower = *text;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      for (const std::string& w : words) {
        if (lower.find(w) != std::string::npos) {
          hit = true;
          break;
        }
      }
      if (hit) break;
    }
    if (hit) out.push_back(static_cast<int32_t>(i + 1));
  }
  return bench::Seconds(start);
}

// The plain counterpart of RemoveMultipleEntries("City"): the rows stably sorted by the
// folded text key of the city, keeping the first row of each run of equal cities.
std::vector<Row> DedupedRows(const std::vector<Row>& rows) {
  std::vector<std::pair<std::string, const Row*>> keyed;
  keyed.reserve(rows.size());
  for (const Row& r : rows) keyed.emplace_back(bontaro::FoldedSortKey(r.city), &r);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Row> kept;
  for (const auto& [key, row] : keyed) {
    if (kept.empty() || kept.back().city != row->city) kept.push_back(*row);
  }
  return kept;
}

// One RemoveMultipleEntries on the records of the file at `path`, freshly loaded; the kept
// records must be `expected`.
double DedupeOnce(const std::string& path, const std::vector<Row>& expected, size_t loaded) {
  auto dl = LoadLayer(path, loaded);
  const auto start = std::chrono::steady_clock::now();
  dl->RemoveMultipleEntries("City");
  const double t = bench::Seconds(start);
  CheckRecords("dedupe", *dl, expected);
  return t;
}

}  // namespace

int main() {
  bontaro::State().loggingDisabled = true;
  const std::vector<Row> rows = MakeRows(kRecords, 10);
  auto dl = MakeLayer(rows);
  CheckRecords("load", *dl, rows);

  // Best of three runs for each figure.
  double filter = 1e9, filterBase = 1e9, unfilter = 1e9, unfilterBase = 1e9;
  for (int run = 0; run < 3; ++run) {
    std::vector<Row> shown, kept = rows;
    filterBase = std::min(filterBase, CopyMatchingRows(kept, "Berlin", shown));
    auto start = std::chrono::steady_clock::now();
    dl->Filter("City", "=", Variant("Berlin"), false);
    filter = std::min(filter, bench::Seconds(start));
    CheckRecords("filter", *dl, shown);

    unfilterBase = std::min(unfilterBase, HandBackKeptRows(shown, kept));
    start = std::chrono::steady_clock::now();
    dl->DeleteFilter();
    unfilter = std::min(unfilter, bench::Seconds(start));
    CheckRecords("unfilter", *dl, shown);
  }
  bench::Report("filter", filter, filterBase);
  bench::Report("unfilter", unfilter, unfilterBase);

  const std::vector<std::string> words = {"abc", "xyz"};
  double fulltext = 1e9, fulltextBase = 1e9;
  for (int run = 0; run < 3; ++run) {
    std::vector<int32_t> hits;
    fulltextBase = std::min(fulltextBase, LowerCaseFind(rows, words, hits));
    const auto start = std::chrono::steady_clock::now();
    auto found = dl->FullTextSearch("ABC xyz", "City;Name;Note");
    fulltext = std::min(fulltext, bench::Seconds(start));
    if (!found || static_cast<size_t>(found->Count()) != hits.size())
      bench::Fail("fulltext", "found %d, the plain loop %zu", found ? found->Count() : -1,
                  hits.size());
    for (size_t i = 0; i < hits.size(); ++i) {
      const Variant& got = found->Items()[i];
      if (got.VarType() != bontaro::vbLong || got.AsLong() != hits[i])
        bench::Fail("fulltext", "hit %zu: ours %s, the plain loop %d", i + 1,
                    bench::Show(bench::CellOf(got)).c_str(), hits[i]);
    }
  }
  bench::Report("fulltext", fulltext, fulltextBase);
  dl.reset();

  // Both sizes in turn, seven times, the best of each: the two figures then see the same
  // spells of load on the machine.
  std::string smallDir, largeDir;
  const std::vector<Row> smallRows = MakeRows(kRecords / 4, 1000);
  const std::vector<Row> largeRows = MakeRows(kRecords, 1000);
  const std::string smallPath = WriteDatabase(smallRows, smallDir);
  const std::string largePath = WriteDatabase(largeRows, largeDir);
  const std::vector<Row> smallKept = DedupedRows(smallRows);
  const std::vector<Row> largeKept = DedupedRows(largeRows);
  double small = 1e9, large = 1e9;
  for (int run = 0; run < 7; ++run) {
    small = std::min(small, DedupeOnce(smallPath, smallKept, smallRows.size()));
    large = std::min(large, DedupeOnce(largePath, largeKept, largeRows.size()));
  }
  std::error_code ec;
  std::filesystem::remove_all(smallDir, ec);
  std::filesystem::remove_all(largeDir, ec);
  std::printf("bench: dedupe_250k ours=%.4f\n", small);
  std::printf("bench: dedupe_1m ours=%.4f ratio=%.2f\n", large, large / small);
  return 0;
}

// CSV import benchmark: clsCSV.CreateDataLayerFromFile of 1,000,000 lines x 8 fields against
// a plain loop that reads the same file with std::getline and splits each line at ";" into a
// std::vector<std::string>, keeping every row.
//
// Each timed import is the first of a fresh process (this program run again with
// "--turn ours|base PATH"), as in a user's program: a second import in one process would
// reuse the first one's freed memory, which a first run cannot. Seven turns of each side,
// alternating, the best of each. Before the turns both sides read the file in this process
// and are compared value by value (the added ID column aside, which must hold a new
// identifier in every record); every turn reports a digest of what it read, which must equal
// that of the compared rows.
//
// Prints: bench: csv_import ours=SECONDS base=SECONDS ratio=R
// Optional argument: the line count (default 1000000).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/import_manager.h"
#include "bontaro/runtime/component_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using Rows = std::vector<std::vector<std::string>>;
constexpr int kTurns = 7;
constexpr size_t kFields = 8;

void WriteInput(const std::string& path, int64_t lines) {
  std::ofstream out(path, std::ios::binary);
  out << "Nummer;Artikel;Menge;Preis;Datum;Kunde;Ort;Bemerkung\n";
  static const char* kCities[] = {"München", "Köln", "Berlin", "Hamburg", "Düsseldorf"};
  for (int64_t i = 1; i <= lines; ++i) {
    out << i << ";Artikel " << i % 5000 << ";" << i % 1000 << ";" << (i % 10000) * 0.25 << ";2024-"
        << 1 + i % 12 << "-" << 1 + i % 28 << ";Kunde " << i % 777 << ";" << kCities[i % 5]
        << ";Bemerkung " << i % 13 << "\n";
  }
  if (!out.flush()) bench::Fail("csv_import", "cannot write %s", path.c_str());
}

// The baseline: every line after the header split at ";" into a vector of strings.
Rows BaselineRead(const std::string& path) {
  Rows rows;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
      const size_t semi = line.find(';', from);
      fields.push_back(line.substr(from, semi == std::string::npos ? semi : semi - from));
      if (semi == std::string::npos) break;
      from = semi + 1;
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

// Ours: a new DataLayer, its import manager, one CSV import of the file with its header.
std::shared_ptr<bontaro::DataLayer> OurImport(const std::string& path) {
  auto layer = bontaro::DataLayer::Create();
  auto manager = layer->Import();
  auto csv = manager->CSVImport(manager->AddCSVImport());
  csv->ImportFilePath(path);
  csv->FileContainsHeader(true);
  csv->CreateDataLayerFromFile();
  if (!csv->Success()) bench::Fail("csv_import", "import failed: %s", layer->ErrorStatus().c_str());
  return layer;
}

// The values of one record of ours: every field after the added ID column. Fails when the
// record is not made of that ID column (a new 32-character identifier) and texts.
void RecordValues(const bontaro::clsOfflineRecord& record, size_t number,
                  std::vector<std::string_view>& values) {
  values.clear();
  const auto* id = record.FieldAt(1);
  if (!id || id->DescriptionView() != "ID" || !id->ValueRef().IsString() ||
      id->ValueRef().AsString().size() != 32)
    bench::Fail("csv_import", "record %zu has no new identifier in its ID column", number);
  for (int32_t j = 2; j <= record.FieldCount(); ++j) {
    const bontaro::Variant& v = record.FieldAt(j)->ValueRef();
    if (!v.IsString())
      bench::Fail("csv_import", "record %zu field %d is no text (VarType %d)", number, j,
                  v.VarType());
    values.push_back(v.AsString());
  }
}

// A digest over the rows: per row its value count, then each value's bytes.
template <class Row>
void AddRow(bench::Digest& digest, const Row& row) {
  digest.Add(bench::Cell(static_cast<int64_t>(row.size())));
  for (const auto& value : row) digest.Add(bench::Cell(std::string(value)));
}

uint64_t DigestOf(const bontaro::DataLayer& layer) {
  bench::Digest digest;
  std::vector<std::string_view> values;
  size_t number = 0;
  for (const auto& record : layer.GetOfflineRecordset()->RecordListRef().Items()) {
    RecordValues(*record, ++number, values);
    AddRow(digest, values);
  }
  return digest.Value();
}

// One timed import, the first of this process; prints "SECONDS DIGEST" and ends the process
// without releasing the rows (neither side pays for that).
[[noreturn]] void Turn(const std::string& side, const std::string& path) {
  bench::Digest digest;
  if (side == "base") {
    const auto start = Clock::now();
    const Rows rows = BaselineRead(path);
    const double seconds = bench::Seconds(start);
    for (const auto& row : rows) AddRow(digest, row);
    std::printf("%.6f %016" PRIx64 "\n", seconds, digest.Value());
    std::fflush(stdout);
    _exit(0);  // while `rows` still holds the rows
  }
  const auto start = Clock::now();
  const auto layer = OurImport(path);
  const double seconds = bench::Seconds(start);
  std::printf("%.6f %016" PRIx64 "\n", seconds, DigestOf(*layer));
  std::fflush(stdout);
  _exit(0);  // while `layer` still holds the records
}

// Reads the file both ways in this process and compares every value in order; returns the
// digest of the rows. Fails the benchmark at the first difference.
uint64_t CompareResults(const std::string& path, int64_t lines) {
  const Rows rows = BaselineRead(path);
  const auto layer = OurImport(path);
  const auto& records = layer->GetOfflineRecordset()->RecordListRef().Items();
  if (rows.size() != records.size() || static_cast<int64_t>(rows.size()) != lines)
    bench::Fail("csv_import", "row counts differ: base %zu ours %zu expected %lld", rows.size(),
                records.size(), static_cast<long long>(lines));
  bench::Digest digest;
  std::vector<std::string_view> values;
  for (size_t i = 0; i < rows.size(); ++i) {
    RecordValues(*records[i], i + 1, values);
    if (values.size() != rows[i].size() || values.size() != kFields)
      bench::Fail("csv_import", "row %zu: ours has %zu values, the baseline %zu", i + 1,
                  values.size(), rows[i].size());
    for (size_t j = 0; j < values.size(); ++j)
      if (values[j] != rows[i][j])
        bench::Fail("csv_import", "row %zu value %zu: ours '%.*s', baseline '%s'", i + 1, j + 1,
                    static_cast<int>(values[j].size()), values[j].data(), rows[i][j].c_str());
    AddRow(digest, rows[i]);
  }
  return digest.Value();
}

}  // namespace

int main(int argc, char** argv) {
  bontaro::State().loggingDisabled = true;
  if (argc == 4 && std::string(argv[1]) == "--turn") Turn(argv[2], argv[3]);

  const int64_t lines = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const std::string dir = bench::MakeTempFolder("csv_import", "bontaro_bench_csv");
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);  // the turns inherit it: no user settings
  bontaro::State().logFolder = dir;
  const std::string path = dir + "/Bestellungen.csv";
  WriteInput(path, lines);

  // The comparison also brings the file into the page cache for both sides.
  const uint64_t digest = CompareResults(path, lines);
  std::vector<double> base, ours;
  for (int turn = 0; turn < kTurns; ++turn) {
    base.push_back(bench::FreshTurn("csv_import", "base", path, digest));
    ours.push_back(bench::FreshTurn("csv_import", "ours", path, digest));
  }
  std::sort(base.begin(), base.end());
  std::sort(ours.begin(), ours.end());
  // The spread of the turns, for a reader who wants to see how noisy the machine was.
  std::fprintf(
      stderr, "csv_import turns: base %.3f..%.3f (median %.3f), ours %.3f..%.3f (median %.3f)\n",
      base.front(), base.back(), base[kTurns / 2], ours.front(), ours.back(), ours[kTurns / 2]);
  bench::Report("csv_import", ours.front(), base.front(), 3);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

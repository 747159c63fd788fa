// CSV import benchmark: clsCSV.CreateDataLayerFromFile of 1,000,000 lines x 8 fields against
// a plain loop that reads the same file with std::getline and splits each line at ";" into a
// std::vector<std::string>, keeping every row. Both must hold the same values.
//
// Prints: bench: csv_import ours=SECONDS base=SECONDS ratio=R
// Optional argument: the line count (default 1000000).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/import_manager.h"
#include "bontaro/runtime/component_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using Rows = std::vector<std::vector<std::string>>;

void WriteInput(const std::string& path, int64_t lines) {
  std::ofstream out(path, std::ios::binary);
  out << "Nummer;Artikel;Menge;Preis;Datum;Kunde;Ort;Bemerkung\n";
  static const char* kCities[] = {"München", "Köln", "Berlin", "Hamburg", "Düsseldorf"};
  for (int64_t i = 1; i <= lines; ++i) {
    out << i << ";Artikel " << i % 5000 << ";" << i % 1000 << ";" << (i % 10000) * 0.25 << ";2024-"
        << 1 + i % 12 << "-" << 1 + i % 28 << ";Kunde " << i % 777 << ";" << kCities[i % 5]
        << ";Bemerkung " << i % 13 << "\n";
  }
}

double Baseline(const std::string& path, Rows& rows) {
  const auto start = Clock::now();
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
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Ours(const std::string& path, std::shared_ptr<bontaro::DataLayer>& layer) {
  const auto start = Clock::now();
  layer = bontaro::DataLayer::Create();
  auto manager = layer->Import();
  auto csv = manager->CSVImport(manager->AddCSVImport());
  csv->ImportFilePath(path);
  csv->FileContainsHeader(true);
  csv->CreateDataLayerFromFile();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!csv->Success()) {
    std::fprintf(stderr, "bench csv_import: import failed: %s\n", layer->ErrorStatus().c_str());
    std::exit(1);
  }
  return seconds;
}

// Every value of the import (the added ID column aside) equals the baseline's.
void CheckSame(const bontaro::DataLayer& layer, const Rows& rows) {
  auto rs = layer.GetOfflineRecordset();
  if (!rs || rs->RecordCount() != static_cast<int32_t>(rows.size())) {
    std::fprintf(stderr, "bench csv_import: record counts differ\n");
    std::exit(1);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& record = rs->RecordListRef().Items()[i];
    if (record->FieldCount() != static_cast<int32_t>(rows[i].size()) + 1) {
      std::fprintf(stderr, "bench csv_import: record %zu has other fields\n", i + 1);
      std::exit(1);
    }
    for (size_t j = 0; j < rows[i].size(); ++j) {
      const bontaro::Variant& v = record->FieldAt(static_cast<int32_t>(j + 2))->ValueRef();
      if (!v.IsString() || v.AsString() != rows[i][j]) {
        std::fprintf(stderr, "bench csv_import: record %zu field %zu differs\n", i + 1, j + 1);
        std::exit(1);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t lines = argc > 1 ? std::atoll(argv[1]) : 1000000;
  char pattern[] = "/tmp/bontaro_bench_csv_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  bontaro::State().loggingDisabled = true;
  bontaro::State().logFolder = dir;
  const std::string path = dir + "/Bestellungen.csv";
  WriteInput(path, lines);

  double base = 1e9;
  double ours = 1e9;
  // Best of three turns each, alternating, so one slow turn on a busy machine does not decide
  // the ratio.
  for (int turn = 0; turn < 3; ++turn) {
    Rows rows;
    base = std::min(base, Baseline(path, rows));
    std::shared_ptr<bontaro::DataLayer> layer;
    ours = std::min(ours, Ours(path, layer));
    if (turn == 0) CheckSame(*layer, rows);
    bontaro::State().autoGuidColumn.clear();
  }
  std::printf("bench: csv_import ours=%.3f base=%.3f ratio=%.2f\n", ours, base, ours / base);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

// CalcSum and CalcAverage over 1,000,000 records loaded from a temporary SQLite file (ID, a
// DOUBLE column Amount with one value in fifty NULL, a text column Note), timed on their first
// run beside a plain loop over the same loaded records that reads each record's Amount in
// place and sums the numbers as doubles. Both sides must give the same sum to the bit.
//
// Prints "bench: calcsum" (CalcSum + CalcAverage against the loop run twice), and for
// reference "bench: calcsum_vs_vector" against summing a std::vector<double> of the values.
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/regional_settings.h"

namespace {

using bontaro::DataLayer;
using bontaro::Variant;

constexpr int32_t kRecords = 1000000;

// Writes the table and returns the database path; the folder goes into `dir`.
std::string WriteDatabase(std::string& dir) {
  dir = bench::MakeTempFolder("calcsum", "bontaro_bench_calcsum");
  const std::string path = dir + "/sums.mdb";
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> amount(-5000, 5000);
  bench::MakeDatabaseByRows(
      path, "CREATE TABLE Sums (ID INTEGER PRIMARY KEY, Amount DOUBLE, Note TEXT(50))",
      "INSERT INTO Sums VALUES (?, ?, ?)", kRecords, [&](sqlite3_stmt* insert, size_t row) {
        const auto i = static_cast<int32_t>(row + 1);
        sqlite3_bind_int(insert, 1, i);
        if (i % 50 == 0) {
          sqlite3_bind_null(insert, 2);
        } else {
          sqlite3_bind_double(insert, 2, amount(rng));
        }
        sqlite3_bind_text(insert, 3, "note", -1, SQLITE_STATIC);
      });
  return path;
}

// The plain loop: the same records, each record's field at the column read in place, the
// numbers summed as doubles.
double PlainLoop(bontaro::clsOfflineRecordset& rs, int32_t column, double& sum) {
  const auto start = std::chrono::steady_clock::now();
  double s = 0;
  for (const auto& record : rs.RecordListRef()) {
    const Variant& v = record->FieldAt(column)->ValueRef();
    if (v.IsNumber()) s += v.NumberAsDouble();
  }
  const double t = bench::Seconds(start);
  sum = s;
  return t;
}

}  // namespace

int main() {
  bontaro::State().loggingDisabled = true;
  bontaro::SetRegionalSettings(bontaro::RegionalSettings::Preset("ISO"));
  std::string dir;
  const std::string path = WriteDatabase(dir);
  auto dl = DataLayer::Create();
  dl->SetDatabaseByPath(path);
  dl->GetRecordset("SELECT ID, Amount, Note FROM Sums ORDER BY ID");
  if (dl->RecordCount() != kRecords) {
    std::fprintf(stderr, "loaded %d of %d rows\n", dl->RecordCount(), kRecords);
    return 1;
  }
  auto rs = dl->GetOfflineRecordset();
  const int32_t column = dl->FieldID("Amount");

  // Ours first, straight after loading, then the loop.
  auto start = std::chrono::steady_clock::now();
  const double sum = dl->CalcSum("Amount");
  const double tSum = bench::Seconds(start);
  start = std::chrono::steady_clock::now();
  const double average = dl->CalcAverage("Amount");
  const double tAverage = bench::Seconds(start);

  double baseSum = 0, baseSum2 = 0;
  const double base = PlainLoop(*rs, column, baseSum) + PlainLoop(*rs, column, baseSum2);

  if (sum != baseSum || average != baseSum / kRecords || !bontaro::State().errorText.empty()) {
    std::fprintf(stderr, "calcsum: CalcSum %.17g, CalcAverage %.17g, the loop %.17g; errors: %s\n",
                 sum, average, baseSum, bontaro::State().errorText.c_str());
    return 1;
  }
  bench::Report("calcsum", tSum + tAverage, base);

  std::vector<double> values;
  values.reserve(kRecords);
  for (int32_t i = 1; i <= kRecords; ++i) {
    const Variant v = rs->Records(i)->Fields(column)->Value();
    if (v.IsNumber()) values.push_back(v.NumberAsDouble());
  }
  start = std::chrono::steady_clock::now();
  double vectorSum = 0;
  for (int pass = 0; pass < 2; ++pass) {
    double s = 0;
    for (double v : values) s += v;
    vectorSum += s;
  }
  const double tVector = bench::Seconds(start);
  if (vectorSum != 2 * sum) {
    std::fprintf(stderr, "calcsum: vector sum differs\n");
    return 1;
  }
  bench::Report("calcsum_vs_vector", tSum + tAverage, tVector);

  dl.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

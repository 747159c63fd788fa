// Field calculations and pivots on a large offline table.
//
// Loads 1,000,000 records (ID, K, A, B, C, T) from a temporary SQLite file through
// GetRecordset and times, each beside a plain C++ loop measured in the same run:
//   formula  CalculateFormula "<A>*<B>+<C>/2" into T (A and C signed, B not negative, values
//            with two decimals) against a loop that reads A, B and C through the same
//            recordset's public members, computes the double and writes T;
//   pivot    Pivot of A;C by K (1,000 distinct texts) against a plain std::stable_sort of the
//            same rows by K plus one pass summing A and C per run.
// Each figure is the best of three first runs on freshly loaded records (the baseline's too);
// both sides' results are compared every time.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bontaro/calc/analyzer.h"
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
constexpr int kCriteria = 1000;

struct Row {
  int32_t id;
  std::string k;
  double a, b, c;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench calc: %s\n", what.c_str());
  std::exit(1);
}

std::vector<Row> MakeRows() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cents(-100000, 100000);
  std::vector<Row> rows;
  rows.reserve(kRecords);
  for (int32_t i = 0; i < kRecords; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%04u", static_cast<unsigned>(rng() % kCriteria));
    rows.push_back(
        Row{i + 1, key, cents(rng) / 100.0, std::abs(cents(rng)) / 100.0, cents(rng) / 100.0});
  }
  return rows;
}

std::string WriteDatabase(const std::vector<Row>& rows, std::string& dir) {
  dir = bench::MakeTempFolder("calc", "bontaro_bench_calc");
  const std::string path = dir + "/calc.mdb";
  bench::MakeDatabaseByRows(
      path,
      "CREATE TABLE Calc (ID INTEGER PRIMARY KEY, K TEXT(10), A DOUBLE, B DOUBLE, C DOUBLE, "
      "T DOUBLE)",
      "INSERT INTO Calc VALUES (?, ?, ?, ?, ?, 0)", rows.size(),
      [&](sqlite3_stmt* insert, size_t i) {
        const Row& r = rows[i];
        sqlite3_bind_int(insert, 1, r.id);
        sqlite3_bind_text(insert, 2, r.k.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 3, r.a);
        sqlite3_bind_double(insert, 4, r.b);
        sqlite3_bind_double(insert, 5, r.c);
      });
  return path;
}

std::shared_ptr<DataLayer> LoadLayer(const std::string& path) {
  auto dl = DataLayer::Create();
  dl->SetDatabaseByPath(path);
  dl->GetRecordset("SELECT ID, K, A, B, C, T FROM Calc ORDER BY ID");
  auto& state = bontaro::State();
  if (state.database) state.database->Close();
  state.database.reset();
  state.databaseSet = false;
  if (dl->RecordCount() != kRecords) Fail("loaded " + std::to_string(dl->RecordCount()) + " rows");
  return dl;
}

// The plain loop: reads A, B, C through the recordset's members, writes A*B+C/2 into T.
double PlainFormulaLoop(DataLayer& dl) {
  auto rs = dl.GetOfflineRecordset();
  const auto start = std::chrono::steady_clock::now();
  const int32_t n = rs->RecordCount();
  for (int32_t i = 1; i <= n; ++i) {
    auto record = rs->Records(i);
    const double a = bontaro::CDbl(record->Fields(3)->Value());
    const double b = bontaro::CDbl(record->Fields(4)->Value());
    const double c = bontaro::CDbl(record->Fields(5)->Value());
    record->Fields(6)->Value(Variant(a * b + c / 2));
  }
  return bench::Seconds(start);
}

std::vector<double> ColumnT(DataLayer& dl) {
  std::vector<double> out;
  auto rs = dl.GetOfflineRecordset();
  for (const auto& record : rs->RecordListRef().Items())
    out.push_back(bontaro::CDbl(record->FieldAt(6)->Value()));
  return out;
}

void FormulaBench(const std::string& path) {
  // Best of three turns, each on freshly loaded records (a first run every time).
  double ours = 1e9;
  double baseTime = 1e9;
  for (int turn = 0; turn < 3; ++turn) {
    auto base = LoadLayer(path);
    baseTime = std::min(baseTime, PlainFormulaLoop(*base));
    const std::vector<double> expected = ColumnT(*base);
    base.reset();

    auto dl = LoadLayer(path);
    auto analyzer = dl->Analyzer();
    const auto start = std::chrono::steady_clock::now();
    analyzer->CalculateFormula("<A>*<B>+<C>/2", "T");
    ours = std::min(ours, bench::Seconds(start));
    const std::vector<double> got = ColumnT(*dl);
    if (!bontaro::State().errorText.empty())
      Fail("formula reported: " + bontaro::State().errorText);
    for (size_t i = 0; i < got.size(); ++i) {
      // The formula works on 15-digit texts, so only the last bits may differ.
      if (std::fabs(got[i] - expected[i]) > 1e-12 * std::max(1.0, std::fabs(expected[i])))
        Fail("formula record " + std::to_string(i + 1) + ": " + std::to_string(got[i]) +
             " != " + std::to_string(expected[i]));
    }
  }
  bench::Report("formula", ours, baseTime);
}

struct Sum {
  std::string k;
  double a, c;
};

double PlainPivot(std::vector<Row> rows, std::vector<Sum>& sums) {
  const auto start = std::chrono::steady_clock::now();
  std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.k < y.k; });
  for (const Row& r : rows) {
    if (sums.empty() || sums.back().k != r.k) sums.push_back(Sum{r.k, 0, 0});
    sums.back().a += r.a;
    sums.back().c += r.c;
  }
  return bench::Seconds(start);
}

void PivotBench(const std::string& path, const std::vector<Row>& rows) {
  double ours = 1e9;
  double baseTime = 1e9;
  for (int turn = 0; turn < 3; ++turn) {
    std::vector<Sum> expected;
    baseTime = std::min(baseTime, PlainPivot(rows, expected));

    auto dl = LoadLayer(path);
    auto analyzer = dl->Analyzer();
    const auto start = std::chrono::steady_clock::now();
    auto result = analyzer->Pivot("A;C", "K");
    ours = std::min(ours, bench::Seconds(start));
    if (!bontaro::State().errorText.empty()) Fail("pivot reported: " + bontaro::State().errorText);
    if (result->RecordCount() != static_cast<int32_t>(expected.size()))
      Fail("pivot rows " + std::to_string(result->RecordCount()));
    for (int32_t i = 1; i <= result->RecordCount(); ++i) {
      result->MoveSpecific(i);
      const Sum& s = expected[static_cast<size_t>(i - 1)];
      if (bontaro::CStr(result->FieldValue("K")) != s.k ||
          bontaro::CDbl(result->FieldValue("A")) != s.a ||
          bontaro::CDbl(result->FieldValue("C")) != s.c)
        Fail("pivot row " + std::to_string(i) + " differs");
    }
  }
  bench::Report("pivot", ours, baseTime);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  bontaro::State().loggingDisabled = true;
  bontaro::SetRegionalSettings(bontaro::RegionalSettings::Preset("en-US"));
  const std::vector<Row> rows = MakeRows();
  std::string dir;
  const std::string path = WriteDatabase(rows, dir);
  if (only.empty() || only == "formula") FormulaBench(path);
  if (only.empty() || only == "pivot") PivotBench(path, rows);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

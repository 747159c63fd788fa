// WriteDataToCSV of 1,000,000 records x 8 fields (ID, Name, City, Street, Amount, Qty, Day,
// Note) loaded from a temporary SQLite file, timed on its first run beside a plain C++ loop
// that writes the same text from a std::vector of the same rows (numbers through
// std::to_chars, dates through snprintf, one buffer and fwrite). The two files must be
// equal byte for byte.
#include <sqlite3.h>
#include <stdlib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/regional_settings.h"

namespace {

using bontaro::DataLayer;

constexpr int32_t kRecords = 1000000;

// One generated record, shared by both sides: WriteDatabase stores it for the export and PlainLoop
// writes it directly, so any change to a field affects both files.
struct Row {
  int32_t id;
  std::string name, city, street;
  double amount;  // two decimals
  int32_t qty;
  int year, month, day;
  std::string note;
};

// Both bounds are inclusive: for 4 and 10, rng() % 7 gives 0 to 6, so the length is 4 to 10. The
// result holds letters only, so no separator, quote or line break can get into a field.
std::string Word(std::mt19937& rng, int minLen, int maxLen) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const int len = minLen + static_cast<int>(rng() % static_cast<unsigned>(maxLen - minLen + 1));
  std::string s;
  for (int i = 0; i < len; ++i) s += letters[rng() % (sizeof letters - 1)];
  return s;
}

// The seed is fixed, so every run of the same build gets the same rows. IDs run from 1 upwards in
// vector order, which the query's ORDER BY ID relies on.
std::vector<Row> MakeRows() {
  static const char* cities[] = {"Berlin", "Hamburg", "München", "Köln", "Basel", "Wien"};
  std::mt19937 rng(5);
  std::vector<Row> rows;
  rows.reserve(kRecords);
  for (int32_t i = 0; i < kRecords; ++i) {
    Row r;
    r.id = i + 1;
    r.name = Word(rng, 4, 10) + " " + Word(rng, 4, 12);
    r.city = cities[rng() % 6];
    r.street = Word(rng, 5, 14) + "straße " + std::to_string(1 + rng() % 200);
    // The cast to a signed type comes before the subtraction, so amounts can be negative: a draw
    // of 0 gives -20000.00 and 9999999 gives 79999.99.
    r.amount = static_cast<double>(static_cast<int64_t>(rng() % 10000000) - 2000000) / 100.0;
    r.qty = static_cast<int32_t>(rng() % 1000);
    r.year = 1990 + static_cast<int>(rng() % 35);
    r.month = 1 + static_cast<int>(rng() % 12);
    // Stopping at 28 keeps the date valid in every month.
    r.day = 1 + static_cast<int>(rng() % 28);
    r.note = Word(rng, 3, 20);
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string DateText(const Row& r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", r.year, r.month, r.day);
  return buf;
}

std::string WriteDatabase(const std::vector<Row>& rows, const std::string& dir) {
  const std::string path = dir + "/export.mdb";
  bench::MakeDatabaseByRows(
      path,
      "CREATE TABLE Orders (ID INTEGER PRIMARY KEY, Name TEXT(50), City TEXT(50), Street "
      "TEXT(50), Amount DOUBLE, Qty LONG, Day DATETIME, Note TEXT(50))",
      "INSERT INTO Orders VALUES (?, ?, ?, ?, ?, ?, ?, ?)", rows.size(),
      [&](sqlite3_stmt* insert, size_t i) {
        const Row& r = rows[i];
        const std::string day = DateText(r) + " 00:00:00";
        sqlite3_bind_int(insert, 1, r.id);
        // SQLITE_STATIC makes SQLite keep the pointer without copying, which works because `rows`
        // outlives the whole fill.
        sqlite3_bind_text(insert, 2, r.name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, r.city.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, r.street.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 5, r.amount);
        sqlite3_bind_int(insert, 6, r.qty);
        // `day` is destroyed when this lambda returns, before the statement is stepped, so SQLite
        // must take its own copy.
        sqlite3_bind_text(insert, 7, day.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 8, r.note.c_str(), -1, SQLITE_STATIC);
      });
  return path;
}

// std::to_chars ignores the locale and writes the shortest text that reads back as the same value,
// so 12.50 becomes "12.5". It adds no terminator, hence the append up to the returned end pointer.
template <class T>
void AppendNumber(std::string& out, T value) {
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// The plain loop: the same header and lines from the vector, written with fwrite.
double PlainLoop(const std::vector<Row>& rows, const std::string& path) {
  // The clock starts before the file is opened and is read after fclose, so opening, formatting
  // and writing all count.
  const auto start = std::chrono::steady_clock::now();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  // The space before ID and the CR LF endings are part of the text that main compares byte for
  // byte.
  std::string buf = " ID;Name;City;Street;Amount;Qty;Day;Note\r\n";
  for (const Row& r : rows) {
    AppendNumber(buf, r.id);
    buf += ';';
    buf += r.name;
    buf += ';';
    buf += r.city;
    buf += ';';
    buf += r.street;
    buf += ';';
    AppendNumber(buf, r.amount);
    buf += ';';
    AppendNumber(buf, r.qty);
    buf += ';';
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", r.year, r.month, r.day);
    buf += date;
    buf += ';';
    buf += r.note;
    buf += "\r\n";
    // Checked only after a complete line, so the buffer passes 1,048,576 bytes by at most one line
    // before it is written out.
    if (buf.size() > (1 << 20)) {
      std::fwrite(buf.data(), 1, buf.size(), f);
      buf.clear();
    }
  }
  // Writes the lines gathered since the last full buffer.
  std::fwrite(buf.data(), 1, buf.size(), f);
  std::fclose(f);
  return bench::Seconds(start);
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main() {
  bontaro::State().loggingDisabled = true;
  bontaro::SetRegionalSettings(bontaro::RegionalSettings::Preset("ISO"));
  const std::string dir = bench::MakeTempFolder("csv_export", "bontaro_bench_csv");
  // Set before the export, so that temporary files which follow TMPDIR land in the folder removed
  // at the end.
  setenv("TMPDIR", dir.c_str(), 1);
  const std::vector<Row> rows = MakeRows();
  const std::string db = WriteDatabase(rows, dir);

  auto dl = DataLayer::Create();
  dl->SetDatabaseByPath(db);
  // Column and row order must match PlainLoop's header and the order of `rows`, or the files would
  // differ.
  dl->GetRecordset("SELECT ID, Name, City, Street, Amount, Qty, Day, Note FROM Orders ORDER BY ID");
  if (dl->RecordCount() != kRecords) {
    std::fprintf(stderr, "loaded %d of %d rows\n", dl->RecordCount(), kRecords);
    return 1;
  }

  auto start = std::chrono::steady_clock::now();
  const std::string ours = dl->WriteDataToCSV();
  const double tOurs = bench::Seconds(start);
  const std::string plain = dir + "/plain.csv";
  const double tBase = PlainLoop(rows, plain);

  int status = 0;
  // An empty path is taken as a failed export, and the reason is read from the shared state.
  if (ours.empty()) {
    std::fprintf(stderr, "csv_export: WriteDataToCSV failed: %s\n",
                 bontaro::State().errorText.c_str());
    status = 1;
  } else if (ReadAll(ours) != ReadAll(plain)) {
    std::fprintf(stderr, "csv_export: the files %s and %s differ\n", ours.c_str(), plain.c_str());
    return 1;  // keep the files for a look
  } else {
    bench::Report("csv_export", tOurs, tBase);
  }
  dl.reset();
  std::error_code ec;
  // With the error code passed in, a failed removal neither throws nor changes the exit status.
  std::filesystem::remove_all(dir, ec);
  return status;
}

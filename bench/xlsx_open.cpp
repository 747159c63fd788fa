// Spreadsheet open benchmark: Workbooks.Open of a 100,000-row x 8-column .xlsx (numbers,
// shared texts, Booleans, dates) and reading every value through the worksheet, against the
// same work with libzip and pugixml alone (unzip, parse the sheet and the shared strings,
// read every cell's value), on the same file in the same run. Both compute a checksum of
// every value; the run fails when they differ.
//
// Prints: bench: xlsx_open ours=SECONDS base=SECONDS ratio=R
// Optional argument: the row count (default 100000).
#include <stdlib.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bontaro/platform/spreadsheet/spreadsheet.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kColumns = 8;

// What both sides add up: numbers (dates as their serials), text lengths, true Booleans.
struct Checksum {
  double numbers = 0;
  int64_t textBytes = 0;
  int64_t trues = 0;
  int64_t values = 0;
  bool operator==(const Checksum& o) const {
    return numbers == o.numbers && textBytes == o.textBytes && trues == o.trues &&
           values == o.values;
  }
};

void MakeFile(const std::string& path, int32_t rows) {
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "yyyy-mm-dd");
  char text[64];
  for (int32_t r = 0; r < rows; ++r) {
    worksheet_write_number(ws, r, 0, r + 1, nullptr);
    std::snprintf(text, sizeof text, "Kunde %d", r % 1000);
    worksheet_write_string(ws, r, 1, text, nullptr);
    worksheet_write_number(ws, r, 2, r * 0.25, nullptr);
    std::snprintf(text, sizeof text, "Artikel Nummer %d", r);
    worksheet_write_string(ws, r, 3, text, nullptr);
    worksheet_write_boolean(ws, r, 4, r % 3 == 0, nullptr);
    worksheet_write_number(ws, r, 5, 43831 + r % 1500, date);
    worksheet_write_number(ws, r, 6, 1.0 / (r + 1), nullptr);
    worksheet_write_string(ws, r, 7, r % 2 ? "ja" : "nein", nullptr);
  }
  if (workbook_close(wb) != LXW_NO_ERROR) {
    std::fprintf(stderr, "bench xlsx_open: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::string ReadEntry(zip_t* z, const char* name) {
  zip_stat_t st;
  zip_file_t* f = zip_fopen(z, name, 0);
  if (!f || zip_stat(z, name, 0, &st) != 0) {
    std::fprintf(stderr, "bench xlsx_open: no entry %s\n", name);
    std::exit(1);
  }
  std::string out(st.size, '\0');
  if (zip_fread(f, out.data(), st.size) != static_cast<zip_int64_t>(st.size)) std::exit(1);
  zip_fclose(f);
  return out;
}

// libzip + pugixml alone: the shared strings into a vector, every cell of the sheet read.
double Baseline(const std::string& path, Checksum& sum) {
  sum = {};
  const auto start = Clock::now();
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) std::exit(1);
  std::string sstBytes = ReadEntry(z, "xl/sharedStrings.xml");
  std::string sheetBytes = ReadEntry(z, "xl/worksheets/sheet1.xml");
  zip_discard(z);
  pugi::xml_document sstDoc;
  sstDoc.load_buffer_inplace(sstBytes.data(), sstBytes.size());
  std::vector<std::string> shared;
  for (auto si : sstDoc.document_element().children("si")) shared.emplace_back(si.child_value("t"));
  pugi::xml_document sheet;
  sheet.load_buffer_inplace(sheetBytes.data(), sheetBytes.size());
  for (auto row : sheet.document_element().child("sheetData").children("row")) {
    for (auto c : row.children("c")) {
      const char* t = c.attribute("t").value();
      const char* v = c.child_value("v");
      ++sum.values;
      if (std::strcmp(t, "s") == 0) {
        sum.textBytes += static_cast<int64_t>(shared[std::strtoul(v, nullptr, 10)].size());
      } else if (std::strcmp(t, "b") == 0) {
        sum.trues += v[0] == '1';
      } else {
        double d = 0;
        std::from_chars(v, v + std::strlen(v), d);
        sum.numbers += d;
      }
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The application: open the workbook, read every value of the used block.
double Ours(const std::string& path, Checksum& sum) {
  sum = {};
  const auto start = Clock::now();
  auto app = bontaro::xl::Application::Create();
  auto wb = app->Workbooks()->Open(path);
  const auto ws = wb->Worksheets(1);
  const auto used = ws->UsedRange();
  const auto& cells = ws->Store();
  const int32_t rows = static_cast<int32_t>(used->Rows()->Count());
  const int32_t cols = static_cast<int32_t>(used->Columns()->Count());
  for (int32_t r = 1; r <= rows; ++r) {
    for (int32_t c = 1; c <= cols; ++c) {
      const bontaro::Variant& v = cells.Get(r, c);
      if (v.IsEmpty()) continue;
      ++sum.values;
      if (v.IsString())
        sum.textBytes += static_cast<int64_t>(v.AsString().size());
      else if (v.IsBoolean())
        sum.trues += v.AsBoolean();
      else
        sum.numbers += v.NumberAsDouble();
    }
  }
  app->Quit();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  char pattern[] = "/tmp/bontaro_bench_xlsx_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const std::string path = dir + "/open.xlsx";
  MakeFile(path, rows);

  Checksum base{}, ours{};
  // One untimed read warms the page cache for both; then each side once, alternating.
  double b = Baseline(path, base);
  double o = Ours(path, ours);
  b = Baseline(path, base);
  o = Ours(path, ours);
  if (!(base == ours) || ours.values != int64_t{rows} * kColumns) {
    std::fprintf(stderr,
                 "bench xlsx_open: results differ: base %lld values %.6f %lld %lld, ours %lld "
                 "values %.6f %lld %lld\n",
                 static_cast<long long>(base.values), base.numbers,
                 static_cast<long long>(base.textBytes), static_cast<long long>(base.trues),
                 static_cast<long long>(ours.values), ours.numbers,
                 static_cast<long long>(ours.textBytes), static_cast<long long>(ours.trues));
    return 1;
  }
  std::printf("bench: xlsx_open ours=%.3f base=%.3f ratio=%.2f\n", o, b, o / b);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

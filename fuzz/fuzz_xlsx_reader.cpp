// Fuzz target: the .xlsx reader on packages it did not write (whole packages, or one part
// inside a valid package: see FuzzInputAsPackage), and the delimited-text reader on input
// that starts with "c". Every input must either read or
// fail with the model's error (an AutomationError); a package that reads must write back and
// read again with the same values. The fuzz limits are smaller than the defaults so that each
// run stays quick; the mechanism that enforces them is the same.
#include <cmath>
#include <string>

#include "bontaro/platform/spreadsheet/spreadsheet.h"
#include "bontaro/platform/spreadsheet/text_workbook.h"
#include "bontaro/platform/spreadsheet/xlsx_reader.h"
#include "bontaro/platform/spreadsheet/xlsx_writer.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/compare.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/xlsx_packages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bontaro;
  xl::XlsxLimits limits;
  limits.maxPartBytes = 8 << 20;
  limits.maxTotalBytes = 16 << 20;
  limits.maxCells = 200000;
  limits.maxSharedStrings = 100000;
  limits.maxSheets = 64;
  limits.maxNames = 1000;
  const auto app = xl::Application::Create();
  const auto wb = xl::Workbook::Create(app, "fuzz.xlsx");
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (size >= 2 && input[0] == 'c') {
    // Delimited text: the second byte picks the format (1 to 5), the rest is the file.
    const auto text = xl::Workbook::Create(app, "fuzz.csv");
    try {
      xl::ReadTextBuffer(input.substr(2), 1 + static_cast<unsigned char>(input[1]) % 5, "fuzz",
                         text);
    } catch (const AutomationError& e) {
      if (e.Number() != xl::kXlError) fuzz::Fail("text error without the model's number");
    }
    return 0;
  }
  const std::string package = fuzz::FuzzInputAsPackage(input);
  try {
    xl::ReadXlsxBuffer(package.data(), package.size(), wb, limits);
  } catch (const AutomationError& e) {
    if (e.Number() != xl::kXlError) fuzz::Fail("reader error without the model's number");
    return 0;
  }
  int64_t cells = 0;
  for (int32_t i = 1; i <= wb->WorksheetCount(); ++i) cells += wb->Worksheets(i)->Store().Count();
  if (cells > limits.maxCells) fuzz::Fail("more cells than the limit");
  if (cells > 5000) return 0;
  static const std::string path = fuzz::ProcessTempFolder() + "/round.xlsx";
  try {
    xl::WriteXlsx(*wb, path);
  } catch (const AutomationError&) {
    return 0;  // a value the format cannot carry (an over-long text)
  }
  const auto back = xl::Workbook::Create(app, "back.xlsx");
  xl::ReadXlsxFile(path, back, limits);
  if (back->WorksheetCount() != wb->WorksheetCount()) fuzz::Fail("sheets lost in a round trip");
  for (int32_t i = 1; i <= wb->WorksheetCount(); ++i) {
    const auto& a = wb->Worksheets(i)->Store();
    const auto& b = back->Worksheets(i)->Store();
    a.ForEach([&](int32_t r, int32_t c, const Variant& v) {
      const Variant& w = b.Get(r, c);
      if (v.IsString() && v.AsString().empty()) {
        if (!w.IsEmpty()) fuzz::Fail("an empty text came back as a value");
        return;
      }
      if (w.VarType() != v.VarType()) fuzz::Fail("a value changed its kind in a round trip");
      if (v.IsNumber() || v.IsDateValue()) {
        // The package keeps numbers to 16 significant digits.
        const double x = v.NumberAsDouble();
        const double y = w.NumberAsDouble();
        if (std::fabs(x - y) > 1e-15 * std::fmax(1.0, std::fabs(x)) &&
            !(std::isnan(x) && std::isnan(y)))
          fuzz::Fail("a number changed in a round trip");
      } else if (!VariantEquals(v, w)) {
        fuzz::Fail("a value changed in a round trip");
      }
    });
  }
  return 0;
}

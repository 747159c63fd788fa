// Fuzz target: the CSV import. Any bytes, as a file imported with or without a header line
// (chosen by the first byte), must end in an import or in the component's error texts, never
// in a crash, a hang or an unexpected exception; the text form of any bytes is valid UTF-8,
// every imported value is valid UTF-8 without line ends, the file read in blocks gives the
// lines of its whole text, and LinesCount counts the lines.
#include <stdlib.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/csv_import_text.h"
#include "bontaro/io/import_manager.h"
#include "bontaro/runtime/component_state.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace bontaro;
  static const std::string folder = [] {
    fuzz::SilenceMessageBoxes();
    const std::string temp = fuzz::ProcessTempFolder();
    setenv("XDG_CONFIG_HOME", temp.c_str(), 1);
    return temp;
  }();
  if (size == 0) return 0;
  const bool header = data[0] & 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string text = csv::TextAsUtf8(bytes);
  if (!csv::IsValidUtf8(text)) fuzz::Fail("the text form is not valid UTF-8");
  std::vector<std::string> expected;
  csv::LineReader reader(text);
  for (std::string_view line; reader.Next(line);) {
    if (line.find_first_of("\r\n") != std::string_view::npos) fuzz::Fail("a line holds a line end");
    expected.emplace_back(line);
  }
  const int64_t lines = static_cast<int64_t>(expected.size());

  const std::string path = folder + "/input.csv";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  // Read in small blocks of any size, the file gives the same lines.
  {
    csv::FileLineReader file(path, 8 + (data[0] >> 4));
    size_t at = 0;
    for (std::string_view line; file.Next(line); ++at) {
      if (at >= expected.size() || line != expected[at]) fuzz::Fail("the file's lines differ");
    }
    if (at != expected.size()) fuzz::Fail("the file gives fewer lines");
  }
  State() = ComponentState{};
  State().loggingDisabled = true;
  State().logFolder = folder;
  {
    auto layer = DataLayer::Create();
    auto manager = layer->Import();
    if (!manager) fuzz::Fail("no import manager for an empty DataLayer");
    auto csv = manager->CSVImport(manager->AddCSVImport());
    csv->ImportFilePath(path);
    csv->FileContainsHeader(header);
    if (!header) csv->Header("A;B;C");
    csv->CreateDataLayerFromFile();
    if (!csv->Success()) {
      if (layer->ErrorStatus().find("CSVImport: ReadFile: ") == std::string::npos)
        fuzz::Fail("a failed import without its ReadFile text");
      return 0;
    }
    const int64_t expected = lines - (header && lines > 0 ? 1 : 0);
    if (csv->LinesCount() != expected) fuzz::Fail("LinesCount does not count the data lines");
    if (layer->RecordCount() != expected) fuzz::Fail("not one record per data line");
    if (auto rs = layer->GetOfflineRecordset()) {
      for (const auto& record : rs->RecordListRef().Items()) {
        for (const auto& field : record->FieldListRef().Items()) {
          const Variant& v = field->ValueRef();
          if (v.IsEmpty()) continue;
          if (!v.IsString()) fuzz::Fail("an imported value is no text");
          if (!csv::IsValidUtf8(v.AsString())) fuzz::Fail("an imported value is not UTF-8");
          if (v.AsString().find_first_of("\r\n;") != std::string_view::npos)
            fuzz::Fail("an imported value holds a line end or a separator");
        }
      }
    }
  }
  State() = ComponentState{};
  return 0;
}

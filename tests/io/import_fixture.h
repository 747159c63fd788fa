// Fixture for the import tests: the DataLayer fixture (temporary folder, fresh component state,
// recorded message boxes) plus files written into the folder and a CSV import run.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/io/csv_import.h"
#include "bontaro/io/import_manager.h"
#include "bontaro/runtime/conversions.h"
#include "tests/datalayer/datalayer_fixture.h"

namespace bontaro::testing {

// The whole content of a file as bytes ("" when it cannot be read).
inline std::string ReadBytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ImportTest : public DataLayerTest {
 public:
  // Empties the error list and restarts its numbering.
  static void ClearErrors() { AppendError(""); }

  // Writes `bytes` to `name` in the temporary folder; returns the path.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Imports `path` into a new DataLayer through its import manager; `csv` receives the import.
  std::shared_ptr<DataLayer> ImportCsv(const std::string& path, bool hasHeader,
                                       std::shared_ptr<clsCSV>& csv,
                                       const std::string& header = std::string()) {
    auto layer = NewLayer();
    auto manager = layer->Import();
    EXPECT_NE(manager, nullptr);
    int32_t index = manager->AddCSVImport();
    csv = manager->CSVImport(index);
    csv->ImportFilePath(path);
    if (!header.empty()) csv->Header(header);
    csv->FileContainsHeader(hasHeader);
    csv->CreateDataLayerFromFile();
    return layer;
  }

  // The field names of record `pos`.
  static std::vector<std::string> Names(const DataLayer& layer, int32_t pos) {
    std::vector<std::string> out;
    auto record = layer.GetOfflineRecordset()->Records(pos);
    if (!record) return out;
    for (const auto& f : record->FieldListRef().Items()) out.push_back(f->Description());
    return out;
  }

  // The values of record `pos` as texts; an unset (Empty) value as "<empty>".
  static std::vector<std::string> Values(const DataLayer& layer, int32_t pos, bool skipId) {
    std::vector<std::string> out;
    auto record = layer.GetOfflineRecordset()->Records(pos);
    if (!record) return out;
    for (const auto& f : record->FieldListRef().Items()) {
      if (skipId && f->Description() == "ID") continue;
      const Variant& v = f->ValueRef();
      out.push_back(v.IsEmpty() ? "<empty>" : std::string(v.AsString()));
    }
    return out;
  }
};

}  // namespace bontaro::testing

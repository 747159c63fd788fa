// "bontaro import FILE.csv": a ";"-separated file through the DataLayer's CSV import.
#include <ostream>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/import_manager.h"
#include "tools/bontaro/import_sources.h"

namespace bontaro::tool {
namespace {

ImportResult LoadCsv(const std::string& file, const std::map<std::string, std::string>& options,
                     DataLayer& layer, std::ostream&) {
  ImportResult result;
  auto manager = layer.Import();
  // Without an import manager the result keeps its defaults, so `ok` is false and the caller has
  // nothing to print or save.
  if (!manager) return result;
  auto csv = manager->CSVImport(manager->AddCSVImport());
  csv->ImportFilePath(file);
  const auto header = options.find("--header");
  // The two settings go together: names from --header mean that the file's first line is already
  // data, so it must not be read as a header as well.
  if (header != options.end()) {
    csv->Header(header->second);
    csv->FileContainsHeader(false);
  } else {
    csv->FileContainsHeader(true);
  }
  // The path and header settings must be in place before this call, and the two results below are
  // read after it.
  csv->CreateDataLayerFromFile();
  result.ok = csv->Success();
  result.idAdded = csv->IdColumnAdded();
  return result;
}

}  // namespace

ImportSource CsvImportSource() {
  // The values follow the order of ImportSource's members. The extension is in lower case because
  // FindImportSource compares it with a lowered one.
  return ImportSource{
      ".csv",
      {"--header"},
      {},
      "  FILE.csv    \";\"-separated text, UTF-8 or Windows-1252; the first line names the "
      "fields,\n"
      "              unless --header \"NAME1;NAME2\" names them (the file then has no header\n"
      "              line). No quoting: every \";\" separates; a line's values end at its first\n"
      "              empty one. An \"ID\" column of new identifiers is added when none is named.\n",
      LoadCsv};
}

}  // namespace bontaro::tool

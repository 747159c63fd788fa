// "bontaro import FILE.xlsx [--sheet S] [--range A1] [--no-headers]": a block of a worksheet
// read through the spreadsheet application into a DataLayer (ImportExcelTable).
#include <ostream>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/spreadsheet_files.h"
#include "tools/bontaro/import_sources.h"

namespace bontaro::tool {
namespace {

ImportResult LoadXlsx(const std::string& file, const std::map<std::string, std::string>& options,
                      DataLayer& layer, std::ostream&) {
  auto option = [&options](const char* name) {
    const auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
  };
  ImportResult result;
  result.ok = io::ImportSpreadsheetFile(layer, file, option("--sheet"), option("--range"),
                                        options.count("--no-headers") == 0);
  result.idAdded = result.ok;  // the "ID" column holds identifiers the import made
  return result;
}

}  // namespace

ImportSource XlsxImportSource() {
  return ImportSource{
      ".xlsx",
      {"--sheet", "--range"},
      {"--no-headers"},
      "  FILE.xlsx   a block of a worksheet: from the cell --range (default A1) to the last\n"
      "              used row and column of the sheet --sheet (default the active one); its\n"
      "              first row names the fields, or with --no-headers they are FIELD<column>.\n"
      "              A column \"ID\" with new identifiers comes first.\n",
      LoadXlsx};
}

}  // namespace bontaro::tool

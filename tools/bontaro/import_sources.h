// The file kinds "bontaro import" reads, one entry per file name extension. Each kind fills a
// new DataLayer from a file; a new kind (a spreadsheet, say) is one more entry with its own
// options, so the command itself never changes.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace bontaro {
class DataLayer;
}

namespace bontaro::tool {

struct ImportResult {
  bool ok = false;       // the file was read; false: nothing to print or save
  bool idAdded = false;  // the import made the "ID" column itself (its values are new)
};

struct ImportSource {
  std::string extension;                  // ".csv", lower case
  std::vector<std::string> valueOptions;  // options taking a value, e.g. "--header"
  std::vector<std::string> flagOptions;   // options without a value
  std::string help;                       // the lines of --help for this kind
  // Fills `layer` (new and empty) from `file` with the options given (value "" for a flag).
  // Messages on `err`; the DataLayer's error list is printed by the caller.
  std::function<ImportResult(const std::string& file,
                             const std::map<std::string, std::string>& options, DataLayer& layer,
                             std::ostream& err)>
      load;
};

// The kinds, one function each in its import_source_*.cpp; a new kind is one more function
// here and one more line in ImportSources().
ImportSource CsvImportSource();
ImportSource XmlImportSource();
ImportSource XlsxImportSource();

// All kinds, in a fixed order (safe to call during static initialisation).
const std::vector<ImportSource>& ImportSources();
// The kind for a file name by its extension (letter case ignored); nullptr when none.
const ImportSource* FindImportSource(const std::string& file);

}  // namespace bontaro::tool

// The file kinds of "bontaro import".
#include "tools/bontaro/import_sources.h"

#include <algorithm>
#include <cctype>

namespace bontaro::tool {

const std::vector<ImportSource>& ImportSources() {
  // Built once, at the first call, and not changed afterwards, so the pointers FindImportSource
  // returns into it stay valid.
  static const std::vector<ImportSource> sources = {CsvImportSource(), XmlImportSource(),
                                                    XlsxImportSource()};
  return sources;
}

const ImportSource* FindImportSource(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  const size_t dot = file.rfind('.');
  // A dot before the last slash belongs to a folder: "data.v2/list" has no extension. In
  // "list.old.CSV" the last dot counts, which gives ".csv" below.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  std::string ext = file.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& source : ImportSources())
    if (source.extension == ext) return &source;
  return nullptr;
}

}  // namespace bontaro::tool

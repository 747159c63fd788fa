// "bontaro import FILE.xml": an XML data file written by SaveAsXML ("bontaro export --xml").
#include <ostream>

#include "bontaro/datalayer/data_layer.h"
#include "tools/bontaro/import_sources.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {
namespace {

ImportResult LoadXml(const std::string& file, const std::map<std::string, std::string>&,
                     DataLayer& layer, std::ostream&) {
  ImportResult result;
  result.ok = layer.LoadFromXML(file, !ProgressOnTerminal());
  return result;
}

}  // namespace

ImportSource XmlImportSource() {
  return ImportSource{
      ".xml",
      {},
      {},
      "  FILE.xml    an XML data file of this component (values keep their kinds; the stored\n"
      "              query text comes with them).\n",
      LoadXml};
}

}  // namespace bontaro::tool

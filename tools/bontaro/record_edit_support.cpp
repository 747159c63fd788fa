// Arguments and record lookup shared by "bontaro set" and "bontaro delete".
#include "tools/bontaro/record_edit_support.h"

#include <charconv>
#include <ostream>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/conversions.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {

bool ParseRecordEditArgs(const std::vector<std::string>& args, RecordEditArgs& parsed,
                         std::string& error) {
  std::vector<std::string> positional;
  bool haveId = false;
  bool haveIdField = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--id-field") {
      if (haveIdField) {
        error = "--id-field given twice";
        return false;
      }
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "--id-field needs a field name";
        return false;
      }
      parsed.idField = args[++i];
      haveIdField = true;
    } else if (args[i] == "--id") {
      if (haveId) {
        error = "--id given twice";
        return false;
      }
      if (i + 1 >= args.size()) {
        error = "--id needs a number";
        return false;
      }
      const std::string& text = args[++i];
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed.id);
      if (ec != std::errc() || end != text.data() + text.size()) {
        error = "--id needs a whole number, not '" + text + "'";
        return false;
      }
      haveId = true;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() < 2) {
    error = "DB and SELECT are needed";
    return false;
  }
  if (!haveId) {
    error = "--id N is needed";
    return false;
  }
  parsed.db = positional[0];
  parsed.sql = positional[1];
  parsed.rest.assign(positional.begin() + 2, positional.end());
  return true;
}

std::string ErrorText(const std::string& errorList) {
  size_t start = 0;
  while (start < errorList.size() && (errorList[start] == '\r' || errorList[start] == '\n'))
    ++start;
  std::string text;
  for (size_t i = start; i < errorList.size(); ++i)
    if (errorList[i] != '\r') text += errorList[i];
  return CleanLines(text);
}

std::shared_ptr<DataLayer> OpenAtRecord(const RecordEditArgs& args, const std::string& command,
                                        std::ostream& err) {
  auto layer = CreateToolDataLayer();
  layer->bolCloseDBOnExit(true);
  layer->ErrorStatus("");
  layer->SetDatabaseByPath(args.db);
  if (!layer->ErrorStatus().empty()) {
    err << "bontaro " << command << ": " << ErrorText(layer->ErrorStatus()) << "\n";
    return nullptr;
  }
  layer->GetRecordset(args.sql);
  if (!layer->ErrorStatus().empty()) {
    err << "bontaro " << command << ": " << ErrorText(layer->ErrorStatus()) << "\n";
    return nullptr;
  }
  if (layer->RecordCount() > 0 && !layer->CheckContainsFieldName(args.idField)) {
    layer->ErrorStatus("");
    err << "bontaro " << command << ": the query has no field '" << args.idField
        << "' to find the record by (name it with --id-field)\n";
    return nullptr;
  }
  for (int32_t i = 1; i <= layer->RecordCount(); ++i) {
    layer->MoveSpecific(i);
    const Variant id = layer->FieldValue(args.idField);
    if (IsNumeric(id) && !CStr(id).empty() && CDbl(id) == static_cast<double>(args.id))
      return layer;
  }
  err << "bontaro " << command << ": no record with " << args.idField << " " << args.id
      << " in the rows of the query\n";
  return nullptr;
}

}  // namespace bontaro::tool

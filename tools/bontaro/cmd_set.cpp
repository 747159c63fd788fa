// "bontaro set DB SELECT --id N FIELD=VALUE ...": changes fields of one record through a
// DataLayer and saves, so the change goes through the session log like a client's.
#include <ostream>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/runtime/conversions.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/record_edit_support.h"
#include "tools/bontaro/schema_tool_support.h"

namespace bontaro::tool {
namespace {

struct Assignment {
  std::string field;
  std::string value;
};

// The text form of a field value for printing ("" for no value).
std::string Shown(const Variant& v) {
  try {
    return v.IsNull() ? std::string() : CStr(v);
  } catch (const std::exception&) {
    return "?";
  }
}

int RunSet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  RecordEditArgs parsed;
  std::string error;
  if (!ParseRecordEditArgs(args, parsed, error)) {
    err << "bontaro set: " << error
        << "\nusage: bontaro set DB \"SELECT ...\" --id N FIELD=VALUE ...\n";
    return 2;
  }
  std::vector<Assignment> assignments;
  for (const auto& a : parsed.rest) {
    const size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0) {
      err << "bontaro set: '" << a << "' is not FIELD=VALUE\n";
      return 2;
    }
    assignments.push_back({a.substr(0, eq), a.substr(eq + 1)});
  }
  if (assignments.empty()) {
    err << "bontaro set: nothing to set (FIELD=VALUE ...)\n";
    return 2;
  }

  ToolMessageBoxes boxes(err);
  auto layer = OpenAtRecord(parsed, "set", err);
  if (!layer) return 1;
  const int32_t position = layer->ActualPosition();
  std::vector<std::string> before;
  for (const auto& a : assignments) {
    if (!layer->CheckContainsFieldName(a.field)) {
      err << "bontaro set: the query has no field '" << a.field << "'\n";
      return 1;
    }
    before.push_back(Shown(layer->FieldValue(a.field)));
  }
  for (const auto& a : assignments) layer->SetFieldValue(a.field, Variant(a.value));
  if (!layer->Save()) {
    err << "bontaro set: " << ErrorText(layer->ErrorStatus()) << "\n";
    return 1;
  }
  layer->MoveSpecific(position);
  for (size_t i = 0; i < assignments.size(); ++i) {
    const std::string now = Shown(layer->FieldValue(assignments[i].field));
    out << "id " << parsed.id << ": " << assignments[i].field << ": '" << before[i] << "' -> '"
        << now << "'\n";
  }
  if (!layer->ErrorStatus().empty())
    err << "bontaro set: " << ErrorText(layer->ErrorStatus()) << "\n";
  return 0;
}

static CommandRegistrar reg{Command{
    "set", "change fields of one record and save them (logged)",
    "usage: bontaro set DB \"SELECT ...\" --id N FIELD=VALUE [FIELD=VALUE ...]\n"
    "\n"
    "Opens the database file DB, loads the rows of the SELECT through a DataLayer, moves to\n"
    "the record whose id is N, sets each FIELD to VALUE (a text; the database converts it to\n"
    "the column's type) and saves, so the session log records every value written. Prints\n"
    "one line per field: \"id N: FIELD: 'OLD' -> 'NEW'\", NEW as stored (a value the column\n"
    "cannot hold is stored as its leading number, an empty required text as \"N/A\").\n"
    "The SELECT must include the id column. Exit code 0 when saved, 1 when the database, the\n"
    "query, the id, a field or the save fails, 2 for bad arguments.\n",
    RunSet}};

}  // namespace
}  // namespace bontaro::tool

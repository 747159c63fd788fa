// "bontaro pivot DB SELECT --criteria FIELD (--values A;B | --count-only)": sums value fields,
// or counts rows, per criteria value into a new DataLayer and prints it as a table.
#include <ostream>
#include <string>
#include <vector>

#include "bontaro/calc/analyzer.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "tools/bontaro/calc_tool_support.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/record_edit_support.h"
#include "tools/bontaro/schema_tool_support.h"
#include "tools/bontaro/tool_env.h"
#include "tools/bontaro/value_input.h"

namespace bontaro::tool {
namespace {

int RunPivot(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  OutputFormat format = OutputFormat::Table;
  std::string error;
  if (!TakeRegionalLocaleOption(args, error) || !TakeOutputFormatOption(args, format, error)) {
    err << "bontaro pivot: " << error << "\n";
    return 2;
  }
  std::vector<std::string> positional;
  std::string criteria;
  std::string values;
  bool countOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--criteria" && i + 1 < args.size()) {
      criteria = args[++i];
    } else if (a == "--values" && i + 1 < args.size()) {
      values = args[++i];
    } else if (a == "--count-only") {
      countOnly = true;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      err << "bontaro pivot: unknown or incomplete option '" << a << "'\n";
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2 || criteria.empty() || countOnly == !values.empty()) {
    err << "usage: bontaro pivot DB \"SELECT ...\" --criteria FIELD (--values A;B | "
           "--count-only)\n";
    return 2;
  }

  ToolMessageBoxes boxes(err);
  auto layer = LoadQuery(positional[0], positional[1], "pivot", err);
  if (!layer) return 1;
  auto analyzer = layer->Analyzer();
  auto result = countOnly ? analyzer->PivotCountOnly(criteria)
                          : analyzer->Pivot(values, criteria, ProgressOnTerminal());
  const std::string messages = layer->ErrorStatus();
  std::vector<std::shared_ptr<clsOfflineRecord>> rows;
  if (auto recordset = result->GetOfflineRecordset()) rows = recordset->RecordListRef().Items();
  PrintRecords(out, rows, format);
  if (!messages.empty()) {
    err << "bontaro pivot: " << ErrorText(messages) << "\n";
    return 1;
  }
  return 0;
}

static CommandRegistrar reg{Command{
    "pivot", "sum value fields or count rows per value of a criteria field",
    "usage: bontaro pivot DB \"SELECT ...\" --criteria FIELD --values \"A;B\"\n"
    "       bontaro pivot DB \"SELECT ...\" --criteria FIELD --count-only\n"
    "\n"
    "Loads the rows of the SELECT from the database file DB and prints a new table with one\n"
    "row per value of the criteria FIELD: with --values, the sums of the \";\"-separated value\n"
    "fields (each value read by its leading number, at most 100 fields), one row per distinct\n"
    "criteria text in sort order (letter case folded, then exact text); with --count-only, the\n"
    "distinct values (numbers before texts, capitals first) and how many rows hold each,\n"
    "letter case and blanks around ignored. Each row has a new identifier in column ID (ID_1\n"
    "when a field is named ID; likewise Count_1 for the counts). Rows whose criteria text is\n"
    "empty are not summed. Exit code 0 on success, 1 when the database or the query fails or\n"
    "the pivot reported messages (on standard error), 2 for bad arguments.\n"
    "\n" +
        std::string("Output: --csv, --tsv or --json print the rows for scripts (see \"bontaro "
                    "query --help\");\n"
                    "--locale P chooses the regional preset (ISO, en-US, de-DE) of the table and "
                    "those forms.\n") +
        "\n"
        "Examples:\n"
        "  bontaro pivot shop.mdb \"SELECT * FROM Umsatz\" --criteria Ort --values "
        "\"Netto;Brutto\"\n"
        "  bontaro pivot shop.mdb \"SELECT * FROM Umsatz\" --criteria Ort --count-only --csv\n",
    RunPivot}};

}  // namespace
}  // namespace bontaro::tool

// "bontaro export DB SELECT --csv FILE | --text FILE | --xml FILE | --xlsx FILE": loads the rows of
// a SELECT through a DataLayer and writes them in one of the component's export formats. Each
// format is one entry of kFormats; FILE is replaced atomically (an existing file keeps its mode, a
// new one is 0600) and reaches the disk before the command reports success.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/export_file.h"
#include "bontaro/io/safe_text.h"
#include "bontaro/io/spreadsheet_files.h"
#include "bontaro/io/text_export.h"
#include "bontaro/runtime/automation_error.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/record_edit_support.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {
namespace {

// Writes the loaded rows of `layer` (at least one) to `path`.
using FormatWriter = void (*)(DataLayer& layer, const std::string& path);

struct ExportFormat {
  const char* option;  // "--csv"
  const char* help;    // one line for --help
  FormatWriter write;
};

// A text format: the file is written anew beside `path` and renamed over it.
template <class WriteLines>
void ReplaceWithText(const std::string& path, WriteLines&& lines) {
  io::ReplaceFile(path, io::ReplaceMode{.durable = true, .keepAccess = true},
                  [&](io::ExportFile& file) { lines(file); });
}

void WriteCsv(DataLayer& layer, const std::string& path) {
  ReplaceWithText(path, [&](io::ExportFile& file) {
    io::WriteCsvText(file, layer.GetOfflineRecordset()->RecordListRef(), layer.RecordCount());
  });
}

void WriteText(DataLayer& layer, const std::string& path) {
  ReplaceWithText(path, [&](io::ExportFile& file) {
    io::WriteViewerText(file, layer.GetOfflineRecordset()->RecordListRef(), layer.RecordCount(),
                        true, io::AppendSafeText);
  });
}

// A writer that failed with entries in the error list; what() is the list.
struct ErrorListFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The XML handler writes the file itself (0600); a failure it reports is raised here.
void WriteXml(DataLayer& layer, const std::string& path) {
  layer.ErrorStatus("");
  if (!layer.SaveAsXML(path, "BontaroData", !ProgressOnTerminal()))
    throw ErrorListFailure(layer.ErrorStatus());
}

void WriteXlsx(DataLayer& layer, const std::string& path) {
  io::ExportToXlsx(layer, path);
}

const ExportFormat kFormats[] = {
    {"--csv",
     "a blank and the field names, then the values, \";\"\nbetween them (as WriteDataToCSV)",
     WriteCsv},
    {"--text",
     "the field names, then the values, each followed by\n\" | \" (as VisualizeToTextFile)",
     WriteText},
    {"--xml", "the query text, field names, type codes and typed\nvalues (as SaveAsXML)", WriteXml},
    {"--xlsx", "a workbook with one sheet \"Data\": field names, then\ntyped cells", WriteXlsx},
};

struct ExportArgs {
  std::string db;
  std::string sql;
  std::vector<std::string> targets;  // per entry of kFormats: FILE, or "" when not given
};

void DeclareExport(CLI::App& app, ExportArgs& args) {
  app.add_option("DB", args.db, "the database file")->required();
  app.add_option("SELECT", args.sql, "the SELECT statement")->required();
  args.targets.resize(std::size(kFormats));
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    app.add_option(kFormats[i].option, args.targets[i], kFormats[i].help)
        ->type_name("FILE")
        ->check(NonEmpty("a FILE"))
        ->group("formats (exactly one)");
  }
  app.callback([&args] {
    const auto given = std::count_if(args.targets.begin(), args.targets.end(),
                                     [](const std::string& t) { return !t.empty(); });
    if (given != 1) throw UsageError("give exactly one format");
  });
  app.footer(
      "Opens the database file DB, runs the SELECT statement through a DataLayer and\n"
      "writes every row to FILE in one format. Values take the regional text form\n"
      "(numbers, dates); texts are written as they are, without quoting; lines end\n"
      "with CR LF. FILE is replaced as a whole: an existing file keeps its mode, a new\n"
      "one is readable by its owner only.\n"
      "\n"
      "Exit code 0 on success, 1 when the database, the query or the file fails or the\n"
      "query returns no rows, 2 for bad arguments.\n"
      "\n"
      "Examples:\n"
      "  bontaro export shop.mdb \"SELECT * FROM Kunden\" --xlsx kunden.xlsx\n"
      "  bontaro export shop.mdb \"SELECT * FROM Kunden\" --xml kunden.xml");
}

int RunExport(const ExportArgs& args, std::ostream& out, std::ostream& err) {
  const ExportFormat* format = nullptr;
  std::string target;
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    if (args.targets[i].empty()) continue;
    format = &kFormats[i];
    target = args.targets[i];
  }
  auto layer = CreateToolDataLayer();
  layer->bolCloseDBOnExit(true);
  layer->ErrorStatus("");
  layer->SetDatabaseByPath(args.db);
  if (!layer->ErrorStatus().empty()) {
    ReportComponentErrors(err, "export", "the database could not be opened",
                          ErrorListEntries(layer->ErrorStatus()));
    return 1;
  }
  bool loaded = false;
  try {
    loaded = layer->GetRecordset(args.sql);
  } catch (const AutomationError& e) {
    ReportComponentErrors(err, "export", "the query failed", RaisedErrorEntry(e));
    return 1;
  }
  if (!layer->ErrorStatus().empty()) {
    ReportComponentErrors(err, "export", "the query failed",
                          ErrorListEntries(layer->ErrorStatus()));
    return 1;
  }
  if (!loaded) {  // cancelled at the Retry/Cancel box
    err << "bontaro export: the query failed; nothing was written\n";
    return 1;
  }
  const int32_t count = layer->RecordCount();
  if (count == 0 || !layer->GetOfflineRecordset()) {
    err << "bontaro export: the query returned no rows; nothing was written\n";
    return 1;
  }
  const std::string failed = "the file " + CellText(target) + " could not be written";
  try {
    format->write(*layer, target);
  } catch (const ErrorListFailure& e) {
    ReportComponentErrors(err, "export", failed, ErrorListEntries(e.what()));
    return 1;
  } catch (const std::exception& e) {
    ReportComponentErrors(err, "export", failed, RaisedErrorEntry(e));
    return 1;
  }
  out << "wrote " << count << (count == 1 ? " row" : " rows") << " to " << target << "\n";
  return 0;
}

const CommandRegistrar reg{MakeCommand<ExportArgs>(
    "export", "write the rows of a SELECT to a CSV, text, XML or .xlsx file", DeclareExport,
    RunExport)};

}  // namespace
}  // namespace bontaro::tool

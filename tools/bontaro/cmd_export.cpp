// "bontaro export DB SELECT --csv FILE | --text FILE | --xml FILE | --xlsx FILE": loads the rows of
// a SELECT through a DataLayer and writes them in one of the component's export formats. Each
// format is one entry of kFormats; FILE is replaced atomically (an existing file keeps its mode, a
// new one is 0600) and reaches the disk before the command reports success.
#include <exception>
#include <ostream>
#include <string>
#include <vector>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/export_file.h"
#include "bontaro/io/safe_text.h"
#include "bontaro/io/spreadsheet_files.h"
#include "bontaro/io/text_export.h"
#include "bontaro/runtime/automation_error.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/record_edit_support.h"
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

// The XML handler writes the file itself (0600); a failure it reports is raised here.
void WriteXml(DataLayer& layer, const std::string& path) {
  layer.ErrorStatus("");
  if (!layer.SaveAsXML(path, "BontaroData", !ProgressOnTerminal()))
    throw AutomationError(1004, "bontaro export", ErrorText(layer.ErrorStatus()));
}

void WriteXlsx(DataLayer& layer, const std::string& path) {
  io::ExportToXlsx(layer, path);
}

const ExportFormat kFormats[] = {
    {"--csv",
     "a blank and the field names, then the values, \";\" between them (as WriteDataToCSV)",
     WriteCsv},
    {"--text",
     "the field names, then the values, each followed by \" | \" (as VisualizeToTextFile)",
     WriteText},
    {"--xml", "the query text, field names, type codes and typed values (as SaveAsXML)", WriteXml},
    {"--xlsx", "a workbook with one sheet \"Data\": field names, then typed cells", WriteXlsx},
};

const ExportFormat* FindFormat(const std::string& option) {
  for (const ExportFormat& f : kFormats) {
    if (option == f.option) return &f;
  }
  return nullptr;
}

std::string Usage() {
  std::string usage = "usage: bontaro export DB \"SELECT ...\"";
  const char* sep = " ";
  for (const ExportFormat& f : kFormats) {
    usage += sep + std::string(f.option) + " FILE";
    sep = " | ";
  }
  return usage + "\n";
}

std::string Help() {
  std::string help =
      Usage() +
      "\n"
      "Opens the database file DB, runs the SELECT statement through a DataLayer and\n"
      "writes every row to FILE in one format. Values take the regional text form\n"
      "(numbers, dates); texts are written as they are, without quoting; lines end\n"
      "with CR LF. FILE is replaced as a whole: an existing file keeps its mode, a new\n"
      "one is readable by its owner only. Exit code 0 on success, 1 when the\n"
      "database, the query or the file fails or the query returns no rows, 2 for bad\n"
      "arguments.\n"
      "\n"
      "Formats:\n";
  for (const ExportFormat& f : kFormats) {
    help += "  " + std::string(f.option) + " FILE  " + f.help + "\n";
  }
  help +=
      "\n"
      "Examples:\n"
      "  bontaro export shop.mdb \"SELECT * FROM Kunden\" --xlsx kunden.xlsx\n"
      "  bontaro export shop.mdb \"SELECT * FROM Kunden\" --xml kunden.xml\n";
  return help;
}

int RunExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  const ExportFormat* format = nullptr;
  std::string target;
  for (size_t i = 0; i < args.size(); ++i) {
    if (const ExportFormat* f = FindFormat(args[i])) {
      if (format) {
        err << "bontaro export: give exactly one format\n" << Usage();
        return 2;
      }
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        err << "bontaro export: " << args[i] << " needs a FILE\n" << Usage();
        return 2;
      }
      format = f;
      target = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      err << "bontaro export: unknown option '" << args[i] << "'\n" << Usage();
      return 2;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2 || !format) {
    err << Usage();
    return 2;
  }

  auto layer = CreateToolDataLayer();
  layer->bolCloseDBOnExit(true);
  layer->ErrorStatus("");
  layer->SetDatabaseByPath(positional[0]);
  bool loaded = false;
  if (layer->ErrorStatus().empty()) {
    try {
      loaded = layer->GetRecordset(positional[1]);
    } catch (const AutomationError& e) {
      err << "bontaro export: error " << e.Number() << ": " << e.Description() << "\n";
      return 1;
    }
  }
  if (!layer->ErrorStatus().empty()) {
    err << "bontaro export: " << ErrorText(layer->ErrorStatus()) << "\n";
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
  try {
    format->write(*layer, target);
  } catch (const std::exception& e) {
    err << "bontaro export: cannot write '" << target << "': " << DescriptionOf(e) << "\n";
    return 1;
  }
  out << "wrote " << count << (count == 1 ? " row" : " rows") << " to " << target << "\n";
  return 0;
}

static CommandRegistrar reg{LegacyCommand(
    "export", "write the rows of a SELECT to a CSV, text, XML or .xlsx file", Help(), RunExport)};

}  // namespace
}  // namespace bontaro::tool

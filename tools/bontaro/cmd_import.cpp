// "bontaro import FILE [--into DB --table T]": reads a file into a DataLayer (the kind by its
// extension, see import_sources.h) and prints the rows; with --into, also writes every record
// into table T of database DB (created through the table manager when missing), through a
// DataLayer's Save, so the session log records each inserted value.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/text.h"
#include "bontaro/runtime/work_progress.h"
#include "bontaro/schema/sql_identifier.h"
#include "bontaro/schema/table_manager.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/import_sources.h"
#include "tools/bontaro/query_output.h"
#include "tools/bontaro/row_output.h"
#include "tools/bontaro/schema_tool_support.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"
#include "tools/bontaro/value_input.h"

namespace bontaro::tool {
namespace {

// Where one imported column goes in the target table.
struct ColumnPlan {
  // Field name in the imported records; SaveInto matches it by exact text, case included.
  std::string source;
  // Equal to source unless SaveInto redirects the column to "ImportedID".
  std::string target;
  int32_t type;  // engine type code for a new field
};

// The columns of the imported records (names and types of the first record).
std::vector<ColumnPlan> SourceColumns(const clsOfflineRecordset& rs) {
  std::vector<ColumnPlan> columns;
  // Record numbers start at 1. Only this record is looked at, so a field that occurs only in later
  // records gets no column; without a first record the list is empty.
  auto first = rs.Records(1);
  if (!first) return columns;
  for (const auto& f : first->FieldListRef().Items()) {
    // The type decides whether the column keeps its code: a dbLong column stays dbLong, while a
    // dbText one is not in the list below and becomes dbMemo.
    const int32_t type = f->lngFieldType();
    // Texts of unknown length (and columns without a type) become memo fields.
    const bool plain = type == dao::dbBoolean || type == dao::dbByte || type == dao::dbInteger ||
                       type == dao::dbLong || type == dao::dbCurrency || type == dao::dbSingle ||
                       type == dao::dbDouble || type == dao::dbDate || type == dao::dbMemo;
    columns.push_back({f->Description(), f->Description(), plain ? type : dao::dbMemo});
  }
  return columns;
}

// Writes the records of source into the table and returns the exit code. The order matters: open
// the database, make sure the table exists, plan the columns, add missing fields, load the table,
// then append and save. Each step relies on the one before, and the first failure returns 1. The
// source must hold a recordset with at least one record, because the columns are taken from its
// first one; RunImport checks this before the call.
int SaveInto(const DataLayer& source, bool idAdded, const std::string& dbPath,
             const std::string& table, std::ostream& out, std::ostream& err) {
  ToolMessageBoxes boxes(err);
  auto target = CreateToolDataLayer();
  // Emptied first, so that an entry found after SetDatabaseByPath comes from opening this
  // database.
  target->ErrorStatus("");
  target->SetDatabaseByPath(dbPath);
  if (!target->ErrorStatus().empty()) {
    ReportComponentErrors(err, "import", "the database could not be opened",
                          ErrorListEntries(target->ErrorStatus()));
    return 1;
  }
  // The manager is given no path, and the table definition below comes from State().database, so
  // the database must have been opened through target before this point.
  auto manager = clsTableManager::Create();
  // The database is still needed after the manager's calls, for the table definition and for
  // target's load and save.
  manager->KeepDBOpen(true);
  bool exists = false;
  const auto tables = manager->TableList();
  // Names are compared without regard to case, so "kunden" finds an existing "Kunden". The flag
  // stays false when the table is created just below, and that later permits adding fields to it.
  for (const auto& name : tables->Items()) exists = exists || LCase(name) == LCase(table);
  if (!exists && !manager->CreateTable(table)) {
    err << "bontaro import: cannot create table " << table << "\n";
    return 1;
  }
  auto db = State().database;
  auto tableDef = db->TableDefs()->Item(table);
  // Collects the field names in lower case, so lookups in the set must pass LCase(name). The
  // Refresh comes first so that the list reflects the table as it is now.
  auto fieldsOf = [&] {
    std::set<std::string> names;
    tableDef->Fields()->Refresh();
    for (int32_t i = 0; i < tableDef->Fields()->Count(); ++i)
      names.insert(LCase(tableDef->Fields()->Item(i)->Name()));
    return names;
  };
  std::set<std::string> present = fieldsOf();
  // The name is checked first, so Item("id") is asked for only when the field exists. Attributes
  // is a bit mask, hence the test of the single auto-number bit.
  const bool autoId = present.count("id") > 0 &&
                      (tableDef->Fields()->Item("id")->Attributes() & dao::dbAutoIncrField) != 0;

  // An auto-numbered id numbers the rows itself: identifiers the import made are dropped, a
  // file's own ID values are kept in "ImportedID".
  std::vector<ColumnPlan> plan;
  for (auto column : SourceColumns(*source.GetOfflineRecordset())) {
    // Applies only when the target numbers its rows. If its id is an ordinary field, the ID column
    // stays in the plan and is written under its own name.
    if (LCase(column.source) == "id" && autoId) {
      if (idAdded) continue;
      column.target = "ImportedID";
    }
    plan.push_back(column);
  }
  // All columns are checked before a record is appended. With present = {id} and the columns Name
  // and Ort, a new table gets both fields here; an existing table without Ort ends the command
  // with no row written. "ImportedID" is held to the same rule.
  for (auto& column : plan) {
    if (present.count(LCase(column.target))) continue;
    if (exists) {
      err << "bontaro import: table " << table << " has no field " << column.target
          << " (the fields of an existing table are not changed)\n";
      return 1;
    }
    if (!manager->AppendField(table, column.target, column.type)) {
      ReportComponentErrors(err, "import",
                            "the field " + CellText(column.target) + " could not be added",
                            TextEntries(manager->ErrorStatus()));
      return 1;
    }
  }

  bool realtime = false;
  try {
    // Loaded only after the fields were added, so that SELECT * includes them and SetFieldValue
    // can find them. The name is quoted because a table name may contain blanks or be a reserved
    // word.
    target->GetRecordset("SELECT * FROM " + QuoteIdentifier(table), realtime);
  } catch (const AutomationError& e) {
    ReportComponentErrors(err, "import", "the table could not be loaded", RaisedErrorEntry(e));
    return 1;
  }
  // A load can fail in two ways, by raising an AutomationError or by leaving entries in the error
  // list, so both are checked.
  if (!target->ErrorStatus().empty()) {
    ReportComponentErrors(err, "import", "the table could not be loaded",
                          ErrorListEntries(target->ErrorStatus()));
    return 1;
  }
  const auto& records = source.GetOfflineRecordset()->RecordListRef().Items();
  WorkProgress progress("Datensätze werden übernommen...", static_cast<int64_t>(records.size()));
  int64_t copied = 0;
  for (const auto& record : records) {
    // Passes the number of records already finished: 0 for the first and 2 for the third.
    progress.Step(copied++);
    target->AddNew();
    for (const auto& column : plan) {
      // Looks the value up by name, not by position, so records may hold their fields in differing
      // order. The first field of that name wins, and a record without it leaves the new record's
      // field unset.
      for (const auto& f : record->FieldListRef().Items()) {
        if (f->DescriptionView() != column.source) continue;
        target->SetFieldValue(column.target, f->ValueRef());
        break;
      }
    }
  }
  progress.Finish();
  // Called once after the loop, for all the appended records together.
  const bool saved = target->Save();
  // A true result is not enough: entries left in the error list also count as failure and suppress
  // the "saved" line.
  if (!saved || !target->ErrorStatus().empty()) {
    ReportComponentErrors(err, "import", "saving failed", ErrorListEntries(target->ErrorStatus()));
    return 1;
  }
  out << "saved " << records.size() << (records.size() == 1 ? " record" : " records") << " into "
      << table << "\n";
  return 0;
}

// DeclareImport hands references to these members to the parser, so the object must outlive the
// parsing.
struct ImportArgs {
  std::string file;
  std::string into;
  std::string table;
  std::map<std::string, std::string> options;  // the file kinds' options given ("" for a flag)
  OutputFormat format = OutputFormat::Table;
};

// Builds the kind-specific options and the help text from ImportSources(), so a kind added there
// appears here without further changes. FILE is not yet known at this point, which is why
// RunImport checks whether an option fits it.
void DeclareImport(CLI::App& app, ImportArgs& args) {
  app.add_option("FILE", args.file, "the file to read; its extension names its kind")->required();
  app.add_option("--into", args.into, "the database file to save the records into")
      ->type_name("DB")
      ->check(NonEmpty("a database file"));
  app.add_option("--table", args.table, "the table of DB to save them into")
      ->type_name("T")
      ->check(NonEmpty("a table name"));
  // The options of every file kind; which apply is checked against FILE's kind.
  std::vector<std::string> declared;
  for (const ImportSource& kind : ImportSources()) {
    for (const std::string& name : kind.valueOptions) {
      // Several kinds may share an option name, and CLI11 throws when a name is added twice. The
      // description then names the extension of the first kind that declared it.
      if (std::count(declared.begin(), declared.end(), name)) continue;
      declared.push_back(name);
      app.add_option(name)
          ->each([&args, name](const std::string& value) { args.options[name] = value; })
          ->type_name("VALUE")
          ->description("for " + kind.extension + " files, see below")
          ->group("file kinds");
    }
    // A flag is recorded as a key with an empty value, so code reading the map must test for the
    // key, not for its text.
    for (const std::string& name : kind.flagOptions) {
      if (std::count(declared.begin(), declared.end(), name)) continue;
      declared.push_back(name);
      app.add_flag_callback(
             name, [&args, name] { args.options[name] = ""; },
             "for " + kind.extension + " files, see below")
          ->group("file kinds");
    }
  }
  AddOutputFormatOptions(app, args.format);
  AddLocaleOption(app, LocaleDefault::Environment);
  std::string text =
      "Reads FILE into a DataLayer and prints its rows as a table, followed by the row\n"
      "count. The kind of file comes from its extension:\n";
  for (const auto& s : ImportSources()) text += s.help;
  text +=
      "\n"
      "With --into DB --table T every record is also written into table T of the database\n"
      "file DB and saved (each inserted value goes to the session log). A missing table is\n"
      "created with an auto-numbered \"id\" and one field per column (texts as memo fields);\n"
      "an existing table must have the columns already. Its \"id\" numbers the rows: an ID\n"
      "column the import made is not stored, a file's own ID values go to \"ImportedID\".\n"
      "Nothing is saved when the file could not be read exactly. --csv, --tsv or --json\n"
      "print the rows for scripts (see \"bontaro query --help\"), the \"saved\" line then on\n"
      "standard error.\n"
      "\n"
      "Exit code 0 on success, 1 when reading or saving fails, 2 for bad arguments.\n"
      "\n"
      "Examples:\n"
      "  bontaro import kunden.csv\n"
      "  bontaro import kunden.csv --into shop.mdb --table Kunden\n"
      "  bontaro import kunden.csv --json";
  app.footer(text);
}

// Checks the arguments before it reads anything, then loads the file, prints the rows and only
// afterwards decides about saving. Rows of a file that was read inexactly are therefore still
// shown, although they are not stored.
int RunImport(const ImportArgs& args, std::ostream& out, std::ostream& err) {
  const OutputFormat format = args.format;
  // In a machine form standard output holds only the rows; the "saved" line goes to stderr.
  std::ostream& status = format == OutputFormat::Table ? out : err;
  const std::string& file = args.file;
  const std::string& into = args.into;
  const std::string& table = args.table;
  const std::map<std::string, std::string>& options = args.options;
  const ImportSource* kind = FindImportSource(file);
  if (!kind) {
    std::string known;
    for (const auto& s : ImportSources()) known += " " + s.extension;
    throw UsageError(file + ": unknown file kind (known:" + known + ")");
  }
  // The map holds only options that were really given, so one declared for another kind of file is
  // rejected here instead of being silently ignored.
  for (const auto& [option, value] : options) {
    const bool known =
        std::count(kind->valueOptions.begin(), kind->valueOptions.end(), option) > 0 ||
        std::count(kind->flagOptions.begin(), kind->flagOptions.end(), option) > 0;
    if (!known) throw UsageError(option + " does not apply to " + kind->extension + " files");
  }
  // True when exactly one of the two is missing: with --into shop.mdb and no --table it compares
  // false with true and throws.
  if (into.empty() != table.empty()) throw UsageError("--into and --table go together");

  ToolMessageBoxes boxes(err);
  auto layer = CreateToolDataLayer();
  layer->ErrorStatus("");
  const ImportResult result = kind->load(file, options, *layer, err);
  // Copied right after the load, so the decision below rests on what reading the file left in the
  // list.
  const std::string errors = layer->ErrorStatus();
  auto rs = layer->GetOfflineRecordset();
  // The machine forms are printed even for a recordset without rows, whereas the table form needs
  // at least one. "(no rows)" is tied to result.ok, so a failed load is not presented as an empty
  // file.
  if (rs && format != OutputFormat::Table) {
    PrintRows(out, format, RecordsOf(*rs));
  } else if (rs && layer->RecordCount() > 0) {
    PrintTable(out, TableFromRecordset(*rs));
    out << "(" << layer->RecordCount() << (layer->RecordCount() == 1 ? " row)\n" : " rows)\n");
  } else if (result.ok) {
    out << "(no rows)\n";
  }
  // Anything in the error list means values were not read as the file has them: nothing is
  // saved then.
  if (!errors.empty())
    ReportComponentErrors(err, "import", "the file was not read exactly, so nothing is saved",
                          ErrorListEntries(errors));
  // Either sign of failure ends the command before --into is considered.
  if (!result.ok || !errors.empty()) return 1;
  if (into.empty()) return 0;
  // With nothing to copy, SaveInto is not entered: the database is not opened and a missing table
  // is not created, yet the exit code is 0.
  if (layer->RecordCount() == 0) {
    status << "saved 0 records into " << table << "\n";
    return 0;
  }
  return SaveInto(*layer, result.idAdded, into, table, status, err);
}

const CommandRegistrar reg{MakeCommand<ImportArgs>(
    "import", "read a CSV, XML or .xlsx file, print it, optionally save it to a table",
    DeclareImport, RunImport)};

}  // namespace
}  // namespace bontaro::tool

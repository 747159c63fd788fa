// "bontaro copy SOURCE DEST": copies the tables of one database into another, each an SQLite
// file or a "postgresql://" server URI, so a shared file moves onto a server in one command.
#include <CLI/CLI.hpp>

#include <ostream>

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/database_copy.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/count_text.h"
#include "tools/bontaro/error_report.h"

namespace bontaro::tool {
namespace {

// Copies tables from one database to another, where either side may be a file or a server URI.
// RunCopy opens the source, then the destination, and hands both to CopyTables, which gets the
// table names from CopyArgs. Failures arrive as DaoError exceptions and are turned into a report
// and exit code 1 in one place. The success line passes both places through a helper that redacts
// server URIs, so no password is printed.
struct CopyArgs {
  std::string source;
  std::string dest;
  std::vector<std::string> tables;  // --table, in order; empty: all
  bool createServerDb = false;
};

void DeclareCopy(CLI::App& app, CopyArgs& args) {
  app.add_option("SOURCE", args.source, "the database file or server URI to copy from")->required();
  app.add_option("DEST", args.dest, "the database file or server URI to copy into")->required();
  // Each --table takes exactly one value. Otherwise the list option would also swallow the words
  // after it, and in "--table Kunden shop.mdb backup.sqlite" the two file names would be read as
  // tables.
  Repeatable(app.add_option("--table", args.tables, "copy only this table (repeatable)")
                 ->type_name("NAME")
                 ->allow_extra_args(false)
                 ->check(NonEmpty("a table name")));
  app.add_flag("--create", args.createServerDb, "create the DEST server database");
  app.footer(
      "SOURCE and DEST are each a database file or a server URI (postgresql://... or\n"
      "postgres://...). Copies every table of SOURCE (or only the --table ones) with its fields,\n"
      "their types, sizes and required flags, auto-numbered keys, key and indexes, and all rows,\n"
      "into DEST, where the tables must not exist yet. All or nothing: DEST is unchanged when\n"
      "anything fails. A DEST file is created when missing; a DEST server database is created\n"
      "only with --create. Server passwords come from libpq's own sources (PGPASSFILE, the\n"
      "service file, PGPASSWORD), never from this command's output.\n"
      "\n"
      "Exit code 0 on success, 1 on an engine error, 2 on wrong usage.\n"
      "\n"
      "Examples:\n"
      "  bontaro copy shop.mdb backup.sqlite\n"
      "  bontaro copy shop.mdb postgresql://localhost/shop --table Kunden --create");
}

int RunCopy(const CopyArgs& args, std::ostream& out, std::ostream& err) {
  const std::vector<std::string> places = {args.source, args.dest};
  const std::vector<std::string>& tables = args.tables;
  const bool createServerDb = args.createServerDb;
  // Decided from the text of DEST alone, before anything is opened, because the open options
  // depend on it.
  const bool destIsServer = dao::IsServerUri(places[1]);
  // Messages name server databases without their passwords.
  auto shown = [](const std::string& p) { return dao::IsServerUri(p) ? dao::RedactedUri(p) : p; };
  try {
    // The source is opened read-only, since copying has no need to change it.
    dao::backend::OpenOptions readOnly;
    readOnly.readOnly = true;
    auto source = dao::backend::Open(places[0], readOnly);
    // These options are separate from the source's, so the destination stays writable and only it
    // can be created.
    dao::backend::OpenOptions write;
    // A file destination is made when missing; a server database only with --create.
    write.create = destIsServer ? createServerDb : true;
    // Opened after the source, so a source that cannot be opened throws before a destination file
    // is created for nothing.
    auto dest = dao::backend::Open(places[1], write);
    // An empty list means all tables, which is what RunCopy passes when no --table was given.
    const dao::CopyResult r = dao::CopyTables(*source, *dest, tables);
    out << "copied " << Counted(static_cast<int64_t>(r.tables.size()), "table", "tables") << ", "
        << Counted(r.rows, "row", "rows") << " from " << shown(places[0]) << " to "
        << shown(places[1]) << "\n";
    return 0;
  } catch (const dao::DaoError& e) {
    // Only DaoError is handled here; an exception of another type passes on to the caller of
    // RunCopy.
    ReportComponentErrors(err, "copy", "the tables were not copied", RaisedErrorEntry(e));
    return 1;
  }
}

const CommandRegistrar reg{MakeCommand<CopyArgs>(
    "copy", "copy tables (schema and rows) between two databases, files or servers", DeclareCopy,
    RunCopy)};

}  // namespace
}  // namespace bontaro::tool

// "bontaro demo [--db PATH]": creates (or reuses) an example database with a few realistic
// tables, opens it through a DataLayer, runs a query and prints the rows as a table.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "bontaro/platform/dao/dao.h"
#include "tools/bontaro/cli_options.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/demo_tour.h"
#include "tools/bontaro/error_report.h"
#include "tools/bontaro/query_output.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {
namespace {

// The example schema and rows: customers with umlauts in names and places, the date they
// became customers, their turnover (currency) and whether they are active (Boolean), and a
// few orders of theirs.
const char kDemoSchema[] = R"sql(
CREATE TABLE Kunden (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  Name TEXT(50) NOT NULL,
  Straße TEXT(60),
  Ort TEXT(40),
  KundeSeit DATETIME,
  Umsatz CURRENCY,
  Aktiv BOOLEAN
);
CREATE TABLE Bestellungen (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  KundenID LONG NOT NULL,
  Artikel TEXT(80),
  Menge LONG,
  Einzelpreis CURRENCY,
  Bestelldatum DATETIME
);
INSERT INTO Kunden (Name, Straße, Ort, KundeSeit, Umsatz, Aktiv) VALUES
  ('Müller GmbH', 'Hauptstraße 12', 'München', '2015-03-02 00:00:00', 125430.5, -1),
  ('Bäckerei Schön', 'Am Markt 3', 'Köln', '2018-11-15 00:00:00', 8420.75, -1),
  ('Jürgen Weiß', 'Lindenallee 7', 'Düsseldorf', '2020-06-30 00:00:00', 1999.99, 0),
  ('Öko-Hof Groß', 'Feldweg 1', 'Lüneburg', '2012-01-09 00:00:00', 56010, -1),
  ('Café Ångström', 'Seestraße 44', 'Zürich', '2023-09-01 00:00:00', 312.4, 0);
INSERT INTO Bestellungen (KundenID, Artikel, Menge, Einzelpreis, Bestelldatum) VALUES
  (1, 'Schraubenschlüssel', 40, 12.5, '2024-02-12 00:00:00'),
  (1, 'Bohrmaschine', 3, 189.0, '2024-03-01 00:00:00'),
  (2, 'Mehl Typ 550, 25 kg', 12, 18.9, '2024-03-04 00:00:00'),
  (4, 'Saatgut Weizen', 100, 2.35, '2024-04-20 00:00:00'),
  (5, 'Espressobohnen', 8, 14.2, '2024-05-02 00:00:00');
)sql";

const char kDemoQuery[] =
    "SELECT ID, Name, Ort, KundeSeit, Umsatz, Aktiv FROM Kunden ORDER BY Name";

std::string DefaultDemoPath() {
  return XdgFolder("XDG_DATA_HOME", ".local/share") + "/bontaro/demo.mdb";
}

bool HasTable(dao::Database& db, const char* name) {
  try {
    db.TableDefs()->Item(std::string_view(name));
    return true;
  } catch (const dao::DaoError& e) {
    if (e.Number() == dao::kErrItemNotFound) return false;
    throw;
  }
}

// Creates the example database at `path`. A file there is used only when it is the default
// demo database and holds the example tables (it is then only read); a path the user named
// must not exist, and its folder must: the demo writes only into a file it creates and makes
// no folder but its own default one.
void EnsureDemoDatabase(const std::string& path, bool userPath, std::ostream& out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) {
    if (userPath)
      throw std::runtime_error(
          "the file exists; the demo writes only into a new file (name one that does not exist)");
    auto db = dao::DBEngine().OpenDatabase(path);
    const bool ours = HasTable(*db, "Kunden");
    db->Close();
    if (!ours) throw std::runtime_error("the file exists and is not the example database");
    out << "Using the example database " << path << "\n\n";
    return;
  }
  const fs::path folder = fs::path(path).parent_path();
  if (userPath) {
    if (!folder.empty() && !fs::is_directory(folder, ec))
      throw std::runtime_error("the folder " + folder.string() +
                               " does not exist (the demo creates no folders)");
  } else if (!folder.empty()) {
    fs::create_directories(folder);
  }
  auto db = dao::DBEngine().CreateDatabase(path);
  db->BeginTrans();
  db->ExecuteScript(kDemoSchema);
  db->CommitTrans();
  db->Close();
  out << "Created the example database " << path << "\n\n";
}

struct DemoArgs {
  std::string db;    // --db PATH
  std::string tour;  // --tour DIR
};

void DeclareDemo(CLI::App& app, DemoArgs& args) {
  app.add_option("--db", args.db, "the example database to create (must not exist yet)")
      ->type_name("PATH")
      ->check(NonEmpty("a file name"));
  app.add_option("--tour", args.tour, "take the whole tour in the new folder DIR")
      ->type_name("DIR")
      ->check(NonEmpty("a folder name"));
  app.callback([&args] {
    if (!args.db.empty() && !args.tour.empty())
      throw UsageError("--db and --tour cannot be combined");
  });
  app.footer(
      "Creates an example database (customers and orders with umlauts, dates, amounts and a\n"
      "Boolean) unless it exists, opens it through a DataLayer, runs a query and prints the\n"
      "rows as an aligned table. PATH defaults to\n"
      "${XDG_DATA_HOME:-~/.local/share}/bontaro/demo.mdb (reused on later runs, only\n"
      "read). A PATH given with --db must not exist yet and its folder must: the demo\n"
      "never writes into a file it did not create and creates no folders there.\n"
      "\n"
      "With --tour DIR the demo walks the whole road in under a minute: it creates the\n"
      "folder DIR (which must not exist; its parent must) and in it an update script and\n"
      "the example database it builds, imports a CSV file, queries, filters, computes a\n"
      "formula field and saves it, pivots, exports a CSV file and a workbook, prints the\n"
      "session log it wrote, lists its files and says what to try next. Each step is\n"
      "printed as the bontaro command it runs. Its session logs go to DIR/logs.\n"
      "\n"
      "Examples:\n"
      "  bontaro demo --db /tmp/demo.mdb\n"
      "  bontaro demo --tour /tmp/bontaro-tour");
}

int RunDemo(const DemoArgs& args, std::ostream& out, std::ostream& err) {
  const std::string& tourDir = args.tour;
  const bool userPath = !args.db.empty();
  std::string path = args.db;
  if (!tourDir.empty()) return RunDemoTour(tourDir, out, err);
  if (path.empty()) path = DefaultDemoPath();
  try {
    EnsureDemoDatabase(path, userPath, out);
  } catch (const dao::DaoError& e) {
    ReportComponentErrors(err, "demo",
                          "the example database " + CellText(path) + " could not be prepared",
                          RaisedErrorEntry(e));
    return 1;
  } catch (const std::exception& e) {
    err << "bontaro demo: cannot prepare " << CellText(path) << ": " << CellText(e.what()) << "\n";
    return 1;
  }
  out << kDemoQuery << "\n\n";
  return RunQueryAndPrint("demo", path, kDemoQuery, out, err);
}

const CommandRegistrar reg{MakeCommand<DemoArgs>(
    "demo", "create an example database and query it, or take the whole tour (--tour)", DeclareDemo,
    RunDemo, /*choosesLogFolder=*/true)};

}  // namespace
}  // namespace bontaro::tool

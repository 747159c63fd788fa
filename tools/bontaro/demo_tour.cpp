// The guided demo: writes its example files, then runs the tool's own commands on them.
#include "tools/bontaro/demo_tour.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/component_state.h"
#include "tools/bontaro/command.h"
#include "tools/bontaro/table_printer.h"
#include "tools/bontaro/tool_env.h"

namespace bontaro::tool {
namespace {

namespace fs = std::filesystem;

// The update script that builds the example table: one table, its fields, an index on Ort.
const char kUpdateScript[] =
    "# Update actions of the example shop: number;action;table;field;type\n"
    "# (action 1 creates a table, 3 appends a field, 5 indexes a field; type 10 is Text,\n"
    "# 7 Double, 8 Date/Time). Run again, only new numbers are applied.\n"
    "1;1;Kunden\n"
    "2;3;Kunden;Name;10\n"
    "3;3;Kunden;Ort;10\n"
    "4;3;Kunden;Umsatz;7\n"
    "5;3;Kunden;Brutto;7\n"
    "6;3;Kunden;KundeSeit;8\n"
    "7;5;Kunden;Ort;False\n";

// The header names fields that the update script creates, but not Brutto, which stays out of the
// import and is computed by the calc step. Köln occurs twice so that the filter finds two rows and
// the pivot has something to add up: 8420.75 + 950 = 9370.75.
const char kCustomers[] =
    "Name;Ort;Umsatz;KundeSeit\n"
    "Müller GmbH;München;125430.5;2015-03-02\n"
    "Bäckerei Schön;Köln;8420.75;2018-11-15\n"
    "Jürgen Weiß;Düsseldorf;1999.99;2020-06-30\n"
    "Öko-Hof Groß;Lüneburg;56010;2012-01-09\n"
    "Café Ångström;Zürich;312.4;2023-09-01\n"
    "Kiosk Süd;Köln;950;2021-04-12\n";

// `arg` as a user would type it in a POSIX shell.
std::string ShellWord(const std::string& arg) {
  // The cast to unsigned char is needed because isalnum is undefined for negative values, which
  // the bytes of "ö" can be where char is signed. Characters outside the list, such as the blank,
  // ";", "<" or "*", force quoting, so Umsatz;Brutto is shown as 'Umsatz;Brutto'. An empty
  // argument is not plain either and becomes ''.
  const bool plain = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-=+:,", c) != nullptr;
  });
  if (plain) return arg;
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so the quoted part is closed, an
  // escaped quote added and a new part opened: it's becomes 'it'\''s'.
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Writes a new file (never replaces one: O_EXCL), readable by its owner only.
void WriteNewFile(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  size_t done = 0;
  // write may accept fewer bytes than asked, so the loop continues from the first unwritten one.
  // An error or a zero result leaves `done` short, which the check after the loop turns into an
  // exception.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // close comes first in the condition so that the descriptor is released even when the text was
  // cut short; a failing close counts as a failed write too.
  if (close(fd) != 0 || done != text.size()) throw std::runtime_error("cannot write " + path);
}

// Prints the headings and texts of the tour and runs its commands. The streams are held by
// reference and must outlive the object.
class Tour {
 public:
  Tour(fs::path dir, std::ostream& out, std::ostream& err)
      : dir_(std::move(dir)), out_(out), err_(err) {}

  // Prints the heading of step `n` and what it shows.
  void Step(const char* what) { out_ << "\n== Step " << ++step_ << ": " << what << "\n"; }
  void Say(const std::string& text) { out_ << text << "\n"; }

  // Prints "$ bontaro ARGS" and runs the command; false after reporting a failure.
  bool Run(const std::vector<std::string>& args) {
    out_ << "\n$ bontaro";
    for (const auto& a : args) out_ << " " << CellText(ShellWord(a));
    out_ << "\n";
    // Runs in this same process through the ordinary dispatcher. The log folder argument is left
    // at false, so the dispatcher does not replace the folder RunDemoTour has set.
    const int code = RunCommandLine(args, out_, err_);
    if (code == 0) return true;
    err_ << "bontaro demo: step " << step_ << " failed (exit code " << code << ")\n";
    return false;
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
  std::ostream& out_;
  std::ostream& err_;
  // Raised before it is printed, so the first heading is step 1; Run names the same number when a
  // command fails.
  int step_ = 0;
};

// The session log written last in `folder` ("" when there is none): the one of the last save.
std::string NewestLog(const fs::path& folder) {
  std::string newest;
  fs::file_time_type newestTime{};
  std::error_code ec;
  // With the error code overload a missing folder gives an empty loop instead of an exception, and
  // the result stays "".
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    const auto time = entry.last_write_time(ec);
    // The first file is taken whatever its time. With equal times the one listed later wins, and
    // listing order is unspecified.
    if (newest.empty() || time >= newestTime) {
      newest = entry.path().string();
      newestTime = time;
    }
  }
  return newest;
}

}  // namespace

int RunDemoTour(const std::string& dirText, std::ostream& out, std::ostream& err) {
  // Made absolute so that the printed commands work from any current folder.
  const fs::path dir = fs::absolute(dirText);
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is missing also counts as
  // existing and is refused.
  if (fs::exists(fs::symlink_status(dir, ec))) {
    err << "bontaro demo: " << CellText(dirText)
        << " exists; the tour writes only into a new folder it creates (name one that does "
           "not exist)\n";
    return 1;
  }
  if (!fs::is_directory(dir.parent_path(), ec)) {
    err << "bontaro demo: the folder " << CellText(dir.parent_path().string())
        << " does not exist (the demo creates no folders but the one named)\n";
    return 1;
  }
  // mkdir makes one level only and fails if the name has appeared since the check above, so the
  // tour never adopts a folder it did not create. Mode 0700 keeps other users out.
  if (mkdir(dir.c_str(), 0700) != 0) {
    err << "bontaro demo: cannot create " << CellText(dirText) << ": " << std::strerror(errno)
        << "\n";
    return 1;
  }
  // Must come before the first command, so that the logs of the saves land where NewestLog looks
  // later.
  UseLogFolderForThisRun((dir / "logs").string());

  Tour tour(dir, out, err);
  const std::string db = tour.Path("shop.mdb");
  const std::string script = tour.Path("shop-updates.txt");
  const std::string csv = tour.Path("kunden.csv");
  const std::string select = "SELECT * FROM Kunden ORDER BY id";
  out << "A tour of bontaro in " << CellText(dir.string()) << ".\n"
      << "Every step is a command you can type again; all files it writes stay in this folder\n"
      << "(the session logs in its logs folder).\n";
  // Catches what the tour itself raises, such as a failed WriteNewFile. Exceptions derived from
  // std::exception in a command's run are already turned into an exit code by RunCommandLine.
  try {
    tour.Step("an example database, built by an update script");
    WriteNewFile(script, kUpdateScript);
    tour.Say("Wrote the update script " + CellText(script) + ":\n\n" + kUpdateScript);
    // The order is fixed: the update needs the database, and || skips it when create-db fails.
    // Each later step likewise relies on the tables and rows of the ones before.
    if (!tour.Run({"create-db", db}) || !tour.Run({"update", db, script})) return 1;

    tour.Step("import a CSV file into the table");
    WriteNewFile(csv, kCustomers);
    tour.Say("Wrote " + CellText(csv) + " (\";\"-separated, the first line names the fields).");
    if (!tour.Run({"import", csv, "--into", db, "--table", "Kunden"})) return 1;

    tour.Step("query the rows, sorted on the offline copy");
    if (!tour.Run({"query", db, select, "--sort", "Umsatz", "--desc"})) return 1;

    tour.Step("filter the loaded rows");
    if (!tour.Run({"query", db, select, "--filter", "Ort = Köln"})) return 1;

    tour.Step("compute a formula field and save the changes (written to the session log)");
    // Saving is essential here, because the pivot and the exports run their own SELECT and read
    // Brutto from the database. For an Umsatz of 8420.75 the formula gives 10020.6925, rounded to
    // 10020.69.
    if (!tour.Run(
            {"calc", db, select, "--set", "Brutto", "<Umsatz> * 1.19", "--round", "2", "--save"}))
      return 1;

    tour.Step("pivot: the sums per place");
    if (!tour.Run({"pivot", db, select, "--criteria", "Ort", "--values", "Umsatz;Brutto"}))
      return 1;

    tour.Step("export the rows to a CSV file and a workbook");
    if (!tour.Run({"export", db, select, "--csv", tour.Path("kunden-export.csv")}) ||
        !tour.Run({"export", db, select, "--xlsx", tour.Path("kunden.xlsx")}))
      return 1;

    tour.Step("the session log of the last save, checked against the database");
    // Looked up only after the calc step, the last one run with --save. An empty result is
    // explained and not treated as a failure, since the settings can send the logs elsewhere.
    const std::string log = NewestLog(dir / "logs");
    if (log.empty()) {
      tour.Say("No session log in " + CellText((dir / "logs").string()) +
               ": the settings name another \"LogPath\" for the logs.");
    } else {
      tour.Say(
          "Every save writes a session log; the update script, the import and the formula\n"
          "each wrote one (listed below). The last one:");
      if (!tour.Run({"log", log, "--verify", db})) return 1;
    }
  } catch (const std::exception& e) {
    err << "bontaro demo: " << CellText(e.what()) << "\n";
    return 1;
  }

  // The shared connection ends here, so the engine's lock and journal files are gone.
  if (auto& database = State().database) database->Close();
  out << "\n== Done. The files of this tour:\n";
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  // Directory iteration has no defined order; sorting makes the list the same from run to run.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) out << "  " << CellText(f) << "\n";
  out << "\nTry next:\n"
      << "  bontaro shell " << CellText(ShellWord(db)) << "      browse and edit the rows\n"
      << "  bontaro query " << CellText(ShellWord(db)) << " \"" << select << "\" --json\n"
      << "  bontaro sql " << CellText(ShellWord(db))
      << " \"DELETE * FROM Kunden WHERE Ort Like 'K*'\" --explain\n"
      << "  bontaro --help                      every command, each with --help and an "
         "example\n";
  return 0;
}

}  // namespace bontaro::tool

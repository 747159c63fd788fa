// Benchmark of DataLayer::Save against plain SQLite in the same run:
//   save_update: Save after changing one field in each of 100,000 loaded records, against a
//                prepared "UPDATE ... WHERE ID = ?" loop over the same rows in one transaction;
//   save_insert: 10,000 new records through AddNew / SetFieldValue / Save, against a prepared
//                INSERT loop reading last_insert_rowid, in one transaction.
// Both sides write the same values into their own copy of one database file, with the same
// journal mode and synchronous level, so each commit is as durable on both sides. Our side
// also writes the session log and flushes it to disk (one flush per Save) before its commit.
// Each turn runs in a fresh process, this program started again (the first save a user's
// program makes, without memory that an earlier turn of the same process left); the figure
// is the best of five turns per side. After every turn the two database files must hold the same
// schema and rows, else the benchmark fails. Prints one "bench:" line per figure.
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/ui/message_box.h"

namespace {

namespace fs = std::filesystem;
using bontaro::Variant;

constexpr int kUpdateRows = 100000;
constexpr int kInsertRows = 10000;
constexpr int kTurns = 5;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_save: FAILED: %s\n", what.c_str());
  std::exit(1);
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    Fail(std::string("sqlite: ") + sqlite3_errmsg(db));
}

// A database file with table t of `rows` rows, made through the engine.
void MakeDatabase(const std::string& path, int rows) {
  auto db = bontaro::dao::DBEngine().CreateDatabase(path);
  db->Execute("CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT(50), amount LONG)");
  db->Execute("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
              std::to_string(rows) + ") INSERT INTO t (name, amount) SELECT 'row ' || x, x FROM c");
  db->Close();
}

// The text of every row of `sql`, one line per row, read through a plain connection.
std::string Dump(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
  std::string out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      out += text ? text : "NULL";
      out += '|';
    }
    out += '\n';
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Fails loudly unless both files hold the same schema, rows and key counter.
void ExpectSameContents(const std::string& ours, const std::string& base, const char* what) {
  for (const char* sql : {"SELECT type, name, sql FROM sqlite_master ORDER BY type, name",
                          "SELECT ID, name, amount FROM t ORDER BY ID",
                          "SELECT name, seq FROM sqlite_sequence ORDER BY name"}) {
    if (Dump(ours, sql) != Dump(base, sql))
      Fail(std::string(what) + ": the databases differ after the save (" + sql + ")");
  }
}

// The journal mode and synchronous level of a connection, "wal/2" for example.
std::string Durability(sqlite3* db) {
  std::string out;
  for (const char* sql : {"PRAGMA journal_mode", "PRAGMA synchronous"}) {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
    if (sqlite3_step(st) == SQLITE_ROW)
      out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    out += '/';
  }
  return out;
}

// Runs one turn in a fresh process (this program run again with "--turn" and `args`) and
// returns the seconds it prints; exits when it fails.
double InChild(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) Fail("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    std::vector<std::string> all = {"bench_save", "--turn"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) std::exit(1);
  return std::stod(out);
}

// The durability that our connection to `path` has, as Durability() gives it.
std::string OurDurability(const std::string& path) {
  auto db = bontaro::dao::DBEngine().OpenDatabase(path);
  const std::string d = Durability(db->Connection().Handle());
  db->Close();
  return d;
}

sqlite3* OpenPlain(const std::string& path, const std::string& durability) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db);
  sqlite3_busy_timeout(db, 10000);
  Check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db);
  if (Durability(db) != durability)
    Fail("the baseline's journal mode and synchronous level " + Durability(db) +
         " differ from ours " + durability);
  return db;
}

// The amount that turn `turn` writes into row `id`.
int64_t NewAmount(int64_t id, int turn) {
  return id * 3 + turn + 1;
}

double BaseUpdate(const std::string& path, int turn, const std::string& durability) {
  sqlite3* db = OpenPlain(path, durability);
  // The rows are read first, as the DataLayer has them loaded.
  sqlite3_stmt* read = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT ID, amount FROM t", -1, &read, nullptr), db);
  std::vector<std::pair<int64_t, int64_t>> rows;
  while (sqlite3_step(read) == SQLITE_ROW)
    rows.emplace_back(sqlite3_column_int64(read, 0), sqlite3_column_int64(read, 1));
  sqlite3_finalize(read);
  const auto start = std::chrono::steady_clock::now();
  Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, "UPDATE t SET amount = ? WHERE ID = ?", -1, &st, nullptr), db);
  for (const auto& row : rows) {
    sqlite3_bind_int64(st, 1, NewAmount(row.first, turn));
    sqlite3_bind_int64(st, 2, row.first);
    Check(sqlite3_step(st), db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  const double s = Seconds(start);
  sqlite3_close(db);
  return s;
}

std::string NewName(int turn, int i) {
  return "new " + std::to_string(turn) + " " + std::to_string(i);
}

double BaseInsert(const std::string& path, int turn, const std::string& durability) {
  sqlite3* db = OpenPlain(path, durability);
  const auto start = std::chrono::steady_clock::now();
  Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO t (name, amount) VALUES (?, ?)", -1, &st, nullptr), db);
  std::vector<int64_t> ids;  // the new ids, as our side reads them back
  ids.reserve(kInsertRows);
  for (int i = 0; i < kInsertRows; ++i) {
    const std::string name = NewName(turn, i);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, i);
    Check(sqlite3_step(st), db);
    sqlite3_reset(st);
    ids.push_back(sqlite3_last_insert_rowid(db));
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  const double s = Seconds(start);
  sqlite3_close(db);
  if (ids.back() - ids.front() != kInsertRows - 1) Fail("baseline insert ids");
  return s;
}

// Loads `query` from the file into a new DataLayer, lets `untimed` work on it, then times
// `timed` and Save together; fails when Save fails or reports an error (the log's too).
template <class Untimed, class Timed>
double TimeSave(const std::string& path, const char* query, Untimed untimed, Timed timed) {
  auto db = bontaro::dao::DBEngine().OpenDatabase(path);
  double s = 0;
  {
    auto dl = bontaro::DataLayer::Create();
    dl->SetDatabase(db);
    dl->GetRecordset(query);
    untimed(*dl);
    const auto start = std::chrono::steady_clock::now();
    timed(*dl);
    const bool ok = dl->Save();
    s = Seconds(start);
    if (!ok || !dl->ErrorStatus().empty()) Fail("Save: " + dl->ErrorStatus());
  }
  db->Close();
  return s;
}

double OursUpdate(const std::string& path, int turn) {
  return TimeSave(
      path, "SELECT * FROM t",
      [turn](bontaro::DataLayer& dl) {
        for (int32_t i = 1; i <= dl.RecordCount(); ++i) {
          dl.MoveSpecific(i);
          const int64_t id = bontaro::CLng(dl.FieldValue("ID"));
          dl.SetFieldValue("", Variant(static_cast<int32_t>(NewAmount(id, turn))), 3);
        }
      },
      [](bontaro::DataLayer&) {});
}

double OursInsert(const std::string& path, int turn) {
  return TimeSave(
      path, "SELECT * FROM t WHERE ID = 0", [](bontaro::DataLayer&) {},
      [turn](bontaro::DataLayer& dl) {
        for (int i = 0; i < kInsertRows; ++i) {
          dl.AddNew();
          dl.SetFieldValue("name", Variant(NewName(turn, i)));
          dl.SetFieldValue("amount", Variant(int32_t{i}));
        }
      });
}

// The log entries a turn must have left: one file per turn with `entries` ACTION elements.
void ExpectLogged(const fs::path& logs, size_t files, size_t entriesPerFile) {
  size_t found = 0;
  for (const auto& e : fs::directory_iterator(logs)) {
    std::FILE* f = std::fopen(e.path().c_str(), "rb");
    if (!f) Fail("cannot read " + e.path().string());
    std::string text;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    size_t actions = 0;
    for (size_t p = text.find("<ACTION "); p != std::string::npos; p = text.find("<ACTION ", p + 1))
      ++actions;
    if (actions != entriesPerFile)
      Fail(e.path().string() + ": " + std::to_string(actions) + " log entries, expected " +
           std::to_string(entriesPerFile));
    ++found;
  }
  if (found != files) Fail("log files: " + std::to_string(found));
}

void Report(const char* name, double ours, double base) {
  std::printf("bench: %s ours=%.4f base=%.4f ratio=%.2f\n", name, ours, base,
              base > 0 ? ours / base : 0.0);
  std::fflush(stdout);
}

// One turn in this process: "--turn update|insert ours|base PATH TURN DURABILITY".
int Turn(char** argv) {
  bontaro::ui::SetMessageBoxHandler([](const std::string& prompt, int32_t, const std::string&) {
    std::fprintf(stderr, "message: %s\n", prompt.c_str());
    return bontaro::ui::vbCancel;
  });
  const std::string kind = argv[2], side = argv[3], path = argv[4], durability = argv[6];
  const int turn = std::stoi(argv[5]);
  double s = 0;
  if (kind == "update")
    s = side == "ours" ? OursUpdate(path, turn) : BaseUpdate(path, turn, durability);
  else
    s = side == "ours" ? OursInsert(path, turn) : BaseInsert(path, turn, durability);
  std::printf("%.9f\n", s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--turn") return Turn(argv);
  const fs::path dir =
      fs::temp_directory_path() / ("bontaro_bench_save_" + std::to_string(::getpid()));
  fs::create_directories(dir / "config");
  const fs::path logs = dir / "logs";
  fs::create_directories(logs);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  bontaro::SaveSetting(bontaro::kSettingsApp, bontaro::kSettingsSection, "LogPath", logs.string());

  const std::string ours = (dir / "ours.mdb").string();
  const std::string base = (dir / "base.mdb").string();
  MakeDatabase(ours, kUpdateRows);
  MakeDatabase(base, kUpdateRows);
  const std::string durability = OurDurability(ours);

  // The sides take turns, each turn in a process of its own; the best turn of each side.
  double baseUpdate = 1e9, oursUpdate = 1e9, baseInsert = 1e9, oursInsert = 1e9;
  for (int turn = 0; turn < kTurns; ++turn) {
    const std::string t = std::to_string(turn);
    baseUpdate = std::min(baseUpdate, InChild({"update", "base", base, t, durability}));
    oursUpdate = std::min(oursUpdate, InChild({"update", "ours", ours, t, durability}));
    ExpectSameContents(ours, base, "save_update");
  }
  ExpectLogged(logs, kTurns, kUpdateRows);
  Report("save_update", oursUpdate, baseUpdate);
  for (const auto& e : fs::directory_iterator(logs)) fs::remove(e.path());

  for (int turn = 0; turn < kTurns; ++turn) {
    const std::string t = std::to_string(turn);
    baseInsert = std::min(baseInsert, InChild({"insert", "base", base, t, durability}));
    oursInsert = std::min(oursInsert, InChild({"insert", "ours", ours, t, durability}));
    ExpectSameContents(ours, base, "save_insert");
  }
  // Per new record: NEWRECORD, then UPDATE for name, amount and the new id.
  ExpectLogged(logs, kTurns, 4 * kInsertRows);
  Report("save_insert", oursInsert, baseInsert);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

// Helpers the benchmark programs share: a loud failure, timing and the result line, a scratch
// folder and a filled test database, the comparable form of a loaded value with a digest over
// many of them, and running the benchmark's own program again in a fresh process (so that a
// figure is the first run in its process, as in a user's program).
#pragma once

#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/variant.h"

extern char** environ;

namespace bench {

// Prints "bench NAME: message" to standard error and ends the program with status 1.
[[noreturn]] inline void Fail(const char* name, const char* format, ...) {
  std::fprintf(stderr, "bench %s: FAILED: ", name);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::exit(1);
}

// Seconds on the steady clock since `since`.
inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Prints the result line "bench: NAME ours=S base=S ratio=R" (`decimals` for the seconds).
inline void Report(const char* name, double ours, double base, int decimals = 4) {
  std::printf("bench: %s ours=%.*f base=%.*f ratio=%.2f\n", name, decimals, ours, decimals, base,
              ours / base);
  std::fflush(stdout);
}

// A new folder "/tmp/PREFIX_XXXXXX" for the benchmark's files; one that cannot be made fails
// the benchmark `name`.
inline std::string MakeTempFolder(const char* name, const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  if (!mkdtemp(pattern.data())) Fail(name, "cannot make a folder: %s", std::strerror(errno));
  return pattern;
}

// Ends the benchmark `name` when an SQLite call did not succeed.
inline void CheckSqlite(const char* name, int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "bench %s: %s: %s\n", name, what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Creates the database `path` through the engine with `createSql` (so the declared types are
// its own), then runs `fillSql` on it over a plain SQLite connection.
inline void MakeDatabaseBySql(const char* name, const std::string& path, const char* createSql,
                              const std::string& fillSql) {
  auto db = bontaro::dao::DBEngine().CreateDatabase(path);
  db->Execute(createSql);
  db->Close();
  sqlite3* raw = nullptr;
  CheckSqlite(name, sqlite3_open(path.c_str(), &raw), raw, "open");
  CheckSqlite(name, sqlite3_exec(raw, fillSql.c_str(), nullptr, nullptr, nullptr), raw, "fill");
  sqlite3_close(raw);
}

// Creates the database `path` through the engine with `createSql`, then fills it over a plain
// SQLite connection in one transaction: `insertSql` prepared once, and for each i < count
// `bind(statement, i)` binds the row that is then inserted.
template <class Bind>
void MakeDatabaseByRows(const std::string& path, const char* createSql, const char* insertSql,
                        size_t count, Bind bind) {
  {
    auto db = bontaro::dao::DBEngine().CreateDatabase(path);
    db->Execute(createSql);
    db->Close();
  }
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(raw, insertSql, -1, &insert, nullptr);
  for (size_t i = 0; i < count; ++i) {
    bind(insert, i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
}

// A value as SQLite hands it out: null, whole number, floating point or text.
using Cell = std::variant<std::monostate, int64_t, double, std::string>;

// The cell a loaded value stands for: whole numbers and Booleans (True = -1) as integers,
// Single and Double as floating point, texts as they are, dates as the engine stores them
// ("yyyy-mm-dd hh:mm:ss"). Other kinds (Currency, byte arrays) do not occur in the tables.
inline Cell CellOf(const bontaro::Variant& v) {
  using namespace bontaro;
  switch (v.VarType()) {
    case vbNull:
    case vbEmpty:
      return std::monostate{};
    case vbBoolean:
      return int64_t{v.AsBoolean() ? -1 : 0};
    case vbByte:
    case vbInteger:
    case vbLong:
    case vbLongLong:
      return static_cast<int64_t>(v.NumberAsDouble());
    case vbSingle:
    case vbDouble:
      return v.NumberAsDouble();
    case vbString:
      return std::string(v.AsString());
    case vbDate: {
      int y, mo, d, h, mi, s;
      SplitDate(v.AsDate(), y, mo, d, h, mi, s);
      char text[32];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
      return std::string(text);
    }
    default:
      return std::string("<VarType ") + std::to_string(v.VarType()) + ">";
  }
}

inline std::string Show(const Cell& c) {
  if (std::holds_alternative<int64_t>(c)) return std::to_string(std::get<int64_t>(c));
  if (std::holds_alternative<double>(c)) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", std::get<double>(c));
    return text;
  }
  if (std::holds_alternative<std::string>(c)) return "'" + std::get<std::string>(c) + "'";
  return "NULL";
}

// An FNV-1a digest over a sequence of cells (kind and exact bytes of each), so that two
// processes can show that they hold the same values in the same order.
class Digest {
 public:
  void Add(const Cell& c) {
    const auto kind = static_cast<unsigned char>(c.index());
    Bytes(&kind, 1);
    if (const auto* i = std::get_if<int64_t>(&c)) Bytes(i, sizeof *i);
    if (const auto* d = std::get_if<double>(&c)) Bytes(d, sizeof *d);
    if (const auto* s = std::get_if<std::string>(&c)) {
      const uint64_t n = s->size();
      Bytes(&n, sizeof n);
      Bytes(s->data(), s->size());
    }
  }
  uint64_t Value() const { return h_; }

 private:
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 0x100000001b3ULL;
  }
  uint64_t h_ = 0xcbf29ce484222325ULL;
};

// Runs this program again (/proc/self/exe) with `args` and returns what it wrote to standard
// output; a child that does not end with status 0 fails the benchmark `name`.
inline std::string RunFreshProcess(const char* name, const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) Fail(name, "pipe: %s", std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> all{"/proc/self/exe"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) Fail(name, "cannot start a fresh process: %s", std::strerror(rc));
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(name, "the fresh process (%s) failed", args.empty() ? "" : args[0].c_str());
  return text;
}

// Runs the turn "--turn SIDE PATH" of the benchmark `name` in a fresh process, which prints
// its seconds and its digest in hex; returns the seconds after checking the digest.
inline double FreshTurn(const char* name, const std::string& side, const std::string& path,
                        uint64_t expected) {
  const std::string out = RunFreshProcess(name, {"--turn", side, path});
  double seconds = 0;
  uint64_t digest = 0;
  if (std::sscanf(out.c_str(), "%lf %" SCNx64, &seconds, &digest) != 2)
    Fail(name, "turn %s printed '%s'", side.c_str(), out.c_str());
  if (digest != expected)
    Fail(name, "turn %s computed other values (digest %016" PRIx64 ", expected %016" PRIx64 ")",
         side.c_str(), digest, expected);
  return seconds;
}

}  // namespace bench

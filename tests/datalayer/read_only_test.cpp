// Reading never changes the file: a query keeps a rollback-journal database byte for byte, and
// works in a folder or on a file that the user cannot write (then without a lock file, and
// only a write attempt reports that the database is read-only).
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "bontaro/runtime/conversions.h"
#include "datalayer_fixture.h"

namespace bontaro::testing {
namespace {

class ReadOnlyTest : public DataLayerTest {
 protected:
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::string JournalMode(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return mode;
  }
  static void SetJournal(const std::string& path, const std::string& mode) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, ("PRAGMA journal_mode=" + mode).c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // Loads the customers and reads the first name through a new DataLayer; "" when it failed.
  std::string ReadFirstName(const std::string& path) {
    auto dl = NewLayer();
    dl->SetDatabaseByPath(path);
    if (!dl->GetRecordset("SELECT * FROM Kunden ORDER BY ID")) return "";
    return CStr(dl->FieldValue("Name"));
  }
};

TEST_F(ReadOnlyTest, QueryKeepsTheFileAndItsJournalMode) {
  const std::string path = MakeCustomers();
  SetJournal(path, "delete");
  const std::string before = Bytes(path);
  EXPECT_EQ(ReadFirstName(path), "Müller");
  ResetState();  // closes the shared database
  EXPECT_EQ(Bytes(path), before) << "reading changed the file";
  EXPECT_EQ(JournalMode(path), "delete");
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

TEST_F(ReadOnlyTest, SaveKeepsTheRollbackJournal) {
  const std::string path = MakeCustomers();
  SetJournal(path, "delete");
  {
    auto dl = NewLayer();
    dl->SetDatabaseByPath(path);
    ASSERT_TRUE(dl->GetRecordset("SELECT * FROM Kunden ORDER BY ID"));
    dl->SetFieldValue("Ort", Variant("Berlin"));
    ASSERT_TRUE(dl->Save()) << State().errorText;
  }
  ResetState();
  EXPECT_EQ(JournalMode(path), "delete");
}

TEST_F(ReadOnlyTest, NewDatabaseUsesTheWriteAheadLogOnALocalDisk) {
  EXPECT_EQ(JournalMode(MakeCustomers()), "wal");
}

// Where the database lies and what this user may do there.
struct Place {
  const char* name;
  mode_t folderMode;
  mode_t fileMode;
};
constexpr Place kReadOnlyPlaces[] = {
    {"read-only folder", 0555, 0666},
    {"read-only folder and file", 0555, 0644},
    {"read-only file", 0777, 0444},
};

// The child's findings, one line each, "ok" when all went as expected.
std::string ReadAsUnprivilegedUser(const std::function<std::string()>& read) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::string result;
    // As root permissions do not bite: the reading is done as the user "nobody".
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      result = "could not drop privileges";
    if (result.empty()) result = read();
    (void)!write(out[1], result.data(), result.size());
    _exit(0);
  }
  close(out[1]);
  std::string result;
  char buf[256];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<size_t>(n));
  close(out[0]);
  waitpid(child, nullptr, 0);
  return result;
}

TEST_F(ReadOnlyTest, ReadsWhereTheUserCannotWrite) {
  for (const auto& place : kReadOnlyPlaces) {
    SCOPED_TRACE(place.name);
    ResetState();
    const std::string folder = dir_ + "/" + place.name;
    std::filesystem::create_directories(folder);
    const std::string made = MakeCustomers();
    const std::string path = folder + "/kunden.mdb";
    std::filesystem::rename(made, path);
    SetJournal(path, "wal");  // the hardest case: a reader would need the shared-memory file
    const std::string before = Bytes(path);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir_ + "/logs").c_str(), 0777), 0);
    ASSERT_EQ(chmod(path.c_str(), place.fileMode), 0);
    ASSERT_EQ(chmod(folder.c_str(), place.folderMode), 0);

    const std::string found = ReadAsUnprivilegedUser([&]() -> std::string {
      auto dl = NewLayer();
      dl->SetDatabaseByPath(path);
      if (!dl->GetRecordset("SELECT * FROM Kunden ORDER BY ID"))
        return "query failed: " + State().errorText;
      if (CStr(dl->FieldValue("Name")) != "Müller") return "wrong value";
      if (!State().errorText.empty()) return "error list after reading: " + State().errorText;
      if (std::filesystem::exists(dao::LockFilePath(path))) return "lock file made";
      dl->SetFieldValue("Ort", Variant("Berlin"));
      if (dl->Save()) return "a write was saved";
      if (State().errorText.find("read-only") == std::string::npos &&
          State().errorText.find("readonly") == std::string::npos)
        return "write failure not reported: " + State().errorText;
      return "ok";
    });
    EXPECT_EQ(found, "ok");
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(Bytes(path), before);
  }
}

}  // namespace
}  // namespace bontaro::testing

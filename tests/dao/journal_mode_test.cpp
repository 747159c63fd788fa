// Journal modes (the persistent ones: rollback journal or write-ahead log): opening and
// writing keep the file's own mode; a new file gets the write-ahead log unless it lies on a
// network file system.
#include <sqlite3.h>

#include "bontaro/platform/dao/file_system.h"
#include "dao_fixture.h"

namespace bontaro::dao::testing {
namespace {

class JournalModeTest : public DaoTest {
 protected:
  std::string Mode(const std::string& name) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(Path(name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return mode;
  }
};

TEST_F(JournalModeTest, OpeningAndWritingKeepTheFilesMode) {
  for (const char* mode : {"delete", "wal"}) {
    SCOPED_TRACE(mode);
    const std::string name = std::string(mode) + ".mdb";
    RawSql(Path(name), std::string("PRAGMA journal_mode=") + mode + "; CREATE TABLE t (v LONG)");
    {
      auto db = DBEngine().OpenDatabase(Path(name));
      db->Execute("INSERT INTO t VALUES (1)");
    }
    EXPECT_EQ(Mode(name), mode);
  }
}

TEST_F(JournalModeTest, NewDatabaseOnALocalDiskUsesTheWriteAheadLog) {
  ASSERT_FALSE(OnNetworkFileSystem(Path("new.mdb")));
  NewDb("new.mdb")->Close();
  EXPECT_EQ(Mode("new.mdb"), "wal");
}

TEST_F(JournalModeTest, NetworkFileSystemsAreRecognised) {
  struct Case {
    long type;
    bool network;
  };
  constexpr Case kCases[] = {
      {0x6969, true},       // NFS
      {0x517B, true},       // SMB
      {0xFF534D42, true},   // CIFS
      {0xFE534D42, true},   // SMB2
      {0xEF53, false},      // ext2/3/4
      {0x58465342, false},  // XFS
      {0x9123683E, false},  // Btrfs
      {0x01021994, false},  // tmpfs
      {0x794C7630, false},  // overlayfs
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(IsNetworkFileSystemType(c.type), c.network);
  }
  // statfs reports the CIFS magic number sign-extended on some platforms.
  EXPECT_TRUE(IsNetworkFileSystemType(static_cast<long>(static_cast<int32_t>(0xFF534D42))));
}

}  // namespace
}  // namespace bontaro::dao::testing

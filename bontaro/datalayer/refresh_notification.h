// Change notification without a query: on a server database, a save that inserted records
// announces the query key's new change token on a channel of that key, and a watching
// DataLayer reads the refresh table only when such an announcement arrived.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace bontaro {
namespace dao {
class Database;
}

// The notification channel of a query key: "bontaro_refresh_" and 16 hex digits of the hash
// of the key in lower case, an identifier of fixed length whatever the key holds.
std::string RefreshChannel(const std::string& key);

// Announces `token`, just written for `key`, to the listeners of `db`; delivered when the
// writing transaction commits. Nothing on a file. Engine errors are raised.
void AnnounceRefreshToken(dao::Database& db, const std::string& key, const std::string& token);

// One DataLayer's subscription to the announcements of its query key.
class RefreshSubscription {
 public:
  // Listens for `key` on `db` (again after the database or the key changed). False when the
  // database offers no notifications: every check then reads the refresh table.
  bool Listen(const std::shared_ptr<dao::Database>& db, const std::string& key);
  // Listens as above, then True when the check must read the refresh table: no
  // subscription, a new one, an announcement of a token other than `ownToken`, announcements
  // lost, or kQuietChecksTrusted checks in a row without one (what was announced while the
  // connection to the server was being made again is gone).
  bool NeedsQuery(const std::shared_ptr<dao::Database>& db, const std::string& key,
                  const std::string& ownToken);
  static constexpr int kQuietChecksTrusted = 10;
  // The next check reads the refresh table whatever arrives: an announced change this check
  // could not take in (the reload was held back) is not announced again.
  void ReadAgainNextCheck();

 private:
  std::weak_ptr<dao::Database> db_;
  std::string key_;
  std::string channel_;
  bool listening_ = false;
  bool fresh_ = false;  // subscribed since the last check
  uint64_t seen_ = 0;
  int quietChecks_ = 0;
};

}  // namespace bontaro

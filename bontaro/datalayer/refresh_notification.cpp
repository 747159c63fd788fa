#include "bontaro/datalayer/refresh_notification.h"

#include <cstdio>
#include <vector>

#include "bontaro/platform/dao/database.h"
#include "bontaro/runtime/text.h"

namespace bontaro {

std::string RefreshChannel(const std::string& key) {
  // FNV-1a: stable across processes and builds, unlike std::hash. A rare collision only
  // costs a query, since the refresh table decides.
  // The refresh table finds a key ignoring letter case, so keys that differ only in case
  // must share their channel.
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : LCase(key)) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("bontaro_refresh_") + digits;
}

void AnnounceRefreshToken(dao::Database& db, const std::string& key, const std::string& token) {
  if (db.OnServer()) db.Notify(RefreshChannel(key), token);
}

bool RefreshSubscription::Listen(const std::shared_ptr<dao::Database>& db, const std::string& key) {
  if (!db || !db->IsOpen()) return false;
  if (db_.lock() == db && key_ == key) return listening_;
  // A LISTEN inside the client's transaction would end with its rollback: the next check
  // tries again, and reads the table meanwhile.
  if (db->InTransaction()) return false;
  db_ = db;
  key_ = key;
  channel_ = RefreshChannel(key);
  listening_ = db->Listen(channel_);
  fresh_ = true;
  quietChecks_ = 0;
  // Only what arrives from now on counts; the first check reads the table anyway.
  seen_ = 0;
  bool lost = false;
  if (listening_) db->NotificationsSince(channel_, seen_, lost);
  return listening_;
}

bool RefreshSubscription::NeedsQuery(const std::shared_ptr<dao::Database>& db,
                                     const std::string& key, const std::string& ownToken) {
  if (!Listen(db, key)) return true;
  if (fresh_) {
    fresh_ = false;
    return true;
  }
  bool lost = false;
  const std::vector<std::string> tokens = db->NotificationsSince(channel_, seen_, lost);
  bool foreign = lost;
  for (const auto& token : tokens)
    if (token != ownToken) foreign = true;
  if (foreign || ++quietChecks_ >= kQuietChecksTrusted) {
    quietChecks_ = 0;
    return true;
  }
  return false;
}

void RefreshSubscription::ReadAgainNextCheck() {
  fresh_ = true;
}

}  // namespace bontaro

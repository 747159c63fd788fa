// DataLayer change notification: reloading (Refresh), the periodic check for other clients'
// insertions on a timer of this thread, and the change token written after insertions.
#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/query_service.h"
#include "bontaro/datalayer/refresh_notification.h"
#include "bontaro/datalayer/refresh_table.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/ui/event_loop.h"

namespace bontaro {
namespace {

// The timer window's timer interval.
constexpr int64_t kRefreshTickMs = 60000;

// Seconds on this thread's (replaceable) clock.
double ClockSeconds() {
  return std::chrono::duration<double>(ui::ClockNow().time_since_epoch()).count();
}

}  // namespace

Variant DataLayer::Refresh(const bool& bolSaveChanges) {
  if (!loaded_) ErrorStatus("Recordset not Loaded!");
  if (bolSaveChanges) {
    Save();
    // A save that failed leaves its changes marked; reloading now would throw them away, so the
    // offline data stays as it is (the save's failure is in the error list).
    if (dataChanged_) return Variant();
  }
  // An active filter ends here; its whole history is applied again to the reloaded rows.
  const bool wasFiltered = filterActive_;
  DeleteFilter();

  recordset_ = clsOfflineRecordset::Create();
  auto& state = State();
  int32_t type = 0;
  state.runningRecordset = ::bontaro::GetRecordset(sqlInUse_, type);
  bool ok = false;
  if (state.runningRecordset)
    ok = recordset_->FillFromDAORecordset(state.runningRecordset, true, false);
  if (ok) position_ = 1;
  if (ok && wasFiltered) ReapplyFilterHistory();
  return Variant();
}

void DataLayer::RefreshTimer(const bool& Active, const int32_t& TimerIntervalMinutes,
                             const bool& SaveChangesOnRefresh) {
  if (!State().databaseSet) {
    ErrorStatus("RefreshTimer: You cannot use this method when you have no database set");
    return;
  }
  try {
    saveOnRefresh_ = SaveChangesOnRefresh;
    refreshInterval_ = std::to_string(TimerIntervalMinutes);
    if (refreshInterval_.size() == 1) refreshInterval_ = "0" + refreshInterval_;
    if (!Active) {
      ReleaseRefreshTimer();
      refreshTimerActive_ = false;
      return;
    }
    if (refreshTimerId_ == 0) {
      // The timer holds the object weakly: a destroyed DataLayer is never called back.
      std::weak_ptr<DataLayer> self = weak_from_this();
      refreshTimerId_ = ui::StartTimer(kRefreshTickMs, [self] {
        if (auto dl = self.lock()) dl->RefreshTimerForm_TimerCall();
      });
    }
    refreshTimerActive_ = true;
    // Announcements from now on reach this object; a database without them changes nothing.
    refreshSubscription_.Listen(State().database, RefreshQueryKey(sqlInUse_));
  } catch (const std::exception& e) {
    ErrorStatus("Error when setting RefreshTimer: " + DescriptionOf(e));
  }
}

void DataLayer::ReleaseRefreshTimer() {
  if (refreshTimerId_ != 0) ui::StopTimer(refreshTimerId_);
  refreshTimerId_ = 0;
}

void DataLayer::RefreshTimerForm_TimerCall() {
  const double now = ClockSeconds();
  // A tick that lands exactly on the due time counts as after it.
  if (nextRefreshCheck_ > now) return;
  // A failure here (a database that went away, a broken query) is reported and the check
  // runs again at its next due time; it never reaches the host's event loop.
  try {
    // Intervals are whole minutes; negative ones count as 0.
    int64_t minutes = 0;
    try {
      minutes = std::stoll(refreshInterval_);
    } catch (const std::exception&) {
      minutes = 0;
    }
    if (minutes < 0) minutes = 0;
    nextRefreshCheck_ = now + static_cast<double>(minutes) * 60.0;

    const std::string failure = EnsureRefreshTable();
    if (!failure.empty()) {
      // The timer stops but the object stays marked active; RefreshTimer True restarts it.
      ReleaseRefreshTimer();
      ErrorStatus(failure);
      return;
    }
    const std::string key = RefreshQueryKey(sqlInUse_);
    // With a known token, only an announcement of another one makes the table worth reading.
    if (!refreshSubscription_.NeedsQuery(State().database, key, refreshToken_) &&
        !refreshToken_.empty())
      return;
    auto rows = OpenRefreshRows(State().database, key);
    if (rows->IsEOF() && rows->IsBOF()) {
      refreshToken_ = WriteNewRefreshToken(*rows, key);
      rows->Close();
      return;
    }
    const Variant stored = rows->Fields("Guid")->Value();
    rows->Close();
    const std::string token = stored.IsString() ? std::string(stored.AsString()) : std::string();
    if (token != refreshToken_) {
      const std::string known = refreshToken_;
      if (!known.empty()) {
        Refresh(saveOnRefresh_);
        // Changes that could not be saved kept the old rows: the next check tries again.
        if (saveOnRefresh_ && dataChanged_) {
          refreshSubscription_.ReadAgainNextCheck();
          return;
        }
      }
      // A save inside that reload may have written a newer token of our own: keep that one.
      if (refreshToken_ == known) refreshToken_ = token;
    }
  } catch (const std::exception& e) {
    ErrorStatus("DataLayer.RefreshTimerForm_TimerCall: " + DescriptionOf(e));
  }
}

void DataLayer::ApplyNewRefreshToken() {
  try {
    // A save before the timer's first check finds no table yet; without it the insertion
    // would reach no other client, so the table is made here too.
    const std::string failure = EnsureRefreshTable();
    if (!failure.empty()) {
      ErrorStatus(failure);
      return;
    }
    const std::string key = RefreshQueryKey(sqlInUse_);
    auto rows = OpenRefreshRows(State().database, key);
    refreshToken_ = WriteNewRefreshToken(*rows, key);
    rows->Close();
    // Inside the save's transaction: listeners hear of it when the insertions are committed.
    AnnounceRefreshToken(*State().database, key, refreshToken_);
  } catch (const std::exception& e) {
    ErrorStatus("DataLayer.ApplyNewRefreshToken: " + DescriptionOf(e));
  }
}

std::string DataLayer::EnsureRefreshTable() {
  return EnsureRefreshTableExists();
}

}  // namespace bontaro

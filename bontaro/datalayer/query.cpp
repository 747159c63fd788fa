// DataLayer query execution: GetRecordset loads the rows of a SELECT into a new offline
// recordset, opening the standard database from the settings when none is set; the shared
// helper GetRecordset runs the statement with the Retry/Cancel dialog.
#include <exception>
#include <string>

#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/query_service.h"
#include "bontaro/datalayer/shared_database.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/settings/protected_secret.h"
#include "bontaro/platform/settings/settings_store.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/text.h"
#include "bontaro/ui/message_box.h"

namespace bontaro {
namespace {

constexpr int32_t kDbOpenDynaset = 2;
constexpr int32_t kDbSeeChanges = 512;
constexpr int32_t kNeedsSeeChanges = 3622;

int32_t NumberOf(const std::exception& e) {
  if (auto* a = dynamic_cast<const AutomationError*>(&e)) return a->Number();
  return 0;
}

const char kNoDatabaseText[] =
    "Interner Fehler, die Datenbank wurde nicht gesetzt. Bitte peitschen Sie den Programmierer "
    "aus, weil dieser nicht korrekt gearbeitet hat. \r\n\r\n"
    "Use Property SetDatabase and hand the Dao Database Object over to the Class!";

}  // namespace

// Loops until the query opens or the attempt is given up. A type of 0 is replaced by dynaset in
// the caller's variable too. Error 3622 is retried once without asking; other failures bring up
// the dialog, where anything but Retry returns null. After one Retry, the next failure not covered
// by that silent attempt raises error 17 instead of asking again.
std::shared_ptr<dao::Recordset> GetRecordset(const std::string& strSQL, ByRef<int32_t> type) {
  if (type.get() == 0) type.set(kDbOpenDynaset);
  bool seeChanges = false;
  int asked = 0;
  std::shared_ptr<dao::QueryDef> query;
  for (;;) {
    try {
      const auto& db = State().database;
      if (!db) RaiseRuntimeError(91);
      // Kept across passes so that a retry reopens the same query; if creating it was what failed,
      // it is still null and is tried again. The empty name makes a temporary DAO query that is
      // not saved in the database.
      if (!query) query = db->CreateQueryDef("", strSQL);
      return seeChanges ? query->OpenRecordset(kDbOpenDynaset, kDbSeeChanges)
                        : query->OpenRecordset(type.get());
    } catch (const std::exception& e) {
      if (NumberOf(e) == kNeedsSeeChanges && !seeChanges) {
        // The flag bounds the silent retry: a second 3622 goes on to the dialog. The next pass
        // ignores type and opens a dynaset.
        seeChanges = true;
        continue;
      }
      const std::string description = DescriptionOf(e);
      if (asked == 0) {
        const int32_t answer = ui::MsgBox(
            "Es ist ein Datenbank-Abfragefehler entstanden. Eine Abfrage ist nicht korrekt und "
            "hat einen Fehler erzeugt.\r\n\r\nInterner Fehler: " +
                description + "\r\nSQL-Abfrage: " + strSQL,
            ui::vbRetryCancel, "Fehler bei der Datenbank-Kommunikation");
        // Anything but Retry (Cancel, or a box that could not be answered) ends quietly.
        if (answer != ui::vbRetry) return nullptr;
        ++asked;
        continue;
      }
      RaiseError(
          17, "BontaroDataLayer.ModService.GetRecordset",
          "Datenbank-Abfragefehler. Interner Fehler: " + description + " | SQL-Abfrage: " + strSQL);
    }
  }
}

// The new list replaces dbFieldNames_ only once complete, so an error midway leaves the old names
// in place.
void DataLayer::CollectDBFieldNames(const dao::Recordset& rs) {
  auto names = Collection<std::string>::Create();
  const auto fields = rs.Fields();
  const int32_t count = fields->Count();
  names->Reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) names->Add(fields->Item(i)->Name());
  dbFieldNames_ = std::move(names);
}

bool DataLayer::GetRecordset(const std::string& strSQL, ByRef<bool> WithRealtimeSave) {
  const std::string head = UCase(Left(strSQL, 6));
  if (head == "INSERT" || head == "UPDATE") {
    ErrorStatus("UPDATE or INSERT Statements are not allowed for the Method GetRecordset");
    return false;
  }
  // A loaded recordset is kept: the call returns false before touching it, without an error
  // status.
  if (loaded_) return false;

  auto& state = State();
  if (!state.databaseSet) {
    const std::string dbPath = GetSetting(kSettingsApp, kSettingsSection, "DBPath", "");
    if (dbPath.empty()) {
      ShowMessage(kNoDatabaseText, ui::vbCritical, "Interner Fehler");
      return false;
    }
    const std::string workgroup = GetSetting(kSettingsApp, kSettingsSection, "Workgroup", "");
    if (!workgroup.empty()) {
      SetDatabaseByPathAndWorkgroup(
          dbPath, workgroup, GetSetting(kSettingsApp, kSettingsSection, "Username", ""),
          GetProtectedSetting(kSettingsApp, kSettingsSection, "Password", ""));
    } else {
      // Opened for this query only: the mark stays False, so the next query opens it again.
      state.database = OpenEngineDatabase(dbPath);
    }
  }

  sqlInUse_ = strSQL;
  // Replaced before the query runs, so a failed or cancelled query does not bring the earlier
  // recordset back.
  recordset_ = clsOfflineRecordset::Create();

  bool ok = false;
  int32_t type = 0;
  // The full qualification is needed because the member of the same name hides the helper. A type
  // of 0 asks for the default dynaset.
  state.runningRecordset = ::bontaro::GetRecordset(strSQL, type);
  if (!state.runningRecordset) {
    // Null means the dialog ended without Retry; the caller's flag is cleared, and the assignment
    // to realtimeSave below picks that up.
    WithRealtimeSave.set(false);
  } else {
    CollectDBFieldNames(*state.runningRecordset);
    ok = recordset_->FillFromDAORecordset(state.runningRecordset, true, true);
    // A load the engine broke off (a damaged file) says why.
    if (!ok && !recordset_->LastFillError().empty())
      ErrorStatus("GetRecordset: " + recordset_->LastFillError());
    if (ok) {
      if (recordset_->RecordCount() >= 1) {
        loaded_ = true;
        position_ = 1;
      } else {
        // No rows is still a success: the method returns true, but loaded_ stays false, so a later
        // call is not turned away by the check above.
        emptyResult_ = true;
      }
    }
  }
  state.realtimeSave = WithRealtimeSave.get();
  return ok;
}

}  // namespace bontaro

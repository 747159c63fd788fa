// The refresh table: its query key, reading and writing its change tokens, and creating it.
#include "bontaro/datalayer/refresh_table.h"

#include <exception>

#include "bontaro/log/guid.h"
#include "bontaro/log/text_helpers.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/schema/table_manager.h"

namespace bontaro {

// Timer checks, token writes and announcements all build their key here, so one SQL text leads to
// one row and one channel. For example, SELECT "a" FROM t becomes SELECT a FROM t; single quotes
// stay.
std::string RefreshQueryKey(const std::string& sql) {
  std::string text = sql;
  std::string quote = "\"";
  std::string none;
  return ReplaceAll(text, quote, none);
}

std::shared_ptr<dao::Recordset> OpenRefreshRows(const std::shared_ptr<dao::Database>& db,
                                                const std::string& key) {
  if (!db) RaiseRuntimeError(91);
  // The key column "ID" is read too: the engine writes a row back by its key.
  auto query = db->CreateQueryDef("", std::string("SELECT ID, Guid, Query FROM ") +
                                          kRefreshTableName + " WHERE Query = :refresh_key");
  // The key is itself SQL text and may hold single quotes, which would end a literal early if it
  // were pasted into the WHERE clause.
  query->Parameters(std::string_view("refresh_key"))->Value(Variant(key));
  return query->OpenRecordset(dao::dbOpenDynaset, dao::dbSeeChanges);
}

// The caller keeps the returned token as its own, so its next timer check finds the same token in
// the table and does not reload for its own insertion.
std::string WriteNewRefreshToken(dao::Recordset& rows, const std::string& key) {
  const std::string token = CreateGuidString();
  if (rows.IsEOF() && rows.IsBOF()) {
    rows.AddNew();
    rows.Fields("Query")->Value(Variant(key));
    rows.Fields("Guid")->Value(Variant(token));
    rows.Update();
    return token;
  }
  rows.MoveFirst();
  rows.Edit();
  rows.Fields("Guid")->Value(Variant(token));
  rows.Update();
  // Later checks compare against what the table returns, so the token is read back after the
  // update; the generated one serves only if the column yields no text.
  const Variant stored = rows.Fields("Guid")->Value();
  return stored.IsString() ? std::string(stored.AsString()) : token;
}

// Exceptions end here as text, so callers need only test the result for being empty.
std::string EnsureRefreshTableExists() {
  auto& state = State();
  bool failed = false;
  std::string failure;
  try {
    auto manager = clsTableManager::Create();
    manager->KeepDBOpen(true);
    if (!state.refreshTableExists) {
      auto tables = manager->TableList();
      for (const auto& name : tables->Items())
        if (name == kRefreshTableName) state.refreshTableExists = true;
    }
    if (!state.refreshTableExists) {
      if (!manager->CreateTable(kRefreshTableName)) {
        failed = true;
      } else {
        // "ID" meets the table's own auto-numbered "id", which counts as success.
        int32_t idType = dbLongWithAttributes2;
        int32_t textType = dao::dbText;
        int32_t textType2 = dao::dbText;
        // The && chain stops at the first column that fails, so the error status read below
        // belongs to that column.
        const bool ok = manager->AppendField(kRefreshTableName, "ID", idType) &&
                        manager->AppendField(kRefreshTableName, "Query", textType) &&
                        manager->AppendField(kRefreshTableName, "Guid", textType2);
        if (ok) {
          state.refreshTableExists = true;
        } else {
          failed = true;
          failure = manager->ErrorStatus();
        }
      }
    }
  } catch (const std::exception& e) {
    failed = true;
    failure = DescriptionOf(e);
  }
  // The flag decides, not the text: a refused CreateTable leaves the description empty and must
  // still count as a failure.
  if (!failed) return std::string();
  return std::string("Could not create or update table ") + kRefreshTableName + "! " + failure;
}

}  // namespace bontaro

// clsUpdateDB: the action list, the bookkeeping table and the run that applies each action
// once. Actions are carried out through the Parent table manager; the bookkeeping rows are
// read and written through a DataLayer of the object's own.
#include "bontaro/schema/update_db.h"

#include <algorithm>
#include <exception>

#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/saving_helpers.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/schema/sql_identifier.h"
#include "bontaro/schema/table_manager.h"
#include "bontaro/ui/message_box.h"

namespace bontaro {
namespace {

constexpr const char* kUpdateSource = "BontaroDataLayer.clsUpdateDB";
constexpr const char* kFirstRowText = "CreateTable;sys_bontarodatalayer";
constexpr const char* kActionColumn = "UpdateString";

// Part `index` (1-based) of an encoded action.
std::string Part(const std::string& entry, int32_t index) {
  return GetToken(entry, std::string(";"), index);
}

// The leading numeric value of a part (0 when it does not start with a number).
double Number(const std::string& part) {
  return Val(part);
}

// A required option that is missing: reported with empty source and description.
struct MissingOption {};

// The highest UpdateID among the loaded rows of `work` (0 without rows). The highest, not the
// last row's: actions applied in list order may have been recorded with falling numbers.
double HighestRecordedNumber(DataLayer& work) {
  double highest = 0;
  const int32_t count = work.RecordCount();
  for (int32_t i = 1; i <= count; ++i) {
    work.MoveSpecific(i);
    const Variant value = work.FieldValue("UpdateID");
    if (IsNumeric(value)) highest = std::max(highest, CDbl(value));
  }
  work.MoveLast();
  return highest;
}

// Appends one bookkeeping row and saves it at once; a row that cannot be saved is raised, so
// that an applied action is never silently left unrecorded.
void RecordRow(DataLayer& work, const Variant& updateId, const std::string& updateString,
               const std::string& table) {
  work.AddNew();
  work.SetFieldValue("UpdateID", updateId);
  work.SetFieldValue("UpdateString", updateString);
  if (!work.Save()) {
    RaiseError(
        3000, kUpdateSource,
        "Update action '" + updateString + "' could not be recorded in table '" + table + "'");
  }
}

// Loads every row of the bookkeeping table into `work`. A load that gave no recordset (the
// query helper's box was cancelled) is raised: read as "no rows", it would apply every action
// again.
void LoadBookkeeping(DataLayer& work, const std::string& table) {
  if (!work.GetRecordset("SELECT * FROM " + QuoteIdentifier(table))) {
    RaiseError(3000, kUpdateSource, "Update table '" + table + "' could not be read");
  }
}

// The actions column holds texts of any length (a memo): an action longer than a text
// column's size could be applied but never recorded, and would then be applied again on every
// run. A text column of a table made before is widened to a memo, its rows kept, all or
// nothing.
void WidenActionColumn(const std::string& table) {
  const auto& db = State().database;
  if (!db) RaiseRuntimeError(91);
  auto def = db->TableDefs()->Item(table);
  const auto fields = def->Fields();
  const int32_t at = fields->IndexOf(kActionColumn);
  if (at < 0 || fields->Item(at)->Type() != dao::dbText) return;
  const std::string name = fields->Item(at)->Name();
  const std::string wide = name + "_memo";
  db->Execute("SAVEPOINT bontaro_widen");
  try {
    def->AddColumn(def->CreateField(wide, dao::dbMemo));
    db->Execute("UPDATE " + QuoteIdentifier(def->Name()) + " SET " + QuoteIdentifier(wide) + " = " +
                QuoteIdentifier(name));
    def->DropColumn(name);
    def->RenameColumn(wide, name);
    db->Execute("RELEASE bontaro_widen");
  } catch (...) {
    db->Execute("ROLLBACK TO bontaro_widen");
    db->Execute("RELEASE bontaro_widen");
    throw;
  }
}

}  // namespace

std::shared_ptr<clsUpdateDB> clsUpdateDB::Create() {
  return std::shared_ptr<clsUpdateDB>(new clsUpdateDB());
}

Variant clsUpdateDB::AppendUpdateAction(ByRef<int32_t> UpdateNumber, ByRef<int32_t> Action,
                                        ByRef<std::string> Option1, ByRef<std::string> Option2,
                                        ByRef<std::string> Option3) {
  actions_.push_back(std::to_string(*UpdateNumber) + ";" + std::to_string(*Action) + ";" +
                     *Option1 + ";" + *Option2 + ";" + *Option3);
  return Variant();
}

std::shared_ptr<DataLayer> clsUpdateDB::OpenWorkDataLayer() {
  try {
    auto work = DataLayer::Create();
    auto& state = State();
    if (!state.database) RaiseRuntimeError(91);
    // A server database's name shows no password, so it is not opened again by it: the work
    // goes through the open one.
    if (state.database->OnServer()) {
      work->SetDatabase(state.database);
      return work;
    }
    const std::string name = state.database->Name();
    if (!state.workgroupFile.empty()) {
      work->SetDatabaseByPathAndWorkgroup(name, state.workgroupFile, state.workgroupUser,
                                          state.workgroupPassword);
    } else {
      work->SetDatabaseByPath(name);
    }
    // The DataLayer reports a failed open in the error list and clears the mark.
    if (!state.databaseSet) {
      RaiseError(dao::kErrCannotOpen, kUpdateSource,
                 "Fehler beim Öffnen der angegebenen Datenbank: " + name);
    }
    return work;
  } catch (const std::exception& e) {
    ui::MsgBox("Database not set!\r\n" + DescriptionOf(e), ui::vbOKOnly + ui::vbCritical,
               "Fehler beim DB-Update");
    return nullptr;
  }
}

bool clsUpdateDB::PrepareUpdateTable(std::string table) {
  if (table.empty()) table = kUpdateTableName;
  try {
    auto parent = Parent();
    if (!parent) RaiseRuntimeError(91);
    auto tables = parent->TableList();
    const bool exists = std::any_of(tables->begin(), tables->end(),
                                    [&](const std::string& name) { return name == table; });
    if (!exists) {
      parent->CreateTable(table);
      parent->AppendField(table, "id", dbLongWithAttributes2);
      parent->SetIndex(table, "id", true);
      parent->AppendField(table, "UpdateID", dao::dbLong);
      parent->AppendField(table, kActionColumn, dao::dbMemo);
    } else {
      WidenActionColumn(table);
    }
    auto work = OpenWorkDataLayer();
    if (!work) RaiseRuntimeError(91);
    LoadBookkeeping(*work, table);
    if (work->RecordCount() == 0) RecordRow(*work, Variant(int32_t{0}), kFirstRowText, table);
    return true;
  } catch (const std::exception& e) {
    ui::MsgBox("Fehler beim DB-Update:\r\n" + DescriptionOf(e), ui::vbOKOnly + ui::vbCritical,
               "Fehler!");
    return false;
  }
}

bool clsUpdateDB::RunUpdateAction(const std::string& entry) {
  const double code = Number(Part(entry, 2));
  if (code < kActionCreateTable || code > kActionSetIndex || code != static_cast<int>(code)) {
    return false;
  }
  const std::string option1 = Part(entry, 3);
  const std::string option2 = Part(entry, 4);
  const std::string option3 = Part(entry, 5);
  try {
    auto parent = Parent();
    if (!parent) RaiseRuntimeError(91);
    switch (static_cast<int>(code)) {
      case kActionCreateTable:
        return parent->CreateTable(option1);
      case kActionDeleteTable:
        return parent->DeleteTable(option1);
      case kActionAppendField: {
        if (option2.empty()) throw MissingOption{};
        int32_t type = option3.empty() ? dao::dbText : CLng(Variant(Number(option3)));
        return parent->AppendField(option1, option2, type);
      }
      case kActionRemoveField:
        if (option2.empty()) throw MissingOption{};
        return parent->RemoveField(option1, option2);
      default: {  // kActionSetIndex
        if (option2.empty() || option3.empty()) throw MissingOption{};
        const bool primary = CBool(Variant(option3));
        return parent->SetIndex(option1, option2, primary);
      }
    }
  } catch (const MissingOption&) {
    ui::MsgBox("Ein Datenbank-Update hat einen Fehler verursacht: \r\n");
  } catch (const AutomationError& e) {
    ui::MsgBox("Ein Datenbank-Update hat einen Fehler verursacht: " + e.Source() + "\r\n" +
               e.Description());
  } catch (const std::exception& e) {
    ui::MsgBox("Ein Datenbank-Update hat einen Fehler verursacht: \r\n" + DescriptionOf(e));
  }
  return false;
}

Variant clsUpdateDB::UpdateDatabase(ByRef<std::string> AlternativeUpdateTableName) {
  if (actions_.empty()) actions_.push_back("0;0");
  if (AlternativeUpdateTableName->empty()) AlternativeUpdateTableName.set(kUpdateTableName);
  const std::string table = *AlternativeUpdateTableName;
  if (!PrepareUpdateTable(table)) return Variant();

  auto work = OpenWorkDataLayer();
  if (!work) RaiseRuntimeError(91, kUpdateSource);
  LoadBookkeeping(*work, table);
  const double last = HighestRecordedNumber(*work);

  for (const std::string& entry : actions_) {
    const double number = Number(Part(entry, 1));
    if (number <= last) continue;
    if (!RunUpdateAction(entry)) {
      ui::MsgBox(
          "Ein Fehler wurde im Datenbank-Update festgestellt. Die Datenbank kann nicht weiter "
          "angepasst werden.\r\nBitte konsultieren Sie den Software-Hersteller!",
          ui::vbOKOnly + ui::vbCritical, "Fehler im Database-Update");
      break;
    }
    RecordRow(*work, Variant(CLng(Variant(number))), entry, table);
  }
  work->Save();
  return Variant();
}

}  // namespace bontaro

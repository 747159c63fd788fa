// clsTableManager: tables, fields, indexes, the table list, field types and query fields of
// the open database.
#include <exception>

#include "bontaro/datalayer/query_service.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/schema/sql_identifier.h"
#include "bontaro/schema/table_manager.h"
#include "bontaro/ui/message_box.h"

namespace bontaro {
namespace {

// The reference owns nothing; it holds only while State().database keeps the same database.
// Members that call this inside their try block turn error 91 into their own failure result.
dao::Database& SharedDatabase() {
  auto& db = State().database;
  if (!db) RaiseRuntimeError(91);
  return *db;
}

// The table definition whose name equals `name` exactly; 3265 when no table has it.
std::shared_ptr<dao::TableDef> FindTable(const std::string& name) {
  auto tables = SharedDatabase().TableDefs();
  const int32_t count = tables->Count();
  for (int32_t i = 0; i < count; ++i) {
    auto table = tables->Item(i);
    // The comparison is case-sensitive: "kunden" does not find a table named "Kunden" and ends in
    // error 3265.
    if (table->Name() == name) return table;
  }
  dao::RaiseDao(dao::kErrItemNotFound, "DAO.TableDefs");
}

// The recordset of `sql` through the shared query helper; 91 when the user cancelled it.
std::shared_ptr<dao::Recordset> OpenQuery(const std::string& sql) {
  int32_t type = 0;
  auto rs = GetRecordset(sql, type);
  if (!rs) RaiseRuntimeError(91);
  return rs;
}

}  // namespace

bool clsTableManager::RenameField(const std::string& strTable, const std::string& strExistingField,
                                  const std::string& strNameAs) {
  // The guard stands outside the try block so that error 40000 reaches the caller instead of
  // becoming False.
  RequireDatabase();
  try {
    // A missing table raises 3265 inside the try block, so it ends as False with a description,
    // just as a failure of the rename itself does.
    FindTable(strTable)->Fields()->Item(strExistingField)->Name(strNameAs);
    return true;
  } catch (const std::exception& e) {
    errorStatus_ = DescriptionOf(e);
    return false;
  }
}

bool clsTableManager::RemoveField(const std::string& strTable, const std::string& strField) {
  RequireDatabase();
  try {
    FindTable(strTable)->Fields()->Delete(strField);
    return true;
  } catch (const std::exception& e) {
    errorStatus_ = DescriptionOf(e);
    return false;
  }
}

// The type comes from the column of an opened recordset, not from the table definition, and no row
// is needed. It is read before Close because the field belongs to the recordset. A cancelled query
// arrives here as error 91, which both callers turn into their box and empty result.
int32_t clsTableManager::QueryFieldType(const std::string& strTable, const std::string& strField) {
  auto rs = OpenQuery("SELECT " + QuoteIdentifier(strField) + " FROM " + QuoteIdentifier(strTable));
  const int32_t type = rs->Fields(0)->Type();
  rs->Close();
  return type;
}

std::string clsTableManager::GetFieldType(const std::string& strTable,
                                          const std::string& strField) {
  RequireDatabase();
  try {
    switch (QueryFieldType(strTable, strField)) {
      case dao::dbBoolean:
        return "bool";
      case dao::dbLong:
        return "zahl";
      case dao::dbDate:
        return "datum";
      case dao::dbText:
        return "text";
      case dao::dbMemo:
        return "memo";
      // A field of another type gives the same "" as a failure; only the message box tells the two
      // apart.
      default:
        return "";
    }
  } catch (const std::exception& e) {
    ui::MsgBox("Fehler in der Funktion GetFieldType: \r\n" + DescriptionOf(e),
               ui::vbOKOnly + ui::vbExclamation, "Bontaro DataLayer:clsTableManager");
    return "";
  }
}

int32_t clsTableManager::GetFieldTypeEnum(const std::string& strTable,
                                          const std::string& strField) {
  RequireDatabase();
  try {
    return QueryFieldType(strTable, strField);
  } catch (const std::exception& e) {
    ui::MsgBox("Fehler in der Funktion GetFieldType: \r\n" + DescriptionOf(e),
               ui::vbOKOnly + ui::vbExclamation, "Bontaro DataLayer:clsTableManager");
    return 0;
  }
}

std::shared_ptr<Collection<std::string>> clsTableManager::ListQueryFields(
    const std::string& strQuery) {
  RequireDatabase();
  // There is no try block here, so error 91 of a cancelled query reaches the caller as well.
  auto rs = OpenQuery(strQuery);
  auto list = Collection<std::string>::Create();
  auto fields = rs->Fields();
  const int32_t count = fields->Count();
  for (int32_t i = 0; i < count; ++i) {
    auto field = fields->Item(i);
    // The dot is added even when SourceTable is empty: a column Total without a source table is
    // listed as ".Total". The list holds finished strings, so it stays usable after the recordset
    // is closed.
    list->Add(field->SourceTable() + "." + field->Name());
  }
  rs->Close();
  return list;
}

bool clsTableManager::SetIndex(const std::string& strTable, const std::string& strField,
                               const bool& bolPrimary) {
  RequireDatabase();
  try {
    auto table = FindTable(strTable);
    // The name is derived from the field alone: "id" gives "idindex", so a second index on the
    // same field would ask for the same name.
    auto index = table->CreateIndex(strField + "index");
    index->Fields()->Append(index->CreateField(strField));
    index->Primary(bolPrimary);
    // The index is built up completely first; this append is what adds it to the table.
    table->Indexes()->Append(index);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Works without the database-set mark: after a failed open that left the earlier database in
// place, the table is created in that one. Without any database, error 91 is caught and gives
// False.
bool clsTableManager::CreateTable(const std::string& strTableName) {
  try {
    auto& db = SharedDatabase();
    auto table = db.CreateTableDef(strTableName);
    auto id = table->CreateField("id", dao::dbLong);
    // The attribute has to be set before the field is appended, and the field has to be in the
    // table before the table definition is appended below.
    id->Attributes(dao::dbAutoIncrField);
    table->Fields()->Append(id);
    db.TableDefs()->Append(table);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool clsTableManager::AppendField(const std::string& strTable, const std::string& strField,
                                  ByRef<int32_t> dbType) {
  RequireDatabase();
  bool variableField = false;
  if (*dbType == dbLongWithAttributes2) {
    // Written back before the try block, so the caller's variable changes even if the append
    // fails. A variable holding 32 comes back as 4; passing it again would create a plain Long
    // field without the attribute.
    dbType.set(dao::dbLong);
    variableField = true;
  }
  try {
    auto table = FindTable(strTable);
    auto field = table->CreateField(strField, *dbType);
    if (variableField) field->Attributes(dao::dbVariableField);
    try {
      field->AllowZeroLength(true);
    } catch (const std::exception&) {
      // Not every type takes this setting; the field is appended without it.
    }
    // Each setting has its own try block, so a type that refuses one still gets the other and is
    // still appended.
    try {
      field->Required(false);
    } catch (const std::exception&) {
    }
    table->Fields()->Append(field);
    return true;
  } catch (const AutomationError& e) {
    // PrepareUpdateTable relies on this: CreateTable has already made "id", so its own append of
    // "id" ends here as success. The type of the existing field is not compared with the requested
    // one.
    if (e.Number() == dao::kErrFieldDefinedTwice) return true;
    // Added to the earlier text, not replacing it, so failures of several calls collect, each
    // starting on a new line.
    errorStatus_ += "\r\n" + e.Description();
    return false;
  } catch (const std::exception& e) {
    errorStatus_ += "\r\n" + DescriptionOf(e);
    return false;
  }
}

bool clsTableManager::DeleteTable(const std::string& strTableName) {
  RequireDatabase();
  try {
    // The collection looks up the name itself, so the exact comparison of FindTable does not apply
    // here.
    SharedDatabase().TableDefs()->Delete(strTableName);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::shared_ptr<Collection<std::string>> clsTableManager::TableList() {
  RequireDatabase();
  // Created outside the try block so that it survives a failure: an error at the third table still
  // returns the first two names.
  auto list = Collection<std::string>::Create();
  try {
    auto tables = SharedDatabase().TableDefs();
    const int32_t count = tables->Count();
    for (int32_t i = 0; i < count; ++i) list->Add(tables->Item(i)->Name());
  } catch (const std::exception&) {
    // The names gathered so far are the result.
  }
  return list;
}

}  // namespace bontaro

// clsTableManager: changes the structure of the component's open database (the one connection
// per thread that every DataLayer shares): database files, tables, fields, indexes, stored
// queries, table and field lists, field types; hands out the update-script object and compacts
// the open database. It has no connection of its own: whatever it opens becomes the open
// database of every DataLayer on the thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class clsUpdateDB;

// AppendField's pseudo type: a Long integer field with attributes 2.
inline constexpr int32_t dbLongWithAttributes2 = 32;

// Error 40000 of the guarded members: source and description.
inline constexpr const char* kTableManagerSource = "BontaroDataLayer.clsTableManager";
inline constexpr const char* kNoDatabaseSetText =
    "No Database set! You must either start the DataLayer itself or open Database first!";

class clsTableManager : public Object, public std::enable_shared_from_this<clsTableManager> {
 public:
  // Creation: uses the open database when it has a name; otherwise reads "DBPath" (and
  // "Workgroup", "Username", the protected "Password") from the settings and opens it as the
  // open database. Failing to open leaves the manager without a database; creation never fails.
  static std::shared_ptr<clsTableManager> Create();

  // Unless KeepDBOpen is True, closes the open database (errors ignored) and clears it: this
  // ends the connection of every DataLayer on the thread.
  ~clsTableManager() override;

  clsTableManager(const clsTableManager&) = delete;
  clsTableManager& operator=(const clsTableManager&) = delete;

  // Text of the last failure; set by the operations, never cleared by them.
  std::string ErrorStatus() const { return errorStatus_; }
  void ErrorStatus(const std::string& value) { errorStatus_ = value; }

  // When False (the start value), the open database is closed when the manager ends.
  bool KeepDBOpen() const { return keepDBOpen_; }
  void KeepDBOpen(const bool& value) { keepDBOpen_ = value; }

  // Guarded (raise 40000 when no database is set). Renames a field of table strTable; on
  // failure ErrorStatus := the engine's description and False.
  bool RenameField(const std::string& strTable, const std::string& strExistingField,
                   const std::string& strNameAs);

  // Compacts the open database: closes it, puts the file aside as S + "_orig_" + GUID + ".mdb",
  // compacts that into the database's name and opens it again. Refuses (German in-use text in
  // ErrorStatus) when another connection holds the file open. Raises 40000 when no database is
  // set. Always Empty.
  Variant CompactDB();

  // Guarded. The update-script object, created on the first read with this manager as Parent,
  // then the same object on every read.
  std::shared_ptr<clsUpdateDB> DBUpdate();

  // Guarded. Deletes a field of table strTable; on failure ErrorStatus := description, False.
  bool RemoveField(const std::string& strTable, const std::string& strField);

  // Opens DBPath as the open database and sets the database-set mark. On failure ErrorStatus :=
  // "Fehler beim Öffnen der angegebenen Datenbank: " + description, the open database stays as
  // it was and the mark is cleared. Always Empty.
  Variant SetDatabaseByPath(const std::string& DBPath);

  // Sets and remembers each non-empty one of workgroup file, user and password, then opens
  // DBPath as SetDatabaseByPath does. Always Empty.
  Variant SetDatabaseByPathAndWorkgroup(const std::string& DBPath, const std::string& WorkGroupPath,
                                        const std::string& strUsername = std::string(),
                                        const std::string& strPassword = std::string());

  // Creates a new database file (its name must have a three-letter extension, i.e. "." fourth
  // from the end, else "CreateDatabase: No filename stated" and False). An existing file is not
  // touched ("CreateDatabase: Database exists already"). In both cases the file is then opened
  // as the open database and the result is True. Engine failures: "CreateDatabase: " + text.
  bool CreateDatabase(const std::string& strPathAndFileName);

  // Not guarded. Creates a stored query; on failure ErrorStatus := description and False.
  bool CreateQueryDef(const std::string& strQueryName, const Variant& strQuery);

  // Not guarded. Runs an action query text on the open database; on failure ErrorStatus :=
  // description. Always Empty.
  Variant DBExecute(const std::string& strQuery);

  // Guarded. Deletes a stored query; on failure ErrorStatus := description and False.
  bool DeleteQueryDef(const std::string& strQueryName);

  // Guarded. The type name of a field: "bool", "zahl", "datum", "text", "memo" for the type
  // numbers 1, 4, 8, 10, 12, else "". Failure: warning box "Fehler in der Funktion
  // GetFieldType: " + CR LF + description, result "".
  std::string GetFieldType(const std::string& strTable, const std::string& strField);

  // Guarded. The engine type number of a field; the same box on failure, result 0.
  int32_t GetFieldTypeEnum(const std::string& strTable, const std::string& strField);

  // Guarded. One text per column of the query's result, in order: source table + "." + name.
  // Engine failures are raised.
  std::shared_ptr<Collection<std::string>> ListQueryFields(const std::string& strQuery);

  // Guarded. Creates index strField + "index" on the one field, primary when bolPrimary.
  // False on failure, nothing reported.
  bool SetIndex(const std::string& strTable, const std::string& strField,
                const bool& bolPrimary = false);

  // Not guarded. Creates a table whose only field "id" is an auto-numbered Long integer; no
  // index. False on failure, nothing reported.
  bool CreateTable(const std::string& strTableName);

  // Guarded. Appends a field of type dbType (32 is written back as 4 and gives attributes 2),
  // allowing zero-length values, not required. A field that exists already (3191) counts as
  // success; other failures append CR LF + description to ErrorStatus and give False.
  bool AppendField(const std::string& strTable, const std::string& strField, ByRef<int32_t> dbType);

  // Guarded. Deletes a table; False on failure, nothing reported.
  bool DeleteTable(const std::string& strTableName);

  // Guarded. The names of all table definitions in the engine's order (system tables too); a
  // failure part-way returns the names gathered so far.
  std::shared_ptr<Collection<std::string>> TableList();

 private:
  clsTableManager();
  // Raises 40000 when the database-set mark is not set.
  void RequireDatabase() const;
  // Opens the field selection of GetFieldType / GetFieldTypeEnum; its first field's type.
  int32_t QueryFieldType(const std::string& strTable, const std::string& strField);

  std::string errorStatus_;
  bool keepDBOpen_ = false;
  std::shared_ptr<clsUpdateDB> update_;  // created on the first read of DBUpdate
};

}  // namespace bontaro

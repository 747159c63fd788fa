// DataLayer: the facade that clients create. It owns one offline recordset (the rows of its
// last query), a cursor over it and a session log, and reads and writes the state that all
// objects of one thread share (open database, error list, switches; see component_state.h).
//
// The class is split along its areas; each area's members live in their own .cpp file under
// bontaro/datalayer/ (connection.cpp, query.cpp, cursor.cpp, editing.cpp, saving.cpp,
// filters.cpp, virtual_fields.cpp, lists.cpp, refresh.cpp). Public members and private state
// are grouped in one commented block per area below, in the same order, so that an area's
// owner adds its members to its own block.
//
// Failures are, as a rule, not raised: a member appends a text to the error list
// (ErrorStatus) and returns a failure value. The members that raise say so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/datalayer/refresh_notification.h"
#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class clsOfflineField;
class clsOfflineRecordset;
class clsLog;
class clsFilter;
class clsExtractManager;
class clsAnalyzer;
class clsImportManager;
class ExcelTools;
namespace ui {
class ListBoxClient;
}  // namespace ui
namespace xl {
class Application;
class Worksheet;
}  // namespace xl
namespace dao {
class Database;
class Recordset;
}  // namespace dao

class DataLayer : public Object, public std::enable_shared_from_this<DataLayer> {
 public:
  // A new, unloaded DataLayer: reads the log folder from the settings ("LogPath", default the
  // component's folder) into the shared state and creates its session log. Opens no database.
  static std::shared_ptr<DataLayer> Create();

  // Runs every destruction step even when one fails: stops refresh timers, releases the data
  // and helper objects, closes the session log, closes the shared database when
  // bolCloseDBOnExit is set, and shows the error list when DebugMode is set and it is not empty.
  ~DataLayer() override;

  DataLayer(const DataLayer&) = delete;
  DataLayer& operator=(const DataLayer&) = delete;

  // ===== Object, connection and settings (connection.cpp) =================================

  // When True, destroying this object closes the shared open database. Starts False.
  bool bolCloseDBOnExit() const { return closeDBOnExit_; }
  void bolCloseDBOnExit(const bool& value) { closeDBOnExit_ = value; }

  // When True, destroying this object shows the error list in a message box. Starts False.
  bool DebugMode() const { return debugMode_; }
  void DebugMode(const bool& value) { debugMode_ = value; }

  // Closes and releases the shared open database, clears the database-set mark and marks this
  // object's offline recordset read-only. Raises 91 when no database is open, and (after
  // closing) when this object has no offline recordset yet.
  void CloseDBConnection();

  // Sets the component-wide switch that lets fields store object references.
  void AllowStoreOfObjects(const bool& value);

  // Deprecated: creates a database file through a clsTableManager, copies its ErrorStatus into
  // the error list when not empty, always appends the deprecation note; the manager's result.
  bool CreateAnewDatabase(const std::string& strPath);

  // The data-changed mark: set when a client changed a value, reset by saving.
  void DataChanged(const bool& value) { dataChanged_ = value; }
  bool DataChanged() const { return dataChanged_; }

  // Sets the component-wide switch that turns the session log off.
  void DisableLog(const bool& value);

  // Sets the component-wide switch that turns ShowMessage boxes into error-list entries.
  void SuppressAllMessages(const bool& value);

  // Let: "" clears the error list and restarts the numbering; any other text is appended with
  // the next number, except "Recordset not Loaded!" after this object's query returned no rows.
  // Get: the whole error list text (shared by all objects of the thread).
  void ErrorStatus(const std::string& s);
  std::string ErrorStatus() const;

  // Get: setting "LogPath" (default: the component's folder), read from the store each time.
  // Let: writes the setting, then reloads the component-wide log folder from the store.
  std::string LogPath() const;
  void LogPath(const std::string& value);

  // RecordsetIsReadOnly of this object's offline recordset. Raises 91 before the first query
  // (no offline recordset yet).
  bool ReadOnly() const;

  // Makes an already open database the shared open database and sets the database-set mark.
  void SetDatabase(const std::shared_ptr<dao::Database>& db);

  // Opens a database file as the shared open database and sets the database-set mark. On
  // failure: error-list entry "Fehler beim Öffnen der angegebenen Datenbank: " + description,
  // and the mark is cleared. Never raises.
  void SetDatabaseByPath(const std::string& path);

  // Sets the engine's SystemDB, DefaultUser, DefaultPassword from the non-empty arguments
  // (remembered component-wide), then opens DBPath as SetDatabaseByPath does. Always Empty.
  Variant SetDatabaseByPathAndWorkgroup(const std::string& DBPath, const std::string& WorkGroupPath,
                                        const std::string& strUsername = std::string(),
                                        const std::string& strPassword = std::string());

  // Writes the settings "DBPath", "Workgroup", "Username" and "Password" (the password only
  // through protected storage), then raises 4000 "Standard DBpath is invalid" (source
  // "Bontaro Data Layer") when no file strDBPathAndFile exists. The settings stay written.
  Variant SetStandardDBPathFile(const std::string& strDBPathAndFile,
                                const std::string& strWorkgroupFilePath = std::string(),
                                const std::string& strUsername = std::string(),
                                const std::string& strPassword = std::string());

  // Sets the component-wide declared user name written into session logs.
  void Username(const std::string& value);

  // ===== Query execution (query.cpp) ======================================================

  // Runs a SELECT text and loads its rows into a new offline recordset (once per object: a
  // loaded object ignores further calls). INSERT/UPDATE at the very start are refused with an
  // error-list entry. Opens the standard database from the settings when none is set. A
  // failing statement asks Retry/Cancel; Cancel ends quietly (WithRealtimeSave written back
  // False), a failed retry raises 17. Later engine errors are raised with number, source and
  // description kept. Sets the realtime-save switch to WithRealtimeSave. The result is True
  // when rows were loaded or the query returned none.
  bool GetRecordset(const std::string& strSQL, ByRef<bool> WithRealtimeSave = false);

  // The SELECT text of the last GetRecordset that got past its checks; "" before.
  std::string SQLStringInUse() const { return sqlInUse_; }

  // ===== Cursor and field access (cursor.cpp) =============================================

  // The 1-based current position; 0 before anything was loaded.
  int32_t ActualPosition() const { return position_; }

  // Members that need loaded rows write "Recordset not Loaded!" to the error list (suppressed
  // after an empty query result) and do nothing else when there are none.
  // Position 1 / RecordCount / one up (never beyond RecordCount) / one down (never below 1).
  Variant MoveFirst();
  Variant MoveLast();
  Variant MoveNext();
  Variant MovePrevious();

  // Position becomes lngRecordPos clamped to 1..RecordCount (0 without rows). Needs nothing.
  Variant MoveSpecific(const int32_t& lngRecordPos);

  // Value of a field of the current record: by position when FieldName is empty and Index > 0,
  // else by name (upper case, blanks trimmed). Null reads as "". Empty when no field matches;
  // read errors go to the error list.
  Variant FieldValue(const std::string& FieldName, const int32_t& Index = 0);

  // Writes a value into a field of the current record (chosen as FieldValue does) and marks
  // field, record and this object changed; a change by name of a record that exists in the
  // database is saved at once when realtime save is on. Always Empty.
  Variant SetFieldValue(const std::string& FieldName, Variant varValue, const int32_t& Index = 0);

  // The field object itself (shared), chosen as FieldValue does; nullptr when none matches.
  std::shared_ptr<clsOfflineField> FieldObject(const std::string& FieldName,
                                               const int32_t& Index = 0);

  // 1-based position of a column: first among the query's column names (lower case), then
  // among the current record's fields (upper case, trimmed). 0 and an error-list entry when
  // not found.
  int32_t FieldID(const std::string& FieldName);

  // True when FieldID would find the name; never records anything.
  bool CheckContainsFieldName(const std::string& FieldName);

  // FieldValue of FieldName, with False / 0 / no value as "Nein" and True / -1 as "Ja".
  Variant FieldValueConvertedYesNo(const std::string& FieldName);

  // The offline recordset itself (shared, not a copy); nullptr before the first query.
  std::shared_ptr<clsOfflineRecordset> GetOfflineRecordset() const { return recordset_; }

  // RecordCount of the offline recordset; 0 when there is none. Never records an error.
  int32_t RecordCount() const;

  // ===== Sorting (sorting.cpp) ============================================================

  // Sorts the offline records by the column FieldID finds for strFieldname, as
  // clsOfflineRecordset::RecordsetSort does; its normalised directions and number mode are
  // written back. A name that is not found sorts nothing (FieldID's error-list entry).
  // Always Empty.
  Variant SortRecordset(const std::string& strFieldname, ByRef<bool> bolAsc, ByRef<bool> bolDesc,
                        ByRef<bool> bolNumberOnly = false, const bool& WithProgressBar = false);

  // Sorts within runs of equal values of strFieldnameLastSorted by strFieldnameToSort, as
  // clsOfflineRecordset::RecordsetInnerSort does (bolDesc written back). A name that is not
  // found sorts nothing; other failures go to the error list as
  // "SortRecordsetNextInside: " + description. Always Empty.
  Variant SortRecordsetNextInside(const std::string& strFieldnameLastSorted,
                                  const std::string& strFieldnameToSort, const bool& bolAsc,
                                  ByRef<bool> bolDesc);

  // ===== Record editing (editing.cpp) =====================================================

  // Appends a copy of the current record and makes it current: status marks, values (null
  // as "") and names are copied, every field is marked changed; NewID then goes into field
  // IDFieldName through SetFieldValue. The copy is NewlyAdded and changed. Failures raise.
  Variant CopyCurrentRecord(const std::string& IDFieldName, const Variant& NewID = Variant());

  // Stores varValue directly (no change marks, DataChanged untouched) in column FieldName of
  // every record whose value there reads as "" (of every record when
  // bolOverwriteExistingValues). Unknown column: "FillField: Fieldname '<name>' not
  // reckkognized". Other failures raise.
  void FillField(const std::string& FieldName, const Variant& varValue,
                 const bool& bolOverwriteExistingValues);

  // A new identifier of 32 upper-case hexadecimal digits.
  std::string NewGUID();

  // Gives every record the fields of the record at position RecordIDtoUse, named and ordered
  // as there (missing ones appended empty; extra ones follow). False with an error-list entry
  // for a position beyond the last record or a record with a repeated field name. The
  // position is left at the last record.
  bool RepairRecords(const Variant& RecordIDtoUse);

  // Names the column (one of the query's columns, letter case ignored) that AddNew fills with
  // a new identifier, for all DataLayer objects of the thread; with bolUpdateVirtualTableNow,
  // fills its empty values now through SetFieldValue. False with an error-list entry otherwise.
  bool SetAutoGuidColumn(const std::string& strFieldname,
                         const bool& bolUpdateVirtualTableNow = false);

  // Appends an empty record (fields named after the query's columns, or as many fields as the
  // last record, named as record 1), marks it NewlyAdded and makes it current; the auto GUID
  // column gets a new identifier. No change marks. Before the first query (no offline
  // recordset): "Error in AddNew Method: " + description, nothing added. Always Empty.
  Variant AddNew();

  // Removes the current record, first from the database when bolDeleteAlsoInDB (a record
  // whose "id" is no number raises the conversion error; other deletion failures give False
  // with "Could not delete record: " + description and change nothing), logging the removal.
  bool RemoveRecord(const bool& bolDeleteAlsoInDB);

  // Removes leading and trailing blanks from column strFieldname of every record through
  // SetFieldValue (every record marked changed). Error-list entries on failure.
  void TrimField(const std::string& strFieldname);

  // ===== Saving changes (saving.cpp) ======================================================

  // Stores the select text used to find rows when removing with deletion in the database
  // (one trailing ";" dropped); "" clears it.
  void AlternativeSelectQueryForRemove(const std::string& value);

  // Writes all changes back in one engine transaction: inserts new records (reading their new
  // "id" back), updates changed fields by "id" through a temporary saved query, and logs every
  // written value. True only when every changed record was written. False without changes;
  // "Recordset is readonly" for read-only data; otherwise the failure's description in the
  // error list, with the records written before it committed and the failing record unchanged
  // in the database and in its marks.
  bool Save();

  // ===== Offline filters and search (filters.cpp) =========================================

  // Positions (Long) of the records in which one word of strSearchString (split at blanks,
  // lower case) occurs in the text of a searched column, letter case ignored, ascending and
  // without repeats. Searched columns: the first ten ";"-parts of strLimitToFieldNames, else
  // every column of record 1 but "ID" and the auto GUID column. With strHitListFields
  // (";"-separated names), one text per hit instead: the named values joined by ";". Empty
  // for an empty search string or no records. An unknown column name raises 91 (after the
  // FieldID error-list entry); the position is kept.
  std::shared_ptr<Collection<Variant>> FullTextSearch(
      const std::string& strSearchString, const std::string& strLimitToFieldNames = std::string(),
      const std::string& strHitListFields = std::string());

  // Removes every record whose value in column FieldName satisfies the condition. Failures:
  // "DataLayer.RemoveRecordsIF: " + description in the error list. Nothing is logged.
  void RemoveOfflineRecordsIf(const std::string& FieldName, const std::string& Operator,
                              const Variant& varMatch);

  // Ends an active filter: the records saved by the first filter become the offline data
  // again (changes made while filtered are dropped). The history is kept. Always Empty.
  Variant DeleteFilter();

  // Keeps only the records whose value in column strFieldname satisfies
  // value <strOperator> varCompareValue (the six operators of MatchCondition; any other
  // operator keeps every record). The first filter (or an additional one while none is
  // active) saves all records for DeleteFilter; an additional filter narrows an active one,
  // a non-additional one ends it first. Recorded in the filter history unless
  // bolNoAddCollection. An unknown column records "Filter: Fieldname '<name>' not found" and
  // removes nothing; other failures record "Filter: " + description. Always Empty.
  Variant Filter(const std::string& strFieldname, std::string strOperator, Variant varCompareValue,
                 const bool& bolAdditionalFilter, const bool& bolNoAddCollection = false);

  // Makes the first record whose value in strFieldname equals varCompareValue (plain
  // equality) current and returns True; otherwise position 1 and False. Does not catch.
  bool FindRecord(const std::string& strFieldname, const Variant& varCompareValue);

  // Sorts by column strField (ascending, text mode) and keeps the first record of each run
  // of equal values. Nothing is logged or deleted in the database. Does not catch. Always
  // Empty.
  Variant RemoveMultipleEntries(const std::string& strField);

  // The filter history itself (one clsFilter per recorded Filter call, in call order).
  std::shared_ptr<Collection<std::shared_ptr<clsFilter>>> FilterHistory() const {
    return filterHistory_;
  }
  // True while a filter is active.
  bool FilterActive() const { return filterActive_; }

  // ===== Virtual fields and tables (virtual_fields.cpp) ===================================

  // Appends an empty field named FieldName to every record (the column name list is not
  // changed). Failures: "AddVirtualField: " + description.
  void AddVirtualField(const std::string& FieldName);

  // Starts an empty offline table with the columns of FieldsDividedBySemicolon (";" or ","
  // between names, blanks trimmed, up to the first empty name) and the SQL text
  // "SELECT * FROM " + TableDescription ("Dummy" when empty). Writes back the SQL text into
  // TableDescription and the list with "," replaced by ";" into FieldsDividedBySemicolon.
  // Raises 40000 (source "Bontaro DataLayer") for an empty list or when a query text is
  // already in use. True; without an "ID" column a warning goes to the error list.
  bool CreateNewVirtualOfflineTable(ByRef<std::string> TableDescription,
                                    ByRef<std::string> FieldsDividedBySemicolon);

  // Removes column FieldName from every record and its entry from the column name list.
  // "RemoveVirtualField: Fieldname '<name>' not found"; a failed step (e.g. a virtual field
  // without list entry) "RemoveVirtualField-Error: " + description, the column still removed.
  void RemoveVirtualField(const std::string& FieldName);

  // Renames column OldName in every record and in the column name list. Error-list entries
  // for an unknown OldName, an empty NewName ("...empty NewName is not allowed") or a failure.
  void RenameVirtualField(const std::string& OldName, const std::string& NewName);

  // Makes a prepared recordset (Tag "AllowAttach") this object's data, shared and read-only,
  // with strQuery as SQL text. Refused with an error-list entry, changing nothing, unless
  // bolAreYouReallySureWhatYouDo is True, strQuery is given, nothing is loaded yet and the Tag
  // fits. A missing recordset object raises 91. Always Empty.
  Variant AttachOfflineRecordset(
      const std::shared_ptr<clsOfflineRecordset>& objOfflineRecordsetToAttach,
      const std::string& strQuery, const Variant& bolAreYouReallySureWhatYouDo);

  // ===== Aggregates and list filling (lists.cpp) ==========================================

  // CalcSum divided by RecordCount (all records count); 0 without records.
  double CalcAverage(const std::string& strFieldname);

  // Sum of the numeric values (IsNumeric) of column strFieldname over all records, by variant
  // addition. 0 when nothing is loaded; 0 and "Fieldname '<name>' does not exist. Calcsum
  // failed, returned 0" for an unknown column; a failure on the way records "CalcSum: " +
  // description and the sum reached is returned. Never raises.
  double CalcSum(const std::string& strFieldname);

  // Clears objCBO and adds one entry per record (see FillCollection), sets the list-filled
  // mark and keeps the current position. True when at least one loaded row was listed.
  // Errors of the list object reach the caller (a missing object raises 91).
  bool FillCBO(const std::shared_ptr<ui::ListBoxClient>& objCBO, const std::string& strFieldname,
               const std::string& strIDFieldName,
               const std::string& strFurtherField2 = std::string(),
               const std::string& strFurtherField3 = std::string(),
               const bool& bolUse1Comma2 = false, const bool& bolUse2Comma3 = false);

  // One entry per record, in record order: strFieldname's value, then (when named)
  // strFurtherField2's after ", " or " " (alone when the first is ""), then strFurtherField3's
  // after ", " or " ", then 96 blanks and strIDFieldName's value (null as ""). The position is
  // kept; the list-filled mark is not touched.
  std::shared_ptr<Collection<std::string>> FillCollection(
      const std::string& strFieldname, const std::string& strIDFieldName,
      const std::string& strFurtherField2 = std::string(),
      const std::string& strFurtherField3 = std::string(), const bool& bolUse1Comma2 = false,
      const bool& bolUse2Comma3 = false);

  // Selects the current record's entry (ListIndex = position - 1) in a list that FillCBO
  // filled; otherwise "CBO not filled by DataLayer". Always Empty.
  Variant SetCBOPos(const std::shared_ptr<ui::ListBoxClient>& objCBO);

  // ===== Extracts (extract/data_layer_extract.cpp) =========================================

  // This object's extract manager: created on the first read with ParentDL set to this
  // object; every later read returns the same manager.
  std::shared_ptr<clsExtractManager> Extract();

  // ===== Text and CSV export (io/data_layer_export.cpp) ===================================

  // Writes every record (with WithHeaders, first a line of record 1's field names), each
  // value as SafeText followed by " | ", into "Datalayer.txt" in the temporary folder and
  // starts the viewer on it without waiting. The file is not removed: the next call replaces
  // it, so a viewer still reading it keeps its copy. Without a display no viewer is started
  // and the path is reported in the error list. Failures: "Cannot Visualize. Table loaded?? "
  // + description, no viewer. Always Empty.
  Variant VisualizeToTextFile(ByRef<bool> WithHeaders = false);

  // Deletes earlier "Datalayer_*.csv" files of the temporary folder (quietly), then writes a
  // new "Datalayer_<32 hex digits>.csv" there (mode 0600): a blank and record 1's field names
  // joined by ";", then each record's SafeText values joined by ";". The full path, or "" with
  // the failure's description in the error list (the partial file stays).
  std::string WriteDataToCSV();

  // ===== Spreadsheet import and export (io/excel_exchange.cpp) =============================

  // Reads the block of xlTable that starts at the cell OneCellBeginRange ("A1") and ends at
  // the last used row and column of the sheet into this (empty) object as the virtual table
  // "ExcelImport": a new-identifier column "ID", then one field per column, named by the
  // first row (HasHeaders) or "FIELD" + the column number; one record per row. False with an
  // error-list entry for an empty block ("ImportExcelTable: EndRow or EndCol = 0, no data
  // found"), an empty header or one holding ";" or "," ("ImportExcelTable: Header is not
  // consistent"), loaded data ("...Recordset already exists, cannot overwrite recordset"),
  // a refused table definition, or a spreadsheet failure ("Error in ImportExcelTable: " +
  // description; records added so far stay).
  bool ImportExcelTable(const std::shared_ptr<xl::Worksheet>& xlTable,
                        const std::string& OneCellBeginRange, const bool& HasHeaders);

  // An ExcelTools whose workbook holds the offline data (WriteDataToCSV, opened and split
  // into columns), invisible until the client writes ShowApp. While the workbook of an
  // earlier read is still open, that object again. "Could not open CSV-file " + path and
  // nullptr when the file does not open; another failure before the conversion: its
  // description and a new, unconnected ExcelTools.
  std::shared_ptr<ExcelTools> Excel();

  // Writes the offline data to a CSV file and opens it in a new spreadsheet application
  // (GetExcelApp), split into columns. HandOverObject True: the application is returned,
  // still invisible. Otherwise it is made visible (the desktop's spreadsheet program shows
  // the data; without a display the reason goes to the error list) and nullptr is returned.
  // A failure to create the application or open the file is raised.
  std::shared_ptr<xl::Application> VisualizeToExcel(const bool& HandOverObject = false);

  // ===== Change notification between clients (refresh.cpp) ===============================

  // Reloads the rows of SQLStringInUse (saving first when bolSaveChanges), keeping an active
  // filter applied. "Recordset not Loaded!" without loaded rows (the reload still runs).
  // When the save leaves changes unsaved, nothing is reloaded and the changes stay offline.
  // Always Empty.
  Variant Refresh(const bool& bolSaveChanges);

  // Switches the periodic check for other clients' insertions on or off: a timer of this
  // thread (bontaro::ui, ticking every 60,000 ms when DoEvents runs) checks the change token
  // of this query every TimerIntervalMinutes and reloads when another client inserted.
  // Needs a database: "RefreshTimer: You cannot use this method when you have no database set".
  void RefreshTimer(const bool& Active, const int32_t& TimerIntervalMinutes = 5,
                    const bool& SaveChangesOnRefresh = false);

  // ===== Calculation (calc/analyzer_member.cpp) ===========================================

  // A new analyzer on every read, over the record list the offline recordset holds now (none
  // before the first query), with this object as ParentDataLayer and Parent. The newest one
  // is kept by this object.
  std::shared_ptr<clsAnalyzer> Analyzer();

  // ===== CSV import, XML load and save (bontaro/io/) ======================================

  // The import manager, created on the first read with this object as ParentDataLayer, then
  // the same manager on every read. While data is loaded: the information box "Bontaro
  // DataLayer: Import" and no manager. A failure records "Could not start Import class: ...".
  std::shared_ptr<clsImportManager> Import();

  // Loads an XML file written by SaveAsXML through the XML handler and attaches its records
  // (read-only) with the stored query text. False with an error-list entry when data is
  // loaded already, the handler cannot be created or reports a failure.
  bool LoadFromXML(const std::string& XMLFilePath, const bool& bolDisableProgressBar = false);

  // Writes this object's records and query text to an XML file (mode 0600) through the XML
  // handler, under the root element RootElement. False with an error-list entry when nothing
  // is loaded, the handler cannot be created or reports a failure.
  bool SaveAsXML(const std::string& XMLFilePath, const std::string& RootElement,
                 const bool& bolDisableProgressBar = false);

  // ===== Session log file (datalayer/session_log_path.cpp) =================================

  // The full path of this object's session log file; "" before its first logged change.
  std::string SessionLogPath() const;

 private:
  DataLayer();

  // ----- Calculation -----------------------------------------------------------------------
  friend class DataLayerAnalyzerParent;    // reads loaded_ and the records for fast walks
  std::shared_ptr<clsAnalyzer> analyzer_;  // the analyzer handed out last

  // ----- Object, connection and settings ---------------------------------------------------
  bool closeDBOnExit_ = false;
  bool debugMode_ = false;
  std::shared_ptr<clsLog> log_;  // created with the object

  // ----- Query execution -------------------------------------------------------------------
  // Replaces dbFieldNames_ by the column names of `rs`, in column order.
  void CollectDBFieldNames(const dao::Recordset& rs);
  std::shared_ptr<clsOfflineRecordset> recordset_;  // rows of the last query
  std::string sqlInUse_;
  bool loaded_ = false;       // a query delivered rows, or rows were added or attached
  bool emptyResult_ = false;  // the last query returned no rows
  std::shared_ptr<Collection<std::string>> dbFieldNames_;  // column names of the last result

  // ----- Cursor and field access -----------------------------------------------------------
  // True when loaded; otherwise records "Recordset not Loaded!" (through ErrorStatus).
  bool NeedsLoaded();
  // The field of the current record chosen by name or, with an empty name, by Index.
  // `byName` tells which rule chose it. nullptr when none matches.
  std::shared_ptr<clsOfflineField> ChooseField(const std::string& FieldName, int32_t Index,
                                               bool& byName);
  int32_t position_ = 0;
  bool dataChanged_ = false;

  // ----- Record editing --------------------------------------------------------------------
  std::string alternativeRemoveQuery_;  // AlternativeSelectQueryForRemove

  // ----- Saving changes --------------------------------------------------------------------
  friend class SaveRun;
  // Deletes the current record's row in the database. The conversion error of a non-numeric
  // "id" is raised; other failures give False and "Could not delete record: " + description.
  bool DeleteCurrentRecordInDB();
  // Writes the removal entry of the current record; True when it reached the log file.
  bool LogRecordRemoval(const bool& bolDeleteAlsoInDB);
  // Marks the removal entry just written as not kept (the deletion in the database failed).
  void LogRemovalNotKept();
  // Gives the required column quoted as 'Table.Field' in an engine description a default in
  // the current record (False, "N/A" or 0 by its type). Returns the column name.
  std::string FillRequiredDefault(const std::string& description);

  // ----- Offline filters and search --------------------------------------------------------
  // Re-applies every filter of the history, in order, without recording them again (for
  // Refresh, after the reload).
  void ReapplyFilterHistory();
  bool filterActive_ = false;
  std::shared_ptr<clsOfflineRecordset> savedRecordset_;  // all records before the first filter
  std::shared_ptr<Collection<std::shared_ptr<clsFilter>>> filterHistory_ =
      Collection<std::shared_ptr<clsFilter>>::Create();

  // ----- Virtual fields and tables ---------------------------------------------------------

  // ----- Aggregates and list filling -------------------------------------------------------
  // The entry text of the current record for FillCBO / FillCollection.
  std::string ListEntryText(const std::string& strFieldname, const std::string& strIDFieldName,
                            const std::string& strFurtherField2,
                            const std::string& strFurtherField3, bool bolUse1Comma2,
                            bool bolUse2Comma3);
  bool listFilled_ = false;  // FillCBO filled a client list box

  // ----- Extracts --------------------------------------------------------------------------
  std::shared_ptr<clsExtractManager> extractManager_;  // created by the first Extract()

  // ----- Spreadsheet import and export ------------------------------------------------------
  std::shared_ptr<ExcelTools> excelTools_;  // made by Excel()
  bool excelDone_ = false;                  // an Excel() read has completed

  // ----- Change notification between clients -----------------------------------------------
  // Writes a new change token for this query's key and remembers it (called by Save after
  // insertions while the refresh timer is active).
  void ApplyNewRefreshToken();
  // The periodic check, run by the timer on every tick.
  void RefreshTimerForm_TimerCall();
  // Creates the refresh table when missing; "" or the failure text.
  std::string EnsureRefreshTable();
  // Stops and forgets the timer (destruction, RefreshTimer with Active False).
  void ReleaseRefreshTimer();
  bool refreshTimerActive_ = false;
  bool saveOnRefresh_ = false;
  std::string refreshInterval_;     // minutes as text, at least two digits
  double nextRefreshCheck_ = -1e9;  // seconds on this thread's clock; the earliest time
  std::string refreshToken_;        // the change token last written or seen
  int64_t refreshTimerId_ = 0;      // the running timer, 0 when none
  // Announcements of other clients' insertions (a server database).
  RefreshSubscription refreshSubscription_;

  // ----- CSV import, XML load and save -----------------------------------------------------
  std::shared_ptr<clsImportManager> importManager_;  // created on the first read of Import
};

}  // namespace bontaro

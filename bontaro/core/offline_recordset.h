// clsOfflineRecordset: the in-memory table, an ordered 1-based list of clsOfflineRecord
// objects with a separate record counter, and the operations on all its records: adding and
// removing records and columns, hit lists and removal by condition, sorting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/core/offline_record.h"
#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class DataLayer;
namespace dao {
class Recordset;
}  // namespace dao

class clsOfflineRecordset : public Object {
 public:
  using RecordPtr = std::shared_ptr<clsOfflineRecord>;
  using RecordList = Collection<RecordPtr>;

  clsOfflineRecordset();
  // A new, empty recordset.
  static std::shared_ptr<clsOfflineRecordset> Create();

  // True when the rows may not be written back; starts False.
  bool RecordsetIsReadOnly() const noexcept { return readOnly_; }
  void RecordsetIsReadOnly(const bool& value) noexcept { readOnly_ = value; }
  // Free text for clients; starts empty.
  std::string Tag() const { return tag_; }
  void Tag(const std::string& value) { tag_ = value; }
  // Free reference for clients, never set by the library; held weakly, so a DataLayer that
  // owns this recordset is not kept alive by it.
  std::shared_ptr<DataLayer> Parent() const { return parent_.lock(); }
  void Parent(const std::shared_ptr<DataLayer>& value) { parent_ = value; }

  // The records (not copies) whose field `lngFilterFieldID` satisfies the condition, in list
  // order, for positions 1 to RecordCount; no list at all for field 0. Does not catch: a field
  // position beyond a record's fields raises 91 (after the FieldIndex error-list line).
  std::shared_ptr<RecordList> GetHitRecords(const int32_t& lngFilterFieldID,
                                            const std::string& strOperator,
                                            const Variant& varCompareValue);
  // `RecordCollection` becomes the record list (shared, not copied); the record count is set
  // to its Count.
  void OverwriteRecordCollection(const std::shared_ptr<RecordList>& RecordCollection);
  // The record list itself, not a copy.
  std::shared_ptr<RecordList> RecordCollection() const { return records_; }
  // Sorts, within runs of neighbours whose values in `lngFieldColSortedLast` are equal, by
  // `lngFieldColToSort` (stable; variant comparison). Both directions True: bolDesc becomes
  // False (written back); ascending when bolAsc, otherwise descending. Either column 0: no-op.
  // Does not catch: errors reach the caller.
  void RecordsetInnerSort(const int32_t& lngFieldColSortedLast, const int32_t& lngFieldColToSort,
                          const bool& bolAsc, ByRef<bool> bolDesc);
  // Removes, from position RecordCount down to 1, every record whose field satisfies the
  // condition (nothing for field 0). Does not catch: on an error the records removed so far
  // stay removed.
  void DeleteOutfilteredRecords(const int32_t& lngFilterFieldID, const std::string& strOperator,
                                const Variant& varCompareValue);
  // Appends `lngNumberOfFields` empty fields to every record; with a `FieldDescription`, the
  // last field of each record gets it as its name. Two or more fields together with a
  // description change nothing and show the warning box "OfflineRecordset.FieldDim" (even when
  // messages are suppressed). All other errors are swallowed.
  void FieldDim(const int32_t& lngNumberOfFields, const std::string& FieldDescription = "");
  // The record counter (not a recount of the list).
  int32_t RecordCount() const noexcept { return recordCount_; }
  // Replaces the record list by a new empty one and sets the count to 0.
  void Destroy();
  // The record at 1-based `Index`; no object when there is none. Never raises.
  RecordPtr Records(const int32_t& Index) const;
  // Removes the record at `lngPosRecord` and lowers the count; a position that does not exist
  // changes nothing.
  void Remove(const int32_t& lngPosRecord);
  // Appends `intNumberOfRecords` records without fields and raises the count by as many.
  void Add(const int32_t& intNumberOfRecords);
  // Sorts the records 1 to RecordCount by column `lngFieldColumn` (stable). Directions are
  // normalised and written back (both True: bolDesc False; both False: bolAsc True). Number
  // mode sorts by the leading number; a value that is not numeric switches to text mode and
  // sets bolNumberOnly False. Text mode sorts by FoldSortText of the text form of Anything.
  // With WithProgressBar, the progress window reports every 100th pass of the equivalent
  // adjacent-exchange sort. Errors end the sort with an error-list line; never raises.
  void RecordsetSort(const int32_t& lngFieldColumn, ByRef<bool> bolAsc, ByRef<bool> bolDesc,
                     ByRef<bool> bolNumberOnly = false, const bool& WithProgressBar = false);
  // Removes column `FieldIndex` from every record, when it is within the first record's field
  // count; errors on single records are ignored. Raises 9 when the list is empty.
  void RemoveField(const int32_t& FieldIndex);
  // Sets the record counter.
  void SetRecordCount(const int32_t& value) noexcept { recordCount_ = value; }

  // Library helpers for bulk work (loading, imports).
  // Appends a ready record and raises the count by one.
  void AppendRecord(RecordPtr record);
  // Reserves room for `n` more records in the list.
  void ReserveRecords(size_t n);
  // The list itself, without a reference count change.
  RecordList& RecordListRef() noexcept { return *records_; }

  // FillFromDAORecordset (loading from the database engine) is declared below by the loading
  // module (core/loading.cpp).

  // ----- Loading from a database recordset (core/loading.cpp) -----
  // Copies every row of the open engine recordset into this (empty) recordset: one record per
  // row, one field per column with the value, the column name and ToLong of its type code.
  // RecordsetIsReadOnly becomes !Updatable. Result: True when all rows were copied,
  // SetSuccessIf0Records when there were none, False when an error stopped the copy (the rows
  // made so far stay). With bolWithClose the engine recordset is closed and the caller's
  // reference cleared; otherwise it stays open, after the last row. Records nothing.
  bool FillFromDAORecordset(ByRef<std::shared_ptr<dao::Recordset>> rstRecordset,
                            const bool& bolWithClose, const bool& SetSuccessIf0Records = false);
  // The description of the error that stopped the last FillFromDAORecordset ("" when it
  // copied every row), so that its caller can report why a load failed.
  const std::string& LastFillError() const noexcept { return lastFillError_; }
  // ----- end of loading -----

 private:
  bool readOnly_ = false;
  std::string tag_;
  std::weak_ptr<DataLayer> parent_;
  std::shared_ptr<RecordList> records_;
  int32_t recordCount_ = 0;
  std::string lastFillError_;
};

}  // namespace bontaro

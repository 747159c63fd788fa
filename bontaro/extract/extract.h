// clsExtract: one extract, a list of records taken from the parent DataLayer's offline
// recordset (the very record objects, never copies) with a cursor of its own. Reading and
// writing values, sorting, summing, listing and showing work on the extract's list only;
// a value written through it is the DataLayer's value, because the record is shared.
//
// Clients get extracts from clsExtractManager::ExtractRecords / Extracts. The parent
// DataLayer is Parent()->ParentDL(); members that need it raise 91 "Object variable or With
// block variable not set" once the extract was destroyed (DestroyExtract, Zoom).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "bontaro/calc/analyzer_parent.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class DataLayer;
class clsAnalyzer;
class clsExtractManager;
class clsOfflineRecord;
namespace ui {
class ListBoxClient;
}  // namespace ui

class clsExtract : public Object,
                   public AnalyzerParent,
                   public std::enable_shared_from_this<clsExtract> {
  struct Key {};

 public:
  using RecordPtr = std::shared_ptr<clsOfflineRecord>;
  using RecordList = clsOfflineRecordset::RecordList;
  static_assert(std::is_same_v<RecordList, AnalyzerParent::RecordList>);

  // Extracts are made by clsExtractManager (through Create); clients cannot make one.
  explicit clsExtract(Key) {}

  // The handle given by the manager; 0 until then.
  int32_t ObjectHandle() const { return handle_; }
  void ObjectHandle(const int32_t& value) { handle_ = value; }

  // The manager that created the extract, held weakly; nullptr once destroyed.
  std::shared_ptr<clsExtractManager> Parent() const { return parent_.lock(); }
  void Parent(const std::shared_ptr<clsExtractManager>& value) { parent_ = value; }

  // Stores varValue (no change marks) in column FieldName (the parent's FieldID) of every
  // record of the extract whose value there reads as "" (of every record with
  // bolOverwriteExistingValues). Unknown column: "FillField: Fieldname '<name>' not
  // reckkognized" in the parent's ErrorStatus, nothing changes. A record without that column
  // raises 91.
  void FillField(const std::string& FieldName, const Variant& varValue,
                 const bool& bolOverwriteExistingValues);

  // Removes the current record from the extract only (the DataLayer and the database keep
  // it); the position stays, so after the last record it is one beyond the end. With
  // ShowMessage, first shows the "Message for you..." box (whatever SuppressAllMessages says).
  // No current record raises 9.
  void RemoveRecord(const bool& ShowMessage = false);

  // Sorts the extract's list (never the parent's recordset) by column FieldName as
  // clsOfflineRecordset::RecordsetSort does, writing back the normalised directions and
  // number mode. An unknown column sorts nothing (the parent's FieldID error-list line).
  // Always Empty.
  Variant SortRecordset(const std::string& FieldName, ByRef<bool> bolAsc = false,
                        ByRef<bool> bolDesc = false, ByRef<bool> bolNumberOnly = false,
                        const bool& WithProgressBar = false) override;

  // A new analyzer on every read, bound to this extract: its ParentDataLayer is the parent
  // DataLayer, its Parent this extract and its RecordCollection the extract's own list, so
  // its calculations (and a Pivot's sort) work on the extract's records. The newest one is
  // kept. Raises 91 without a parent.
  std::shared_ptr<clsAnalyzer> Analyzer();

  // CalcSum divided by RecordCount (all records count); 0 for an empty extract.
  double CalcAverage(const std::string& strFieldname);

  // Makes the first record whose FieldValue(strFieldname) equals varCompareValue current and
  // returns True; otherwise position 1 and False. Comparison failures reach the caller.
  bool FindRecord(const std::string& strFieldname, const Variant& varCompareValue);

  // The value of the current record's first field whose name, trimmed, equals the trimmed
  // strFieldname in any letter case (null as ""); Empty when none does. No current record
  // raises 9.
  Variant FieldValue(const std::string& strFieldname) override;

  // Position 1 / RecordCount / one up (never beyond RecordCount) / one down (never below 1).
  // Always Empty; nothing is reported.
  Variant MoveFirst();
  Variant MoveLast();
  Variant MoveNext();
  Variant MovePrevious();
  // Position becomes `Position` when 1 <= Position <= RecordCount, otherwise 1.
  Variant MoveSpecific(const int32_t& Position) override;

  // The number of records in the extract; 0 before SetExtract.
  int32_t RecordCount() const override { return records_ ? records_->Count() : 0; }

  // The current position (1-based).
  int32_t ActualPosition() const { return position_; }

  // Takes `records` as the extract's list (shared, not copied) and moves to position 1.
  void SetExtract(const std::shared_ptr<RecordList>& records);

  // The extract's record list itself (not a copy); nullptr before SetExtract.
  std::shared_ptr<RecordList> RecordCollection() const { return records_; }

  // The list itself for an analyzer's long walks: record p is what the cursor shows at
  // position p, and MoveSpecific only sets the position (see AnalyzerParent).
  const RecordList* CursorRecordList() override { return records_.get(); }

  // Sum of the numeric values (IsNumeric) of column strFieldname (the parent's FieldID) over
  // the extract, added as doubles; 0 for an empty extract. Catches nothing: a column a record
  // lacks (an unknown name gives column 0) raises 91 after the field lookup's line.
  double CalcSum(const std::string& strFieldname);

  // Removes from the extract every record whose FieldValue(strFieldname) satisfies
  // value <strOperator> varValue for "=", ">", "<", "<>" (value comparison of the runtime; any
  // other operator removes nothing), keeping the order of the others; then position 1. A
  // failing comparison reaches the caller with the matches before it removed. Always Empty.
  Variant SubductRecords(const std::string& strFieldname, const std::string& strOperator,
                         const Variant& varValue);

  // Writes the extract's records (no header; each value's plain text followed by " | ") to
  // the viewer file and shows it, as DataLayer::VisualizeToTextFile does. Catches nothing:
  // a value without a text form or a file that cannot be written reaches the caller and no
  // viewer is started. Always Empty.
  Variant VisualizeToTextFile();

  // Writes varValue into the current record's first field named exactly strFieldname and
  // marks field, record and the parent DataLayer changed; saves at once when realtime save is
  // on and the record exists in the database. Unknown name: "Could not save any value because
  // the name <name> was not rekognized" in the parent's ErrorStatus. No current record raises
  // 9. Always Empty.
  Variant SetFieldValue(const std::string& strFieldname, const Variant& varValue);

  // Clears objCBO and adds the DataLayer::FillCBO entry of every record of the extract, in
  // list order; the position is kept. True when at least one entry was added. Errors of the
  // list object reach the caller (a missing object raises 91).
  bool FillCBO(const std::shared_ptr<ui::ListBoxClient>& objCBO, const std::string& strFieldname,
               const std::string& strIDFieldName,
               const std::string& strFurtherField2 = std::string(),
               const std::string& strFurtherField3 = std::string(),
               const bool& bolUse1Comma2 = false, const bool& bolUse2Comma3 = false);

  // With IknowWhatIdo: the parent DataLayer's data becomes the extract's records, in the
  // extract's order (a list of its own holding the same records), on its first record, and
  // every extract of the manager is destroyed. DataChanged is not set. Failures:
  // "Extract.Zoom: " + description in the parent's ErrorStatus. Without IknowWhatIdo only the
  // information line "Extract.Zoom: Info: ..." is recorded.
  void Zoom(const bool& IknowWhatIdo);

 private:
  friend class clsExtractManager;
  static std::shared_ptr<clsExtract> Create() { return std::make_shared<clsExtract>(Key{}); }

  // The parent DataLayer; raises 91 when the extract has no manager or the manager none.
  std::shared_ptr<DataLayer> ParentLayer() const;
  // FieldValue of `record` for the name key UCase(Trim(name)).
  static Variant ValueByKey(const clsOfflineRecord& record, const std::string& key);
  // The record at the current position; raises 9 when there is none (91 without a list).
  clsOfflineRecord& CurrentRecord() const;

  int32_t handle_ = 0;
  std::weak_ptr<clsExtractManager> parent_;
  std::shared_ptr<RecordList> records_;
  int32_t position_ = 1;
  std::shared_ptr<clsAnalyzer> analyzer_;  // the analyzer handed out last
};

}  // namespace bontaro

// AnalyzerParent: what an analyzer needs of the object that handed it out (a DataLayer or an
// extract) to sort and walk its records. Pivot sorts through SortRecordset and then reads the
// records through the parent's own cursor (RecordCount, MoveSpecific, FieldValue).
//
// An extract implements this interface itself (its members of the same names and signatures
// override these). A DataLayer is adapted by the analyzer (DataLayerAnalyzerParent below),
// because its FieldValue takes an optional field index as well.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bontaro/core/offline_record.h"
#include "bontaro/runtime/byref.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {

class DataLayer;

class AnalyzerParent {
 public:
  using RecordList = Collection<std::shared_ptr<clsOfflineRecord>>;

  virtual ~AnalyzerParent() = default;

  // Sorts the parent's records by the named field (the offline recordset's sort rules);
  // directions and number mode are normalised and written back. Reports its own failures.
  virtual Variant SortRecordset(const std::string& FieldName, ByRef<bool> bolAsc,
                                ByRef<bool> bolDesc, ByRef<bool> bolNumberOnly,
                                const bool& WithProgressBar) = 0;
  // Number of records the cursor walks.
  virtual int32_t RecordCount() const = 0;
  // Moves the parent's cursor (the parent's own clamping rules apply).
  virtual Variant MoveSpecific(const int32_t& Position) = 0;
  // Value of the named field of the current record (trimmed, letter case ignored; a null as
  // ""); Empty when the record has no such field.
  virtual Variant FieldValue(const std::string& strFieldname) = 0;

  // Optional fast access for long walks: the list whose record p the cursor shows at
  // position p (1 to RecordCount), valid until client code runs again (DoEvents). A parent
  // that returns it promises that FieldValue(name) at position p is Value() of the first field
  // of record p whose Description, blanks trimmed and upper-cased, equals the name trimmed and
  // upper-cased, and that MoveSpecific(p) has no other effect than setting the position.
  // nullptr (the default) makes the analyzer use MoveSpecific and FieldValue for every record.
  virtual const RecordList* CursorRecordList() { return nullptr; }
};

// The DataLayer as an analyzer's parent: forwards to its members of the same names and hands
// out its offline recordset's record list for fast walks. Holds the DataLayer weakly; members
// called after it has gone raise 91.
class DataLayerAnalyzerParent final : public AnalyzerParent {
 public:
  explicit DataLayerAnalyzerParent(const std::shared_ptr<DataLayer>& layer) : layer_(layer) {}

  Variant SortRecordset(const std::string& FieldName, ByRef<bool> bolAsc, ByRef<bool> bolDesc,
                        ByRef<bool> bolNumberOnly, const bool& WithProgressBar) override;
  int32_t RecordCount() const override;
  Variant MoveSpecific(const int32_t& Position) override;
  Variant FieldValue(const std::string& strFieldname) override;
  const RecordList* CursorRecordList() override;

 private:
  std::shared_ptr<DataLayer> Layer() const;
  std::weak_ptr<DataLayer> layer_;
};

}  // namespace bontaro

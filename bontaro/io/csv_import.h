// clsCSV: one import of a ";"-separated text file into the virtual offline table of its parent
// DataLayer. The header (the file's first line or the Header text) names the fields; one
// record per data line, every value as text; an "ID" column filled with new identifiers is
// added when the header names none. Failures go to the parent's ErrorStatus.
//
// The file is read in blocks, as UTF-8 (a byte-order mark skipped) or, when it is not valid
// UTF-8, as Windows-1252. Lines end at LF, CR or CR LF. Limits: at most 2 GiB per file, 16,384
// header names and 100,000,000 values (data lines times header names, so at most about 5 GB
// of offline fields); beyond them the import stops with a ReadFile failure and keeps the
// records read so far.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/core/column_header.h"
#include "bontaro/runtime/collection.h"
#include "bontaro/runtime/object.h"

namespace bontaro {

class DataLayer;
class clsOfflineRecord;
class clsOfflineRecordset;

class clsCSV : public Object {
 public:
  static std::shared_ptr<clsCSV> Create();

  // Data lines read by the last import: lines read, less 1 when the file has a header line;
  // never below 0. Starts 0.
  int32_t LinesCount() const { return linesCount_; }
  void LinesCount(const int32_t& value) { linesCount_ = value; }

  // The DataLayer to fill; held weakly (it is not kept alive by its import objects).
  std::shared_ptr<DataLayer> ParentDataLayer() const { return parent_.lock(); }
  void ParentDataLayer(const std::shared_ptr<DataLayer>& value) { parent_ = value; }

  // True after an import that completed; starts False.
  bool Success() const { return success_; }
  void Success(const bool& value) { success_ = value; }

  // True: the file's first line is the header. Marks the header information as given.
  void FileContainsHeader(const bool& value);

  // The field names, ";"-separated ("," is taken as ";"). Marks the header information as
  // given.
  void Header(const std::string& value);

  // The file to import. A missing file records "CSVImport: File <path> not found", a name
  // that cannot be tested "CSVImport: Filename<path> not valid"; both keep the previous path.
  void ImportFilePath(const std::string& value);

  // Always "CSV".
  std::string ImportType() const { return "CSV"; }

  // Reads the file into the parent: the first line creates the virtual offline table named
  // after the file (the name quoted in its SQL text), every data line becomes a record. Sets
  // LinesCount and Success. Refuses, with an error-list entry, to run without a path or
  // without header information; a failure while reading records "CSVImport: ReadFile: " +
  // description and keeps the records read so far.
  void CreateDataLayerFromFile();

  // Library helpers.
  // True when the last import added the "ID" column (the header named none).
  bool IdColumnAdded() const { return idAdded_; }
  // The table name a path gives: the file name without folder ("/" or "\") and without
  // everything from its first "."; blanks trimmed; "undefined" when nothing is left.
  static std::string TableNameFromPath(const std::string& path);

 private:
  // The header text with "ID;" put in front (setting the ID-added flag) unless one of its
  // names, as the virtual table reads them, is "ID" in any letter case.
  std::string AddIdColumn(const std::string& header);
  // One record for one data line; a failure records "CSV.ADDRecord: " + description.
  void AddRecord(DataLayer& parent, std::string_view line);
  // The field position of every header name in a record the parent adds (0: not found).
  void MapColumns(DataLayer& parent);
  // Marks the header names whose field, in a record of the learned shape, is the one found.
  void MarkFastColumns();
  // Notes whether a record just made and filled lacks its identifier (see idEmptySeen_).
  void NoteId(clsOfflineRecordset& rs, const clsOfflineRecord& record);
  // Remembers the shape of a record the parent's AddNew made (names, the auto GUID column).
  void LearnShape(const clsOfflineRecord& record);
  // A record as the parent's AddNew makes it after its first one, appended to `rs`.
  clsOfflineRecord* AppendLikeAddNew(clsOfflineRecordset& rs);
  // Records `text` in the parent's error list (when it still exists).
  void Report(const std::string& text) const;

  int32_t linesCount_ = 0;
  std::weak_ptr<DataLayer> parent_;
  bool success_ = false;
  std::string path_;
  bool hasHeader_ = false;
  std::string header_;
  bool headerGiven_ = false;
  std::vector<std::string> headerList_;  // names of the header text, without the added ID
  bool idAdded_ = false;

  // Per run: field positions of the header names, and scratch for the header's names.
  std::vector<int32_t> columns_;
  std::vector<std::string> columnNames_;  // the names of those fields when they were found
  std::vector<char> fastColumns_;         // the field has that name in the learned shape
  std::vector<std::string_view> parts_;
  // Per run: the shape of the records AddNew makes, and whether the parent's position still
  // has to move to the last record.
  bool shapeKnown_ = false;
  std::vector<ColumnHeaderReferences> shapeHeaders_;
  std::vector<char> shapeGuid_;
  bool positionStale_ = false;
  // During a run: the parent's recordset, while no line has called into the parent since.
  std::shared_ptr<clsOfflineRecordset> recordset_;
  // Per run with an added ID column: the records checked as they were made, in which list,
  // whether all of that list's records were, and whether one had an empty identifier.
  const clsOfflineRecordset* idRecordset_ = nullptr;
  size_t idChecked_ = 0;
  bool idTracked_ = true;
  bool idEmptySeen_ = false;
};

}  // namespace bontaro

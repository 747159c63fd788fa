// clsCSV: reads a ";"-separated file into the virtual offline table of its parent DataLayer.
#include "bontaro/io/csv_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string>
#include <unordered_map>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/io/csv_import_text.h"
#include "bontaro/log/guid.h"
#include "bontaro/log/text_helpers.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/text.h"
#include "bontaro/runtime/work_progress.h"
#include "bontaro/schema/sql_identifier.h"

namespace bontaro {
namespace {

// The rule by which the DataLayer finds a field by name: upper case, blanks trimmed.
std::string FieldKey(std::string_view name) {
  return UCase(Trim(name));
}

// The names of a header as CreateNewVirtualOfflineTable reads them: "," taken as ";", each
// part trimmed, up to the first empty one.
bool NamesAnId(const std::string& header) {
  size_t start = 0;
  for (;;) {
    const size_t end = header.find_first_of(";,", start);
    const std::string name =
        Trim(std::string_view(header).substr(start, end == std::string::npos ? end : end - start));
    if (name.empty()) return false;
    if (UCase(name) == "ID") return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// True when the record's added ID column (its first field) reads as empty text.
bool IdEmpty(const clsOfflineRecord* record) {
  const clsOfflineField* id = record ? record->FieldAt(1) : nullptr;
  if (!id || id->DescriptionView() != "ID") return true;
  const Variant& v = id->ValueRef();
  return !v.IsString() || v.AsString().empty();
}

// True when a record's added ID column reads as empty text; only then has the final
// SetAutoGuidColumn anything to fill.
bool AnyIdEmpty(const DataLayer& parent) {
  const auto rs = parent.GetOfflineRecordset();
  if (!rs) return false;
  for (const auto& record : rs->RecordListRef().Items())
    if (IdEmpty(record.get())) return true;
  return false;
}

}  // namespace

std::shared_ptr<clsCSV> clsCSV::Create() {
  return std::make_shared<clsCSV>();
}

void clsCSV::Report(const std::string& text) const {
  if (auto parent = parent_.lock()) parent->ErrorStatus(text);
}

void clsCSV::FileContainsHeader(const bool& value) {
  hasHeader_ = value;
  headerGiven_ = true;
}

void clsCSV::Header(const std::string& value) {
  std::string comma = ",";
  std::string semicolon = ";";
  header_ = ReplaceAll(value, comma, semicolon);
  headerGiven_ = true;
}

void clsCSV::ImportFilePath(const std::string& value) {
  struct stat st {};
  const bool invalid = value.find('\0') != std::string::npos;
  const int rc = invalid ? -1 : ::stat(value.c_str(), &st);
  const int err = rc == 0 ? 0 : errno;
  if (invalid || (rc != 0 && err != ENOENT && err != ENOTDIR)) {
    Report("CSVImport: Filename" + value + " not valid");
    return;
  }
  // Only a plain file counts as a file of that name (a folder is none).
  if (rc != 0 || !S_ISREG(st.st_mode)) {
    Report("CSVImport: File " + value + " not found");
    return;
  }
  path_ = value;
}

std::string clsCSV::TableNameFromPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  name = Trim(name);
  return name.empty() ? "undefined" : name;
}

std::string clsCSV::AddIdColumn(const std::string& header) {
  if (NamesAnId(header)) return header;
  idAdded_ = true;
  return "ID;" + header;
}

void clsCSV::MapColumns(DataLayer& parent) {
  columns_.assign(headerList_.size(), 0);
  columnNames_.assign(headerList_.size(), std::string());
  auto rs = parent.GetOfflineRecordset();
  auto record = rs ? rs->Records(rs->RecordCount()) : nullptr;
  if (!record) return;
  // The first field of each name by the DataLayer's rule, as SetFieldValue would find it.
  std::unordered_map<std::string, int32_t> first;
  const auto& fields = record->FieldListRef().Items();
  for (size_t j = fields.size(); j-- > 0;)
    if (fields[j]) first[FieldKey(fields[j]->DescriptionView())] = static_cast<int32_t>(j + 1);
  for (size_t i = 0; i < headerList_.size(); ++i) {
    const auto it = first.find(FieldKey(headerList_[i]));
    if (it == first.end()) continue;
    columns_[i] = it->second;
    columnNames_[i] = std::string(fields[static_cast<size_t>(it->second - 1)]->DescriptionView());
  }
}

void clsCSV::LearnShape(const clsOfflineRecord& record) {
  shapeHeaders_.clear();
  shapeGuid_.clear();
  const std::string guid = LCase(State().autoGuidColumn);
  for (const auto& field : record.FieldListRef().Items()) {
    const std::string_view name = field ? field->DescriptionView() : std::string_view();
    shapeHeaders_.emplace_back(ColumnHeader(name, 0));
    shapeGuid_.push_back(!guid.empty() && LCase(name) == guid);
  }
  shapeKnown_ = true;
}

clsOfflineRecord* clsCSV::AppendLikeAddNew(clsOfflineRecordset& rs) {
  // What AddNew does for every record after the first: as many fields as the last record,
  // named after record 1 (these share one header per column), marked NewlyAdded, a new
  // identifier in the auto GUID column, appended; the position moves to it (see MoveLast
  // below, done once before anything reads it).
  auto record = clsOfflineRecord::CreateWithFields(static_cast<int32_t>(shapeHeaders_.size()));
  record->NewlyAdded(true);
  for (size_t j = 0; j < shapeHeaders_.size(); ++j) {
    clsOfflineField* field = record->FieldAt(static_cast<int32_t>(j + 1));
    field->Header(shapeHeaders_[j]);
    if (shapeGuid_[j]) {
      char guid[32];
      // Without a random source the value stays empty, as CreateGuidString's "" would be.
      field->SetRawValue(CreateGuidChars(guid) ? Variant(std::string_view(guid, sizeof guid))
                                               : Variant(""));
    }
  }
  clsOfflineRecord* raw = record.get();
  rs.AppendRecord(std::move(record));
  positionStale_ = true;
  return raw;
}

void clsCSV::MarkFastColumns() {
  fastColumns_.assign(columns_.size(), 0);
  for (size_t i = 0; i < columns_.size(); ++i) {
    const int32_t c = columns_[i];
    fastColumns_[i] = c > 0 && static_cast<size_t>(c) <= shapeHeaders_.size() &&
                      shapeHeaders_[static_cast<size_t>(c - 1)].Header().Name() == columnNames_[i];
  }
}

void clsCSV::NoteId(clsOfflineRecordset& rs, const clsOfflineRecord& record) {
  // Only a run that made every record of the list can answer for all of them.
  if (idChecked_ == 0) {
    idRecordset_ = &rs;
    if (rs.RecordListRef().Items().size() != 1) idTracked_ = false;
  }
  if (&rs != idRecordset_) idTracked_ = false;
  ++idChecked_;
  if (IdEmpty(&record)) idEmptySeen_ = true;
}

void clsCSV::AddRecord(DataLayer& parent, std::string_view line) {
  // The parent's recordset is fetched once and kept while the lines only go through the
  // steps below; after a line that called into the parent it is fetched anew.
  bool calledParent = true;
  struct Refetch {
    clsCSV& self;
    const bool& calledParent;
    ~Refetch() {
      if (calledParent) self.recordset_.reset();
    }
  } refetch{*this, calledParent};
  try {
    if (!recordset_) recordset_ = parent.GetOfflineRecordset();
    clsOfflineRecordset* rs = recordset_.get();
    if (!rs) RaiseRuntimeError(91);
    const int32_t before = rs->RecordCount();
    clsOfflineRecord* record = nullptr;
    std::shared_ptr<clsOfflineRecord> first;
    const auto& items = rs->RecordListRef().Items();
    const bool sameShape = shapeKnown_ && before > 0 &&
                           items.size() == static_cast<size_t>(before) && items.back() &&
                           items.back()->FieldCount() == static_cast<int32_t>(shapeHeaders_.size());
    if (sameShape) {
      record = AppendLikeAddNew(*rs);
      calledParent = false;
    } else {
      parent.AddNew();
      positionStale_ = false;
      // AddNew reports its own failure; the values must not land in another record then.
      if (rs->RecordCount() != before + 1) RaiseRuntimeError(91);
      first = rs->Records(before + 1);
      if (!first) RaiseRuntimeError(91);
      record = first.get();
      if (!shapeKnown_) LearnShape(*record);
    }
    if (columns_.size() != headerList_.size()) {
      MapColumns(parent);
      MarkFastColumns();
    }
    csv::PartReader parts(line);
    std::string_view part;
    bool marked = false;
    for (size_t i = 0; i < headerList_.size() && parts.Next(part); ++i) {
      // What SetFieldValue by name does for a new record, with the field found once per
      // import: the value stored, field, record and DataLayer marked changed. A record whose
      // field there has another name, or a name that no field has, goes through SetFieldValue
      // itself. A record made in the learned shape has the names found (`fastColumns_`).
      if (columns_[i] < 0) continue;  // a name no field has, reported at its first value
      clsOfflineField* field = record->FieldAt(columns_[i]);
      if (!(sameShape && fastColumns_[i]) &&
          (!field || field->DescriptionView() != columnNames_[i])) {
        calledParent = true;
        if (positionStale_) parent.MoveLast();
        positionStale_ = false;
        parent.SetFieldValue(headerList_[i], Variant(part));
        // A name that no field has fails alike for every line: reported once per import.
        if (columns_[i] == 0) columns_[i] = -1;
        continue;
      }
      field->SetRawValue(Variant(part));
      field->HasChanged(true);
      if (!marked) {
        record->HasChanged(true);
        parent.DataChanged(true);
        marked = true;
      }
    }
    if (idAdded_) NoteId(*rs, *record);
  } catch (const std::exception& e) {
    calledParent = true;
    idTracked_ = false;  // the line's record may exist without being checked
    Report("CSV.ADDRecord: " + DescriptionOf(e));
  }
}

void clsCSV::CreateDataLayerFromFile() {
  auto parent = parent_.lock();
  if (path_.empty()) {
    Report("CSVImport: No File set to import");
    return;
  }
  if (!headerGiven_) {
    Report("CSVImport: Missing Information: Headers! Please set the FileContainsHeader property!");
    return;
  }
  try {
    if (!parent) RaiseRuntimeError(91);
    csv::FileLineReader lines(path_);
    std::string_view line;
    int64_t lineNumber = 0;
    uint64_t values = 0;
    uint64_t width = 1;  // fields per record, at most: the names as the table reads them
    bool reserved = false;
    columns_.clear();
    recordset_.reset();
    idRecordset_ = nullptr;
    idChecked_ = 0;
    idTracked_ = true;
    idEmptySeen_ = false;
    idAdded_ = false;
    shapeKnown_ = false;
    positionStale_ = false;
    struct PositionFix {  // the position ends on the last record, as after AddNew
      clsCSV& self;
      DataLayer& parent;
      ~PositionFix() {
        self.recordset_.reset();  // not kept alive by its import object
        if (self.positionStale_) parent.MoveLast();
        self.positionStale_ = false;
      }
    } positionFix{*this, *parent};
    WorkProgress progress("CSV-Datei wird gelesen...", static_cast<int64_t>(lines.FileBytes()));
    int64_t bytesRead = 0;  // the lines as UTF-8, each with one line end
    while (lines.Next(line)) {
      ++lineNumber;
      progress.Step(bytesRead += static_cast<int64_t>(line.size()) + 1);
      if (lineNumber == 1) {
        if (hasHeader_) header_ = std::string(line);
        size_t names = 1;
        for (const char c : header_) names += c == ';' || c == ',';
        if (names > csv::kMaxHeaderNames) {
          RaiseError(7, "bontaro", "The header has more than the 16,384 names an import may have");
        }
        std::string description = QuoteIdentifier(TableNameFromPath(path_));
        std::string fields = AddIdColumn(header_);
        width = names + (idAdded_ ? 1 : 0);
        parent->CreateNewVirtualOfflineTable(description, fields);
        if (idAdded_) parent->SetAutoGuidColumn("ID", false);
        csv::SplitLine(header_, parts_);
        headerList_.assign(parts_.begin(), parts_.end());
        if (hasHeader_) continue;
      }
      values += width;
      if (values > csv::kMaxValues || lineNumber > INT32_MAX) {
        RaiseError(7, "bontaro",
                   "The file expands to more than the 100,000,000 values an import may hold");
      }
      if (!reserved) {
        // Room for the records once, estimated from the first data line (a quarter more, so
        // that lines a little longer than it still fit; at most what the value cap allows),
        // instead of the list growing step by step.
        reserved = true;
        const uint64_t guess = lines.FileBytes() / (line.size() + 1);
        const uint64_t most = csv::kMaxValues / width;
        if (auto rs = parent->GetOfflineRecordset())
          rs->ReserveRecords(static_cast<size_t>(std::min(guess + guess / 4 + 1, most)));
      }
      AddRecord(*parent, line);
    }
    progress.Finish();
    recordset_.reset();
    if (positionStale_) parent->MoveLast();
    positionStale_ = false;
    const int64_t dataLines = lineNumber - (hasHeader_ && lineNumber > 0 ? 1 : 0);
    linesCount_ = static_cast<int32_t>(dataLines);
    success_ = true;
    if (idAdded_) {
      // Each record was checked when it was made (a record does not change after its line),
      // unless the list holds records of another origin: then every record is visited.
      const auto rs = parent->GetOfflineRecordset();
      const bool tracked = idTracked_ && rs && rs.get() == idRecordset_ &&
                           rs->RecordListRef().Items().size() == idChecked_;
      parent->SetAutoGuidColumn("ID", tracked ? idEmptySeen_ : AnyIdEmpty(*parent));
    }
  } catch (const std::exception& e) {
    // A run that stopped part-way is no success, also after an earlier successful run.
    success_ = false;
    Report("CSVImport: ReadFile: " + DescriptionOf(e));
  }
}

}  // namespace bontaro

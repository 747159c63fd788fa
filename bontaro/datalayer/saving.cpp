// DataLayer saving: Save writes new and changed offline records back through a temporary saved
// query that wraps the SQL text in use, in one engine transaction, with the recovery rules for
// values the engine refuses; plus the deletion of one record in the database and the removal
// log entry used by RemoveRecord.
//
// Soundness rules kept here beyond the bare algorithm:
// - one transaction per Save, committed at the end and also after a failing record, so the
//   records written before the failure stay written and a killed process leaves all rows old;
// - a failing record is rolled back to a savepoint and gets its marks and values back, so it
//   is neither half-written in the database nor marked as saved offline (a record writes
//   through a single statement and needs a savepoint only for recovery);
// - log entries reach the file before the commit: in parts while the save runs (formatted
//   and written by the log's own thread), the rest just before the commit, and all of them
//   are flushed to disk with one fsync then, so every change the database keeps is in the
//   log even when the process or the machine dies at any moment. When the save's changes do
//   not stay after entries were written (the commit fails), a "ROLLBACK ENTRIES=" + n entry
//   takes back the n entries of this save before it. A failing record's own entries are
//   never written;
// - a save writes through, and deletes, only the temporary query it created itself.
//
// Speed: the rows to update are read in one pass before the record loop (saving_prefetch.h),
// so a record costs one prepared UPDATE; a record whose row was not read that way (written
// earlier in this save, or no prefetch possible) reads its row by id as before. Rows are
// written through one dao::RowWriter per save, with statements prepared once. An inserted
// row is logged as stored: when nothing but the column itself stands between the value
// written and the value stored (no trigger, a type the column keeps as bound), the value
// written is logged; other values are read back, all rows together. Log entries go into a
// LogBatch, whose memory the log hands back batch after batch.
#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bontaro/core/offline_field.h"
#include "bontaro/core/offline_record.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/datalayer/data_layer.h"
#include "bontaro/datalayer/field_key.h"
#include "bontaro/datalayer/saving_helpers.h"
#include "bontaro/datalayer/saving_id_index.h"
#include "bontaro/datalayer/saving_prefetch.h"
#include "bontaro/log/cls_log.h"
#include "bontaro/log/deleted_record.h"
#include "bontaro/log/guid.h"
#include "bontaro/log/log_encoding.h"
#include "bontaro/platform/dao/dao.h"
#include "bontaro/platform/dao/row_writer.h"
#include "bontaro/platform/dao/sql_scan.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/component_state.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/text.h"
#include "bontaro/runtime/work_progress.h"
#include "bontaro/schema/sql_identifier.h"
#include "bontaro/schema/table_manager.h"

namespace bontaro {
namespace {

constexpr int32_t kErrTypeMismatchInCriteria = 3464;
constexpr const char* kRecordSavepoint = "bontaro_save_record";
constexpr const char* kIdParameter = "bontaro_save_id";
// Log entries gathered before they are handed to the log's writing thread.
constexpr size_t kStreamEntries = 1024;

int32_t NumberOf(const std::exception& e) {
  if (auto* a = dynamic_cast<const AutomationError*>(&e)) return a->Number();
  return 0;
}

// The text form of a value for the log; a value without one logs as "".
std::string LogText(const Variant& v) {
  try {
    return NullToEmpty(v);
  } catch (const std::exception&) {
    return std::string();
  }
}

// LogText(v) without a copy where it can: a text is viewed in place, a whole number is
// written into a buffer of its own, other values are converted by LogText.
struct LogTextView {
  explicit LogTextView(const Variant& v) {
    long long whole = 0;
    switch (v.VarType()) {
      case vbString:
        text = v.AsString();
        return;
      case vbNull:
        return;
      case vbByte:
        whole = v.AsByte();
        break;
      case vbInteger:
        whole = v.AsInteger();
        break;
      case vbLong:
        whole = v.AsLong();
        break;
      case vbLongLong:
        whole = v.AsLongLong();
        break;
      default:
        other = LogText(v);
        text = other;
        return;
    }
    // As CStr writes a whole number: its decimal digits, a minus sign before a negative one.
    const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
    text = std::string_view(digits, static_cast<size_t>(end - digits));
  }
  LogTextView(const LogTextView&) = delete;
  LogTextView& operator=(const LogTextView&) = delete;

  std::string_view text;  // valid while the value and this object live

 private:
  char digits[24];
  std::string other;
};

// 1-based position of the first field of `record` whose name has the key `key` (a FieldKey).
int32_t FindFieldByKey(const clsOfflineRecord& record, const std::string& key) {
  const auto& fields = record.FieldListRef().Items();
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i] && HasKey(fields[i]->DescriptionView(), key)) return static_cast<int32_t>(i + 1);
  return 0;
}

// 1-based position of the first field of `record` named `name`; 0 when none.
int32_t FindField(const clsOfflineRecord& record, std::string_view name) {
  return FindFieldByKey(record, FieldKey(name));
}

// 1-based position of the record's field "id"; 0 when none.
int32_t FindIdField(const clsOfflineRecord& record) {
  static const std::string kIdKey = FieldKey("id");
  return FindFieldByKey(record, kIdKey);
}

// The column that an engine description quotes as 'Table.Field': its second part. A
// description in the database's own words ("... failed: Table.Field") names it at its end.
std::string ColumnNamedIn(const std::string& description) {
  std::string quote = "'";
  std::string dot = ".";
  std::string column = GetToken(GetToken(description, quote, 2), dot, 2);
  if (column.empty()) {
    const size_t colon = description.rfind(": ");
    if (colon != std::string::npos) column = GetToken(description.substr(colon + 2), dot, 2);
  }
  return column;
}

// The description handed to FillRequiredDefault: the engine's, or, when it names no column,
// one that names `column` (the column being assigned) in the engine's form.
std::string DescriptionNaming(const std::string& description, const std::string& column) {
  if (!ColumnNamedIn(description).empty() || column.empty()) return description;
  return "Field '." + column + "' " + description;
}

// A whole number as a 64-bit integer Variant, other numbers as they are.
Variant IdParameter(const Variant& id) {
  const double d = CDbl(id);
  const auto whole = static_cast<long long>(d);
  if (static_cast<double>(whole) == d) return Variant(whole);
  return Variant(d);
}

}  // namespace

// Where AssignField puts a value and StoreRow stores the row: the edit buffer of an open
// recordset (a row read by id), or the values of one RowWriter row (a prefetched update, an
// insert).
struct RecordsetTarget {
  dao::Recordset& rs;
  int32_t Count() const { return rs.Fields()->Count(); }
  std::string Name(int32_t column) const { return rs.Fields(column)->Name(); }
  void Assign(int32_t column, const Variant& value) { rs.Fields(column)->Value(value); }
  void Store() { rs.Update(); }
};
struct WriterTarget {
  dao::RowWriter& writer;
  std::vector<Variant>& values;
  std::vector<uint8_t>& assigned;
  const Variant* oldRow;         // an update: the row as read; an insert: nullptr
  std::vector<Variant>* stored;  // an insert: receives the stored row, or else
  int64_t* rowid;                // receives the new rowid only
  int32_t Count() const { return writer.ColumnCount(); }
  std::string Name(int32_t column) const { return writer.Column(column).name; }
  void Assign(int32_t column, const Variant& value) {
    values[static_cast<size_t>(column)] = writer.Convert(column, value);
    assigned[static_cast<size_t>(column)] = 1;
  }
  void Store() {
    if (oldRow)
      writer.Update(oldRow, assigned, values);
    else if (stored)
      writer.Insert(assigned, values, *stored);
    else
      *rowid = writer.InsertOnly(assigned, values);
  }
};

// One run of Save over the records of a DataLayer.
class SaveRun {
 public:
  explicit SaveRun(DataLayer& owner) : dl_(owner) {}

  bool Run();

 private:
  // What Save changed offline, so that a record (or the whole save) can be put back.
  struct FieldUndo {
    std::shared_ptr<clsOfflineField> field;
    Variant value;
    bool changed;
  };
  struct RecordUndo {
    std::shared_ptr<clsOfflineRecord> record;
    bool changed;
    bool newlyAdded;
    // Fields 1 to 64 (bit j - 1) whose change mark the save cleared without changing their
    // value (ClearMark): a save needs no copy of each value to put them back.
    uint64_t clearedMarks = 0;
  };
  struct UndoMark {
    size_t fields;
    size_t records;
  };

  void SaveRecord(int32_t pos, const std::shared_ptr<clsOfflineRecord>& record);
  void InsertRecord(int32_t pos, const std::shared_ptr<clsOfflineRecord>& record);
  void UpdateRecord(int32_t pos, const std::shared_ptr<clsOfflineRecord>& record);
  // The update of a record whose row was prefetched (`oldRow`), and of one whose row is
  // read by id now.
  void UpdatePrefetched(int32_t pos, clsOfflineRecord& record, int64_t key, const Variant* oldRow);
  void UpdateReadingRow(int32_t pos, clsOfflineRecord& record, const Variant& id);
  // Reads the rows of the records to update before the loop, where that can be trusted.
  void Prefetch();
  // True when inserted rows need not be read back one by one (RowWriter::RowidIsId): their
  // old values for the log are then the values written where the column stores them as
  // written (RowWriter::ReadsBackAsBound), the others read together by FlushInsertReads,
  // before any write that could change them and at the end of the loop.
  bool DeferInsertReads(int32_t idColumn);
  void FlushInsertReads();
  // Makes room in the log and the undo lists for one entry per changed record among the
  // first `count`, so that large saves do not grow them step by step.
  void ReserveForChanged(int32_t count);
  // The writer over the temporary query, made on first use (3027 when it is read-only).
  dao::RowWriter& Writer();
  // Puts one field's value into the target row with the recovery rules.
  template <class Target>
  void AssignField(Target& target, int32_t pos, clsOfflineRecord& record, int32_t j);
  // Stores the target row, filling required columns the engine names.
  template <class Target>
  void StoreRow(Target& target, int32_t pos, clsOfflineRecord& record);
  // Counts a recoverable failure of (record, field); True at the fourth for the same pair.
  bool GiveUp(int32_t pos, int32_t field);
  // Runs FillRequiredDefault for the column named in `description`, keeping an undo copy.
  void FillDefault(clsOfflineRecord& record, const std::string& description);

  // Opens the record's savepoint unless it is open. A record writes through one UPDATE or
  // INSERT statement, which SQLite applies whole or not at all, so it needs one only once
  // its recovery changes the database, or when a step that can fail follows its INSERT.
  void OpenSavepoint() {
    if (savepoint_) return;
    db_->Execute(std::string("SAVEPOINT ") + kRecordSavepoint);
    savepoint_ = true;
  }
  void KeepField(const std::shared_ptr<clsOfflineField>& field) {
    fieldUndo_.push_back({field, field->varValue(), field->HasChanged()});
  }
  // Clears the change mark of field `j` of `record`, the record being saved, so that UndoTo
  // can set it again: for fields 1 to 64 as a bit of the record's undo entry (no copy of the
  // value, which stays), beyond that as a field copy.
  void ClearMark(clsOfflineRecord& record, int32_t j);
  // KeepField for field `j` of `record`, the record being saved. A mark that ClearMark kept
  // as a bit becomes a copy first: undone newest first, the two then end with the mark set.
  void KeepFieldAt(clsOfflineRecord& record, int32_t j);
  void KeepRecord(const std::shared_ptr<clsOfflineRecord>& record) {
    recordUndo_.push_back({record, record->HasChanged(), record->NewlyAdded(), 0});
  }
  // A field beyond the columns of the table written (a virtual field, appended offline) has
  // nothing to store: it counts as saved.
  void SkipVirtual(const std::shared_ptr<clsOfflineField>& field) {
    KeepField(field);
    field->HasChanged(false);
  }
  UndoMark Mark() const { return {fieldUndo_.size(), recordUndo_.size()}; }
  void UndoTo(UndoMark mark);

  std::string CreateTempQuery();
  void DeleteTempQuery();
  // `prefix` + `id`, in a buffer that serves every record (valid until the next call).
  std::string_view TypeText(std::string_view prefix, std::string_view id) {
    typeText_.assign(prefix).append(id);
    return typeText_;
  }
  // Appends an entry; returns its position.
  size_t Log(std::string_view type, std::string_view fieldName = {}, std::string_view oldValue = {},
             std::string_view newValue = {}) {
    return log_.Add(type, fieldName, oldValue, newValue);
  }
  // An entry with the text forms (LogText) of `oldValue` and `newValue`.
  void Log(std::string_view type, std::string_view fieldName, const Variant& oldValue,
           const Variant& newValue) {
    LogTextView oldText(oldValue), newText(newValue);
    log_.Add(type, fieldName, oldText.text, newText.text);
  }
  // Writes the entries gathered so far when they are many, starting their way to disk.
  void StreamLog();
  // Writes the save's remaining entries and flushes all of them to disk.
  void WriteLog();
  // When the save's changes do not stay (a failed commit): the entry that takes back the
  // entries of this save written before it.
  void LogRollback();

  DataLayer& dl_;
  std::shared_ptr<dao::Database> db_;
  std::string tempQuery_;  // the temporary saved query this run created
  std::unique_ptr<dao::RowWriter> writer_;
  std::vector<Variant> values_;     // the writer row being built
  std::vector<uint8_t> assigned_;   // its assigned columns
  std::vector<Variant> storedRow_;  // the row an insert stored
  SavePrefetch prefetch_;
  bool prefetched_ = false;
  bool ownTransaction_ = false;
  int deferInserts_ = -1;  // DeferInsertReads: -1 until known
  // A log entry whose old value is column `column` of the inserted row `rowid`.
  struct PendingOld {
    int64_t rowid;
    size_t entry;
    int32_t column;
  };
  std::vector<PendingOld> pendingOld_;
  // The rows pendingOld_ names, each once, in the order inserted (mostly ascending).
  class RowidList {
   public:
    // Adds `rowid` unless it is the last one added (the fields of one record share it).
    void Add(int64_t rowid) {
      if (!rows_.empty() && rows_.back() == rowid) return;
      sorted_ = sorted_ && (rows_.empty() || rows_.back() < rowid);
      rows_.push_back(rowid);
    }
    // Takes back the last row added, when it is `rowid`.
    void RemoveLast(int64_t rowid) {
      if (!rows_.empty() && rows_.back() == rowid) rows_.pop_back();
    }
    bool Contains(int64_t rowid) const {
      return sorted_ ? std::binary_search(rows_.begin(), rows_.end(), rowid)
                     : std::find(rows_.begin(), rows_.end(), rowid) != rows_.end();
    }
    // The rows in ascending order.
    std::vector<int64_t>& Sorted() {
      if (!sorted_) std::sort(rows_.begin(), rows_.end());
      sorted_ = true;
      return rows_;
    }
    bool empty() const { return rows_.empty(); }
    size_t size() const { return rows_.size(); }
    void clear() {
      rows_.clear();
      sorted_ = true;
    }

   private:
    std::vector<int64_t> rows_;
    bool sorted_ = true;
  };
  RowidList pendingRows_;
  std::shared_ptr<dao::QueryDef> updateQuery_;
  std::shared_ptr<dao::Parameter> updateId_;
  std::vector<FieldUndo> fieldUndo_;
  std::vector<RecordUndo> recordUndo_;
  LogBatch log_;
  std::string typeText_;  // TypeText
  size_t recordLogStart_ = 0;
  size_t logged_ = 0;  // entries of this save already in the file
  bool inserted_ = false;
  bool savepoint_ = false;  // the record being saved has its savepoint open
  int32_t failRecord_ = -1;
  int32_t failField_ = -1;
  int32_t failCount_ = 0;
};

bool DataLayer::Save() {
  if (!dataChanged_) return false;
  if (!recordset_ || recordset_->RecordsetIsReadOnly()) {
    ErrorStatus("Recordset is readonly");
    return false;
  }
  // The values Save itself sets (new ids, defaults) must not start a nested realtime save.
  auto& state = State();
  const bool realtime = state.realtimeSave;
  state.realtimeSave = false;
  bool result = false;
  try {
    SaveRun run(*this);
    result = run.Run();
  } catch (const std::exception& e) {
    ErrorStatus(DescriptionOf(e));
  }
  state.realtimeSave = realtime;
  return result;
}

void SaveRun::ReserveForChanged(int32_t count) {
  const auto& items = dl_.recordset_->RecordListRef().Items();
  const size_t n = std::min(items.size(), static_cast<size_t>(std::max(count, 0)));
  size_t changed = 0;
  for (size_t i = 0; i < n; ++i) changed += items[i] && items[i]->HasChanged() ? 1 : 0;
  log_.reserve(std::min(log_.size() + changed, kStreamEntries + 64));
  recordUndo_.reserve(recordUndo_.size() + changed);
}

bool SaveRun::Run() {
  db_ = State().database;
  if (!db_) RaiseRuntimeError(91);
  // A transaction the client opened itself is joined, not committed here.
  const bool ownTransaction = !db_->InTransaction();
  if (ownTransaction) db_->BeginTrans();
  ownTransaction_ = ownTransaction;

  bool result = false;
  const int32_t remembered = dl_.position_;
  try {
    tempQuery_ = CreateTempQuery();
    Prefetch();
    const int32_t count = dl_.recordset_->RecordCount();
    ReserveForChanged(count);
    WorkProgress progress("Änderungen werden gespeichert...", count);
    for (int32_t i = 1; i <= count; ++i) {
      progress.Step(i - 1);
      dl_.position_ = i;
      auto record = dl_.recordset_->Records(i);
      if (!record || !record->HasChanged()) continue;
      SaveRecord(i, record);
      StreamLog();
    }
    progress.Finish();
    if (inserted_ && dl_.refreshTimerActive_) dl_.ApplyNewRefreshToken();
    dl_.position_ = remembered;
    result = true;
  } catch (const std::exception& e) {
    dl_.ErrorStatus(DescriptionOf(e));
  }
  // The inserted rows still to read for the log; reads are only deferred in a transaction
  // of this save's own, so a failure here takes the whole save back like a failed commit.
  bool readsFailed = false;
  try {
    FlushInsertReads();
  } catch (const std::exception& e) {
    readsFailed = true;
    dl_.ErrorStatus(DescriptionOf(e));
  }
  prefetch_.Release();
  prefetched_ = false;
  writer_.reset();
  updateQuery_.reset();
  DeleteTempQuery();
  if (ownTransaction) {
    bool committed = false;
    if (!readsFailed) {
      // The entries are on disk before the commit, so a crash at any moment leaves every
      // change that the database kept in the log.
      WriteLog();
      try {
        db_->CommitTrans();
        committed = true;
      } catch (const std::exception& e) {
        dl_.ErrorStatus(DescriptionOf(e));
      }
    }
    if (!committed) {
      LogRollback();
      // Nothing of this save reached the database: every record gets its marks back.
      try {
        if (db_->InTransaction()) db_->Rollback();
      } catch (const std::exception&) {
      }
      UndoTo({0, 0});
      log_.clear();
      return false;
    }
  } else {
    WriteLog();  // the client's own transaction commits later, after the flushed entries
  }
  if (result) dl_.dataChanged_ = false;
  return result;
}

dao::RowWriter& SaveRun::Writer() {
  if (!writer_) {
    // No rows are read: the recordset only tells the columns and where they are written.
    auto rs = db_->OpenRecordset("SELECT * FROM " + QuoteIdentifier(tempQuery_) + " WHERE 1 = 0",
                                 dao::dbOpenDynaset);
    writer_ = std::make_unique<dao::RowWriter>(*rs);
    rs->Close();
    values_.assign(static_cast<size_t>(writer_->ColumnCount()), Variant::Null());
    assigned_.assign(static_cast<size_t>(writer_->ColumnCount()), 0);
  }
  return *writer_;
}

bool SaveRun::DeferInsertReads(int32_t idColumn) {
  if (deferInserts_ < 0)
    deferInserts_ = ownTransaction_ && writer_ && writer_->RowidIsId(idColumn) ? 1 : 0;
  return deferInserts_ != 0;
}

void SaveRun::FlushInsertReads() {
  if (pendingRows_.empty()) {
    pendingOld_.clear();
    return;
  }
  std::vector<int64_t>& rowids = pendingRows_.Sorted();
  std::vector<Variant> rows;
  const size_t read = writer_->ReadByRowid(rowids, rows);
  const auto width = static_cast<size_t>(writer_->ColumnCount());
  const auto idColumn = static_cast<size_t>(writer_->IndexOf("ID"));
  // Where each row read starts in `rows`, by its id.
  SaveIdIndex at;
  at.Reset(rowids.front(), rowids.back(), rowids.size());
  for (size_t r = 0; r < read; ++r) {
    int64_t key = 0;
    if (SavePrefetch::KeyOf(rows[r * width + idColumn], key)) at.Add(key, r * width);
  }
  for (const PendingOld& p : pendingOld_) {
    const size_t start = at.Find(p.rowid);
    if (start == SaveIdIndex::kNone) dao::RaiseDao(dao::kErrNoCurrentRecord, "DAO.Recordset");
    log_.SetOldValue(p.entry, LogText(rows[start + static_cast<size_t>(p.column)]));
  }
  pendingOld_.clear();
  pendingRows_.clear();
}

void SaveRun::Prefetch() {
  // A few records are read one by one: the prefetch would cost them more than it saves.
  constexpr size_t kPrefetchFrom = 2;
  std::vector<int64_t> ids;
  std::vector<uint8_t> wanted;  // the positions of changed fields, whose old values are logged
  size_t entries = 0;           // log entries to expect
  size_t kept = 0;              // field copies to expect in the undo list
  const int32_t count = dl_.recordset_->RecordCount();
  // The records are only looked at here: viewed in the list, not copied one by one.
  const auto& items = dl_.recordset_->RecordListRef().Items();
  const size_t listed = std::min(items.size(), static_cast<size_t>(std::max(count, 0)));
  for (size_t i = 0; i < listed; ++i) {
    const clsOfflineRecord* record = items[i].get();
    if (!record || !record->HasChanged()) continue;
    size_t changed = 0;
    const int32_t n = record->FieldCount();
    for (int32_t j = 1; j <= n; ++j) {
      if (!record->FieldAt(j)->HasChanged()) continue;
      ++changed;
      if (wanted.size() < static_cast<size_t>(j)) wanted.resize(static_cast<size_t>(j), 0);
      wanted[static_cast<size_t>(j - 1)] = 1;
    }
    if (record->NewlyAdded()) {
      entries += changed + 2;
      kept += 1;  // the field "id"; the marks go with the record
      continue;
    }
    entries += changed;
    kept += n > 64 ? changed : 0;  // ClearMark copies only fields beyond 64
    const int32_t idPos = changed > 0 ? FindIdField(*record) : 0;
    int64_t key = 0;
    if (idPos > 0 && SavePrefetch::KeyOf(record->FieldAt(idPos)->ValueRef(), key))
      ids.push_back(key);
  }
  // The log is handed over in parts; the undo list keeps about one copy per updated field.
  log_.reserve(std::min(entries, kStreamEntries + 64));
  fieldUndo_.reserve(kept);
  if (ids.size() < kPrefetchFrom) return;
  // When the temporary query holds the SQL text in use, its rows are about the loaded ones:
  // with a quarter or more of them to update, one pass over it beats looking each one up.
  const bool scan = StripIdRestriction(dl_.sqlInUse_) == dl_.sqlInUse_ &&
                    ids.size() * 4 >= static_cast<size_t>(count);
  try {
    prefetched_ = prefetch_.Load(Writer(), tempQuery_, std::move(ids), std::move(wanted), scan);
  } catch (const std::exception&) {
    // The records then read their rows one by one, which reports what is wrong.
    prefetched_ = false;
  }
}

void SaveRun::SaveRecord(int32_t pos, const std::shared_ptr<clsOfflineRecord>& record) {
  const UndoMark mark = Mark();
  recordLogStart_ = log_.size();
  const size_t pendingStart = pendingOld_.size();
  KeepRecord(record);
  savepoint_ = false;
  try {
    if (record->NewlyAdded()) InsertRecord(pos, record);
    UpdateRecord(pos, record);
    if (savepoint_) db_->Execute(std::string("RELEASE ") + kRecordSavepoint);
    savepoint_ = false;
  } catch (...) {
    // The failing record leaves no trace: its rows are rolled back, its marks restored.
    if (savepoint_) {
      try {
        db_->Execute(std::string("ROLLBACK TO ") + kRecordSavepoint);
        db_->Execute(std::string("RELEASE ") + kRecordSavepoint);
      } catch (const std::exception&) {
      }
      savepoint_ = false;
    }
    UndoTo(mark);
    log_.Truncate(recordLogStart_);
    // An insert of this record that was taken back leaves nothing to read.
    if (pendingOld_.size() > pendingStart) {
      const int64_t rowid = pendingOld_[pendingStart].rowid;
      pendingOld_.resize(pendingStart);
      pendingRows_.RemoveLast(rowid);
    }
    throw;
  }
}

void SaveRun::InsertRecord(int32_t pos, const std::shared_ptr<clsOfflineRecord>& record) {
  dao::RowWriter& writer = Writer();
  const int32_t idColumn = writer.IndexOf("ID");
  const int32_t idPos = FindIdField(*record);
  // The INSERT is one statement, whole or not at all. When the stored row has its "ID" and
  // the record's field "id" has a column, nothing after it can fail, so it needs no savepoint;
  // otherwise the failure that follows it must take it back.
  if (idColumn < 0 || idPos > writer.ColumnCount()) OpenSavepoint();
  std::fill(values_.begin(), values_.end(), Variant::Null());
  std::fill(assigned_.begin(), assigned_.end(), 0);
  const bool deferred = DeferInsertReads(idColumn);
  int64_t rowid = 0;
  WriterTarget target{writer, values_, assigned_, nullptr, deferred ? nullptr : &storedRow_,
                      &rowid};
  const int32_t n = record->FieldCount();
  for (int32_t j = 1; j <= n; ++j) {
    if (record->FieldAt(j)->HasChanged()) AssignField(target, pos, *record, j);
  }
  inserted_ = true;
  StoreRow(target, pos, *record);

  // The stored row, with its new auto-number and the values as the columns hold them.
  if (idColumn < 0) dao::RaiseDao(dao::kErrItemNotFound, "DAO.Fields");
  const Variant newId =
      deferred ? dao::RowWriter::IdValue(rowid) : storedRow_[static_cast<size_t>(idColumn)];
  // The new id goes into the field "id" as SetFieldValue("id", ...) puts it (the record is
  // the current one), without looking the name up again.
  if (idPos > 0) {
    auto& idField = record->FieldListRef().Item(idPos);
    KeepField(idField);
    idField->Value(newId);
    idField->HasChanged(true);
    record->HasChanged(true);
    dl_.dataChanged_ = true;
  } else {
    dl_.SetFieldValue("id", newId);  // reports the missing field
  }
  const LogTextView idText(newId);
  Log(TypeText("NEWRECORD ID=", idText.text));

  const std::string_view type = TypeText("UPDATE ID=", idText.text);
  const int32_t columns = writer.ColumnCount();
  for (int32_t j = 1; j <= n; ++j) {
    clsOfflineField* field = record->FieldAt(j);
    if (!field->HasChanged() || j > columns) continue;  // beyond the columns: virtual
    const std::string& name = writer.Column(j - 1).name;
    const Variant& written = values_[static_cast<size_t>(j - 1)];
    if (!deferred) {
      Log(type, name, storedRow_[static_cast<size_t>(j - 1)], field->ValueRef());
    } else if (j - 1 == idColumn) {
      Log(type, name, newId, field->ValueRef());
    } else if (assigned_[static_cast<size_t>(j - 1)] && writer.ReadsBackAsBound(j - 1, written)) {
      // Nothing but the column's own conversion stands between the value written and the
      // value stored (no trigger, the column assigned): the row need not be read again.
      Log(type, name, written, field->ValueRef());
    } else {
      Log(type, name, {}, LogTextView(field->ValueRef()).text);
      pendingOld_.push_back({rowid, log_.size() - 1, j - 1});
      pendingRows_.Add(rowid);
    }
  }
  // The values stay: only their marks are kept.
  for (int32_t j = 1; j <= n; ++j)
    if (record->FieldAt(j)->HasChanged()) ClearMark(*record, j);
  record->NewlyAdded(false);
}

void SaveRun::UpdateRecord(int32_t pos, const std::shared_ptr<clsOfflineRecord>& record) {
  const int32_t n = record->FieldCount();
  bool any = false;
  for (int32_t j = 1; j <= n && !any; ++j) any = record->FieldAt(j)->HasChanged();
  if (any) {
    const int32_t idPos = FindIdField(*record);
    static const Variant kNoId;
    const Variant& id = idPos > 0 ? record->FieldAt(idPos)->ValueRef() : kNoId;
    int64_t key = 0;
    bool whole = SavePrefetch::IntegerKey(id, key);  // the common id, numeric as it is
    if (!whole) {
      if (id.IsEmpty() || id.IsNull() || (id.IsString() && Trim(id.AsString()).empty()) ||
          !IsNumeric(id))
        dao::RaiseDao(kErrTypeMismatchInCriteria, "DAO.Recordset",
                      "Data type mismatch in criteria expression.");
      whole = SavePrefetch::KeyOf(id, key);
    }
    // A row inserted by this save is read for the log before it is written again.
    if (!pendingRows_.empty() && (!whole || pendingRows_.Contains(key))) FlushInsertReads();
    const Variant* oldRow = prefetched_ && whole ? prefetch_.Find(key) : nullptr;
    if (oldRow)
      UpdatePrefetched(pos, *record, key, oldRow);
    else
      UpdateReadingRow(pos, *record, id);
    // A row written now no longer holds what the prefetch read.
    if (prefetched_ && whole) prefetch_.Forget(key);
  }
  record->HasChanged(false);
}

void SaveRun::UpdatePrefetched(int32_t pos, clsOfflineRecord& record, int64_t key,
                               const Variant* oldRow) {
  dao::RowWriter& writer = *writer_;
  std::fill(assigned_.begin(), assigned_.end(), 0);
  WriterTarget target{writer, values_, assigned_, oldRow, nullptr, nullptr};
  const LogTextView id(oldRow[prefetch_.IdColumn()]);
  const std::string_view type = TypeText("UPDATE ID=", id.text);
  const int32_t columns = writer.ColumnCount();
  const int32_t n = record.FieldCount();
  for (int32_t j = 1; j <= n; ++j) {
    auto& field = record.FieldListRef().Item(j);
    if (!field->HasChanged()) continue;
    if (j > columns) {
      SkipVirtual(field);
      continue;
    }
    Log(type, writer.Column(j - 1).name, prefetch_.Value(key, oldRow, j - 1), field->ValueRef());
    AssignField(target, pos, record, j);
    ClearMark(record, j);
  }
  StoreRow(target, pos, record);
}

void SaveRun::UpdateReadingRow(int32_t pos, clsOfflineRecord& record, const Variant& id) {
  // The row is found by its id, passed as a parameter of one prepared query per save.
  if (!updateQuery_) {
    updateQuery_ = db_->CreateQueryDef(
        "", "SELECT * FROM " + QuoteIdentifier(tempQuery_) + " WHERE ID = :" + kIdParameter);
    updateId_ = updateQuery_->Parameters(std::string_view(kIdParameter));
  }
  updateId_->Value(IdParameter(id));
  auto rs = updateQuery_->OpenRecordset(dao::dbOpenDynaset);
  if (rs->IsEOF()) dao::RaiseDao(dao::kErrNoCurrentRecord, "DAO.Recordset");
  rs->Edit();
  RecordsetTarget target{*rs};
  const std::string idText = LogText(rs->Fields("ID")->Value());
  const int32_t columns = rs->Fields()->Count();
  const int32_t n = record.FieldCount();
  for (int32_t j = 1; j <= n; ++j) {
    auto& field = record.FieldListRef().Item(j);
    if (!field->HasChanged()) continue;
    if (j > columns) {
      SkipVirtual(field);
      continue;
    }
    auto column = rs->Fields(j - 1);
    Log("UPDATE ID=" + idText, column->Name(), column->Value(), field->Value());
    AssignField(target, pos, record, j);
    ClearMark(record, j);
  }
  StoreRow(target, pos, record);
  rs->Close();
}

template <class Target>
void SaveRun::AssignField(Target& target, int32_t pos, clsOfflineRecord& record, int32_t j) {
  for (;;) {
    clsOfflineField* field = record.FieldAt(j);
    try {
      if (j > target.Count()) return;  // a virtual field: no column to write
      // Null stays Null, so a cleared value is stored as Null rather than as "".
      target.Assign(j - 1, field->ValueRef());
      return;
    } catch (const std::exception& e) {
      switch (NumberOf(e)) {
        case dao::kErrFieldCannotBeUpdated:
        case dao::kErrNotUpdatableField:
          return;  // auto-numbered or computed column: skipped
        case dao::kErrConversion: {
          if (GiveUp(pos, j)) throw;
          // The leading number of the value's text form replaces the value.
          KeepFieldAt(record, j);
          auto& shared = record.FieldListRef().Item(j);
          shared->Value(Variant(Val(std::string_view(LogText(shared->Value())))));
          break;
        }
        case dao::kErrRequired:
        case dao::kErrZeroLength:
          if (GiveUp(pos, j)) throw;
          FillDefault(record, DescriptionNaming(DescriptionOf(e), target.Name(j - 1)));
          break;
        default:
          throw;
      }
    }
  }
}

template <class Target>
void SaveRun::StoreRow(Target& target, int32_t pos, clsOfflineRecord& record) {
  for (;;) {
    try {
      target.Store();
      return;
    } catch (const std::exception& e) {
      const int32_t number = NumberOf(e);
      if (number != dao::kErrRequired && number != dao::kErrZeroLength) throw;
      const std::string description = DescriptionOf(e);
      const int32_t k = FindField(record, ColumnNamedIn(description));
      if (GiveUp(pos, k)) throw;
      FillDefault(record, description);
      if (k > 0) AssignField(target, pos, record, k);
    }
  }
}

bool SaveRun::GiveUp(int32_t pos, int32_t field) {
  if (pos != failRecord_ || field != failField_) {
    failRecord_ = pos;
    failField_ = field;
    failCount_ = 0;
  }
  return ++failCount_ >= 4;
}

void SaveRun::FillDefault(clsOfflineRecord& record, const std::string& description) {
  OpenSavepoint();  // the default's type is read through a saved query of its own
  const int32_t k = FindField(record, ColumnNamedIn(description));
  if (k > 0) KeepFieldAt(record, k);
  dl_.FillRequiredDefault(description);
}

void SaveRun::ClearMark(clsOfflineRecord& record, int32_t j) {
  RecordUndo* undo = !recordUndo_.empty() && recordUndo_.back().record.get() == &record
                         ? &recordUndo_.back()
                         : nullptr;
  auto& field = record.FieldListRef().Item(j);
  if (undo && j <= 64)
    undo->clearedMarks |= uint64_t{1} << (j - 1);
  else
    KeepField(field);
  field->HasChanged(false);
}

void SaveRun::KeepFieldAt(clsOfflineRecord& record, int32_t j) {
  auto& field = record.FieldListRef().Item(j);
  if (!recordUndo_.empty() && recordUndo_.back().record.get() == &record && j <= 64) {
    uint64_t& marks = recordUndo_.back().clearedMarks;
    const uint64_t bit = uint64_t{1} << (j - 1);
    if (marks & bit) {
      marks &= ~bit;
      fieldUndo_.push_back({field, field->varValue(), true});
    }
  }
  KeepField(field);
}

void SaveRun::UndoTo(UndoMark mark) {
  // The marks go back first: a copy of the same field older than its bit (its value before
  // an insert gave it its id) then has the last word; a copy made after the mark was cleared
  // took the bit over (KeepFieldAt).
  for (size_t r = recordUndo_.size(); r > mark.records; --r) {
    const RecordUndo& u = recordUndo_[r - 1];
    for (uint64_t bits = u.clearedMarks; bits != 0; bits &= bits - 1) {
      const int32_t j = std::countr_zero(bits) + 1;
      if (clsOfflineField* field = u.record->FieldAt(j)) field->HasChanged(true);
    }
  }
  // Newest first, so a field changed twice ends with its first value.
  while (fieldUndo_.size() > mark.fields) {
    auto& u = fieldUndo_.back();
    u.field->varValue(u.value);
    u.field->HasChanged(u.changed);
    fieldUndo_.pop_back();
  }
  while (recordUndo_.size() > mark.records) {
    auto& u = recordUndo_.back();
    u.record->HasChanged(u.changed);
    u.record->NewlyAdded(u.newlyAdded);
    recordUndo_.pop_back();
  }
}

std::string SaveRun::CreateTempQuery() {
  // The name of the second is taken when another save of this second left its query behind
  // (or a client named a query so): the first free suffix is used instead. Inside this run's
  // transaction no other connection can create one between the check and the creation.
  const std::string base = TempQueryName();
  const std::string sql = StripIdRestriction(dl_.sqlInUse_);
  auto manager = clsTableManager::Create();
  manager->KeepDBOpen(true);
  for (int suffix = 0; suffix < 10000; ++suffix) {
    const std::string name = suffix == 0 ? base : base + "_" + std::to_string(suffix);
    if (db_->HasObject(name)) continue;
    if (!manager->CreateQueryDef(name, Variant(sql)))
      dao::RaiseDao(dao::kErrEngine, "DAO.Database", manager->ErrorStatus());
    return name;
  }
  dao::RaiseDao(dao::kErrObjectExists, "DAO.Database", dao::ObjectExistsText(base));
}

void SaveRun::DeleteTempQuery() {
  if (tempQuery_.empty()) return;
  try {
    auto manager = clsTableManager::Create();
    manager->KeepDBOpen(true);
    if (!manager->DeleteQueryDef(tempQuery_)) dl_.ErrorStatus(manager->ErrorStatus());
  } catch (const std::exception& e) {
    dl_.ErrorStatus(DescriptionOf(e));
  }
  tempQuery_.clear();
}

void SaveRun::StreamLog() {
  // Entries of records written whole (a failing record's never get here), each with its old
  // value known, go to the file in large parts while the save goes on, and their way to the
  // disk starts at once: the flush before the commit then waits only for the last part.
  if (!dl_.log_ || log_.size() < kStreamEntries) return;
  if (!pendingOld_.empty()) {
    if (pendingRows_.size() * 4 < kStreamEntries) return;
    FlushInsertReads();
  }
  dl_.log_->WriteLogEntriesBehind(log_, dl_.sqlInUse_);
  log_.clear();  // a batch written before, whose memory the next part reuses
}

void SaveRun::WriteLog() {
  if (!dl_.log_) return;
  // The rest of the entries go to the file in one write, each with the SQL text in use, and
  // all of the save's entries to disk with one flush.
  logged_ += dl_.log_->WriteLogEntries(log_, dl_.sqlInUse_, clsLog::Flush::kDisk);
  log_.clear();
}

void SaveRun::LogRollback() {
  if (!dl_.log_) return;
  logged_ += dl_.log_->FinishBehind();  // parts still being written count too
  if (logged_ == 0) return;
  // "ROLLBACK ENTRIES=" + n: the n entries just before this one, all of this save, describe
  // changes that the database did not keep.
  std::vector<LogEntry> entry(1);
  entry[0].actionType = "ROLLBACK ENTRIES=" + std::to_string(logged_);
  dl_.log_->WriteLogEntries(entry, dl_.sqlInUse_, clsLog::Flush::kDisk);
  logged_ = 0;
}

void DataLayer::AlternativeSelectQueryForRemove(const std::string& value) {
  std::string text = value;
  if (!text.empty() && text.back() == ';') text.pop_back();
  alternativeRemoveQuery_ = text;
}

std::string DataLayer::FillRequiredDefault(const std::string& description) {
  const std::string column = ColumnNamedIn(description);
  // The column's type is read through a query of its own over the SQL text in use.
  const std::string queryName = CreateGuidString();
  auto manager = clsTableManager::Create();
  manager->KeepDBOpen(true);
  manager->CreateQueryDef(queryName, Variant(sqlInUse_));
  const int32_t type = manager->GetFieldTypeEnum(queryName, column);
  manager->DeleteQueryDef(queryName);
  Variant value;
  if (type == dao::dbBoolean)
    value = Variant(false);
  else if (type == dao::dbText || type == dao::dbMemo)
    value = Variant("N/A");
  else
    value = Variant(int32_t{0});
  SetFieldValue(column, value);
  return column;
}

bool DataLayer::DeleteCurrentRecordInDB() {
  // A non-numeric id raises the conversion error to the caller.
  const int32_t id = CLng(FieldValue("id"));
  try {
    std::string sql;
    if (!alternativeRemoveQuery_.empty()) {
      sql = alternativeRemoveQuery_ + " WHERE id = " + std::to_string(id);
    } else {
      // Clauses are found as keywords outside quotes, brackets and parentheses, so a table
      // named "Orders" or "Nowhere" is no ORDER BY or WHERE.
      sql = sqlInUse_;
      const size_t order = dao::FindTopLevelKeyword(sql, "ORDER", "BY");
      if (order != std::string::npos) sql.erase(order);
      while (!sql.empty() && std::isspace(static_cast<unsigned char>(sql.back()))) sql.pop_back();
      const bool hasWhere = dao::FindTopLevelKeyword(sql, "WHERE") != std::string::npos;
      if (!sql.empty() && sql.back() == ';') sql.pop_back();
      sql += (hasWhere ? " AND id = " : " WHERE id = ") + std::to_string(id);
    }
    const auto& db = State().database;
    if (!db) RaiseRuntimeError(91);
    auto rs = db->OpenRecordset(sql, dao::dbOpenDynaset);
    // Only the row of this id is deleted, also when the restriction of the SQL text in use
    // lets other rows through (an OR without parentheses).
    bool found = false;
    while (!rs->IsEOF()) {
      const Variant rowId = rs->Fields("ID")->Value();
      if (!rowId.IsNull() && IsNumeric(rowId) && CDbl(rowId) == static_cast<double>(id)) {
        found = true;
        break;
      }
      rs->MoveNext();
    }
    if (!found) dao::RaiseDao(dao::kErrNoCurrentRecord, "DAO.Recordset");
    rs->Delete();
    rs->Close();
    return true;
  } catch (const std::exception& e) {
    ErrorStatus("Could not delete record: " + DescriptionOf(e));
    return false;
  }
}

bool DataLayer::LogRecordRemoval(const bool& bolDeleteAlsoInDB) {
  if (!log_) return false;
  std::vector<LogEntry> entry(1);
  if (auto record = recordset_ ? recordset_->Records(position_) : nullptr) {
    for (const auto& field : record->FieldListRef().Items()) {
      AppendDeletedFieldLine(entry[0].deletedRecordInfo, field->DescriptionView(),
                             LogText(field->Anything()));
    }
  }
  entry[0].actionType = bolDeleteAlsoInDB ? "DELETE_inDB" : "DELETE_OFFLINE";
  const std::string& query = alternativeRemoveQuery_.empty() ? sqlInUse_ : alternativeRemoveQuery_;
  // A deletion in the database is flushed to disk before it is made.
  const auto flush = bolDeleteAlsoInDB ? clsLog::Flush::kDisk : clsLog::Flush::kNone;
  return log_->WriteLogEntries(entry, query, flush) > 0;
}

void DataLayer::LogRemovalNotKept() {
  if (!log_) return;
  std::vector<LogEntry> entry(1);
  entry[0].actionType = "ROLLBACK ENTRIES=1";
  const std::string& query = alternativeRemoveQuery_.empty() ? sqlInUse_ : alternativeRemoveQuery_;
  log_->WriteLogEntries(entry, query, clsLog::Flush::kDisk);
}

}  // namespace bontaro

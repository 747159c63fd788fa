// Loading rows from an engine recordset into an offline recordset, and ToLong.
//
// When the engine recordset is closed afterwards anyway, its rows are streamed: each row is
// read from the statement once and its values go straight into a new record, so the rows are
// never held twice. Otherwise the rows are counted (MoveLast, MoveFirst) and copied from the
// recordset. Either way each record is made with all its fields in one step, and every field
// of a column shares one column header (name and type code).
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "bontaro/core/loading.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/recordset.h"
#include "bontaro/platform/dao/row_stream.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/runtime/work_progress.h"

namespace bontaro {
namespace {

// What a host's progress observer is told while rows are loaded.
constexpr char kLoadingCaption[] = "Datensätze werden geladen...";

// The shared headers of one column, one per type code the column reports (a declared column
// reports one code; one without a declared type reports each value's type; an integer
// column reports 16 for a 64-bit value). References are handed out in bulk.
class ColumnHeaders {
 public:
  explicit ColumnHeaders(std::string name) : name_(std::move(name)) {}

  ColumnHeaderReferences& For(int32_t type) {
    if (last_ && lastType_ == type) return *last_;
    for (auto& [code, refs] : byType_) {
      if (code == type) return Remember(code, refs);
    }
    byType_.emplace_back(type, ColumnHeaderReferences(ColumnHeader(name_, ToLong(Variant(type)))));
    return Remember(type, byType_.back().second);
  }

 private:
  ColumnHeaderReferences& Remember(int32_t type, ColumnHeaderReferences& refs) {
    lastType_ = type;
    last_ = &refs;
    return refs;
  }
  std::string name_;
  // A few entries at most; a list keeps the references where they are while it grows.
  std::vector<std::pair<int32_t, ColumnHeaderReferences>> byType_;
  int32_t lastType_ = 0;
  ColumnHeaderReferences* last_ = nullptr;
};

// The type codes a column can report with values of other widths.
bool TypeFollowsValue(const dao::ColumnMeta& m) {
  return m.typeFromValue || m.type == dao::dbLong || m.type == dao::dbInteger ||
         m.type == dao::dbByte;
}

// Streams every row of `rs` into `target`; `rs` is closed by the stream. Result as
// FillFromDAORecordset's.
bool StreamRows(dao::Recordset& rs, clsOfflineRecordset& target, bool successIf0Records) {
  dao::RowStream stream(rs);
  const int32_t columns = stream.ColumnCount();
  std::vector<ColumnHeaders> headers;
  headers.reserve(static_cast<size_t>(columns));
  for (int32_t c = 0; c < columns; ++c) headers.emplace_back(stream.ColumnName(c));

  int32_t rows = 0;
  WorkProgress progress(kLoadingCaption, WorkProgress::kUnknownTotal);
  while (stream.Next()) {
    if (rows == INT32_MAX) RaiseRuntimeError(6);  // the record count is 32-bit
    auto record = clsOfflineRecord::CreateWithFields(columns);
    clsOfflineRecord& rec = *record;
    target.AppendRecord(std::move(record));
    progress.Step(++rows);
    const auto& fields = rec.FieldListRef().Items();
    for (int32_t c = 0; c < columns; ++c) {
      clsOfflineField& field = *fields[static_cast<size_t>(c)];
      // Engine values are never object references, so the raw value is what Value let
      // stores; Null stays Null.
      Variant value = stream.Read(c);
      field.Header(headers[static_cast<size_t>(c)].For(stream.TypeOf(c, value)));
      field.SetRawValue(std::move(value));
    }
  }
  progress.Finish(rows);
  return rows > 0 ? true : successIf0Records;
}

// Copies the rows of `rs` (on its first row) into `target`; `rs` stays open after the last
// row. Result as FillFromDAORecordset's.
bool CopyRows(dao::Recordset& rs, clsOfflineRecordset& target, bool successIf0Records) {
  const int32_t rows = rs.RecordCount();
  if (rows == 0) return successIf0Records;
  const auto fields = rs.Fields();
  const int32_t columns = fields->Count();
  std::vector<ColumnHeaders> headers;
  std::vector<const dao::Field*> varying;  // the column's field when its type can vary
  std::vector<int32_t> fixedTypes;         // the type code of every other column
  headers.reserve(static_cast<size_t>(columns));
  for (int32_t c = 0; c < columns; ++c) {
    const auto& f = *fields->Item(c);
    headers.emplace_back(f.Name());
    const bool follows = TypeFollowsValue(f.Meta());
    varying.push_back(follows ? &f : nullptr);
    fixedTypes.push_back(follows ? 0 : f.Type());
  }

  target.ReserveRecords(static_cast<size_t>(rows));
  WorkProgress progress(kLoadingCaption, rows);
  for (int32_t r = 1; r <= rows; ++r) {
    progress.Step(r - 1);
    auto record = clsOfflineRecord::CreateWithFields(columns);
    clsOfflineRecord& rec = *record;
    target.AppendRecord(std::move(record));
    const auto& recordFields = rec.FieldListRef().Items();
    const int32_t count = rs.ColumnCount();
    for (int32_t c = 0; c < count; ++c) {
      clsOfflineField& field = *recordFields.at(static_cast<size_t>(c));
      const size_t i = static_cast<size_t>(c);
      field.varValue(rs.ColumnValue(c));
      const int32_t type = varying[i] ? varying[i]->Type() : fixedTypes[i];
      field.Header(headers[i].For(type));
    }
    rs.MoveNext();
  }
  progress.Finish();
  return true;
}

int32_t NumberOf(const std::exception& e) {
  if (auto* a = dynamic_cast<const AutomationError*>(&e)) return a->Number();
  return 0;
}

}  // namespace

int32_t ToLong(const Variant& value) {
  return CLng(value);
}

bool clsOfflineRecordset::FillFromDAORecordset(ByRef<std::shared_ptr<dao::Recordset>> rstRecordset,
                                               const bool& bolWithClose,
                                               const bool& SetSuccessIf0Records) {
  dao::Recordset* rs = rstRecordset.get().get();
  if (!rs) RaiseRuntimeError(91);
  RecordsetIsReadOnly(!rs->Updatable());
  lastFillError_.clear();

  bool result = false;
  if (bolWithClose && dao::RowStream::CanTakeOver(*rs)) {
    try {
      result = StreamRows(*rs, *this, SetSuccessIf0Records);
    } catch (const std::exception& e) {
      lastFillError_ = DescriptionOf(e);
      result = false;
    }
  } else {
    // Counting the rows: an empty recordset raises "no current record" here, and the count is
    // 0 then. Any other error (the engine failing while it reads the rows) fails the load, so
    // a part of the rows is never taken for all of them.
    bool failed = false;
    for (const bool last : {true, false}) {
      try {
        if (last)
          rs->MoveLast();
        else
          rs->MoveFirst();
      } catch (const std::exception& e) {
        if (NumberOf(e) != dao::kErrNoCurrentRecord) {
          failed = true;
          lastFillError_ = DescriptionOf(e);
        }
      }
    }
    if (!failed) {
      try {
        result = CopyRows(*rs, *this, SetSuccessIf0Records);
      } catch (const std::exception& e) {
        lastFillError_ = DescriptionOf(e);
        result = false;
      }
    }
  }

  if (bolWithClose) {
    try {
      rs->Close();
    } catch (const std::exception&) {
    }
    rstRecordset.set(nullptr);
  }
  return result;
}

}  // namespace bontaro

// Loading rows from an engine recordset into an offline recordset, and ToLong.
//
// The rows are counted once (MoveLast, MoveFirst), the records are made with all their fields
// in one allocation each before any value is copied, and every field of a column shares one
// column header (name and type code), so a load costs one record allocation per row and one
// Variant copy per value.
#include <exception>
#include <vector>

#include "bontaro/core/loading.h"
#include "bontaro/core/offline_recordset.h"
#include "bontaro/platform/dao/recordset.h"
#include "bontaro/runtime/automation_error.h"
#include "bontaro/runtime/conversions.h"

namespace bontaro {
namespace {

// The shared headers of one column. A declared column has one type code; a column without a
// declared type reports the type of each row's value, so its headers are kept per code.
class ColumnHeaders {
 public:
  explicit ColumnHeaders(const dao::Field& field)
      : field_(field), perValue_(field.Meta().typeFromValue) {
    if (!perValue_) fixed_ = ColumnHeader(field.Name(), ToLong(Variant(field.Type())));
  }

  const ColumnHeader& ForCurrentRow() {
    if (!perValue_) return fixed_;
    const int32_t type = ToLong(Variant(field_.Type()));
    for (auto& [code, header] : byType_)
      if (code == type) return header;
    byType_.emplace_back(type, ColumnHeader(field_.Name(), type));
    return byType_.back().second;
  }

 private:
  const dao::Field& field_;
  bool perValue_;
  ColumnHeader fixed_;
  std::vector<std::pair<int32_t, ColumnHeader>> byType_;
};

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

  // An empty recordset raises "no current record" here; the count is 0 then.
  try {
    rs->MoveLast();
  } catch (const std::exception&) {
  }
  try {
    rs->MoveFirst();
  } catch (const std::exception&) {
  }

  bool result = false;
  try {
    const int32_t rows = rs->RecordCount();
    if (rows == 0) {
      result = SetSuccessIf0Records;
    } else {
      const auto fields = rs->Fields();
      const int32_t columns = fields->Count();
      std::vector<ColumnHeaders> headers;
      headers.reserve(static_cast<size_t>(columns));
      for (int32_t c = 0; c < columns; ++c) headers.emplace_back(*fields->Item(c));

      // Each record is made with all its fields in one step and filled while its memory is
      // still in the cache; a second pass over a million cold records costs more than the copy.
      ReserveRecords(static_cast<size_t>(rows));
      for (int32_t r = 1; r <= rows; ++r) {
        auto record = clsOfflineRecord::CreateWithFields(columns);
        const auto& recordFields = record->FieldListRef().Items();
        const int32_t count = rs->ColumnCount();
        for (int32_t c = 0; c < count; ++c) {
          clsOfflineField& field = *recordFields.at(static_cast<size_t>(c));
          // Engine values are never object references, so the raw copy is what Value let
          // stores; Null stays Null.
          field.varValue(rs->ColumnValue(c));
          field.Header(headers[static_cast<size_t>(c)].ForCurrentRow());
        }
        AppendRecord(std::move(record));
        rs->MoveNext();
      }
      result = true;
    }
  } catch (const std::exception&) {
    result = false;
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

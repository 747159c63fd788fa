// RowStream: takes over a recordset's statement and hands its rows out one by one.
#include "bontaro/platform/dao/row_stream.h"

#include "bontaro/platform/dao/backend.h"
#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/field.h"
#include "bontaro/platform/dao/recordset.h"
#include "bontaro/platform/dao/sqlite_backend.h"
#include "bontaro/platform/dao/type_mapping.h"

namespace bontaro::dao {

namespace {
const char* kSource = "DAO.Recordset";
}  // namespace

bool RowStream::CanTakeOver(const Recordset& rs) {
  return !rs.closed_ && rs.editMode_ == dbEditNone && rs.liveRows_ == rs.RowsRead();
}

RowStream::RowStream(Recordset& rs) {
  if (rs.closed_) RaiseDao(3420, kSource);
  if (!CanTakeOver(rs)) RaiseDao(kErrInvalidOperation, kSource);
  const int32_t columns = rs.columnCount_;
  columns_.reserve(static_cast<size_t>(columns));
  for (int32_t c = 0; c < columns; ++c) columns_.push_back(rs.fields_->Item(c)->Meta());

  // The rows the recordset has read already (at least the first one) come first.
  const int64_t rows = rs.RowsRead();
  bufferedRows_ = static_cast<size_t>(rows);
  buffered_.reserve(bufferedRows_ * static_cast<size_t>(columns));
  for (int64_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) buffered_.push_back(std::move(rs.Cell(r, c)));
  if (!rs.finished_) {
    stmt_ = std::move(rs.stmt_);
    server_ = std::move(rs.server_);
  }
  rs.Close();
}

RowStream::~RowStream() = default;

bool RowStream::Next() {
  if (nextBuffered_ < bufferedRows_) {
    onBuffered_ = true;
    currentBuffered_ = nextBuffered_++;
    return true;
  }
  if (onBuffered_) {
    onBuffered_ = false;
    buffered_.clear();
    buffered_.shrink_to_fit();
  }
  if (server_) {
    bool row = false;
    try {
      row = server_->Step();
    } catch (...) {
      server_.reset();
      throw;
    }
    if (!row) server_.reset();
    return row;
  }
  if (!stmt_) return false;
  bool row = false;
  try {
    row = stmt_->Step();
  } catch (...) {
    stmt_.reset();
    throw;
  }
  if (!row) stmt_.reset();
  return row;
}

Variant RowStream::Read(int32_t column) {
  if (column < 0 || column >= ColumnCount()) RaiseDao(kErrItemNotFound, kSource);
  if (onBuffered_) return std::move(buffered_[currentBuffered_ * columns_.size() + Index(column)]);
  if (server_) return server_->Value(column);
  if (!stmt_) RaiseDao(kErrNoCurrentRecord, kSource);
  return ReadValue(stmt_->Handle(), column, columns_[Index(column)]);
}

int32_t RowStream::TypeOf(int32_t column, const Variant& value) const {
  const ColumnMeta& m = columns_[Index(column)];
  if (m.typeFromValue) return TypeOfValue(value);
  if ((m.type == dbLong || m.type == dbInteger || m.type == dbByte) &&
      value.VarType() == vbLongLong)
    return dbBigInt;
  return m.type;
}

}  // namespace bontaro::dao

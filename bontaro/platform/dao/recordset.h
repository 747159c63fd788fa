// Recordset: the rows of a query with a current position. Rows are read from the engine as
// the position advances (MoveLast reads all) into one row-major buffer of Variants, so the
// bulk read path costs one statement step and one Variant per value. An updatable recordset
// (columns from one table whose key is among them) writes AddNew / Edit / Delete straight to
// that table by key, with bound values. An SQLite file is read through its own statements
// (pooled, with the rowid); a server database through the backend interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/platform/dao/field.h"
#include "bontaro/platform/dao/type_codes.h"
#include "bontaro/runtime/object.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::dao {

class Database;
struct RecordsetSource;
namespace sqlite {
class Statement;
}
namespace backend {
class Statement;
}

class Recordset : public Object, public std::enable_shared_from_this<Recordset> {
 public:
  ~Recordset() override;

  // The query text the recordset was opened with.
  std::string Name() const;
  // dbOpenDynaset or dbOpenSnapshot (dbOpenTable opens as dynaset).
  int32_t Type() const { return type_; }
  // True when AddNew / Edit / Delete can write: dynaset, not dbReadOnly, every column that has
  // an origin comes from one table, that table's key columns are among them, and the query
  // is no join, grouping, DISTINCT, compound or aggregate.
  bool Updatable() const { return updatable_; }

  // Before the first row / after the last row (both True when there are no rows). EOF is a
  // C macro, so the pair is spelled IsBOF / IsEOF (BOF kept as an alias).
  bool IsBOF() const;
  bool IsEOF() const;
  bool BOF() const { return IsBOF(); }
  // Rows read so far minus deleted rows; the full count after MoveLast.
  int32_t RecordCount() const;
  // 3021 "No current record." when there are no rows.
  void MoveFirst();
  void MoveLast();
  // 3021 when already at EOF / BOF.
  void MoveNext();
  void MovePrevious();
  // 0-based position of the current row among the rows read, -1 at BOF/EOF.
  int32_t AbsolutePosition() const;

  // The columns; Fields(i) 0-based, Fields(name) by name (3265 when absent).
  std::shared_ptr<dao::Fields> Fields() const { return fields_; }
  std::shared_ptr<Field> Fields(int32_t index) const;
  std::shared_ptr<Field> Fields(std::string_view name) const;

  // Starts a new row in the edit buffer (3027 when not updatable). Columns start Null, so the
  // table's defaults apply to the columns left unassigned.
  void AddNew();
  // Copies the current row into the edit buffer (3027 when not updatable, 3021 with no
  // current row).
  void Edit();
  // Writes the edit buffer: an added row is inserted, re-read (with its new auto-number) and
  // appended at the end of the recordset, the current position staying where it was; an
  // edited row is updated by key. 3020 without AddNew / Edit; 3314 for a required column
  // left Null; the engine's constraint errors otherwise. On failure the buffer stays.
  void Update();
  // Discards the edit buffer.
  void CancelUpdate();
  // dbEditNone, dbEditInProgress or dbEditAdd.
  int32_t EditMode() const { return editMode_; }
  // Deletes the current row in the table by key; the position then holds no current row
  // until the next move (3167 on access). 3027 when not updatable, 3021 with no current row.
  void Delete();

  // The value of the column `name` of the current row / assigns it (as Field::Value does).
  Variant Collect(std::string_view name) const;
  void Collect(std::string_view name, const Variant& value);

  // Ends the recordset: the statement is finalised, any edit discarded; later calls raise
  // 3420 "Object invalid or no longer set.". Closing twice is harmless.
  void Close();
  bool IsClosed() const { return closed_; }

  // Fast read path for loaders: number of columns, and the current row's value of column
  // `column` without a copy (3021 with no current row). The reference stays valid until the
  // recordset moves past the row or changes it.
  int32_t ColumnCount() const { return columnCount_; }
  const Variant& ColumnValue(int32_t column) const;

  // Internal: opened by Database / QueryDef.
  static std::shared_ptr<Recordset> Open(const std::shared_ptr<Database>& db,
                                         std::unique_ptr<sqlite::Statement> stmt,
                                         const std::string& sql, int32_t type, int32_t options);
  static std::shared_ptr<Recordset> Open(const std::shared_ptr<Database>& db,
                                         std::unique_ptr<backend::Statement> stmt,
                                         const std::string& sql, int32_t type, int32_t options);
  // Internal: the value Field::Value shows / assigns for column `column`.
  const Variant& CurrentValue(int32_t column) const;
  void AssignValue(int32_t column, const Variant& value);

 private:
  friend class RowStream;  // takes over the statement and read rows (row_stream.h)
  friend class RowWriter;  // copies the column definitions and write target (row_writer.h)
  Recordset();
  // A recordset over the columns `analysis` describes, before its first row.
  static std::shared_ptr<Recordset> Make(const std::shared_ptr<Database>& db,
                                         std::shared_ptr<RecordsetSource> analysis, bool readsOnly,
                                         const std::string& sql, int32_t type, int32_t options);
  void Start(bool hasRow, const std::shared_ptr<Database>& db);
  void CheckOpen() const;
  bool FetchRow();  // reads one more row into the buffer
  void ReadRow();   // appends the statement's current row to the buffer
  void FetchAll();
  void FinishStatement();
  int64_t RowsRead() const;
  int64_t NextLive(int64_t from) const;  // first non-deleted row >= from, or RowsRead
  int64_t PrevLive(int64_t from) const;  // last non-deleted row <= from, or -1
  bool HasCurrent() const;
  void RequireCurrent() const;
  void WriteInsert();
  void WriteUpdate();
  // The writes on a server database (recordset_server.cpp).
  void WriteInsertOnServer(Database& db);
  void WriteUpdateOnServer(Database& db);
  void DeleteOnServer(Database& db);
  std::vector<Variant> KeyValues(int64_t row) const;

  std::weak_ptr<Database> db_;
  std::shared_ptr<RecordsetSource> source_;  // what Open learnt of the SQL (recordset.cpp)
  std::unique_ptr<sqlite::Statement> stmt_;
  std::unique_ptr<backend::Statement> server_;  // the rows of a server database
  std::string sql_;
  int32_t type_ = dbOpenDynaset;
  bool updatable_ = false;
  bool closed_ = false;
  bool finished_ = false;  // the statement has delivered all rows
  int32_t columnCount_ = 0;
  std::shared_ptr<dao::Fields> fields_;
  std::string table_;                // origin table of an updatable recordset
  std::vector<int32_t> keyColumns_;  // recordset columns that hold the table's key
  bool rowidKey_ = false;            // the key is the table's rowid alias
  // Rows read, row-major, in blocks of kBlockRows rows, so growing never moves the values.
  static constexpr int64_t kBlockRows = 4096;
  std::vector<std::vector<Variant>> blocks_;
  Variant& Cell(int64_t row, int32_t column) {
    return blocks_[static_cast<size_t>(row / kBlockRows)]
                  [static_cast<size_t>((row % kBlockRows) * columnCount_ + column)];
  }
  const Variant& Cell(int64_t row, int32_t column) const {
    return blocks_[static_cast<size_t>(row / kBlockRows)]
                  [static_cast<size_t>((row % kBlockRows) * columnCount_ + column)];
  }
  // The block that takes the next row.
  std::vector<Variant>& BlockForNewRow();
  std::vector<uint8_t> deleted_;  // per row read: deleted through this recordset
  int64_t liveRows_ = 0;
  enum class At { Bof, Row, Eof };
  At at_ = At::Eof;  // before the first row, on row pos_, after the last
  int64_t pos_ = 0;
  bool currentDeleted_ = false;
  int32_t editMode_ = dbEditNone;
  std::vector<Variant> editBuffer_;
  std::vector<uint8_t> editAssigned_;
};

}  // namespace bontaro::dao

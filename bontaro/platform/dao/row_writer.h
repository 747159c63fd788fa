// RowWriter: writes single rows of the origin table of an updatable recordset without a
// recordset (and its row buffer and field objects) per row. It carries the recordset's column
// definitions and runs the same INSERT / UPDATE statements that Recordset::Update runs, each
// prepared once per writer, so a caller writing many rows pays one statement step per row.
// An insert hands back the stored row, read by its key; reads of rows by bound parameters
// go through the writer as well. On a server database the same statements run through the
// backend interface (row_writer_server.cpp); there is no rowid there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bontaro/platform/dao/column_meta.h"
#include "bontaro/runtime/variant.h"

namespace bontaro::dao {

class Recordset;
class Database;
namespace sqlite {
class Connection;
class Statement;
}  // namespace sqlite
namespace backend {
class Statement;
}

class RowWriter {
 public:
  // The writer for the columns of `rs`; 3027 when `rs` is not updatable, 3420 when closed.
  // The writer does not keep `rs`; it keeps the database connection alive.
  explicit RowWriter(const Recordset& rs);
  ~RowWriter();
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  // Number of columns and the definition of 0-based column `column`.
  int32_t ColumnCount() const { return static_cast<int32_t>(columns_.size()); }
  const ColumnMeta& Column(int32_t column) const { return columns_[static_cast<size_t>(column)]; }
  // 0-based position of the first column named `name` (letter case ignored); -1 when none.
  int32_t IndexOf(std::string_view name) const;

  // `value` as column `column` stores it, checked as a recordset assignment checks it:
  // 3265 for a column out of range, 3164 for an auto-numbered column, 3113 for a column
  // the recordset cannot write, and the conversion errors of Field::Value (3421, 3163, 3314,
  // 3315).
  Variant Convert(int32_t column, const Variant& value) const;

  // True when writing one row of the table may change other rows of it too: the table has
  // triggers (also temporary ones), takes part in enforced foreign keys, or declares a
  // REPLACE conflict clause. Read from the schema on first use.
  bool WritesMayReachOtherRows();

  // Inserts one row: columns whose `assigned` byte is set get the `values` of the same
  // position (already converted), the others their defaults. `row` receives the stored row,
  // every column as a recordset reads it (Null for a column without origin). Engine errors
  // are raised; nothing is inserted then.
  void Insert(const std::vector<uint8_t>& assigned, const std::vector<Variant>& values,
              std::vector<Variant>& row);

  // True when column `column` is the table's auto-numbered rowid key, of type Long, and no
  // trigger or other row change can follow an insert (WritesMayReachOtherRows False): then
  // an inserted row is the rowid InsertOnly returns, its id is IdValue of it, and the row can
  // be read later with ReadByRowid as it was stored.
  bool RowidIsId(int32_t column);
  // Inserts one row as Insert does, without reading it back; returns its rowid.
  int64_t InsertOnly(const std::vector<uint8_t>& assigned, const std::vector<Variant>& values);
  // The value a Long rowid key reads as: Long when it fits 32 bits, else LongLong.
  static Variant IdValue(int64_t rowid);
  // True when `value`, as Convert gives it for column `column`, is stored exactly as bound and
  // reads back (as ReadRows reads it) as the same Variant, so that a row just written need not
  // be read again for it: Null; a text in a Text or Memo column of TEXT or no affinity in a
  // UTF-8 database; a whole number or Boolean of the column's own type in a column of INTEGER,
  // NUMERIC or no affinity (SQLite's affinity of the declared type, read on first use). Only
  // the conversion of the column itself counts: a trigger may still change the row.
  bool ReadsBackAsBound(int32_t column, const Variant& value);
  // Appends the rows whose rowid is one of `rowids` (as ReadRows reads them, in no given
  // order); returns how many.
  size_t ReadByRowid(const std::vector<int64_t>& rowids, std::vector<Variant>& rows);

  // Updates the row whose key columns hold the values at their positions in `oldRow` (a
  // row as ReadRows gives it): columns whose `assigned` byte is set get `values` of the same
  // position. 3167 when no row has that key; engine errors otherwise.
  void Update(const Variant* oldRow, const std::vector<uint8_t>& assigned,
              const std::vector<Variant>& values);

  // Runs the SELECT `sql`, whose columns must be this writer's columns (3219 otherwise),
  // with `params` bound to ?1, ?2, ..., and appends every row to `rows` (ColumnCount values
  // per row, read as a recordset reads them). With `wanted`, only the columns whose byte is
  // set and the key columns are read; the others stay Empty. Returns the number of rows
  // appended. The statement is prepared once per text and kept while the writer lives.
  size_t ReadRows(const std::string& sql, const std::vector<Variant>& params,
                  std::vector<Variant>& rows, const std::vector<uint8_t>* wanted = nullptr);

 private:
  struct Cached {
    std::string key;  // assigned-column mask, or the SELECT text
    std::unique_ptr<sqlite::Statement> stmt;
    std::unique_ptr<backend::Statement> server;
  };
  sqlite::Statement& CachedStatement(std::vector<Cached>& list, std::string_view key,
                                     const std::string& sql);
  std::string SelectList() const;
  // The server's forms of the writes and reads (row_writer_server.cpp).
  backend::Statement& ServerStatement(std::vector<Cached>& list, std::string_view key,
                                      const std::string& sql);
  bool ServerWritesMayReachOtherRows();
  int64_t ServerInsertOnly(const std::vector<uint8_t>& assigned, const std::vector<Variant>& values,
                           std::vector<Variant>* row);
  void ServerUpdate(const Variant* oldRow, const std::vector<uint8_t>& assigned,
                    const std::vector<Variant>& values);
  size_t ServerReadRows(const std::string& sql, const std::vector<Variant>& params,
                        std::vector<Variant>& rows, const std::vector<uint8_t>& read);

  std::shared_ptr<sqlite::Connection> conn_;  // an SQLite file's
  std::shared_ptr<Database> server_;          // a server database (no SQLite connection)
  std::vector<ColumnMeta> columns_;
  std::string table_;
  std::vector<int32_t> keyColumns_;
  bool rowidKey_ = false;
  int reachOthers_ = -1;           // WritesMayReachOtherRows: -1 until read
  std::vector<uint8_t> affinity_;  // ReadsBackAsBound: each column's affinity, once read
  bool utf8_ = false;              // the database stores texts as UTF-8
  std::vector<Cached> inserts_;
  std::vector<Cached> updates_;
  std::vector<Cached> reads_;
  std::unique_ptr<sqlite::Statement> reread_;
};

}  // namespace bontaro::dao

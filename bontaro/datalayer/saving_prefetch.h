// The rows a Save is about to update, read in one pass before its record loop: the current
// database values of the rows of the temporary query whose "ID" is the id of a changed
// record, so that each record needs only its UPDATE instead of a read plus an UPDATE.
//
// The rows are read inside the save's write transaction, so only the save itself can change
// them afterwards; a row it writes is forgotten and read again the per-row way if another
// record names it. Nothing is read when a value could not be trusted (see Load).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bontaro/datalayer/saving_id_index.h"
#include "bontaro/runtime/variant.h"

namespace bontaro {
namespace dao {
class RowWriter;
}

class SavePrefetch {
 public:
  // Reads the rows of the saved query `view` whose "ID" is one of `ids`, through `writer`
  // (whose columns are the query's): the columns whose `wanted` byte is set, "ID" and the
  // key columns. Returns False, holding nothing, when the rows cannot be trusted to be what
  // a per-row read would give: the query has no column "ID", writing a row may change other
  // rows (triggers, foreign keys, REPLACE), an "ID" value read is no whole number, two rows
  // share an "ID", or any read fails. The writer must live as long as this object is used.
  // With `scan`, the whole query is read once (all its rows kept, so more than `ids` may be
  // found) instead of looking each id up: cheaper when most of the query's rows are wanted.
  bool Load(dao::RowWriter& writer, const std::string& view, std::vector<int64_t> ids,
            std::vector<uint8_t> wanted, bool scan);

  // The whole number that an offline id stands for as a query parameter; False when it is
  // none (non-numeric, fractional, out of range).
  static bool KeyOf(const Variant& id, int64_t& key);
  // KeyOf for the whole-number kinds alone (Byte, Integer, Long, LongLong); False for others.
  static bool IntegerKey(const Variant& id, int64_t& key);

  // The row read for `key` (ColumnCount values; a column left out holds Empty), or nullptr
  // when none was read or it was forgotten.
  const Variant* Find(int64_t key) const;
  // Column `column` of the row of `key` (found with Find): as read, or, for a column left
  // out, read now with the whole row (the row is unchanged until the save writes it).
  const Variant& Value(int64_t key, const Variant* row, int32_t column);
  // Forgets the row of `key`: the save wrote it.
  void Forget(int64_t key);
  // Forgets every row, as Load found nothing. Many rows are freed by a thread of its own:
  // handing megabytes back to the system takes milliseconds that Save need not wait for.
  void Release();
  // Position of the "ID" column in a row.
  int32_t IdColumn() const { return idColumn_; }

 private:
  static constexpr size_t kChunk = 500;  // ids bound per read
  dao::RowWriter* writer_ = nullptr;
  std::string oneRowSql_;        // reads the row of one id
  std::vector<uint8_t> wanted_;  // the columns read
  std::vector<Variant> rows_;    // row-major, ColumnCount values per row
  SaveIdIndex index_;            // id -> offset of its row in rows_
  std::unordered_map<int64_t, std::vector<Variant>> whole_;  // rows read whole later
  int32_t idColumn_ = -1;
};

}  // namespace bontaro

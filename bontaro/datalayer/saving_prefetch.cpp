// The rows a Save is about to update, read before its record loop; see saving_prefetch.h.
#include "bontaro/datalayer/saving_prefetch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <thread>

#include "bontaro/platform/dao/dao_error.h"
#include "bontaro/platform/dao/row_writer.h"
#include "bontaro/runtime/conversions.h"
#include "bontaro/schema/sql_identifier.h"

namespace bontaro {

namespace {
// A whole-number value as a 64-bit integer; False for every other kind of value.
bool WholeNumber(const Variant& v, int64_t& out) {
  switch (v.VarType()) {
    case vbByte:
      out = v.AsByte();
      return true;
    case vbInteger:
      out = v.AsInteger();
      return true;
    case vbLong:
      out = v.AsLong();
      return true;
    case vbLongLong:
      out = v.AsLongLong();
      return true;
    default:
      return false;
  }
}
}  // namespace

bool SavePrefetch::IntegerKey(const Variant& id, int64_t& key) {
  return WholeNumber(id, key);
}

bool SavePrefetch::KeyOf(const Variant& id, int64_t& key) {
  if (WholeNumber(id, key)) return true;
  try {
    const double d = CDbl(id);
    if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return false;
    const auto whole = static_cast<long long>(d);
    if (static_cast<double>(whole) != d) return false;
    key = whole;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool SavePrefetch::Load(dao::RowWriter& writer, const std::string& view, std::vector<int64_t> ids,
                        std::vector<uint8_t> wanted, bool scan) {
  rows_.clear();
  index_.clear();
  whole_.clear();
  idColumn_ = -1;
  try {
    const int32_t idColumn = writer.IndexOf("ID");
    if (idColumn < 0 || ids.empty() || writer.WritesMayReachOtherRows()) return false;
    wanted_ = std::move(wanted);
    wanted_.resize(static_cast<size_t>(writer.ColumnCount()), 0);
    wanted_[static_cast<size_t>(idColumn)] = 1;
    writer_ = &writer;
    oneRowSql_ = "SELECT * FROM " + QuoteIdentifier(view) + " WHERE ID IN (?1)";
    // The ids come in the order of the records, mostly ascending already.
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    const size_t width = static_cast<size_t>(writer.ColumnCount());
    // Every row read goes into the index under its id; False when an id is no whole number
    // (it could match an id in a way the index cannot tell) or is met twice. A row whose id
    // is Null matches no id and is left out.
    auto indexRows = [&](size_t first, size_t read) {
      for (size_t r = 0; r < read; ++r) {
        const size_t offset = first + r * width;
        const Variant& id = rows_[offset + static_cast<size_t>(idColumn)];
        if (id.IsNull()) continue;
        int64_t key = 0;
        if (!WholeNumber(id, key) || !index_.Add(key, offset)) return false;
      }
      return true;
    };
    auto fail = [&]() {
      rows_.clear();
      index_.clear();
      return false;
    };
    rows_.reserve(ids.size() * width);
    if (scan) {
      // Every row of the query is kept: the records ask only for the ids they hold.
      const size_t read =
          writer.ReadRows("SELECT * FROM " + QuoteIdentifier(view), {}, rows_, &wanted_);
      int64_t low = INT64_MAX, high = INT64_MIN;
      for (size_t r = 0; r < read; ++r) {
        int64_t key = 0;
        if (!WholeNumber(rows_[r * width + static_cast<size_t>(idColumn)], key)) continue;
        low = std::min(low, key);
        high = std::max(high, key);
      }
      index_.Reset(low, high, read);
      if (!indexRows(0, read)) return fail();
      idColumn_ = idColumn;
      return true;
    }

    index_.Reset(ids.front(), ids.back(), ids.size());
    // One statement for every chunk: a short last chunk repeats its last id.
    const size_t chunk = std::min(kChunk, ids.size());
    std::string sql = "SELECT * FROM " + QuoteIdentifier(view) + " WHERE ID IN (";
    for (size_t i = 1; i <= chunk; ++i) sql += (i > 1 ? ", ?" : "?") + std::to_string(i);
    sql += ")";

    std::vector<Variant> params(chunk);
    for (size_t start = 0; start < ids.size(); start += chunk) {
      for (size_t i = 0; i < chunk; ++i)
        params[i] = Variant(static_cast<long long>(ids[std::min(start + i, ids.size() - 1)]));
      const size_t first = rows_.size();
      const size_t read = writer.ReadRows(sql, params, rows_, &wanted_);
      if (!indexRows(first, read)) return fail();
    }
    idColumn_ = idColumn;
    return true;
  } catch (const std::exception&) {
    rows_.clear();
    index_.clear();
    return false;
  }
}

const Variant* SavePrefetch::Find(int64_t key) const {
  const size_t offset = index_.Find(key);
  return offset == SaveIdIndex::kNone ? nullptr : &rows_[offset];
}

const Variant& SavePrefetch::Value(int64_t key, const Variant* row, int32_t column) {
  const auto c = static_cast<size_t>(column);
  if (wanted_[c]) return row[c];
  auto it = whole_.find(key);
  if (it == whole_.end()) {
    std::vector<Variant> values;
    if (writer_->ReadRows(oneRowSql_, {Variant(static_cast<long long>(key))}, values) != 1)
      dao::RaiseDao(dao::kErrNoCurrentRecord, "DAO.Recordset");
    it = whole_.emplace(key, std::move(values)).first;
  }
  return it->second[c];
}

void SavePrefetch::Release() {
  constexpr size_t kFreeBehindBytes = size_t{1} << 20;
  std::vector<Variant> rows;
  rows.swap(rows_);
  index_.clear();
  whole_.clear();
  idColumn_ = -1;
  if (rows.capacity() * sizeof(Variant) < kFreeBehindBytes) return;
  try {
    // The values are the prefetch's own copies (texts and numbers as read), shared with
    // nobody, so they can go on any thread.
    std::thread([doomed = std::move(rows)] {}).detach();  // freed as the thread ends
  } catch (const std::exception&) {
    // No thread: the rows go here, when `rows` ends.
  }
}

void SavePrefetch::Forget(int64_t key) {
  index_.Erase(key);
  if (!whole_.empty()) whole_.erase(key);
}

}  // namespace bontaro
